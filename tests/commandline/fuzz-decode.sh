#!/usr/bin/env bash
# Mutation fuzz of the decode mode, on as many processors as there are. Recordings in each format read (WAV,
# FLAC, Ogg/Vorbis, Opus, MP3, AIFF, AU, and what FFmpeg reads: M4A, 3GP, AMR,
# ADTS, WebM, Matroska, WMA, made with ffmpeg and sox) are damaged at random (bytes set,
# 32-bit fields made extreme, stretches cut out or repeated, the end cut off)
# and decoded by the built program, from a file and through a pipe. Each run
# must end within its time bound with status 0, 1 or 2, with nothing on
# standard error but at most one line of the program's own ("tonehark: NAME:
# cause", which status 2 needs), and so with nothing from a sanitizer; and
# the two runs of a recording must give the same answer (keys, message,
# status).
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
# What only FFmpeg reads, as Debian's ffmpeg and sox write it.
tool() { "$@" >/dev/null 2>&1 || { echo "fuzz: cannot make a seed: $*" >&2; exit 1; }; }
tool ffmpeg -nostdin -v error -i "$work/keys.wav" -c:a aac -b:a 48k -movflags +faststart "$work/keys.m4a"
tool ffmpeg -nostdin -v error -i "$work/keys.wav" -c:a aac -b:a 48k "$work/keys.aac"
tool ffmpeg -nostdin -v error -i "$work/keys.wav" -c:a libopus -b:a 32k "$work/keys.webm"
tool ffmpeg -nostdin -v error -i "$work/keys.wav" -c:a libvorbis "$work/keys.mka"
tool ffmpeg -nostdin -v error -i "$work/keys.wav" -c:a wmav2 -b:a 32k "$work/keys.wma"
tool sox -q "$work/keys.wav" -C 7 -t amr-nb "$work/keys.amr"
tool ffmpeg -nostdin -v error -i "$work/keys.amr" -c copy -movflags +faststart "$work/keys.3gp"
seeds=("$work"/keys*)

# Decodes FILE (as itself, or through a pipe when HOW is "pipe") and checks
# the run; prints the problem, if any. Leaves the output in FILE.HOW.out
# and FILE.HOW.err.
decode() {
    local file=$1 how=$2 name status err out
    if [[ $how == pipe ]]; then
        name="(standard input)"
        # The program may end before it has read all (cat then ends on SIGPIPE).
        cat "$file" | timeout -k 5 60 "$program" --decode - >"$file.$how.out" 2>"$file.$how.err"
        status=${PIPESTATUS[1]}
    else
        name=$file
        timeout -k 5 60 "$program" --decode "$file" >"$file.$how.out" 2>"$file.$how.err" </dev/null
        status=$?
    fi
    echo "$status" >"$file.$how.status"
    err=$(<"$file.$how.err")
    out=$(<"$file.$how.out")
    if (( status > 2 )); then
        echo "status $status"
    elif [[ -n "$err" && ( "$err" == *$'\n'* || "$err" != "tonehark: $name: "* ) ]]; then
        echo "standard error is not one line of the program's own"
    elif (( status == 2 )) && [[ -z "$err" ]]; then
        echo "status 2 without its line"
    elif [[ "$out" == *$'\n'* ]]; then
        echo "more than one line of keys"
    fi
}

# Runs every JOBS-th recording from the first given on; prints one line per
# failure.
fuzz() {
    local first=$1 jobs=$2 run damage source_file file problem how fileErr pipeErr
    for (( run = first; run <= runs; run += jobs )); do
        damage=$(( seed * 1000003 + run ))
        source_file=${seeds[$(( damage % ${#seeds[@]} ))]}
        file="$work/$(basename "$source_file" | sed "s/^keys/run-$run/")"
        cp "$source_file" "$file"
        # The tool's own leaks are not what is tested, and their check is slow.
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$recordings" damage "$file" "$damage"

        for how in file pipe; do
            problem=$(decode "$file" "$how")
            [[ -z "$problem" ]] || break
        done
        if [[ -z "$problem" ]]; then
            fileErr=$(<"$file.file.err")
            pipeErr=$(<"$file.pipe.err")
            if [[ "$pipeErr" == *": Its index lies behind its samples "* ]]; then
                :  # read as a file, refused from a pipe
            elif ! cmp -s "$file.file.out" "$file.pipe.out" || ! cmp -s "$file.file.status" "$file.pipe.status" ||
                [[ "${fileErr/"$file"/NAME}" != "${pipeErr/"(standard input)"/NAME}" ]]; then
                problem="a file and a pipe of the same bytes give different answers"
                how=both
            fi
        fi
        if [[ -n "$problem" ]]; then
            mkdir -p "$failures"
            cp "$file" "$failures/"
            case $how in
                file) echo "fuzz run $run: $problem: $program --decode $failures/$(basename "$file")" ;;
                pipe) echo "fuzz run $run: $problem: cat $failures/$(basename "$file") | $program --decode -" ;;
                *) echo "fuzz run $run: $problem: $failures/$(basename "$file")"
                   echo "    file: status $(<"$file.file.status"), $(<"$file.file.out") / $fileErr"
                   echo "    pipe: status $(<"$file.pipe.status"), $(<"$file.pipe.out") / $pipeErr" ;;
            esac
            [[ $how == both ]] || head -n 20 "$file.$how.err" | sed 's/^/    /'
        fi
        rm -f "$file" "$file".*.{out,err,status}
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
