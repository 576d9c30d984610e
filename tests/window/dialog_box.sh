#!/bin/sh
# The engine's message boxes in a real window on an X server with only its built-in fonts: the
# yes/no and OK boxes of system_dialog 4 and 0, the error report, the overwrite question of the
# save prompt and the close question, each answered once by keyboard and once by mouse. The
# answers come back through the debug channel (system_dialog 1 writes "debug: TEXT" to stderr);
# the window looks exactly as before once every box has closed, and the screen dump is the
# picture the game drew. The mouse run has the window at scale 2, where the boxes are scaled too;
# the keyboard run ends in full screen. A screenshot of the error report is kept in the build folder.
. "$2/tests/window/lib/xharness.sh" "$1"
unset ENGINE_DIALOGS
command -v python3 >/dev/null || { echo "FAIL: python3 is needed to read the screenshots"; exit 1; }
# The English note under the engine's texts is shown for a locale that is not Japanese.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES

# The save prompt must not find a desktop chooser: the engine runs with an empty PATH.
cat >"$WORK/engine-alone" <<EOF
#!/bin/sh
PATH=/nonexistent exec "$build/engine" "\$@"
EOF
chmod +x "$WORK/engine-alone"
ENGINE="$WORK/engine-alone"

g=$(new_game dialog_box)
printf 'T:\203\145\203\130\203\147\r\n' >"$g/config.txt"  # the caption テスト
convert -size 640x480 gradient:orange-navy -fill white -draw "rectangle 200,150 440,330" \
    -type TrueColor BMP3:"$g/bg.bmp" || fail "convert failed"
cp "$g/bg.bmp" "$g/exists.bmp"
script "$g" initial.ksb <<'SRC'
    load_file 10, "bg.bmp", 0, 0
    create_layer 1, 640, 480, 2 * 256 + 10, 0
    show_layer 1, 1
    wait_click
    system_dialog 4, "セーブしますか？"
    format_string 0, "yesno \\i[_is0]"
    system_dialog 1, _sg[0]
    system_dialog 4, "もう一度セーブしますか？"
    format_string 0, "again \\i[_is0]"
    system_dialog 1, _sg[0]
    system_dialog 0, "セーブしました。"
    system_dialog 1, "ok closed"
    run_file "missing", 1, 1, ()
    system_dialog 1, "went on"
    system_dialog 2, "exists"
    format_string 0, "save \\i[_is0] [\\s[_ss0]]"
    system_dialog 1, _sg[0]
    set_frame_end 1
top:
    wait_click
    run_file "clicked", 1, 1, ()
    jump top
SRC

# grab NAME: a screenshot of the engine window, also as a 24-bit BMP.
grab() { import -window "$wid" "$WORK/$1.png" && convert "$WORK/$1.png" -type truecolor "bmp3:$WORK/$1.bmp"; }

