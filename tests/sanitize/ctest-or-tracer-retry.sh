#!/bin/sh
# ctest-or-tracer-retry.sh CTEST-ARGS...: runs the sanitized suite with ctest, in the build folder.
# LeakSanitizer's own tracer now and then crashes at a process's exit ("Tracer caught signal
# 11", then "LeakSanitizer has encountered a fatal error"): a fault of the leak checker, not a
# leak, seen after a test whose every case had passed. A test that failed that way and in no
# other is run once more; any other failure, or the same crash again, fails the run.
set -u
ctest "$@" && exit 0
log=Testing/Temporary/LastTest.log
failed=Testing/Temporary/LastTestsFailed.log
[ -f "$log" ] && [ -f "$failed" ] || exit 1
again=
for name in $(sed 's/^[0-9]*://' "$failed"); do
    output=$(awk -v n="\"$name\" start time:" -v e="\"$name\" end time:" \
        'index($0, n) == 1 { on = 1 } on { print } index($0, e) == 1 { on = 0 }' "$log")
    if printf '%s\n' "$output" | grep -q 'Tracer caught signal' &&
        printf '%s\n' "$output" | grep -q 'LeakSanitizer has encountered a fatal error' &&
        printf '%s\n' "$output" | grep -q '^Totals: [0-9]* passed, 0 failed' &&
        ! printf '%s\n' "$output" | grep -qE 'ERROR: (Address|Leak)Sanitizer: |runtime error: '; then
        echo "ctest-or-tracer-retry.sh: $name failed only by LeakSanitizer's tracer crash; once more"
        again="$again${again:+|}$name"
    else
        exit 1
    fi
done
[ -n "$again" ] || exit 1
ctest "$@" -R "^($again)\$"
