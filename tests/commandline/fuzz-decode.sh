#!/usr/bin/env bash
# Mutation fuzz of the decode mode, on as many processors as there are. Recordings in each format read (WAV,
# FLAC, Ogg/Vorbis, Opus, MP3) are damaged at random (bytes set, 32-bit
# fields made extreme, stretches cut out or repeated, the end cut off) and
# decoded by the built program, from a file or through a pipe. Each run must
# end within its time bound with status 0, 1 or 2, with nothing on standard
# error but at most one line of the program's own ("tonehark: NAME: cause",
# which status 2 needs), and so with nothing from a sanitizer.
#
#   tests/commandline/fuzz-decode.sh BUILD_DIR [RUNS [SEED]]
#
# The test command runs a few hundred under the sanitizers; run more by
# hand, for instance  tests/commandline/fuzz-decode.sh build-asan 10000 7  with
# the sanitizer settings of scripts/test.sh. Each failing recording is kept
# in BUILD_DIR/fuzz-failures, and the command that shows the fault printed.
set -uo pipefail

build="${1:?usage: fuzz-decode.sh BUILD_DIR [RUNS [SEED]]}"
runs="${2:-300}"
seed="${3:-1}"
program="$build/program/tonehark"
recordings="$build/tests/commandline/tonehark_fuzz_recordings"
failures="$build/fuzz-failures"

work=$(mktemp -d "${TMPDIR:-/tmp}/tonehark-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$recordings" seeds "$work" || exit 1
seeds=("$work"/keys*)

# Runs every JOBS-th recording from the first given on; prints one line per
# failure.
fuzz() {
    local first=$1 jobs=$2 run damage source_file file name how status err out problem
    for (( run = first; run <= runs; run += jobs )); do
        damage=$(( seed * 1000003 + run ))
        source_file=${seeds[$(( damage % ${#seeds[@]} ))]}
        file="$work/$(basename "$source_file" | sed "s/^keys/run-$run/")"
        cp "$source_file" "$file"
        # The tool's own leaks are not what is tested, and their check is slow.
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$recordings" damage "$file" "$damage"

        if (( run / ${#seeds[@]} % 2 )); then
            name=$file
            how="$program --decode FILE"
            timeout -k 5 60 "$program" --decode "$file" >"$file.out" 2>"$file.err" </dev/null
            status=$?
        else
            name="(standard input)"
            how="cat FILE | $program --decode -"
            cat "$file" | timeout -k 5 60 "$program" --decode - >"$file.out" 2>"$file.err"
            status=$?
        fi

        err=$(<"$file.err")
        out=$(<"$file.out")
        problem=""
        if (( status > 2 )); then
            problem="status $status"
        elif [[ -n "$err" && ( "$err" == *$'\n'* || "$err" != "tonehark: $name: "* ) ]]; then
            problem="standard error is not one line of the program's own"
        elif (( status == 2 )) && [[ -z "$err" ]]; then
            problem="status 2 without its line"
        elif [[ "$out" == *$'\n'* ]]; then
            problem="more than one line of keys"
        fi
        if [[ -n "$problem" ]]; then
            mkdir -p "$failures"
            cp "$file" "$failures/"
            echo "fuzz run $run: $problem: ${how/FILE/$failures/$(basename "$file")}"
            head -n 20 "$file.err" | sed 's/^/    /'
        fi
        rm -f "$file" "$file.out" "$file.err"
    done
}

jobs=$(nproc)
for (( job = 1; job <= jobs; job++ )); do
    fuzz "$job" "$jobs" >"$work/report-$job" &
done
wait
cat "$work"/report-*
failed=$(cat "$work"/report-* | grep -c '^fuzz run ')
echo "fuzz: $runs damaged recordings decoded (seed $seed), $failed failed"
(( failed == 0 ))
