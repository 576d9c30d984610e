#!/bin/sh
# One engine per game folder: a second start while the first runs exits 0 at once (after asking
# the first to raise its window), also from another runtime folder or through a bind mount, and
# says so when it was given other options or another path; another game folder starts normally.
# $1: build folder, $2: source folder.
set -u
engine="$1/engine"
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$work/a" "$work/b"
first=""
mounted=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A script that ends each frame and jumps back forever: frame end 1, jump to 16.
printf 'KVSysSC\000\000\000\027\000\000\000\000\000\134\001\377\051\000\000\020' >"$work/a/initial.ksb"
printf 'KVSysSC\000\000\000\021\000\000\000\000\000\377' >"$work/b/initial.ksb"

"$engine" "$work/a" 2>"$work/first.err" &
first=$!
# The first listens on the abstract socket named after the user and the folder's device and inode.
name=$(stat -c '%d %i' "$work/a" | { read -r dev ino; printf '@engine-%s-%x-%x' "$(id -u)" "$dev" "$ino"; })
i=0
while ! grep -q -- " $name\$" /proc/net/unix; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "FAIL: the first instance never listened"; cat "$work/first.err"; exit 1; fi
    sleep 0.1
done

start=$(date +%s)
"$engine" "$work/a" 2>"$work/second.err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: second start exited $status"; exit 1; }
[ $(( $(date +%s) - start )) -le 3 ] || { echo "FAIL: second start took too long"; exit 1; }
[ -s "$work/second.err" ] && { echo "FAIL: second start wrote: $(cat "$work/second.err")"; exit 1; }
kill -0 "$first" 2>/dev/null || { echo "FAIL: the first instance is gone"; exit 1; }

# second_start WHAT EXPECTED_STDERR(empty: none) ENGINE_ARGS...: a second start exits 0 at once.
second_start() {
    what=$1 want=$2
    shift 2
    "$engine" "$@" 2>"$work/second.err"
    got=$?
    [ $got -eq 0 ] || { echo "FAIL: $what: second start exited $got"; exit 1; }
    if [ -z "$want" ]; then
        [ -s "$work/second.err" ] && { echo "FAIL: $what: wrote: $(cat "$work/second.err")"; exit 1; }
    else
        grep -qF -- "$want" "$work/second.err" || { echo "FAIL: $what: stderr lacks '$want': $(cat "$work/second.err")"; exit 1; }
    fi
    kill -0 "$first" 2>/dev/null || { echo "FAIL: $what: the first instance is gone"; exit 1; }
}
mkdir -p "$work/other-run"
XDG_RUNTIME_DIR="$work/other-run" second_start "another runtime folder" "" "$work/a"
second_start "other options" 'already running with the options ""; its window was raised and "--scale 2" given here was not used' --scale 2 "$work/a"
mkdir -p "$work/mnt"
if mount --bind "$work/a" "$work/mnt" 2>/dev/null; then
    mounted="$work/mnt"
    second_start "a bind mount" "is the game folder $work/a, which is already running" "$work/mnt"
    umount "$work/mnt"; mounted=""
else
    echo "no bind mount possible here: that case skipped"
fi

# Another folder is not affected by the running one.
"$engine" "$work/b" || { echo "FAIL: another game folder did not run"; exit 1; }

kill "$first"; wait "$first" 2>/dev/null; first=""
# With the first one gone, the folder starts again (stale socket file and all).
printf 'KVSysSC\000\000\000\021\000\000\000\000\000\377' >"$work/a/initial.ksb"
"$engine" "$work/a" || { echo "FAIL: restart after the first instance ended"; exit 1; }
echo "single_instance: all passed"
