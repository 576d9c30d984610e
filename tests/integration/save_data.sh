#!/bin/sh
# Save files through the real binary: round trips of every record kind, the exact bytes of a small
# save, compression of a larger one, load results, and saves that cannot be written or loaded
# (a folder in the way, a file as parent folder, a full disk, damaged files): no crash, the old
# save intact, the results the script sees. Values show through the file error report's FileNo.
. "$2/tests/integration/lib/harness.sh" "$1"

# header_n FILE: the stream length stored at offset 4 (little-endian).
header_n() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }
size_of() { wc -c <"$1" | tr -d ' '; }
# checksum_ok FILE: the stored checksum equals the sum computed here.
checksum_ok() {
    python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
s = sum(((x << (i % 24)) | i) for i, x in enumerate(b[4:])) & 0xFFFFFFFF
sys.exit(0 if struct.unpack("<I", b[:4])[0] == s else 1)
PY
}
expect_same() {
    checks=$((checks + 1))
    cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}
expect_true() {
    checks=$((checks + 1))
    eval "$2" || fail "$1: $2 is false"
}

# ---- The 13-byte save of the integer 1; a second save right after writes nothing ----
g=$(new_game one)
script "$g" initial.ksb <<'SRC'
    write_save_ints 1, 0
    write_save_file "one.dat"
    run_file "first", _is[0], 1, ()
    write_save_file "two.dat"
    run_file "second", _is[0], 1, ()
    load_save_file "missing.dat"
    run_file "missing", _is[0] * 10 + _is[1], 1, ()
    end
SRC
play "$g"
expect_status "one integer" 0
expect_err "first save written" "Filename = first\nFileNo = 1"
expect_err "second save gives 0" "Filename = second\nFileNo = 0"
expect_err "missing file: 0 and 1" "Filename = missing\nFileNo = 1"
printf '\131\0\0\0\5\0\0\0\1\1\0\0\0' >"$WORK/one.expected"
expect_same "13 bytes, checksum 89" "$g/one.dat" "$WORK/one.expected"
expect_true "second save wrote no file" "[ ! -e '$g/two.dat' ]"

# ---- Every record kind: write, save, load, read back, save again: the two saves are equal ----
g=$(new_game roundtrip)
convert -size 5x3 gradient:red-blue -type TrueColor BMP3:"$g/pic.bmp" || fail "convert failed"
printf 'data block \000 with a zero\377' >"$g/data.bin"
script "$g" initial.ksb <<'SRC'
    load_file 10, "pic.bmp", 0, 1
    run_file "image kind", _is[0], 1, ()
    load_file 11, "data.bin", 0, 1
    eval _ig[0] = 123456
    eval _ig[1] = -5
    eval _ig[2] = 2147483647
    write_save_ints 0, 3
    write_save_ints -99, 0
    write_save_string "セーブ text"
    write_save_buffer 11
    write_save_buffer 10
    write_save_file "first.dat"
    run_file "written", _is[0], 1, ()
    free_buffer 10
    free_buffer 11
    eval _ig[0] = 0
    eval _ig[1] = 0
    eval _ig[2] = 0
    load_save_file "first.dat"
    run_file "loaded", _is[0], 1, ()
    read_save_ints 3, 3
    read_save_ints 0, 0
    run_file "single", _is[0], 1, ()
    run_file "ig3", _ig[3], 1, ()
    run_file "ig4", _ig[4], 1, ()
    run_file "ig5", _ig[5], 1, ()
    read_save_string
    read_save_buffer 12
    read_save_buffer 13
    save_image 13, "back.bmp"
    rewind_save_stream
    write_save_ints 3, 3
    write_save_ints -99, 0
    write_save_string _ss[0]
    write_save_buffer 12
    write_save_buffer 13
    write_save_file "second.dat"
    end
