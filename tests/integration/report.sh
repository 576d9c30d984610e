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
expect_err "nearest through another code page" "音楽.dat  (1 times)  nearest: $g/‰¹Šy.dat (name in another code page: CP1252; rename: mv -- '$g/‰¹Šy.dat' '$g/音楽.dat')"
expect_err "respelt file" "BG\\Title.BMP -> $g/bg/title.bmp  (1 times)"
expect_no_err "exact spelling is not reported" "exact.dat"
expect_no_err "the start-up probe for an archive is not reported" "initial.kxp"
expect_no_err "the search for a native plug-in is not a missing file" "tools.so  ("
expect_err "opcode without a handler" "opcodes without a handler (1):
  65: not an opcode  (1 times)"
expect_err "undecodable sound" "WAV format 0x0161 (WMA 2), 2 channels, 44100 Hz, 16 bits: no decoder for format tag 0x0161  (1 times)"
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
near = missing["bg\\title2.bmp"]["nearest"]
check("nearest by spelling", {k: near[k] for k in ("host_path", "other_code_page", "characters_differ", "code_page")},
      {"host_path": g + "/bg/title.bmp", "other_code_page": False, "characters_differ": 1, "code_page": None})
check("nearest by code page", missing["音楽.dat"]["nearest"]["other_code_page"], True)
respelt = {m["name"]: m["host_path"] for m in r["respelt_files"]}
check("respelt", respelt["BG\\Title.BMP"], g + "/bg/title.bmp")
# 89 is no UTF-8 lead byte and becomes U+FFFD; E6 91 9C happens to be UTF-8 for U+645C.
check("a raw CP932 host name stays valid JSON", respelt["画像.dat"], g + "/\ufffd\u645c.DAT")
check("note categories", sorted(r["notes"]), ["codec", "damaged", "end", "font", "image", "movie", "opcode", "outside", "plugin", "sound", "start"])
check("opcode note", r["notes"]["opcode"], [{"detail": "65: not an opcode", "times": 1}])
check("font note", r["notes"]["font"], [{"detail": "ＭＳ ゴシック -> IPAGothic", "times": 2}])
check("codec note", [n["detail"] for n in r["notes"]["codec"]],
      ["WAV format 0x0161 (WMA 2), 2 channels, 44100 Hz, 16 bits: no decoder for format tag 0x0161"])
check("plug-in note", [n["detail"].split(":")[0] for n in r["notes"]["plugin"]], ["tools.dll"])
check("movie note", [n["detail"].split(":")[0] for n in r["notes"]["movie"]], ["opening.mpg"])
check("error count", r["error_count"], len(r["errors"]))
check("errors keep their line feeds", "FileNo = 0" in r["errors"][0].split("\n"), True)
PY

# What the report tells a porter to do: renames as shell commands on the host name bytes (non-UTF-8
# names escaped), the nearest entry of an archive, which of two twin names was used, and why a
# sound or a picture was refused.
h=$(new_game hints)
mkdir -p "$h/bg" "$h/se"
printf 'ogg' >"$h/‰¹Šy.dat"                               # 音楽 (89 B9 8A 79) read as CP1252
printf 'fx' >"$h/$(printf '\270\372\262\314').dat"         # 効果 kept in EUC-JP (B8 FA B2 CC)
printf 'raw' >"$h/$(printf '\211\346\221\234').DAT"        # 画像 kept in raw CP932 bytes
printf 'one' >"$h/se/Voice.ogg"                            # twins only a case-sensitive
printf 'two' >"$h/se/voice.ogg"                            # system can hold
printf 'pic' >"$h/bg/title.bmp"
(cd "$h" && "$ARCHIVE" create --named data.kxp bg/title.bmp >/dev/null) || fail "engine-archive failed"
python3 - "$h" <<'PY2'
import struct, sys
g = sys.argv[1]
def bmp(name, header):
    info = struct.pack('<IiiHH', header, 2, 2, 1, 24) + bytes(header - 16) + bytes(16)
    open(f"{g}/{name}", 'wb').write(b'BM' + struct.pack('<IHHI', 14 + len(info), 0, 0, 14 + header) + info)
