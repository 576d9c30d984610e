# Shared by the integration tests: temporary game folders, assembling scripts, running the real
# engine under the dummy drivers, and checks that count failures.
# Usage in a test: . "$2/tests/integration/lib/harness.sh" "$1"   (then call finish at the end)
build=$(cd "$1" && pwd)
ENGINE="$build/engine"
ASM="$build/engine-asm"
ARCHIVE="$build/engine-archive"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_RUNTIME_DIR="$WORK/run" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_RUNTIME_DIR"
failures=0
checks=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# new_game NAME: an empty game folder; prints its path.
new_game() { mkdir -p "$WORK/$1" && echo "$WORK/$1"; }

# script GAME FILE: assembles the source read from stdin into GAME/FILE.
script() {
    cat >"$WORK/source.txt"
    "$ASM" "$WORK/source.txt" -o "$1/$2" || fail "engine-asm failed for $2"
}

# play GAME [VAR=VALUE ...]: runs the engine; sets $status and $err (stderr text).
play() {
    game=$1; shift
    env "$@" "$ENGINE" "$game" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
}

# expect_status WHAT N
expect_status() {
    checks=$((checks + 1))
    [ "$status" = "$2" ] || fail "$1: exit status $status, expected $2; stderr: $err"
}

# expect_err WHAT TEXT: stderr contains TEXT (a fixed string).
expect_err() {
    checks=$((checks + 1))
    printf '%s' "$err" | grep -qF -- "$2" || fail "$1: stderr lacks '$2'; stderr: $err"
}

# expect_no_err WHAT TEXT
expect_no_err() {
    checks=$((checks + 1))
    printf '%s' "$err" | grep -qF -- "$2" && fail "$1: stderr has '$2'; stderr: $err"
    return 0
}

# expect_count WHAT TEXT N: TEXT occurs on exactly N lines of stderr.
expect_count() {
    checks=$((checks + 1))
    got=$(printf '%s\n' "$err" | grep -cF -- "$2")
    [ "$got" = "$3" ] || fail "$1: '$2' on $got lines, expected $3; stderr: $err"
}

# steady_wav FILE: one second of 44.1 kHz 16-bit stereo WAV, every frame left 1000, right -1000.
steady_wav() {
    python3 - "$1" <<'PY'
import struct, sys
data = struct.pack('<hh', 1000, -1000) * 44100
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 176400, 4, 16)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
}

finish() {
    if [ "$failures" -ne 0 ]; then echo "$failures of $checks checks failed"; exit 1; fi
    echo "all $checks checks passed"
}
