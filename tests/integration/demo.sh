#!/bin/sh
# The bundled demo game played through by scripted input: the title menu with its hover and
# pressed looks, the story's pages and a choice, saving into a slot and loading it back, the
# ending, the settings screen (written to the profile file and read again on the next start), the
# transition gallery, and the game's own close dialog answered No to a close request and Yes from
# the Quit button. The run must end by itself with status 0 and no dialog. Each key scene is
# checked on a screen dump by colours at places the layout fixes (no full-screen golden image).
. "$2/tests/integration/lib/harness.sh" "$1"
command -v python3 >/dev/null || { echo "FAIL: python3 is needed to read the dumps"; exit 1; }
[ -f "$build/demo-game/initial.kxp" ] && [ -f "$build/demo-game/data.kxp" ] ||
    { echo "FAIL: the demo game is not built in $build/demo-game"; exit 1; }

# The walk through the game, as frame numbers of clicks (move, then down and up two frames apart).
python3 - "$WORK/events.txt" <<'PY'
import sys
ev = []
def click(f, x, y):
    ev.extend([f"{f} move {x} {y}", f"{f + 2} down left", f"{f + 4} up left"])
click(60, 190, 325)                                # title: Start
for f in (140, 180, 220, 260, 300, 340):           # meadow: finish and turn three pages
    click(f, 300, 200)
click(380, 300, 432)                               # choice 2: the forest
click(470, 300, 200)                               # finish the first forest page
click(510, 466, 357); click(550, 320, 175); click(590, 468, 370)   # Save, slot 1, Back
click(630, 300, 200); click(670, 300, 200)         # next page
click(710, 538, 357); click(750, 320, 175)         # Load, slot 1: the forest again
for f in (840, 880, 920, 960, 1060, 1100, 1140, 1180):   # forest and ending pages
    click(f, 300, 200)
click(1270, 450, 325)                              # title: Settings
click(1300, 516, 175); click(1320, 516, 175)       # music volume +2 (700 -> 900)
click(1340, 276, 245)                              # text speed -1 (3 -> 2)
click(1380, 320, 360)                              # Save & back
click(1420, 190, 413)                              # title: Gallery
click(1470, 480, 156); click(1550, 480, 252)       # burning rule, vertical blinds
click(1620, 572, 447)                              # Back
ev.append("1680 close")                            # window close request: the game's dialog
click(1720, 387, 277)                              # No
click(1760, 450, 413)                              # title: Quit
click(1800, 239, 277)                              # Yes
open(sys.argv[1], "w").write("\n".join(ev) + "\n")
PY

# run_to FRAME: plays a fresh copy of the game up to FRAME (ENGINE_MAX_FRAMES) and keeps the
# screen of that moment as $WORK/shot-FRAME.bmp; FRAME 0 plays to the end and writes a porting
# report. Each run starts
# without a profile file (the settings change the text speed and with it the timing) unless
# KEEP_PROFILE is set.
run_to() {
    rm -rf "$WORK/game" && cp -r "$build/demo-game" "$WORK/game"
    [ -n "${KEEP_PROFILE:-}" ] || rm -rf "$XDG_CONFIG_HOME"
    if [ "$1" = 0 ]; then
        # The whole game, with a porting report.
        env ENGINE_DIALOGS= ENGINE_FRAME_MS=16 ENGINE_EVENTS="$WORK/events.txt" ENGINE_MAX_FRAMES=3000 \
            ENGINE_DUMP_SCREEN="$WORK/shot-end.bmp" "$ENGINE" "$WORK/game" --report "$WORK/report.txt" \
            >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
        status=$?
        err=$(cat "$WORK/stderr.txt")
    else
        play "$WORK/game" ENGINE_DIALOGS= ENGINE_FRAME_MS=16 ENGINE_EVENTS="$WORK/events.txt" \
            ENGINE_MAX_FRAMES="$1" ENGINE_DUMP_SCREEN="$WORK/shot-$1.bmp"
        expect_status "run to frame $1" 3
    fi
    expect_no_err "no error or other dialog up to frame $1" "dialog:"
}

# probe SHOT CHECK...: each CHECK is NAME:KIND:ARGS, printed as "NAME ok" or "NAME FAIL details".
#   px:X,Y:R,G,B,TOL         the pixel is within TOL of the colour in every channel
#   count:X0,Y0,X1,Y1:EXPR:N at least N pixels of the rectangle satisfy EXPR (python, in r, g, b)
#   none:X0,Y0,X1,Y1:EXPR    no pixel of the rectangle satisfies EXPR
probe() {
    python3 - "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
w, h = struct.unpack_from("<ii", data, 18)
pitch = (w * 3 + 3) & ~3
def pixel(x, y):
    at = offset + (h - 1 - y) * pitch + 3 * x
    return data[at + 2], data[at + 1], data[at]
for check in sys.argv[2:]:
    name, kind, rest = check.split(":", 2)
    if kind == "px":
        where, colour = rest.split(":")
        x, y = map(int, where.split(","))
        r, g, b, tol = map(int, colour.split(","))
        got = pixel(x, y)
        ok = all(abs(a - e) <= tol for a, e in zip(got, (r, g, b)))
        detail = f"pixel ({x},{y}) is {got}, expected {(r, g, b)} within {tol}"
    else:
        parts = rest.split(":")
        x0, y0, x1, y1 = map(int, parts[0].split(","))
        test = eval("lambda r, g, b: " + parts[1])
        n = sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(*pixel(x, y)))
        if kind == "count":
            ok = n >= int(parts[2])
            detail = f"{n} pixels match '{parts[1]}', expected at least {parts[2]}"
        else:
            ok = n == 0
            detail = f"{n} pixels match '{parts[1]}', expected none"
    print(f"{name} {'ok' if ok else 'FAIL ' + detail}")