# buttons SHOT: the centres of the buttons of the dialog on the screenshot, left to right, as
# "X,Y" words. The dialog is the box of pixels in its face colour; its buttons are the long runs of
# shaded pixels (their lower edges) in the lowest row of the client area that has such runs.
buttons() {
    python3 - "$WORK/$1.bmp" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
w, h = struct.unpack_from("<ii", data, 18)
pitch = (w * 3 + 3) & ~3
def px(x, y):
    at = offset + (h - 1 - y) * pitch + 3 * x
    return data[at + 2], data[at + 1], data[at]
FACE = (212, 208, 200)
rows = [y for y in range(h) if any(px(x, y) == FACE for x in range(0, w, 2))]
cols = [x for x in range(w) if any(px(x, y) == FACE for y in range(0, h, 2))]
if not rows:
    sys.exit(0)
x0, x1, bottom = cols[0] + 3, cols[-1] - 3, rows[-1]
for y in range(bottom, bottom - 40, -1):
    runs, start = [], None
    for x in range(x0, x1 + 2):
        shaded = x <= x1 and px(x, y) != FACE
        if shaded and start is None:
            start = x
        if not shaded and start is not None:
            # A button is a long run inside the dialog; the frame's rings span all of it.
            if x - start >= 40 and start > x0 and x <= x1:
                runs.append((start + x - 1) // 2)
            start = None
    if runs:
        print(" ".join("%d,%d" % (x, y - 9) for x in runs))
        break
PY
}

# click_button SHOT N: clicks the Nth button (from 1) of the dialog on the screenshot.
click_button() {
    set -- "$1" "$2" "$(buttons "$1")"
    at=$(printf '%s\n' "$3" | tr ' ' '\n' | sed -n "${2}p")
    checks=$((checks + 1))
    [ -n "$at" ] || { fail "no button $2 on $1 (found: '$3')"; return; }
    xdotool mousemove --window "$wid" "${at%,*}" "${at#*,}" click 1
}

# box_up SHOT: waits until a dialog other than the last one is on the window, then keeps its
# screenshot as SHOT.
last_box=""
box_up() {
    i=0
    while [ $i -lt 50 ]; do
        sleep 0.2
        grab "$1"
        if [ -n "$(buttons "$1")" ] && { [ -z "$last_box" ] ||
            [ "$(compare -metric AE "$WORK/$last_box.png" "$WORK/$1.png" null: 2>&1)" != "0" ]; }; then
            last_box=$1
            return
        fi
        i=$((i + 1))
    done
    fail "no dialog appeared for $1"
}

# face_width SHOT: the width of the dialog's face-coloured area on the screenshot.
face_width() {
    convert "$WORK/$1.png" -fill black +opaque "rgb(212,208,200)" -trim -format "%w" info:
}

# same_as_before SHOT WHAT: the screenshot equals the one taken before the first dialog of the run.
same_as_before() {
    diff=$(compare -metric AE "$WORK/before.png" "$WORK/$1.png" null: 2>&1)
    checks=$((checks + 1))
    [ "$diff" = "0" ] || fail "$2: $diff pixels differ from the screen before the dialogs"
}

# ---- By keyboard ----
ENGINE_DUMP_SCREEN="$WORK/dump.bmp" start "$g"
sleep 0.5
grab before
checks=$((checks + 1))
[ -z "$(buttons before)" ] || fail "a dialog before any was asked for"
xdotool mousemove --window "$wid" 20 20 click 1
box_up k_yesno
xdotool key y                      # the accelerator of Yes
wait_err "debug: yesno 1"
box_up k_again
xdotool key Return                 # the default: No
wait_err "debug: again 0"
box_up k_ok
xdotool key Escape                 # an OK box closes with OK
wait_err "debug: ok closed"
box_up k_error
cp "$WORK/k_error.png" "$build/window-dialog-error.png"
xdotool key Right Right Return     # from Yes to No and round to Yes again
wait_err "debug: went on"
box_up k_field                     # the path field: Enter takes exists.bmp
xdotool key Return
box_up k_overwrite
xdotool key n                      # not replaced: back to the field, which Escape cancels
box_up k_field2
xdotool key Escape
wait_err "debug: save 0 []"
sleep 0.5
grab k_after
same_as_before k_after "keyboard: after the dialogs"
xdotool key alt+Return             # the close question in full screen
sleep 0.5
checks=$((checks + 1))
[ "$(geometry)" = "1920x1080+0+0" ] || fail "full screen covers the display: $(geometry)"
"$XTOOL" close "$wid"
box_up k_close
xdotool key Tab space              # from No to Yes, pressed with Space
stop
expect_status "Yes to the close question ends the engine" 0
expect_no_err "every box was shown, none automated" "dialog: "
checks=$((checks + 1))
if [ -f "$WORK/dump.bmp" ]; then
    diff=$(compare -metric AE "$g/bg.bmp" "$WORK/dump.bmp" null: 2>&1)
    [ "$diff" = "0" ] || fail "the screen dump is the game's picture: $diff pixels differ"
else
    fail "no screen dump written"
fi

# ---- By mouse, in a window of twice the game size: the boxes are scaled with the screen ----
start "$g" --scale 2
sleep 0.5
grab before
xdotool mousemove --window "$wid" 20 20 click 1
box_up m_yesno
checks=$((checks + 1))
[ "$(face_width m_yesno)" -eq $(($(face_width k_yesno) * 2)) ] ||
    fail "the box at scale 2 is $(face_width m_yesno) wide, at scale 1 $(face_width k_yesno)"
click_button m_yesno 2
wait_err "debug: yesno 0"
box_up m_again
click_button m_again 1
wait_err "debug: again 1"
box_up m_ok
click_button m_ok 1
wait_err "debug: ok closed"
box_up m_error
click_button m_error 1
wait_err "debug: went on"
box_up m_field
xdotool key Return
box_up m_overwrite
click_button m_overwrite 1         # replace it
wait_err "debug: save 1 ["
wait_err "exists.bmp]"
sleep 0.5
grab m_after
same_as_before m_after "mouse: after the dialogs"
"$XTOOL" close "$wid"
box_up m_close
click_button m_close 2             # No: the game goes on
sleep 0.5
grab m_still
same_as_before m_still "mouse: after the close question"
checks=$((checks + 1))
kill -0 "$engine_pid" 2>/dev/null || fail "No to the close question ended the engine"
xdotool mousemove --window "$wid" 20 20 click 1
box_up m_error2                    # Filename = clicked
click_button m_error2 2            # No ends the engine
stop
expect_status "No to the error report ends the engine" 0
expect_no_err "no box automated" "dialog: "

finish
