# Shared by the scripts: installs what is missing, and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages LIST... : the packages named in the lists under scripts/
# (one a line; # begins a comment). One dpkg-query looks them all up.
install_packages() {
    local list line words pkg status wanted=() missing=()
    local -A installed=()
    for list in "$@"; do
        while IFS= read -r line || [ -n "$line" ]; do
            read -ra words <<< "${line%%#*}"
            wanted+=("${words[@]}")
        done < "$ROOT/scripts/$list"
    done
    [ ${#wanted[@]} -gt 0 ] || return 0
    # Packages that dpkg has never heard of are left out of its answer.
    while read -r pkg status; do
        [ "$status" != "install ok installed" ] || installed[$pkg]=1
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null)
    for pkg in "${wanted[@]}"; do
        [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# read_cache DIR NAME... : the values of these names in DIR's CMake cache, in
# the array CACHE
read_cache() {
    local dir="$1" line name names; shift
    declare -gA CACHE=()
    printf -v names '%s|' "$@"
    names="${names%|}"
    while IFS= read -r line; do
        name="${line%%=*}"
        CACHE[${name%%:*}]="${line#*=}"
    done < <(grep -E "^($names):[A-Z]+=" "$dir/CMakeCache.txt")
}

# generator_of [cmake options...] : the generator that -G asks for, if any
generator_of() {
    local option previous=""
    for option in "$@"; do
        [ "$previous" != -G ] || echo "$option"
        previous="$option"
    done
}

# configured_as DIR [cmake options...] : whether DIR holds a build system that
# was made with these options (only -G and -D options can be told from its
# cache; any other option means no).
configured_as() {
    local dir="$1" option name generator names=(); shift
    [ -f "$dir/CMakeCache.txt" ] || return 1
    for option in "$@"; do
        [[ "$option" != -D*=* ]] || { name="${option#-D}"; names+=("${name%%[:=]*}"); }
    done
    read_cache "$dir" CMAKE_GENERATOR "${names[@]}"
    generator=$(generator_of "$@")
    [ -z "$generator" ] || [ "${CACHE[CMAKE_GENERATOR]:-}" = "$generator" ] || return 1
    # A failed configuration leaves a cache but no build system.
    if [ "${CACHE[CMAKE_GENERATOR]:-}" = Ninja ]; then
        [ -f "$dir/build.ninja" ] || return 1
    else
        [ -f "$dir/Makefile" ] || return 1
    fi
    while [ $# -gt 0 ]; do
        option="$1"; shift
        case "$option" in
            -G) shift ;;
            -D*=*)
                name="${option#-D}"; name="${name%%[:=]*}"
                [ -n "${CACHE[$name]+set}" ] && [ "${CACHE[$name]}" = "${option#*=}" ] || return 1 ;;
            *) return 1 ;;
        esac
    done
}

# build DIR [cmake options...] : configures DIR only when it is new, its last
# configuration failed, or its options differ, then lets the build tool
# rebuild what changed (it configures again by itself when a CMakeLists.txt
# changed). A folder made by another generator than -G asks for is made anew,
# since CMake cannot switch a folder's generator.
build() {
    local dir="$ROOT/$1" generator; shift
    if ! configured_as "$dir" "$@"; then
        generator=$(generator_of "$@")
        if [ -n "$generator" ] && [ -f "$dir/CMakeCache.txt" ]; then
            read_cache "$dir" CMAKE_GENERATOR
            [ "${CACHE[CMAKE_GENERATOR]:-}" = "$generator" ] || rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
        fi
        cmake -S "$ROOT" -B "$dir" "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}

# The program built for release, as run.sh, demo.sh and package.sh build it.
# Ninja finds that nothing changed in a tenth of the time that make takes.
# The C library checks the sizes of the buffers that it is given where they
# are known (fortify), as in Debian's own packages.
RELEASE_OPTIONS=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2"
                 -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=OFF -DTONEHARK_BUILD_BENCH=OFF)

# build_program [LIST...] : installs what the program (and the lists) need and
# builds it in build/ for run.sh and demo.sh. What installing and building
# print goes to standard error, so that the program's own output can be piped.
build_program() {
    {
        install_packages packages.txt "$@"
        build build "${RELEASE_OPTIONS[@]}"
    } >&2
}