PY
}

# check FRAME CHECK...: runs to FRAME and counts the probes.
check() {
    frame=$1; shift
    run_to "$frame"
    [ -f "$WORK/shot-$frame.bmp" ] || { fail "frame $frame: no screen dump"; return; }
    probe "$WORK/shot-$frame.bmp" "$@" >"$WORK/probe.txt"
    while read -r name result; do
        checks=$((checks + 1))
        [ "$result" = ok ] || fail "frame $frame, $name: $result"
    done <"$WORK/probe.txt"
}

gold="r > 170 and g > 140 and b < 150 and r > b + 50"
cream="r > 220 and g > 210 and b > 180"
# Title, the pointer just moved onto Start: the panel's gold frame, the Start button in its hover
# face (light blue), its neighbour Load in the normal face (dark blue), the title text and moon.
check 61 "frame:px:52,288:214,182,110,12" \
    "start_hover:count:80,316,300,334:b > 140 and b > r + 60:2000" \
    "load_normal:none:80,360,300,378:b > 140 and b > r + 60" \
    "title_text:count:160,150,480,200:$cream:400" \
    "moon:count:490,60,550,125:$cream:300"
# Pressed: the Start button's pressed face is darker than its hover face.
check 63 "start_pressed:none:80,316,300,334:b > 130" \
    "start_pressed_face:count:80,316,300,334:b > 60 and b > r + 30:2000"
# Meadow, first page written out: a blue sky, the text window's gold frame, cream text on its
# first line, the Save and Load buttons.
check 178 "sky:count:0,0,640,100:b > 200 and b > r + 40:50000" \
    "window_frame:count:20,332,620,336:$gold:400" \
    "text_line_1:count:50,374,450,396:$cream:150" \
    "text_line_2:count:50,404,560,426:$cream:150" \
    "buttons:count:424,344,580,370:$cream:30"
# Choice: nothing lit before the pointer comes; the second answer glows once it is under it.
check 378 "choice_text:count:60,414,300,440:$cream:100" \
    "no_glow:none:420,420,580,444:r > 60 and r < 200 and abs(r - g) < 30"
check 383 "glow:count:420,420,580,444:r > 60 and r < 200 and abs(r - g) < 30:3000"
# Forest after its rule wipe, the first page finished.
check 505 "forest:count:0,0,640,300:g > r + 20 and g > b:100000" \
    "text:count:50,374,560,396:$cream:150"
# Save screen after saving into slot 1: the first card has dark writing (date and scene), the
# second only the dim "empty" line.
check 585 "panel_frame:count:100,75,540,79:$gold:300" \
    "slot_1_written:count:210,150,500,200:r < 80 and g < 80 and b < 120:300" \
    "slot_2_empty:none:210,220,500,270:r < 80 and g < 80 and b < 120"
# After the load: the forest scene again with its first page.
check 860 "forest_again:count:0,0,640,300:g > r + 20 and g > b:100000" \
    "page:count:50,374,560,396:$cream:150"
# The ending: a dark night sky with the aurora's green.
check 1100 "night:count:0,0,640,100:r < 60 and g < 90 and b < 110:40000" \
    "aurora:count:0,100,640,300:g > r + 40 and g > 80:2000"
# Settings after two volume steps up and one speed step down: nine of ten volume segments and
# two of five speed segments are gold.
check 1370 "volume_9:px:461,175:214,182,110,2" "volume_10:px:480,175:50,56,96,2" \
    "speed_2:px:357,245:214,182,110,2" "speed_3:px:395,245:50,56,96,2"
# Gallery: the burning rule wipe at work leaves its orange edge on the picture.
check 1500 "gallery_panel:count:290,10,630,14:$gold:300" \
    "burning_edge:count:0,0,290,480:r > 200 and g < 100 and b < 60:100"
# Close request: the game's own dialog over the dimmed title; after No the title is back.
check 1715 "dimmed:px:20,20:0,0,0,20" "dialog_frame:count:130,140,510,150:$gold:200" \
    "yes_no:count:174,258,452,296:b > 60 and b > r + 30:3000"
