#!/bin/sh
# SIGTERM, SIGINT and SIGHUP end the engine in order whatever the scripts do: a script that never
# ends its frame, one that sleeps in a loop, one that waits for clicks, and one that watches a
# movie play (on the real clock, and on the virtual one, where the engine waits for the decoder). The run ends within a
# second or two with status 128 + the signal's number, the report says how it ended, and the
# single-instance lock is free again (a second start of the same folder runs).
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game signals)
mkdir -p "$WORK/spin" "$WORK/sleep" "$WORK/click"
printf 'spin:\n    jump spin\n' >"$WORK/spin.src"
printf 'nap:\n    sleep 1000\n    jump nap\n' >"$WORK/sleep.src"
printf 'wait:\n    wait_click\n    jump wait\n' >"$WORK/click.src"
cat >"$WORK/movie.src" <<'SRC'
    play_movie "long.mpg", 0, 0, 0, 0, 1000
    set_frame_end 1
watch:
    movie_is_playing
    jump_if_true _is[0], watch
    end
SRC
for kind in spin sleep click movie; do "$ASM" "$WORK/$kind.src" -o "$WORK/$kind.ksb" || fail "engine-asm $kind"; done
# A minute of a small MPEG-1 movie with sound: longer than the run, also at 1 ms a frame.
ffmpeg -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=60" -f lavfi \
    -i "sine=frequency=440:duration=60:sample_rate=44100" -shortest -c:v mpeg1video -c:a mp2 -f mpeg \
    "$g/long.mpg" || fail "ffmpeg could not make the movie"

# now_ms: a monotonic-enough wall clock in milliseconds.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# signal_case SCRIPT SIGNAL NUMBER FRAME_MS: runs SCRIPT (spin, sleep, click, movie), with the
# virtual clock when FRAME_MS is not "-", and sends SIGNAL after a second.
signal_case() {
    cp "$WORK/$1.ksb" "$g/initial.ksb"
    rm -f "$WORK/report.txt"
    if [ "$4" = - ]; then unset ENGINE_FRAME_MS; else export ENGINE_FRAME_MS="$4"; fi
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

# script  signal  status  virtual frame ms
while read -r kind sig code ms; do
    signal_case "$kind" "$sig" "$code" "$ms"
done <<'CASES'
spin  TERM 143 -
spin  INT  130 -
spin  HUP  129 -
sleep TERM 143 -
sleep INT  130 -
click HUP  129 -
movie TERM 143 -
movie INT  130 1
CASES
unset ENGINE_FRAME_MS

# The lock went with the engine: the same folder starts again and runs to its frame limit.
play "$g" ENGINE_MAX_FRAMES=5
expect_status "a second start after the signal" 3

finish
