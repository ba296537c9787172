#!/usr/bin/env bash
# Tries the program without a microphone: a private sound server with a
# virtual input plays DTMF keys over and over, and the program listens to it.
# Press Start in the window; the keys appear in the text field. Close the
# window to end the demo.
#
#   scripts/demo.sh [KEYS]      (default: 0123456789*#ABCD)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build build -DCMAKE_BUILD_TYPE=Release -DTONEHARK_BUILD_TESTS=OFF -DTONEHARK_BUILD_BENCH=OFF

KEYS="${1:-0123456789*#ABCD}"
SINK=tonehark_demo
DIR="$(mktemp -d "${TMPDIR:-/tmp}/tonehark-demo-XXXXXX")"
SERVER_PID=""
PLAYER_PID=""

cleanup() {
    set +e
    if [ -n "$PLAYER_PID" ]; then
        pkill -P "$PLAYER_PID" 2>/dev/null
        kill "$PLAYER_PID" 2>/dev/null
        wait "$PLAYER_PID" 2>/dev/null
    fi
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$DIR/runtime" "$DIR/state" "$DIR/home"
cat > "$DIR/client.conf" <<CONF
autospawn = no
cookie-file = $DIR/cookie
CONF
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

# Everything started from here on talks to the private server only.
export PULSE_SERVER="unix:$DIR/runtime/native"
export PULSE_RUNTIME_PATH="$DIR/runtime"
export PULSE_STATE_PATH="$DIR/state"
export PULSE_CLIENTCONFIG="$DIR/client.conf"
export PULSE_COOKIE="$DIR/cookie"
export ALSA_CONFIG_PATH="${ALSA_CONFIG_PATH:-/usr/share/alsa/alsa.conf}:$DIR/asound.conf"

HOME="$DIR/home" XDG_CONFIG_HOME="$DIR/home" XDG_RUNTIME_DIR="$DIR/runtime" \
DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
    --disallow-module-loading=no --log-target=stderr \
    "--load=module-native-protocol-unix socket=$DIR/runtime/native auth-anonymous=1" \
    "--load=module-null-sink sink_name=$SINK format=s16le rate=11025 channels=1 sink_properties=device.description=Tonehark-demo" \
    2> "$DIR/server.log" &
SERVER_PID=$!

for _ in $(seq 100); do
    pactl list short sinks 2>/dev/null | grep -q "$SINK" && break
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$DIR/server.log" >&2; exit 1; }
    sleep 0.1
done
pactl list short sinks 2>/dev/null | grep -q "$SINK" || { echo "The demo sound server did not start." >&2; exit 1; }
# The monitor is the default input too, so the first entry of the list works.
pactl set-default-source "$SINK.monitor"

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

echo "Playing the keys $KEYS into the input \"Tonehark demo input\" (also the default input)."
echo "Press Start in the window to decode them; Close ends the demo."
"$ROOT/build/ui/tonehark"
