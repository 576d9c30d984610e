#!/bin/sh
# The bundled demo game in a real window: the title screen appears in the window, a click on
# Start begins the story, a close request from the window system opens the game's own close
# dialog (not the engine's question), and a click on its Yes button ends the game with status 0.
. "$2/tests/window/lib/xharness.sh" "$1"
[ -f "$build/demo-game/initial.kxp" ] || { echo "FAIL: the demo game is not built in $build/demo-game"; exit 1; }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed to read the screenshots"; exit 1; }
command -v import >/dev/null || { echo "FAIL: ImageMagick's import is needed for screenshots"; exit 1; }

cp -r "$build/demo-game" "$WORK/game"

# press X Y: a click as a hand makes it, the button held for a few frames (the game reads the
# held state of the buttons once per frame).
press() { xdotool mousemove --window "$wid" "$1" "$2" mousedown 1 sleep 0.15 mouseup 1; }

# grab NAME: a screenshot of the engine window as a 24-bit BMP.
grab() { import -window "$wid" "$WORK/$1.png" && convert "$WORK/$1.png" -type truecolor "bmp3:$WORK/$1.bmp"; }

# count SHOT X0,Y0,X1,Y1 EXPR: how many pixels of the rectangle satisfy EXPR (python, in r, g, b).
count() {
    python3 - "$WORK/$1.bmp" "$2" "$3" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
w, h = struct.unpack_from("<ii", data, 18)
pitch = (w * 3 + 3) & ~3
x0, y0, x1, y1 = map(int, sys.argv[2].split(","))
test = eval("lambda r, g, b: " + sys.argv[3])
n = 0
for y in range(y0, min(y1, abs(h))):
    row = offset + ((h - 1 - y) if h > 0 else y) * pitch
    for x in range(x0, min(x1, w)):
        at = row + 3 * x
        n += bool(test(data[at + 2], data[at + 1], data[at]))
print(n)
PY
}

# expect_pixels WHAT SHOT RECT EXPR N: at least N pixels match.
expect_pixels() {
    checks=$((checks + 1))
    got=$(count "$2" "$3" "$4")
    [ "$got" -ge "$5" ] 2>/dev/null || fail "$1: $got pixels match '$4' in $3, expected at least $5"
}

ENGINE_DIALOGS= start "$WORK/game"
sleep 3
grab title
# The title menu's panel frame (gold) and the night sky above it.
expect_pixels "title menu frame" title 50,286,590,290 "r > 170 and g > 140 and b < 150" 900
expect_pixels "night sky" title 0,0,640,100 "b > r and b < 120" 40000

# Full screen from the title's button, and back: the game screen is scaled into the desktop
# (2.25 times, centred), so the button is then found at the scaled place.
press 450 369
sleep 1.5
checks=$((checks + 1))
[ "$(geometry)" = "1920x1080+0+0" ] || fail "full screen: window geometry $(geometry)"
press 1252 830
sleep 1.5
checks=$((checks + 1))
[ "$(geometry)" = "640x480+640+300" ] || fail "back to the window: geometry $(geometry)"

# Start: the meadow scene with its blue sky and the text window; the window title names it.
press 190 325
sleep 3
grab meadow
expect_pixels "meadow sky" meadow 0,0,640,100 "b > 200 and b > r + 40" 40000
expect_pixels "text window frame" meadow 20,332,620,336 "r > 170 and g > 140 and b < 150" 400
checks=$((checks + 1))
title=$(xdotool getwindowname "$wid")
case "$title" in
    "Engine Demo  ―  はじまりの野原  The meadow") ;;
    *) fail "window title in the meadow: '$title'" ;;
esac

# A close request opens the game's dialog; Yes ends the game.
"$XTOOL" close "$wid"
sleep 1.5
grab dialog
expect_pixels "close dialog frame" dialog 130,140,510,150 "r > 170 and g > 140 and b < 150" 200
press 239 277
stop
expect_status "the game ends after Yes" 0
expect_no_err "the engine's own close question is not asked" "終了します"
expect_no_err "no error dialog" "dialog:"

finish
