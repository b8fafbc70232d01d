#!/bin/sh
# Runs a GUI test on a private X server of its own:
#   own-display.sh COMMAND [ARGS...]
# Tests run side by side; on one shared server a window of one test can take the activation, the
# pointer or the stacking from another's. Xvfb picks a free display number itself (-displayfd),
# so two tests starting at once cannot ask for the same one. The server ends with the test.
set -u
tmp=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" \
    2>"$tmp/xvfb.log" &
xpid=$!
child=
finish() {
    [ -z "$child" ] || kill "$child" 2>/dev/null
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    rm -rf "$tmp"
}
trap 'finish; exit 143' TERM INT HUP

i=0
until [ -s "$tmp/display" ]; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$xpid" 2>/dev/null; then
        echo "own-display.sh: Xvfb did not start" >&2
        cat "$tmp/xvfb.log" >&2
        finish
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
"$@" &
child=$!
# Waited for in the background so that a TERM from CTest's time-out reaches the trap at once.
wait "$child"
rc=$?
child=
finish
exit $rc
