#!/bin/sh
# The in-window dialogs in a real window, answered by the keyboard: the input dialog takes typed
# text (Latin and Japanese) and Enter, the message dialog Tab, Space on the check box and Enter.
# Nothing is automated (ENGINE_DIALOGS unset), so the results go into a save file, which a second,
# headless run reads back and shows. Screenshots of both dialogs are kept in the build folder.
. "$2/tests/window/lib/xharness.sh" "$1"
unset ENGINE_DIALOGS

g=$(new_game dialog_input)
# The caption テスト in CP932.
printf 'T:\203\145\203\130\203\147\r\n' >"$g/config.txt"
script "$g" initial.ksb <<'SRC'
    system_dialog 3, "名前を入力してください"
    format_string 0, "input \\i[_is0] [\\s[_ss0]]"
    system_dialog 5, "セーブしました。\nこのメッセージは次から表示しないこともできます。"
    format_string 1, "\\s[_sg0], check \\i[_is0]"
    write_save_string _sg[1]
    write_save_file "result.sav"
    end
SRC

# face_pixels FILE: how many pixels of the screenshot have the dialogs' face colour.
face_pixels() {
    convert "$1" -fill black +opaque "rgb(212,208,200)" -fill white -opaque "rgb(212,208,200)" \
        -format "%[fx:round(mean*w*h)]" info:
}

start "$g"
sleep 1
xdotool type --delay 50 "Yamada "
# xdotool types a character outside the keyboard map by binding a spare key to it for the
# moment of the press: one character at a time, with time between them, so that a busy machine
# reads each press before the binding changes again.
for c in 山 田; do
    xdotool type --delay 200 "$c"
    sleep 0.3
done
sleep 0.5
import -window root "$build/window-dialog-input.png"
checks=$((checks + 1))
[ "$(face_pixels "$build/window-dialog-input.png")" -gt 5000 ] || fail "no dialog face on the screen"
xdotool key Return
sleep 0.5
xdotool key Tab
xdotool key space
sleep 0.5
import -window root "$build/window-dialog-message.png"
xdotool key Return
stop
expect_status "the script ended normally" 0
checks=$((checks + 1))
[ -f "$g/result.sav" ] || fail "no save file written: $err"

script "$g" initial.ksb <<'SRC'
    load_save_file "result.sav"
    read_save_string
    run_file _ss[0], 1, 1, ()
    end
SRC
play "$g" SDL_VIDEODRIVER=dummy ENGINE_DIALOGS=yes
expect_err "typed text, OK, and the ticked box" "Filename = input 1 [Yamada 山田], check 1"

finish
