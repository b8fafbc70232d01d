#!/bin/sh
# A private PulseAudio daemon for the tests that listen to what the player plays:
#   sound-server.sh start DIR   starts it with its runtime, state and socket in DIR and one null
#                               sink, "marvolin_null" (48 kHz stereo), as the default sink
#   sound-server.sh stop DIR    ends it
# Clients reach it with PULSE_SERVER=unix:DIR/native; no system or session daemon is needed.
set -eu
what=$1
dir=$2
export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" HOME="$dir"
export PULSE_SERVER="unix:$dir/native"
case $what in
start)
    command -v pulseaudio >/dev/null 2>&1 || { echo "sound-server.sh: pulseaudio is missing" >&2; exit 1; }
    if [ -f "$dir/runtime/pid" ] && kill -0 "$(cat "$dir/runtime/pid")" 2>/dev/null; then
        kill "$(cat "$dir/runtime/pid")" 2>/dev/null || true
        sleep 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir/runtime" "$dir/state"
    chmod 700 "$dir/runtime"
    # -n: none of the system's configuration (no hardware, no session bus, no X11).
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes --system=no \
        --log-target="file:$dir/pulseaudio.log" \
        -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
        -L "module-null-sink sink_name=marvolin_null rate=48000 channels=2" \
        -L "module-always-sink"
    i=0
    until pactl info >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -lt 50 ] || { echo "sound-server.sh: the daemon did not start" >&2; cat "$dir/pulseaudio.log" >&2; exit 1; }
        sleep 0.1
    done
    pactl set-default-sink marvolin_null
    ;;
stop)
    if [ -f "$dir/runtime/pid" ]; then
        kill "$(cat "$dir/runtime/pid")" 2>/dev/null || true
    fi
    ;;
*)
    echo "usage: sound-server.sh start|stop DIR" >&2
    exit 2
    ;;
esac