SRC
play "$g"
expect_status "round trip" 0
expect_err "the BMP is an image" "Filename = image kind\nFileNo = 2"
expect_err "saved" "Filename = written\nFileNo = 1"
expect_err "loaded" "Filename = loaded\nFileNo = 1"
expect_err "count 0 read" "Filename = single\nFileNo = -99"
expect_err "_ig[3]" "Filename = ig3\nFileNo = 123456"
expect_err "_ig[4]" "Filename = ig4\nFileNo = -5"
expect_err "_ig[5]" "Filename = ig5\nFileNo = 2147483647"
expect_count "no other report" "dialog: " 7
expect_same "records read back and saved again" "$g/first.dat" "$g/second.dat"
# 4 integer records, the string (11 CP932 bytes), the block, the image 5 x 3 with 16-byte rows.
expect_true "stream length" "[ $(header_n "$g/first.dat") = $((4 * 5 + 13 + 5 + $(size_of "$g/data.bin") + 5 + 48)) ]"
expect_true "checksum" "checksum_ok '$g/first.dat'"
# The image read back is the image loaded: both written as BMP by the engine.
script "$g" initial.ksb <<'SRC'
    load_file 10, "pic.bmp", 0, 1
    save_image 10, "orig.bmp"
    end
SRC
play "$g"
expect_same "image pixels" "$g/orig.bmp" "$g/back.bmp"

# ---- A save of tens of kilobytes is compressed and loads back ----
g=$(new_game big)
i=0
while [ $i -lt 400 ]; do echo "line $i of the journal, nothing new today"; i=$((i + 1)); done >"$g/text.txt"
script "$g" initial.ksb <<'SRC'
    load_file 20, "text.txt", 0, 1
    eval _iw[0] = 0
loop:
    write_save_ints _iw[0] % 7, 0
    eval _iw[0] += 1
    jump_if_true _iw[0] < 4000, loop
    write_save_buffer 20
    write_save_file "big.dat"
    run_file "written", _is[0], 1, ()
    load_save_file "big.dat"
    run_file "loaded", _is[0], 1, ()
    read_save_ints 0, 4000
    read_save_buffer 21
    run_file "ig3999", _ig[3999], 1, ()
    rewind_save_stream
    write_save_ints 0, 4000
    write_save_buffer 21
    write_save_file "again.dat"
    end
SRC
printf 'G:4000\n' >"$g/config.txt"
play "$g"
expect_status "big save" 0
expect_err "big: written" "Filename = written\nFileNo = 1"
expect_err "big: loaded" "Filename = loaded\nFileNo = 1"
expect_err "big: last integer" "Filename = ig3999\nFileNo = 2"
n=$(header_n "$g/big.dat")
expect_true "big: stream length" "[ $n = $((4000 * 5 + 5 + $(size_of "$g/text.txt"))) ]"
expect_true "big: compressed" "[ $(size_of "$g/big.dat") -lt $((n + 8)) ]"
expect_true "big: checksum" "checksum_ok '$g/big.dat'"
expect_same "big: read back and saved again" "$g/big.dat" "$g/again.dat"

# ---- Saves that cannot be written: result 0, the stream kept for the next save ----
g=$(new_game blocked)
mkdir "$g/dir.dat"
printf 'x' >"$g/plain.txt"
script "$g" initial.ksb <<'SRC'
    write_save_ints 1, 0
    write_save_file "dir.dat"
    run_file "folder", _is[0], 1, ()
    write_save_file "plain.txt\\save.dat"
    run_file "file as folder", _is[0], 1, ()
    write_save_file "ok.dat"
    run_file "then", _is[0], 1, ()
    end
SRC
play "$g"
expect_status "blocked" 0
expect_err "a folder in the way" "Filename = folder\nFileNo = 0"
expect_err "a file as folder" "Filename = file as folder\nFileNo = 0"
expect_err "the stream was kept" "Filename = then\nFileNo = 1"
expect_same "the kept stream saved" "$g/ok.dat" "$WORK/one.expected"
expect_true "folder intact" "[ -d '$g/dir.dat' ]"

