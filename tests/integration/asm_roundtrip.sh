#!/bin/sh
# Round trips of the authoring tools: source -> engine-asm -> engine-disasm -> engine-asm must give
# the identical image, for the sample sources, for random valid programs and for random images
# (valid header, random body). Also checks the assembler's error reporting.
# $1: build folder, $2: source folder.
set -u
build=$1
src=$2
asm="$build/engine-asm"
disasm="$build/engine-disasm"
gen="$src/tests/integration/asm_random.py"
opcodes="$src/src/script/opcodes.h"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# image_roundtrip NAME IMAGE: disassemble and reassemble IMAGE; the bytes must be identical.
image_roundtrip() {
    name=$1 image=$2
    if ! "$disasm" "$image" >"$work/$name.dis" 2>"$work/$name.err"; then
        fail "$name: engine-disasm failed: $(cat "$work/$name.err")"
        return 1
    fi
    if ! "$asm" "$work/$name.dis" -o "$work/$name.again" 2>"$work/$name.err"; then
        fail "$name: the disassembly does not assemble: $(head -3 "$work/$name.err")"
        return 1
    fi
    if ! cmp -s "$image" "$work/$name.again"; then
        fail "$name: reassembled image differs ($(cmp "$image" "$work/$name.again" 2>&1))"
        return 1
    fi
    return 0
}

# source_roundtrip NAME SOURCE [canonical]: assemble SOURCE, then image_roundtrip. A canonical
# source (only readable forms) must also disassemble without raw operands or .byte lines.
source_roundtrip() {
    name=$1 source=$2 canonical=${3:-}
    if ! "$asm" "$source" -o "$work/$name.img" 2>"$work/$name.err"; then
        fail "$name: engine-asm failed: $(head -3 "$work/$name.err")"
        return
    fi
    image_roundtrip "$name" "$work/$name.img" || return
    if [ -n "$canonical" ] && grep -Eq '<[0-9A-F]{2}[ >]|\.byte' "$work/$name.dis"; then
        fail "$name: canonical program disassembled with raw forms: $(grep -Em1 '<[0-9A-F]{2}[ >]|\.byte' "$work/$name.dis")"
    fi
}

command -v python3 >/dev/null || { echo "FAIL: python3 is needed for the random programs"; exit 1; }

for f in "$src"/tests/data/asm/*.asm; do
    source_roundtrip "sample_$(basename "$f" .asm)" "$f"
done
source_roundtrip sample_opcodes_canonical "$src/tests/data/asm/opcodes.asm" canonical

mkdir "$work/random"
python3 "$gen" sources "$opcodes" "$work/random" 150 || fail "the program generator failed"
python3 "$gen" images "$work/random" 300 || fail "the image generator failed"
for f in "$work"/random/program*.asm; do
    source_roundtrip "random_$(basename "$f" .asm)" "$f" canonical
done
for f in "$work"/random/image*.img; do
    image_roundtrip "random_$(basename "$f" .img)" "$f"
done

# Errors: FILE:LINE:COLUMN: message on stderr, exit status 1, no image written.
printf 'nop\njump_if_true 1\n' >"$work/bad.asm"
"$asm" "$work/bad.asm" -o "$work/bad.img" 2>"$work/bad.err"
status=$?
[ $status = 1 ] || fail "bad source: exit status $status, expected 1"
grep -q "^$work/bad.asm:2:15: missing operand 2" "$work/bad.err" ||
    fail "bad source: no FILE:LINE:COLUMN message: $(cat "$work/bad.err")"
[ -e "$work/bad.img" ] && fail "bad source: an image was written"

# Line numbers from the command line.
printf 'nop\n\nend\n' >"$work/lines.asm"
"$asm" "$work/lines.asm" -o "$work/lines.img" --lines "main.src" || fail "--lines: engine-asm failed"
printf 'KVSysSC\000\000\000\037\001\000\000\000\000main.src\000\000\001\060\000\003\377' >"$work/lines.want"
cmp -s "$work/lines.img" "$work/lines.want" || fail "--lines: image differs from the hand-written bytes"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "asm round trip: all passed"
