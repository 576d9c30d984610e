#!/bin/sh
# SIGTERM, SIGINT and SIGHUP end the engine in order whatever the scripts do: a script that never
# ends its frame, one that sleeps in a loop, and one that waits for clicks. The run ends within a
# second or two with status 128 + the signal's number, the report says how it ended, and the
# single-instance lock is free again (a second start of the same folder runs).
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game signals)
mkdir -p "$WORK/spin" "$WORK/sleep" "$WORK/click"
printf 'spin:\n    jump spin\n' >"$WORK/spin.src"
printf 'nap:\n    sleep 1000\n    jump nap\n' >"$WORK/sleep.src"
printf 'wait:\n    wait_click\n    jump wait\n' >"$WORK/click.src"
for kind in spin sleep click; do "$ASM" "$WORK/$kind.src" -o "$WORK/$kind.ksb" || fail "engine-asm $kind"; done

# now_ms: a monotonic-enough wall clock in milliseconds.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# signal_case SCRIPT SIGNAL NUMBER: runs SCRIPT (spin, sleep, click), sends SIGNAL after a second.
signal_case() {
    cp "$WORK/$1.ksb" "$g/initial.ksb"
    rm -f "$WORK/report.txt"
    "$ENGINE" "$g" --report "$WORK/report.txt" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
    pid=$!
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "$1/$2: the engine ended before the signal: $(cat "$WORK/stderr.txt")"
    sent=$(now_ms)
    kill -s "$2" "$pid"
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    took=$(($(now_ms) - sent))
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        fail "$1/$2: still running 5 s after the signal"
    fi
    wait "$pid"
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "$1/$2" "$3"
    checks=$((checks + 1))
    [ "$took" -le 2000 ] || fail "$1/$2: took $took ms to end"
    expect_err "$1/$2" "engine: SIG$2 received; ending"
    checks=$((checks + 1))
    grep -qF "ended by SIG$2" "$WORK/report.txt" 2>/dev/null || fail "$1/$2: the report lacks the end: $(cat "$WORK/report.txt" 2>&1)"
    checks=$((checks + 1))
    grep -qF "exit status: $3" "$WORK/report.txt" 2>/dev/null || fail "$1/$2: the report lacks status $3"
}

# script  signal  status
while read -r kind sig code; do
    signal_case "$kind" "$sig" "$code"
done <<'CASES'
spin  TERM 143
spin  INT  130
spin  HUP  129
sleep TERM 143
sleep INT  130
click HUP  129
CASES

# The lock went with the engine: the same folder starts again and runs to its frame limit.
play "$g" ENGINE_MAX_FRAMES=5
expect_status "a second start after the signal" 3

finish
