#!/usr/bin/env bash
# Tries the program without a microphone: a virtual input plays DTMF keys over
# and over, and the program listens to it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
    cat <<USAGE
Usage: scripts/demo.sh [KEYS]
Tries Tonehark without a microphone. A virtual input, "Tonehark demo input",
plays the DTMF keys KEYS (default: 0123456789*#ABCD; the keys are 0-9, *, #
and A-D) over and over, a quarter of a second each, while the program runs.
Pick that input in the device list and press Start: the keys appear in the
text field. Close ends the program, and the demo with it.

On a desktop whose sound server (PulseAudio, or PipeWire's PulseAudio
service) is running, the virtual input is added to that server for as long
as the demo runs. Elsewhere a private PulseAudio server is started for the
demo alone. Either way nothing of the sound setup is changed for good.
Installing and building print to standard error, as with scripts/run.sh.

  -h, --help   print this and exit
USAGE
}

# One line that names the fault, on standard error; exit status 2.
usage_error() {
    echo "demo.sh: $1 (see scripts/demo.sh --help)" >&2
    exit 2
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    -*) usage_error "unknown option: $(printf '%q' "$1")" ;;
esac
[ $# -le 1 ] || usage_error "one sequence of keys at most, got $# arguments"
[[ "${1:-}" =~ ^[0-9*#A-D]*$ ]] || usage_error "not DTMF keys: $(printf '%q' "$1")"

KEYS="${1:-0123456789*#ABCD}"
SINK=tonehark_demo
DIR="$(mktemp -d "${TMPDIR:-/tmp}/tonehark-demo-XXXXXX")"
SERVER_PID=""
PLAYER_PID=""
MODULE=""

cleanup() {
    set +e
    if [ -n "$PLAYER_PID" ]; then
        pkill -P "$PLAYER_PID" 2>/dev/null
        kill "$PLAYER_PID" 2>/dev/null
        wait "$PLAYER_PID" 2>/dev/null
    fi
    [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# pactl and pacat talk to any PulseAudio-compatible server and conflict with
# nothing; the server itself is installed only where none is running.
build_program demo-packages.txt
if pactl info >/dev/null 2>&1; then
    USE_RUNNING_SERVER=1
else
    USE_RUNNING_SERVER=0
    install_packages demo-server-packages.txt >&2
fi

cat > "$DIR/asound.conf" <<CONF
pcm.tonehark_demo {
    type pulse
    device "$SINK.monitor"
    hint {
        show on
        description "Tonehark demo input"
    }
}
CONF
export ALSA_CONFIG_PATH="${ALSA_CONFIG_PATH:-/usr/share/alsa/alsa.conf}:$DIR/asound.conf"
SINK_ARGS="sink_name=$SINK format=s16le rate=11025 channels=1 sink_properties=device.description=Tonehark-demo"

if [ "$USE_RUNNING_SERVER" = 1 ]; then
    MODULE=$(pactl load-module module-null-sink $SINK_ARGS)
else
    mkdir -p "$DIR/runtime" "$DIR/state" "$DIR/home"
    cat > "$DIR/client.conf" <<CONF
autospawn = no
cookie-file = $DIR/cookie
CONF
    # Everything started from here on talks to the private server only.
    export PULSE_SERVER="unix:$DIR/runtime/native"
    export PULSE_RUNTIME_PATH="$DIR/runtime"
    export PULSE_STATE_PATH="$DIR/state"
    export PULSE_CLIENTCONFIG="$DIR/client.conf"
    export PULSE_COOKIE="$DIR/cookie"
    HOME="$DIR/home" XDG_CONFIG_HOME="$DIR/home" XDG_RUNTIME_DIR="$DIR/runtime" \
    DBUS_SESSION_BUS_ADDRESS=disabled: \
        pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
        --disallow-module-loading=no --log-target=stderr \
        "--load=module-native-protocol-unix socket=$DIR/runtime/native auth-anonymous=1" \
        "--load=module-null-sink $SINK_ARGS" \
        2> "$DIR/server.log" &
    SERVER_PID=$!
fi

for _ in $(seq 100); do
    pactl list short sinks 2>/dev/null | grep -q "$SINK" && break
    [ -z "$SERVER_PID" ] || kill -0 "$SERVER_PID" 2>/dev/null || { cat "$DIR/server.log" >&2; exit 1; }
    sleep 0.1
done
pactl list short sinks 2>/dev/null | grep -q "$SINK" || { echo "The demo input could not be set up." >&2; exit 1; }
# On the private server the demo input is the default input too, so the first
# entry of the list works as well.
[ "$USE_RUNNING_SERVER" = 1 ] || pactl set-default-source "$SINK.monitor"

# The keys, over and over, with a pause between rounds.
"$ROOT/build/ui/tonehark_demo_tones" "$KEYS" > "$DIR/keys.raw"
(
    while true; do
        pacat --playback --raw --format=s16le --rate=11025 --channels=1 \
            "--device=$SINK" --client-name=tonehark-demo "$DIR/keys.raw" || exit 1
        sleep 1
    done
) &
PLAYER_PID=$!

echo "Playing the keys $KEYS into the input \"Tonehark demo input\"."
echo "Pick it in the device list and press Start to decode them; Close ends the demo."
"$ROOT/build/program/tonehark"
