#!/bin/sh
# The examples of the documentation stay true: every source block of the examples section of
# docs/script-language.md assembles, and the README's minimal game assembles, runs and draws.
. "$2/tests/integration/lib/harness.sh" "$1"
src=$(cd "$2" && pwd)

checks=$((checks + 1))
python3 - "$src/docs/script-language.md" "$WORK" <<'PY' || fail "no examples found"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
part = text[text.index("## Examples by opcode group"):]
blocks = re.findall(r"```\n(.*?)```", part, re.S)
for i, block in enumerate(blocks):
    open(f"{sys.argv[2]}/example{i:02d}.src", "w", encoding="utf-8").write(block)
sys.exit(0 if len(blocks) >= 13 else 1)
PY
for f in "$WORK"/example*.src; do
    checks=$((checks + 1))
    "$ASM" "$f" -o "$f.ksb" 2>"$WORK/asm.txt" || fail "example $(basename "$f") does not assemble: $(cat "$WORK/asm.txt"); source: $(cat "$f")"
done

g=$(new_game mygame)
sed -n '/cat > start.src/,/^    EOF/p' "$src/README.md" | sed '1d;$d' | sed 's/^    //' >"$g/start.src"
sed -n "s/^    printf '\(T:.*\)' > config.txt$/\1/p" "$src/README.md" >"$WORK/config.fmt"
checks=$((checks + 1))
[ -s "$g/start.src" ] && [ -s "$WORK/config.fmt" ] || fail "the README's minimal game was not found"
printf "$(cat "$WORK/config.fmt")" >"$g/config.txt"
checks=$((checks + 1))
"$ASM" "$g/start.src" -o "$g/initial.ksb" || fail "the README's minimal game does not assemble"
play "$g" ENGINE_MAX_FRAMES=5 ENGINE_FRAME_MS=16 ENGINE_DUMP_SCREEN="$WORK/shot.bmp"
expect_status "the minimal game waits for a click" 3
checks=$((checks + 1))
python3 - "$WORK/shot.bmp" <<'PY' || fail "the minimal game's screen"
import struct, sys
b = open(sys.argv[1], "rb").read()
off, w, h = struct.unpack_from("<I", b, 10)[0], *struct.unpack_from("<ii", b, 18)
pitch = (3 * w + 3) & ~3
def px(x, y):  # BGR, rows stored bottom-up
    row = h - 1 - y if h > 0 else y
    i = off + row * pitch + 3 * x
    return b[i + 2], b[i + 1], b[i]
assert (w, abs(h)) == (640, 480), (w, h)
assert px(600, 400) == (30, 40, 90), px(600, 400)           # the layer's colour
assert any(px(x, y) == (250, 240, 215) for y in range(40, 70) for x in range(40, 240)), "no text"
PY
finish
