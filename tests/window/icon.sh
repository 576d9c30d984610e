#!/bin/sh
# The window's icon is the project's: the _NET_WM_ICON property of the engine window holds the
# pixels of packaging/engine-icon-64.png as ImageMagick reads them, and that file is the
# packaging/engine.svg drawing rendered at 64 x 64 (rsvg-convert), so the two cannot drift apart.
. "$2/tests/window/lib/xharness.sh" "$1"
icon="$2/packaging/engine-icon-64.png"

checks=$((checks + 1))
rsvg-convert -w 64 -h 64 "$2/packaging/engine.svg" -o "$WORK/rendered.png" || fail "rsvg-convert failed"
diff=$(compare -metric AE -fuzz 2% "$WORK/rendered.png" "$icon" null: 2>&1)
[ "$diff" = "0" ] || fail "the icon PNG is the SVG rendered at 64 x 64: $diff pixels differ"

g=$(new_game icon)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    jump top
SRC
start "$g"
xprop -id "$wid" -f _NET_WM_ICON 32x ' = $0+\n' _NET_WM_ICON >"$WORK/property.txt" || fail "xprop failed"
kill "$engine_pid"
stop
convert "$icon" -depth 8 rgba:"$WORK/icon.rgba" || fail "convert failed"
checks=$((checks + 1))
result=$(python3 - "$WORK/property.txt" "$WORK/icon.rgba" <<'PY'
import sys
text = open(sys.argv[1]).read().split("=", 1)[1]
values = [int(v, 16) for v in text.replace("\n", "").split(",")]
rgba = open(sys.argv[2], "rb").read()
if values[:2] != [64, 64] or len(values) < 2 + 64 * 64:
    print("the property holds no 64 x 64 icon first: %s" % values[:2])
    sys.exit()
bad = 0
for i in range(64 * 64):
    r, g, b, a = rgba[4 * i:4 * i + 4]
    p = values[2 + i]
    # Colours matter only where the icon is not fully transparent.
    if p >> 24 != a or (a and p & 0xFFFFFF != (r << 16 | g << 8 | b)):
        bad += 1
print("ok" if bad == 0 else "%d pixels differ" % bad)
PY
)
[ "$result" = "ok" ] || fail "the window icon is the project's icon: $result"
finish
