#!/bin/sh
# The text feed's clipboard in a real X session: with --text-feed=clipboard each message replaces
# the clipboard text as the game reaches it; left Alt+C puts the whole page on the clipboard and
# its letter never reaches the game's key queue, while other typing still does.
. "$2/tests/window/lib/xharness.sh" "$1"
command -v xclip >/dev/null || { echo "FAIL: xclip is needed (scripts/install-deps installs it)"; exit 1; }

g=$(new_game clip)
script "$g" initial.ksb <<'SRC'
    set_frame_end 0
    create_colour 100, 20, 20, 40
    create_colour 101, 250, 250, 250
    create_font 80, "ＭＳ ゴシック", 20, 400, 0, 24, 3
    create_layer 1, 640, 480, 3 * 256 + 100, 0
    show_layer 1, 1
    draw_text 1, 20, 20, "最初の行", 80, 101, 255, 0
    wait_click
    draw_text 1, 20, 50, "二番目の行", 80, 101, 255, 0
    wait_click
    draw_text 1, 20, 80, "三番目", 80, 101, 255, 0
keys:
    set_frame_end 1
    read_key
    jump_if_false _is[0], keys
    run_file "key", _is[0], 1, ()
    jump keys
SRC

# clipboard_is TEXT: waits at most 10 s until the clipboard holds exactly TEXT.
clipboard_is() {
    i=0
    while [ "$(xclip -o -selection clipboard 2>/dev/null)" != "$1" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    checks=$((checks + 1))
    got=$(xclip -o -selection clipboard 2>/dev/null)
    [ "$got" = "$1" ] || fail "clipboard: expected '$1', got '$got'"
}

ENGINE_DIALOGS= start "$g" --text-feed=clipboard
clipboard_is "最初の行"
xdotool mousemove --window "$wid" 300 300 click 1
clipboard_is "二番目の行"
kill "$engine_pid"
stop
expect_status "ended by a signal" 143

# The page hotkey, with the feed going to a file: the clipboard gets every line on the screen.
ENGINE_DIALOGS= start "$g" "--text-feed=$WORK/feed.txt"
xdotool mousemove --window "$wid" 300 300 click 1
sleep 0.3
xdotool mousemove --window "$wid" 300 300 click 1
sleep 0.3
xdotool key alt+c
clipboard_is "$(printf '最初の行\n二番目の行\n三番目')"
xdotool type x
wait_err "Filename = key\nFileNo = 120"
expect_no_err "Alt+C typed no c" "FileNo = 99\\n"
expect_no_err "Alt+C typed no C" "FileNo = 67\\n"
kill "$engine_pid"
stop
expect_status "ended by a signal" 143
checks=$((checks + 1))
[ "$(cat "$WORK/feed.txt")" = "$(printf '最初の行\n二番目の行\n三番目')" ] || fail "feed file: $(cat "$WORK/feed.txt")"

finish