bmp('v4.bmp', 108)
bmp('v5.bmp', 124)
def riff(name, chunks):
    body = b'WAVE' + b''.join(chunks)
    open(f"{g}/{name}", 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
def fmt(channels, bits, tag=1):
    f = struct.pack('<HHIIHH', tag, channels, 44100, 44100 * channels * bits // 8, channels * bits // 8, bits)
    return b'fmt ' + struct.pack('<I', len(f)) + f
data = b'data' + struct.pack('<I', 24) + bytes(24)
riff('six.wav', [fmt(6, 16), data])
riff('deep.wav', [fmt(2, 24), data])
riff('nodata.wav', [fmt(2, 16)])
adpcm = struct.pack('<HHIIHH', 2, 2, 44100, 44100, 0, 4)   # MS ADPCM with a block align of 0
riff('adpcm.wav', [b'fmt ' + struct.pack('<I', len(adpcm)) + adpcm, data])
open(f"{g}/cut.wav", 'wb').write(b'RIFF' + struct.pack('<I', 36) + b'WAVEfmt ' + struct.pack('<I', 16) + b'\x01\x00\x02\x00')
PY2
script "$h" initial.ksb <<'SRC'
    load_file 1, "音楽.dat", 0, 0
    load_file 2, "効果.dat", 0, 0
    load_file 3, "画像.dat", 0, 1
    load_file 4, "SE\\VOICE.OGG", 0, 1
    load_file 5, "*bg\\titel.bmp*data.kxp", 0, 0
    load_file 6, "*zzzzzzzzzz.wav*data.kxp", 0, 0
    load_file 7, "v4.bmp", 0, 0
    load_file 8, "v5.bmp", 0, 0
    load_file 9, "six.wav", 0, 0
    load_file 10, "deep.wav", 0, 0
    load_file 11, "nodata.wav", 0, 0
    load_file 12, "cut.wav", 0, 0
    load_sound_stream 13, "nodata.wav", 0
    load_file 14, "adpcm.wav", 0, 0
    end
SRC
(cd "$WORK" && "$ENGINE" "$h" --report hints.txt 2>/dev/null)
err=$(cat "$WORK/hints.txt")
expect_err "the code page of a misread name and its rename" \
    "音楽.dat  (1 times)  nearest: $h/‰¹Šy.dat (name in another code page: CP1252; rename: mv -- '$h/‰¹Šy.dat' '$h/音楽.dat')"
expect_err "a name that is not UTF-8 is escaped, never shown as U+FFFD" \
    "効果.dat  (1 times)  nearest: \$'$h/\\xB8\\xFA\\xB2\\xCC.dat' (name in another code page: EUC-JP; rename: mv -- \$'$h/\\xB8\\xFA\\xB2\\xCC.dat' '$h/効果.dat')"
expect_err "a raw CP932 name found: its code page and rename" \
    "画像.dat -> \$'$h/\\x89\\xE6\\x91\\x9C.DAT'  (1 times)  name in code page CP932  rename: mv -- \$'$h/\\x89\\xE6\\x91\\x9C.DAT' '$h/画像.dat'"
expect_err "a respelt folder and file are renamed innermost first" \
    "SE\\VOICE.OGG -> $h/se/Voice.ogg  (1 times)  rename: mv -- '$h/se/Voice.ogg' '$h/se/VOICE.OGG' && mv -- '$h/se' '$h/SE'"
expect_err "of two twin names, the one used" "SE\\VOICE.OGG -> used $h/se/Voice.ogg; not used: $h/se/voice.ogg"
expect_err "a missing archive entry with the nearest entry" \
    "*bg\\titel.bmp*data.kxp  (1 times)  nearest: entry bg\\title.bmp in $h/data.kxp (2 characters differ)"
expect_err "a missing archive entry nothing resembles" "*zzzzzzzzzz.wav*data.kxp  (1 times)
"
expect_err "a V4 BMP" "BMP with a V4/V5 header (108 bytes): save as BMP3 (40-byte header)  (1 times)"
expect_err "a V5 BMP" "BMP with a V4/V5 header (124 bytes): save as BMP3 (40-byte header)  (1 times)"
expect_err "a sound with too many channels" \
    "WAV format 0x0001 (PCM), 6 channels, 44100 Hz, 16 bits: 6 channels (the mixer plays 1 or 2)  (1 times)"
expect_err "a sound of 24 bits" \
    "WAV format 0x0001 (PCM), 2 channels, 44100 Hz, 24 bits: 24-bit samples (the mixer plays 8 or 16 bits)  (1 times)"
expect_err "a codec that refuses the format's fields" \
    "WAV format 0x0002 (MS ADPCM), 2 channels, 44100 Hz, 4 bits: the decoder refuses its format fields (block align 0, 0 extra bytes)  (1 times)"
expect_err "a WAV without data" "WAV with a damaged header: no \"data\" chunk  (1 times)"
expect_err "a streamed WAV without data, by name" "WAV with a damaged header: no \"data\" chunk in nodata.wav  (1 times)"
expect_err "a WAV cut short in its format" "WAV with a damaged header: its \"fmt \" chunk is cut short  (1 times)"
checks=$((checks + 1))
python3 - "$WORK/hints.txt.json" "$h" <<'PY2' || fail "JSON hints"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
h = sys.argv[2]
def check(what, got, want):
    if got != want:
        print(f"FAIL: {what}: got {got!r}, expected {want!r}")
        sys.exit(1)
missing = {m["name"]: m["nearest"] for m in r["missing_files"]}
check("code page", missing["効果.dat"]["code_page"], "EUC-JP")
check("escaped host path", missing["効果.dat"]["host_path_shell"], "$'" + h + "/\\xB8\\xFA\\xB2\\xCC.dat'")
check("rename", missing["音楽.dat"]["rename"], [f"mv -- '{h}/‰¹Šy.dat' '{h}/音楽.dat'"])
check("entry", missing["*bg\\titel.bmp*data.kxp"]["entry"], "bg\\title.bmp")
check("entry's archive", missing["*bg\\titel.bmp*data.kxp"]["host_path"], h + "/data.kxp")
check("twins", r["twin_files"], [{"name": "SE\\VOICE.OGG", "used": h + "/se/Voice.ogg", "not_used": [h + "/se/voice.ogg"]}])
check("image notes", len(r["notes"]["image"]), 2)
PY2
# The renames given work: run as they are, they give the files the game's own names.
checks=$((checks + 1))
python3 - "$WORK/hints.txt.json" <<'PY2' || fail "the renames do not run"
import json, subprocess, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
commands = [c for m in r["missing_files"] if m["nearest"] for c in m["nearest"]["rename"]]
commands += [c for m in r["respelt_files"] for c in m["rename"]]
if len(commands) != 5:
    print("FAIL: renames:", commands)
    sys.exit(1)
for c in commands:
    subprocess.run(["bash", "-c", c], check=True)
PY2
checks=$((checks + 1))
for f in "音楽.dat" "効果.dat" "画像.dat" "SE/VOICE.OGG"; do
    [ -f "$h/$f" ] || fail "after the renames $f does not exist"
done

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
