#!/bin/sh
# Starts that cannot go on are never silent: no start-up script, one that is refused, an empty or
# missing game folder, a screen size of 0 or less. Each says what was looked for and why each
# candidate was refused, exits with status 2, and the porting report lists it among the start-up
# failures (text and JSON).
. "$2/tests/integration/lib/harness.sh" "$1"

# A 17-byte script image that ends at once.
good_script() { printf 'KVSysSC\000\000\000\021\000\000\000\000\000\377' >"$1"; }
printf 'not a script at all' >"$WORK/junk.bin"

# setup CASE DIR: makes the game folder of that case.
setup() {
    case $1 in
        empty) mkdir -p "$2" ;;
        missing) ;;
        magic) mkdir -p "$2"; printf 'KVSysXX\000\000\000\021\000\000\000\000\000\377' >"$2/initial.ksb" ;;
        size) mkdir -p "$2"; printf 'KVSysSC\000\000\000\077\000\000\000\000\000\377' >"$2/initial.ksb" ;;
        short) mkdir -p "$2"; printf 'KVSys' >"$2/initial.ksb" ;;
        notarchive) mkdir -p "$2"; printf 'PK\003\004 no archive' >"$2/initial.kxp" ;;
        entry) mkdir -p "$2"; printf 'T:x\r\n' >"$WORK/config.txt"
            "$ARCHIVE" create --numbered "$2/initial.kxp" "$WORK/junk.bin" "$WORK/config.txt" >/dev/null ||
                fail "engine-archive create" ;;
        both) mkdir -p "$2"; printf 'KVSys' >"$2/INITIAL.KSB"; printf 'junk' >"$2/initial.kxp" ;;
        width) mkdir -p "$2"; good_script "$2/initial.ksb"; printf 'W:0\r\n' >"$2/config.txt" ;;
        height) mkdir -p "$2"; good_script "$2/initial.ksb"; printf 'H:4294967295\r\n' >"$2/config.txt" ;;
    esac
}

# case | what stderr and the report say after "engine: " (FOLDER: the game folder)
while IFS='|' read -r name message; do
    dir="$WORK/game-$name"
    setup "$name" "$dir"
    message=$(printf '%s' "$message" | sed "s#FOLDER#$dir#")
    rm -f "$WORK/report.txt" "$WORK/report.txt.json"
    env "$ENGINE" "$dir" --report "$WORK/report.txt" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "$name" 2
    expect_err "$name" "engine: $message"
    checks=$((checks + 1))
    grep -qF -- "start-up failures (1):" "$WORK/report.txt" 2>/dev/null && grep -qF -- "  $message" "$WORK/report.txt" ||
        fail "$name: the report lacks the failure: $(cat "$WORK/report.txt" 2>&1)"
    checks=$((checks + 1))
    python3 - "$WORK/report.txt.json" "$message" <<'PY' || fail "$name: the JSON report lacks the failure"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(0 if r["exit_status"] == 2 and [n["detail"] for n in r["notes"]["start"]] == [sys.argv[2]] else 1)
PY
done <<'CASES'
empty|no start-up script in FOLDER: initial.ksb missing, initial.kxp missing
missing|no such game folder: FOLDER
magic|no start-up script in FOLDER: initial.ksb refused: wrong magic (not KVSysSC), initial.kxp missing
size|no start-up script in FOLDER: initial.ksb refused: wrong size (the header says 63 bytes, the file has 17), initial.kxp missing
short|no start-up script in FOLDER: initial.ksb refused: shorter than the 16-byte header, initial.kxp missing
notarchive|no start-up script in FOLDER: initial.ksb missing, initial.kxp refused: no entry 1 (not a numbered archive, or damaged)
entry|no start-up script in FOLDER: initial.ksb missing, initial.kxp refused: entry 1: wrong magic (not KVSysSC)
both|no start-up script in FOLDER: initial.ksb refused: shorter than the 16-byte header, initial.kxp refused: no entry 1 (not a numbered archive, or damaged)
width|the configuration gives a screen size of 0 x 480; W: and H: must be whole numbers above 0
height|the configuration gives a screen size of 640 x -1; W: and H: must be whole numbers above 0
CASES

# A start-up script in the archive alone is no failure.
g=$(new_game archive-only)
good_script "$WORK/start.ksb"
"$ARCHIVE" create --numbered "$g/initial.kxp" "$WORK/start.ksb" >/dev/null || fail "engine-archive create"
play "$g"
expect_status "a script in initial.kxp alone" 0
checks=$((checks + 1))
[ -z "$err" ] || fail "a script in initial.kxp alone: stderr: $err"

finish
