#!/bin/sh
# The porting report in text and JSON: missing files with their nearest existing names, files
# found only under another spelling, opcodes without a handler, sounds that could not be decoded,
# substituted font faces, notes of unknown categories never break it, and the error reports.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game report)
mkdir -p "$g/bg"
printf 'abc' >"$g/bg/title.bmp"
printf 'xyz' >"$g/exact.dat"
# 音楽.dat (CP932 89 B9 8A 79) unpacked by a tool that read the name as CP1252 text.
printf 'ogg' >"$g/‰¹Šy.dat"
# A name kept in raw CP932 bytes (画像, 89 E6 91 9C): found, respelt, not UTF-8 in the report.
printf 'raw' >"$g/$(printf '\211\346\221\234').DAT"
# A WAV whose format tag (0x0161, WMA 2) no decoder here knows: 44-byte header, 4 data bytes.
printf 'RIFF\050\000\000\000WAVEfmt \020\000\000\000\141\001\002\000\104\254\000\000\020\261\002\000\004\000\020\000data\004\000\000\000\001\002\003\004' >"$g/voice.wav"
# A Windows DLL without a native library beside it, and a movie file that is no movie.
printf 'MZ\220\000' >"$g/Tools.dll"
head -c 4096 /dev/zero >"$g/opening.mpg"
# A caption with the characters JSON must escape.
printf 'T:Say "hi" \\ bye\r\n' >"$g/config.txt"
script "$g" initial.ksb <<'SRC'
    load_file 1, "BG\\Title.BMP", 0, 1
    load_file 2, "exact.dat", 0, 1
    load_file 3, "missing.dat", 0, 0
    load_file 3, "missing.dat", 0, -1
    load_file 4, "bg\\title2.bmp", 0, 0
    load_file 5, "音楽.dat", 0, 0
    load_file 6, "画像.dat", 0, 1
    load_file 7, "voice.wav", 0, 1
    create_font 8, "ＭＳ ゴシック", 24, 400, 0, 0, 1
    create_font 9, "ＭＳ ゴシック", 16, 400, 0, 0, 1
    load_plugin 10, "tools.dll"
    play_movie "opening.mpg", 0, 0, 0, 0, 1000
    .byte 65
    end
SRC
(cd "$WORK" && "$ENGINE" "$g" --report report.txt 2>/dev/null)
status=$?
report="$WORK/report.txt"
checks=$((checks + 1))
[ "$status" = 0 ] || fail "engine exit status $status"
[ -f "$report" ] || { fail "no report written beside the caller"; finish; }
err=$(cat "$report")
expect_err "header" "engine porting report"
expect_err "missing file with its count" "missing.dat  (2 times)"
expect_no_err "a name nothing resembles has no nearest" "missing.dat  (2 times)  nearest"
expect_err "nearest by spelling" "bg\\title2.bmp  (1 times)  nearest: $g/bg/title.bmp (1 character differs)"
expect_err "nearest through another code page" "音楽.dat  (1 times)  nearest: $g/‰¹Šy.dat (name in another code page)"
expect_err "respelt file" "BG\\Title.BMP -> $g/bg/title.bmp  (1 times)"
expect_no_err "exact spelling is not reported" "exact.dat"
expect_no_err "the start-up probe for an archive is not reported" "initial.kxp"
expect_no_err "the search for a native plug-in is not a missing file" "tools.so  ("
expect_err "opcode without a handler" "opcodes without a handler (1):
  65: not an opcode  (1 times)"
expect_err "undecodable sound" "WAV format 0x0161 (WMA 2), 2 channels, 44100 Hz, 16 bits  (1 times)"
expect_err "font substitution counted once per face" "ＭＳ ゴシック -> IPAGothic  (2 times)"
expect_err "a Windows DLL without a native build" "plug-ins that could not be loaded (1):
  tools.dll: a Windows DLL, which cannot be loaded; no native tools.so or libtools.so beside it  (1 times)"
expect_err "a movie that cannot be played" "movies that could not be played (1):
  opening.mpg: "
expect_err "error reports counted" "error reports (5):"
expect_err "error text" "Filename = missing.dat\\nFileNo = 0"

json="$WORK/report.txt.json"
checks=$((checks + 1))
python3 -m json.tool "$json" >/dev/null || fail "the JSON report does not parse: $(cat "$json")"
checks=$((checks + 1))
python3 - "$json" "$g" <<'PY' || fail "JSON report content"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
g = sys.argv[2]
def check(what, got, want):
    if got != want:
        print(f"FAIL: {what}: got {got!r}, expected {want!r}")
        sys.exit(1)
check("caption escaped and read back", r["caption"], 'Say "hi" \\ bye')
check("exit status", r["exit_status"], 0)
missing = {m["name"]: m for m in r["missing_files"]}
check("missing count", missing["missing.dat"]["times"], 2)
check("no nearest", missing["missing.dat"]["nearest"], None)
check("nearest by spelling", missing["bg\\title2.bmp"]["nearest"],
      {"host_path": g + "/bg/title.bmp", "other_code_page": False, "characters_differ": 1})
check("nearest by code page", missing["音楽.dat"]["nearest"]["other_code_page"], True)
respelt = {m["name"]: m["host_path"] for m in r["respelt_files"]}
check("respelt", respelt["BG\\Title.BMP"], g + "/bg/title.bmp")
# 89 is no UTF-8 lead byte and becomes U+FFFD; E6 91 9C happens to be UTF-8 for U+645C.
check("a raw CP932 host name stays valid JSON", respelt["画像.dat"], g + "/\ufffd\u645c.DAT")
check("note categories", sorted(r["notes"]), ["codec", "damaged", "font", "movie", "opcode", "outside", "plugin"])
check("opcode note", r["notes"]["opcode"], [{"detail": "65: not an opcode", "times": 1}])
check("font note", r["notes"]["font"], [{"detail": "ＭＳ ゴシック -> IPAGothic", "times": 2}])
check("codec note", [n["detail"] for n in r["notes"]["codec"]],
      ["WAV format 0x0161 (WMA 2), 2 channels, 44100 Hz, 16 bits"])
check("plug-in note", [n["detail"].split(":")[0] for n in r["notes"]["plugin"]], ["tools.dll"])
check("movie note", [n["detail"].split(":")[0] for n in r["notes"]["movie"]], ["opening.mpg"])
check("error count", r["error_count"], len(r["errors"]))
check("errors keep their line feeds", "FileNo = 0" in r["errors"][0].split("\n"), True)
PY

# A report of a run where nothing went wrong is still complete and valid.
q=$(new_game quiet)
printf 'T:quiet\r\n' >"$q/config.txt"
script "$q" initial.ksb <<'SRC'
    end
SRC
"$ENGINE" "$q" --report "$WORK/quiet.txt" 2>/dev/null
checks=$((checks + 1))
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); sys.exit(0 if r["missing_files"]==[] and r["errors"]==[] and r["notes"]["opcode"]==[] else 1)' \
    "$WORK/quiet.txt.json" || fail "empty report: $(cat "$WORK/quiet.txt.json")"

"$ENGINE" "$g" --report /nonexistent/dir/report.txt 2>"$WORK/err.txt"
status=$?
err=$(cat "$WORK/err.txt")
expect_status "unwritable report" 0
expect_err "unwritable report is said" "cannot write the porting report"
finish
