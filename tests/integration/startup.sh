#!/bin/sh
# Start-up and shutdown of the real engine binary on temporary game folders.
# $1: build folder, $2: source folder.
set -u
build=$1
engine="$build/engine"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS STDERR_PATTERN(empty: stderr must be empty) -- runs the engine on $work/NAME
expect() {
    name=$1 want=$2 pattern=$3
    "$engine" "$work/$name" >"$work/$name.out" 2>"$work/$name.err"
    got=$?
    [ "$got" = "$want" ] || fail "$name: exit status $got, expected $want ($(cat "$work/$name.err"))"
    if [ -z "$pattern" ]; then
        [ -s "$work/$name.err" ] && fail "$name: unexpected stderr: $(cat "$work/$name.err")"
    else
        grep -q "$pattern" "$work/$name.err" || fail "$name: stderr lacks '$pattern': $(cat "$work/$name.err")"
    fi
}

# A 17-byte image that ends at once.
script() { printf 'KVSysSC\000\000\000\021\000\000\000\000\000\377' >"$1"; }

mkdir -p "$work/empty"
expect empty 2 "no start-up script in .*empty: initial.ksb missing, initial.kxp missing"

mkdir -p "$work/plain"; script "$work/plain/initial.ksb"
expect plain 0 ""

mkdir -p "$work/upper"; script "$work/upper/INITIAL.KSB"
printf 'T:Upper\r\n' >"$work/upper/Config.TXT"
expect upper 0 ""                              # names found whatever their letter case

mkdir -p "$work/zero"; script "$work/zero/initial.ksb"; printf 'W:abc\n' >"$work/zero/config.txt"
expect zero 2 "screen size of 0 x 480"         # a zero-width window cannot be made

mkdir -p "$work/huge"; script "$work/huge/initial.ksb"; printf 'G:4294967295\n' >"$work/huge/config.txt"
expect huge 1 "cannot be allocated"

"$engine" --version | grep -q '^engine ' || fail "--version"
"$engine" --help | grep -q 'usage: engine' || fail "--help"
"$engine" --scale 0 "$work/plain" 2>/dev/null && fail "--scale 0 accepted"
"$engine" --bogus 2>/dev/null && fail "unknown option accepted"
"$engine" "$work/no-such-folder" 2>/dev/null && fail "missing game folder accepted"

[ "$failures" -eq 0 ] || exit 1
echo "startup: all passed"