check 1745 "undimmed:count:0,0,640,40:b > 30:20000" "no_dialog:none:250,150,390,160:$gold"
# Quit from the title, Yes: the game fades out and ends by itself. The porting report of that run
# has every sound decoded, every opcode handled and no error report.
run_to 0
expect_status "the game ends after Yes" 0
expect_no_err "it ended before the frame limit" "frame limit"
for line in "sounds that could not be decoded (0):" "opcodes without a handler (0):" "error reports (0):"; do
    checks=$((checks + 1))
    grep -qxF "$line" "$WORK/report.txt" || fail "report lacks '$line': $(cat "$WORK/report.txt")"
done
probe "$WORK/shot-end.bmp" "black_above_pointer:none:0,0,640,270:r > 40 or g > 40 or b > 40" \
    "black_below_pointer:none:0,312,640,480:r > 40 or g > 40 or b > 40" >"$WORK/probe.txt"
while read -r name result; do
    checks=$((checks + 1))
    [ "$result" = ok ] || fail "end, $name: $result"
done <"$WORK/probe.txt"

# The save file written into slot 1: a valid checksum over the length and the payload, and (raw
# when compressing gains nothing) the game's records: its mark, the forest scene, its title.
python3 - "$WORK/game/save1.dat" >"$WORK/save.txt" <<'PY'
import struct, sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError as e:
    print(f"no save file: {e}"); sys.exit()
total = sum(((b << (i % 24)) | i) for i, b in enumerate(data[4:])) & 0xFFFFFFFF
stored, n = struct.unpack_from("<II", data, 0)
if stored != total:
    print(f"checksum {stored:#x}, computed {total:#x}"); sys.exit()
if len(data) == n + 8:
    s = data[8:]
    ok = s[0] == 1 and s[5] == 1 and s[10] == 2 and s[-1] == 0
    mark, scene = struct.unpack_from("<i", s, 1)[0], struct.unpack_from("<i", s, 6)[0]
    title = s[11:-1].decode("cp932", "replace")
    if not ok or mark != 0x44454D4F or scene != 3 or "The forest" not in title:
        print(f"records: tags {s[0]},{s[5]},{s[10]}, mark {mark:#x}, scene {scene}, title {title!r}"); sys.exit()
print("ok")
PY
checks=$((checks + 1))
[ "$(cat "$WORK/save.txt")" = ok ] || fail "save file: $(cat "$WORK/save.txt")"

# The compressed sound effects as packed into the game: another program's IMA ADPCM decoder (sox)
# gets back their PCM originals (kept by the build beside the assets) to within a small error.
if command -v sox >/dev/null; then
    mkdir -p "$WORK/assets"
    "$ARCHIVE" extract "$build/demo-game/data.kxp" "$WORK/assets" >/dev/null || fail "engine-archive extract"
    for name in hover chime; do
        sox "$WORK/assets/$name.wav" -t raw -e signed -b 16 "$WORK/$name.raw" 2>"$WORK/sox.txt" ||
            fail "sox cannot decode $name.wav: $(cat "$WORK/sox.txt")"
        sox "$build/demo-work/$name-pcm.wav" -t raw -e signed -b 16 "$WORK/$name-ref.raw"
        checks=$((checks + 1))
        got=$(python3 - "$WORK/$name.raw" "$WORK/$name-ref.raw" <<'PY'
import math, struct, sys
a, b = (open(f, "rb").read() for f in sys.argv[1:3])
x = struct.unpack(f"<{len(a) // 2}h", a)
y = struct.unpack(f"<{len(b) // 2}h", b)
if len(x) < len(y):
    print(f"{len(x)} samples decoded, {len(y)} expected"); sys.exit()
signal = sum(v * v for v in y) or 1
noise = sum((p - q) ** 2 for p, q in zip(x, y)) or 1
snr = 10 * math.log10(signal / noise)
print("ok" if snr > 20 else f"signal to error ratio {snr:.1f} dB")
PY
)
        [ "$got" = ok ] || fail "$name.wav against its original: $got"
    done
else
    echo "note: sox not installed; the ADPCM effects are not decoded by another program"
fi

# The profile file holds the settings chosen...
ini="$XDG_CONFIG_HOME/engine/demo.ini"
checks=$((checks + 1))
if [ -f "$ini" ]; then
    tr -d '\r' <"$ini" >"$WORK/ini.txt"
    grep -qx 'music_volume=900' "$WORK/ini.txt" && grep -qx 'text_speed=2' "$WORK/ini.txt" &&
        grep -qx '\[settings\]' "$WORK/ini.txt" || fail "profile file: $(cat "$ini")"
else
    fail "no profile file $ini"
fi
# ... and the next start reads them: its settings screen shows volume 900 and speed 2.
printf '60 move 450 325\n62 down left\n64 up left\n' >"$WORK/events.txt"
KEEP_PROFILE=1 check 90 "volume_9_again:px:461,175:214,182,110,2" "volume_10_again:px:480,175:50,56,96,2" \
    "speed_2_again:px:357,245:214,182,110,2" "speed_3_again:px:395,245:50,56,96,2"

finish
