#!/bin/sh
# The main window in a real X server: closing asks and No keeps running, full screen and back
# (opcode 64 and Alt+Enter), a second start raises the first window, and a screenshot of the
# window equals the screen dump scaled by the window.
. "$2/tests/window/lib/xharness.sh" "$1"

g=$(new_game window)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    jump top
SRC

# Closing: the question is asked each time; No keeps the engine running, Yes ends it.
ENGINE_DIALOGS=no,yes start "$g"
checks=$((checks + 1))
[ "$(geometry)" = "640x480+640+300" ] || fail "window of the game size centred on the desktop: $(geometry)"
"$XTOOL" close "$wid"
wait_err "終了します。よろしいですか？"
sleep 0.5
checks=$((checks + 1))
kill -0 "$engine_pid" 2>/dev/null || fail "No ended the engine"
"$XTOOL" close "$wid"
stop
expect_status "Yes closes" 0
expect_count "asked twice" "終了します。よろしいですか？" 2

# A second start for the same game folder raises the first window above another one.
ENGINE_DIALOGS= start "$g"
xlogo -geometry 1000x800+0+0 &
logo_pid=$!
sleep 1
logo=$(xdotool search --class xlogo | head -n 1)
above() { "$XTOOL" above "$wid" "$logo"; }
checks=$((checks + 1))
above && fail "the other window should be on top before the second start"
"$ENGINE" "$g" 2>"$WORK/second.txt"
checks=$((checks + 1))
[ $? -eq 0 ] || fail "the second start exits 0"
sleep 0.5
checks=$((checks + 1))
above || fail "the first window was not raised"
kill "$logo_pid"
kill "$engine_pid"
stop

# Full screen and back, by opcode 64 between clicks, then by Alt+Enter.
g=$(new_game fullscreen)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
    wait_click
    set_display_mode 0
    run_file "full", _is[0], 1, ()
    wait_click
    set_display_mode 1
    run_file "window", _is[0], 1, ()
    wait_click
    end
SRC
ENGINE_DIALOGS= start "$g"
xdotool click 1
wait_err "Filename = full\nFileNo = 1"
sleep 0.3
checks=$((checks + 1))
[ "$(geometry)" = "1920x1080+0+0" ] || fail "full screen covers the display: $(geometry)"
xdotool click 1
wait_err "Filename = window\nFileNo = 1"
sleep 0.3
checks=$((checks + 1))
[ "$(geometry)" = "640x480+640+300" ] || fail "back in window mode: $(geometry)"
xdotool key alt+Return
sleep 0.5
checks=$((checks + 1))
[ "$(geometry)" = "1920x1080+0+0" ] || fail "Alt+Enter: full screen: $(geometry)"
xdotool key alt+Return
sleep 0.5
checks=$((checks + 1))
[ "$(geometry)" = "640x480+640+300" ] || fail "Alt+Enter again: window mode: $(geometry)"
xdotool mousemove --window "$wid" 10 10 click 1
stop
expect_status "full screen script ended" 0

# Screenshot: the pause image is drawn on the screen when the window loses activation (scripted
# at frame 20); the window at scale 2 shows the dumped picture doubled.
g=$(new_game screenshot)
convert -size 640x480 gradient:red-blue -fill yellow -draw "rectangle 100,100 140,120" \
    -type TrueColor BMP3:"$g/pause.bmp" || fail "convert failed"
script "$g" initial.ksb <<'SRC'
    load_file 10, "pause.bmp", 0, 1
    set_option 4, 10
    set_frame_end 1
top:
    jump top
SRC
printf '20 deactivate\n' >"$WORK/events.txt"
ENGINE_EVENTS="$WORK/events.txt" ENGINE_DUMP_SCREEN="$WORK/dump.bmp" start "$g" --scale 2
sleep 1.5
import -window "$wid" "$WORK/shot.png" || fail "import failed"
kill "$engine_pid"
stop
expect_status "screenshot run" 143
checks=$((checks + 1))
if [ -f "$WORK/dump.bmp" ]; then
    diff=$(compare -metric AE "$g/pause.bmp" "$WORK/dump.bmp" null: 2>&1)
    [ "$diff" = "0" ] || fail "the dump is the pause image: $diff pixels differ"
    convert "$WORK/dump.bmp" -scale 200% "$WORK/expected.png"
    diff=$(compare -metric AE "$WORK/expected.png" "$WORK/shot.png" null: 2>&1)
    checks=$((checks + 1))
    [ "$diff" = "0" ] || fail "screenshot and doubled dump: $diff pixels differ"
else
    fail "no screen dump written"
fi

finish
