#!/bin/sh
# Input in a real window: a click ends the click wait with the button and the game-screen position
# (through the window's scale), and keys and typed characters reach the key queue.
. "$2/tests/window/lib/xharness.sh" "$1"

g=$(new_game input)
script "$g" initial.ksb <<'SRC'
    wait_click
    run_file "button", _is[0], 1, ()
    run_file "x", _is[3], 1, ()
    run_file "y", _is[4], 1, ()
    set_frame_end 1
keys:
    read_key
    jump_if_false _is[0], keys
    run_file "key", _is[0], 1, ()
    jump keys
SRC
# Error reports show the values; their default answer (Yes) goes on.
ENGINE_DIALOGS= start "$g" --scale 2
checks=$((checks + 1))
[ "$(geometry)" = "1280x960+320+60" ] || fail "a window of twice the game size, centred: $(geometry)"
# Window pixel (201, 101) shows game pixel (100, 50) at scale 2.
xdotool mousemove --window "$wid" 201 101 click 1
wait_err "Filename = button\nFileNo = 1"
wait_err "Filename = x\nFileNo = 100"
wait_err "Filename = y\nFileNo = 50"
xdotool key Return
wait_err "Filename = key\nFileNo = 10"
xdotool type a
wait_err "Filename = key\nFileNo = 97"
xdotool key F1
wait_err "Filename = key\nFileNo = 13"
expect_count "Enter gave one code" "Filename = key\\nFileNo = 10\\n" 1
kill "$engine_pid"
stop
expect_status "ended by a signal without asking" 143
expect_no_err "no close question" "終了します"

finish