# A full disk (a file size limit, which holds for root too): the old save stays as it was and no
# temporary file is left.
g=$(new_game full)
cp "$WORK/one.expected" "$g/one.dat"
{ printf 'NOISE'; head -c 20000 /dev/urandom; } >"$g/noise.bin"
script "$g" initial.ksb <<'SRC'
    load_file 5, "noise.bin", 0, 1
    write_save_buffer 5
    write_save_file "one.dat"
    run_file "full", _is[0], 1, ()
    end
SRC
(trap '' XFSZ; ulimit -f 16; play "$g"; echo "$status" >"$WORK/status"; printf '%s' "$err" >"$WORK/err")
status=$(cat "$WORK/status"); err=$(cat "$WORK/err")
expect_status "full disk" 0
expect_err "full disk gives 0" "Filename = full\nFileNo = 0"
expect_same "old save intact" "$g/one.dat" "$WORK/one.expected"
expect_true "no temporary file" "[ -z \"$(ls -A "$g" | grep engine-write)\" ]"

# A read-only game folder: without an overlay the save fails; with one it goes there and loads
# back. Root writes anyway, so this part needs an ordinary user.
if [ "$(id -u)" != 0 ]; then
    g=$(new_game readonly)
    script "$g" initial.ksb <<'SRC'
    write_save_ints 1, 0
    write_save_file "ro.dat"
    run_file "saved", _is[0], 1, ()
    load_save_file "ro.dat"
    run_file "loaded", _is[0], 1, ()
    end
SRC
    chmod 555 "$g"
    play "$g" HOME= XDG_DATA_HOME=
    expect_err "read-only, no overlay" "Filename = saved\nFileNo = 0"
    play "$g"
    expect_err "read-only, overlay" "Filename = saved\nFileNo = 1"
    expect_err "read-only, overlay loads" "Filename = loaded\nFileNo = 1"
    # The overlay's name: the folder's name and the 32-bit FNV-1a hash of its resolved path.
    overlay=$(python3 -c 'import os, sys
h = 2166136261
for b in os.path.realpath(sys.argv[1]).encode(): h = ((h ^ b) * 16777619) & 0xFFFFFFFF
print("readonly-%08x" % h)' "$g")
    expect_same "saved in the overlay" "$XDG_DATA_HOME/engine/$overlay/ro.dat" "$WORK/one.expected"
    chmod 755 "$g"
fi

# ---- Damaged files: refused with 2, the stream as it was before the load ----
g=$(new_game damaged)
cp "$WORK/one.expected" "$g/good.dat"
head -c 10 "$WORK/one.expected" >"$g/cut.dat"
head -c 5 "$WORK/one.expected" >"$g/stub.dat"
cat "$WORK/one.expected" >"$g/long.dat"; printf '\0' >>"$g/long.dat"
mkdir "$g/dir.dat"
script "$g" initial.ksb <<'SRC'
    write_save_ints 1, 0
    load_save_file "cut.dat"
    run_file "cut", _is[0] * 10 + _is[1], 1, ()
    load_save_file "stub.dat"
    run_file "stub", _is[0] * 10 + _is[1], 1, ()
    load_save_file "long.dat"
    run_file "long", _is[0] * 10 + _is[1], 1, ()
    load_save_file "dir.dat"
    run_file "dir", _is[0] * 10 + _is[1], 1, ()
    write_save_file "kept.dat"
    load_save_file "good.dat"
    read_save_ints 0, 0
    read_save_ints 0, 0
    run_file "past the end", _is[0], 1, ()
    end
SRC
play "$g"
expect_status "damaged" 0
expect_err "truncated file" "Filename = cut\nFileNo = 2"
expect_err "file shorter than the header" "Filename = stub\nFileNo = 2"
expect_err "extended file" "Filename = long\nFileNo = 2"
expect_err "a folder" "Filename = dir\nFileNo = 1"
expect_same "refused loads left the stream" "$g/kept.dat" "$WORK/one.expected"
expect_err "reading past the loaded records" "データの形式が異常"
expect_err "the value before stays" "Filename = past the end\nFileNo = 1"

finish
