# Shared by the window tests: the integration harness, plus a private Xvfb server, the engine
# started in the background in a real X window, and waits with time limits.
# Usage in a test: . "$2/tests/window/lib/xharness.sh" "$1"   (then call finish at the end)
. "$2/tests/integration/lib/harness.sh" "$1"
XTOOL="$build/window-xtool"
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software
# X and its libraries keep allocations until exit; leaks are checked by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
engine_pid=""

# Xvfb picks a free display itself and writes its number to descriptor 3. Only the server's
# built-in fonts exist (no core font has Japanese), so nothing the engine shows may rely on them.
Xvfb -displayfd 3 -fp built-ins -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
xvfb_pid=$!
trap '[ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

# start GAME [ARG...]: runs the engine in the background (environment from the caller) and waits
# until its window is mapped; sets $engine_pid and $wid.
start() {
    "$ENGINE" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
    engine_pid=$!
    wid=""
    i=0
    while [ -z "$wid" ] && [ $i -lt 100 ]; do
        wid=$(xdotool search --onlyvisible --pid "$engine_pid" 2>/dev/null | head -n 1)
        [ -z "$wid" ] && sleep 0.1
        i=$((i + 1))
    done
    [ -n "$wid" ] || fail "the engine window did not appear: $(cat "$WORK/stderr.txt")"
    # Keyboard input goes to the window under the pointer (there is no window manager).
    xdotool mousemove --window "$wid" 1 1
    sleep 0.3
}

# wait_err TEXT: waits at most 10 s until the engine's stderr contains TEXT (a fixed string).
wait_err() {
    i=0
    while ! grep -qF -- "$1" "$WORK/stderr.txt" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    err=$(cat "$WORK/stderr.txt")
    checks=$((checks + 1))
    grep -qF -- "$1" "$WORK/stderr.txt" || fail "waited for '$1'; stderr: $err"
}

# stop: waits at most 10 s for the engine to end; sets $status (124 when it had to be killed).
stop() {
    i=0
    while kill -0 "$engine_pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if kill -0 "$engine_pid" 2>/dev/null; then
        kill "$engine_pid"
        wait "$engine_pid"
        status=124
    else
        wait "$engine_pid"
        status=$?
    fi
    engine_pid=""
    err=$(cat "$WORK/stderr.txt")
}

# geometry: "WIDTHxHEIGHT+X+Y" of the engine window.
geometry() { "$XTOOL" geometry "$wid"; }
