#!/usr/bin/env bash
# Fetches the recorded speech and music that the detection benchmark runs
# its talk-off on, from Debian's packages, into FOLDER (by default
# build/bench/debian-corpus): a narrator's speech (warzone2100-data: the Ogg
# files under audio/tutorial and audio/memressp inside its base.wz, a zip)
# and orchestral music (wesnoth-1.16-music: 41 Ogg pieces). Both are free
# licences. Run once before the benchmark; the tests never need it.
#
#   bench/fetch-corpora.sh [FOLDER]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FOLDER="$(realpath -m "${1:-$ROOT/build/bench/debian-corpus}")"
SPEECH_PACKAGE=warzone2100-data
MUSIC_PACKAGE=wesnoth-1.16-music

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ! command -v unzip > /dev/null; then
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends unzip
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user writes here
cd "$work"
if ! apt-get download "$SPEECH_PACKAGE" "$MUSIC_PACKAGE" > /dev/null 2>&1; then
    as_root apt-get update -qq
    apt-get download "$SPEECH_PACKAGE" "$MUSIC_PACKAGE" > /dev/null
fi

mkdir -p "$FOLDER/narrator" "$FOLDER/music"
dpkg-deb -x "$SPEECH_PACKAGE"_*.deb speech
unzip -q -o speech/usr/share/games/warzone2100/base.wz 'audio/tutorial/*.ogg' 'audio/memressp/*.ogg' \
    -d "$FOLDER/narrator"
dpkg-deb -x "$MUSIC_PACKAGE"_*.deb music
find music -name '*.ogg' -exec cp -t "$FOLDER/music" {} +
echo "narrator: $(find "$FOLDER/narrator" -name "*.ogg" | wc -l) files, music: $(ls "$FOLDER/music" | wc -l) files, in $FOLDER" >&2
