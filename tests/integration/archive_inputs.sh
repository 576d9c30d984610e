#!/bin/sh
# engine-archive create from folders and list files: an archive of 100,000 entries (far more than
# an argument list can hold) made from a folder and from a list file, every entry found by the
# listing and a sample extracted byte for byte; the warnings about a BMP the engine refuses and
# about every name that cannot be stored.
# $1 = build folder, $2 = source folder.
set -eu
tool="$(cd "$1" && pwd)/engine-archive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cd "$work"
# 100,000 small files in 100 folders: file i holds "entry i".
python3 - <<'PY'
import os
for d in range(100):
    os.makedirs("big/d%02d" % d)
    for k in range(1000):
        i = d * 1000 + k
        with open("big/d%02d/f%05d.txt" % (d, i), "w") as f:
            f.write("entry %d\n" % i)
with open("big.lst", "w") as f:
    for d in range(100):
        for k in range(1000):
            f.write("big/d%02d/f%05d.txt\n" % (d, d * 1000 + k))
PY

"$tool" create --named big-folder.kxp big 2>err.txt || fail "create from a folder: $(cat err.txt)"
[ -s err.txt ] && fail "create from a folder warned: $(head -n 3 err.txt)"
"$tool" list big-folder.kxp >list-folder.txt || fail "list of the archive from a folder"
head -n 1 list-folder.txt | grep -q "512 buckets, 100000 entries" || fail "from a folder: header is $(head -n 1 list-folder.txt)"
[ "$(grep -c '^big\\d[0-9][0-9]\\f[0-9]*\.txt	' list-folder.txt)" = 100000 ] ||
    fail "from a folder: not 100,000 entry lines"
grep -q -e unreachable -e 'out of order' list-folder.txt && fail "from a folder: an entry is flagged"

"$tool" create --named --compress big-list.kxp @big.lst || fail "create from a list file"
"$tool" list big-list.kxp >list-list.txt || fail "list of the archive from a list file"
# The same names and sizes; only stored or compressed differs.
cut -f 1,2 list-folder.txt >a.txt
cut -f 1,2 list-list.txt >b.txt
cmp -s a.txt b.txt || fail "the archives from the folder and from the list file hold different entries"
"$tool" extract big-list.kxp out >/dev/null || fail "extract of the archive from a list file"
for i in 0 1 999 1000 54321 99999; do
    d=$(printf 'd%02d' $((i / 1000)))
    f=$(printf 'f%05d.txt' $i)
    [ "$(cat "out/big/$d/$f")" = "entry $i" ] || fail "entry $i does not hold its file"
done
[ "$(find out -type f | wc -l)" = 100000 ] || fail "extract did not write 100,000 files"

# A numbered archive from a folder: entries in byte order of the names.
mkdir -p order/sub
printf b >order/b
printf A >order/A
printf s >order/sub/1
"$tool" create --numbered order.kxp order || fail "create numbered from a folder"
"$tool" extract order.kxp order-out || fail "extract numbered"
[ "$(cat order-out/0001.bin order-out/0002.bin order-out/0003.bin)" = "Abs" ] ||
    fail "numbered from a folder: entries are not in name order"

# Warnings: a V4 BMP is stored with a warning; names without a CP932 form or over 249 bytes are all
# named, and the archive is refused.
mkdir warn
printf 'BM\0\0\0\0\0\0\0\0\066\0\0\0\154\0\0\0' >warn/v4.bmp
head -c 200 /dev/zero >>warn/v4.bmp
"$tool" create --named warn.kxp warn 2>err.txt || fail "a V4 BMP: create failed"
grep -q '^engine-archive: warning: warn/v4.bmp: .*V4 header (108 bytes)' err.txt ||
    fail "a V4 BMP: no warning: $(cat err.txt)"
emoji=$(printf '\360\237\230\200')
printf x >"warn/$emoji.txt"
printf x >"warn/$(printf '%0250d' 0)"
set +e
"$tool" create --named bad.kxp warn 2>err.txt
status=$?
set -e
[ $status = 1 ] || fail "unstorable names: exit status $status, expected 1"
grep -q "warning: the name warn/$emoji.txt has no CP932 form" err.txt || fail "no warning for the emoji name"
grep -q 'warning: the entry name of warn/0*0 has 255 bytes' err.txt || fail "no warning for the long name"
grep -q '^engine-archive: 2 files have names that cannot be stored' err.txt || fail "no summary: $(cat err.txt)"
[ -e bad.kxp ] && fail "unstorable names: an archive was written"
"$tool" create --numbered numbered.kxp warn 2>err.txt || fail "numbered archives store no names"

if [ $failures -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "archive inputs: all checks passed"
