#!/bin/sh
# The save-file prompt with the desktop's chooser (zenity) in a real X session: it opens in the
# game folder the proposed path names, with the proposed name; the name typed there gets the
# default extension and comes back as a game path. Skipped where zenity is not installed.
. "$2/tests/window/lib/xharness.sh" "$1"
unset ENGINE_DIALOGS
if ! command -v zenity >/dev/null 2>&1; then
    echo "zenity is not installed: skipped"
    finish
    exit 0
fi

g=$(new_game dialog_file)
mkdir -p "$g/Save"
gw=$(printf '%s' "$g" | tr '/' '\\')
script "$g" initial.ksb <<'SRC'
    system_dialog 2, "save\\shot"
    format_string 0, "\\i[_is0] [\\s[_ss0]]"
    write_save_string _sg[0]
    write_save_file "result.sav"
    end
SRC

start "$g"
chooser=""
i=0
while [ -z "$chooser" ] && [ $i -lt 100 ]; do
    chooser=$(xdotool search --onlyvisible --name "スクリーンショットの保存" 2>/dev/null | head -n 1)
    [ -z "$chooser" ] && sleep 0.1
    i=$((i + 1))
done
checks=$((checks + 1))
[ -n "$chooser" ] || fail "the file chooser did not appear"
# Without a window manager the focus is given by hand: to the chooser, then back to the game.
xdotool windowfocus --sync "$chooser"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 50 "picture"
xdotool key Return
sleep 1
xdotool windowfocus "$wid" 2>/dev/null
stop
expect_status "the script ended normally" 0

script "$g" initial.ksb <<'SRC'
    load_save_file "result.sav"
    read_save_string
    run_file _ss[0], 1, 1, ()
    end
SRC
play "$g" SDL_VIDEODRIVER=dummy ENGINE_DIALOGS=yes
expect_err "the chosen name in the proposed folder, with .bmp" "Filename = 1 [$gw\\Save\\picture.bmp]"

finish
