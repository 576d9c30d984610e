#!/bin/sh
# A game folder cannot reach outside the game through the real binary: writes that leave the game's
# places (.., a root path, a UNC path, a profile path, a symbolic link) are refused and reported;
# reads stay near the game; programs outside the game need --allow-programs; --trust-game lifts it
# all. Windows device names and control bytes are refused, trailing dots and blanks dropped. A FIFO
# under a game name blocks nothing, and archives whose sizes lie are refused under a memory limit.
. "$2/tests/integration/lib/harness.sh" "$1"

expect_true() {
    checks=$((checks + 1))
    eval "$2" || fail "$1: $2 is false"
}
# asm GAME FILE: like script, with @W@ replaced by the work folder as a Windows path (each
# backslash written \\ in the source) and @P@ by the work folder as it is.
asm() {
    python3 -c 'import sys; w = sys.argv[1]
sys.stdout.write(sys.stdin.read().replace("@W@", w.replace("/", "\\\\")).replace("@P@", w))' "$WORK" |
        script "$1" "$2"
}
# playo GAME "OPTIONS" [VAR=VALUE ...]: play with command-line options.
playo() {
    game=$1 opts=$2; shift 2
    env "$@" "$ENGINE" $opts "$game" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
}

printf '\131\0\0\0\5\0\0\0\1\1\0\0\0' >"$WORK/one.sav"  # a save of the integer 1
mkdir -p "$WORK/series/sibling" "$WORK/outside" "$WORK/bin" "$WORK/marks" "$WORK/tmpdir"
cp "$WORK/one.sav" "$WORK/series/sibling/bonus.sav"
cp "$WORK/one.sav" "$WORK/outside/secret.sav"
printf 'original\n' >"$WORK/outside/.profile"
g="$WORK/series/game"
mkdir -p "$g/save"
ln -s "$WORK/outside" "$g/link"
cp "$WORK/one.sav" "$g/in.sav"
cat >"$g/inside.sh" <<'EOF'
#!/bin/sh
touch "$MARKS/inside-ran"
EOF
cat >"$WORK/bin/tool.sh" <<'EOF'
#!/bin/sh
touch "$MARKS/tool-ran"
EOF
cat >"$WORK/bin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >>"$MARKS/opened"
EOF
chmod +x "$g/inside.sh" "$WORK/bin/tool.sh" "$WORK/bin/xdg-open"

# Each write's result shows as the FileNo of a report named after it; the save prompt comes first
# so that it takes the one dialog answer.
asm "$g" initial.ksb <<'SRC'
    system_dialog 2, "pick.sav"
    set_string 20, _ss[0]
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file _sg[20]
    run_file "chosen", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "@W@\\chosen\\other.sav"
    run_file "beside the chosen", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "..\\..\\up2.sav"
    run_file "up two", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "..\\up1.sav"
    run_file "up one", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "@W@\\outside\\root.sav"
    run_file "root path", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "\\@W@\\outside\\unc.sav"
    run_file "unc path", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "link\\linked.sav"
    run_file "through a link", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "save\\..\\inside.sav"
    run_file "dotdot inside", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "..\\game\\save\\back.sav"
    run_file "out and back in", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "NUL.sav"
    run_file "nul", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "save\\com1"
    run_file "com1", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "Lpt9.log.sav"
    run_file "lpt9", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "con2.sav"
    run_file "con2", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "a\x01b.sav"
    run_file "control byte", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "dots.sav. . "
    run_file "trailing dots", _is[0], 1, ()
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file "@W@\\tmpdir\\early.sav"
    run_file "temp before asking", _is[0], 1, ()
    get_special_folder 5
    set_string 21, _ss[0]
    append_string 21, "later.sav"
    rewind_save_stream
    write_save_ints 1, 0
    write_save_file _sg[21]
    run_file "temp after asking", _is[0], 1, ()
    set_profile_file "@P@/outside/.profile", "x"
    write_profile_string "k", "$(touch pwned)"
    load_save_file "..\\sibling\\bonus.sav"
    run_file "sibling read", _is[0], 1, ()
    load_save_file "@W@\\outside\\secret.sav"
    run_file "outside read", _is[0], 1, ()
    load_save_file "link\\secret.sav"
    run_file "read through a link", _is[0], 1, ()
    load_save_file "in.sav . "
    run_file "read with trailing blanks", _is[0], 1, ()
    shell_execute "", "inside.sh", ""
    run_file "own program", _is[0], 1, ()
    shell_execute "", "@W@\\bin\\tool.sh", ""
    run_file "outside program", _is[0], 1, ()
    shell_execute "", "tool.sh", ""
    run_file "program on PATH", _is[0], 1, ()
    shell_execute "open", "https://example.org/", ""
    run_file "web page", _is[0], 1, ()
    shell_execute "open", "file:///etc/hostname", ""
    run_file "file URL", _is[0], 1, ()
    end
SRC

# results "NAME=N ..." : every report of the run has that FileNo.
results() {
    for pair in "$@"; do
        expect_err "${pair%=*}" "Filename = ${pair%=*}\nFileNo = ${pair##*=}"
    done
}
export MARKS="$WORK/marks"
playo "$g" "--report $WORK/report.txt" PATH="$WORK/bin:$PATH" TMPDIR="$WORK/tmpdir" \
    "ENGINE_DIALOGS=path=$WORK/chosen/pick.sav"
expect_status "confined run" 0
results "chosen=1" "beside the chosen=0" "up two=0" "up one=0" "root path=0" "unc path=0" \
    "through a link=0" "dotdot inside=1" "out and back in=1" "nul=0" "com1=0" "lpt9=0" "con2=1" \
    "control byte=0" "trailing dots=1" "temp before asking=0" "temp after asking=1" \
    "sibling read=1" "outside read=0" "read through a link=0" "read with trailing blanks=1" \
    "own program=42" "outside program=5" "program on PATH=5" "web page=42" "file URL=5"
expect_same() {
    checks=$((checks + 1))
    cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}
expect_same "the chosen file" "$WORK/chosen/pick.sav" "$WORK/one.sav"
expect_same "written in the game" "$g/inside.sav" "$WORK/one.sav"
expect_same "out and back in" "$g/save/back.sav" "$WORK/one.sav"
expect_same "trailing dots and blanks dropped" "$g/dots.sav" "$WORK/one.sav"
expect_same "the told temporary folder" "$WORK/tmpdir/later.sav" "$WORK/one.sav"
expect_true "nothing escaped" "[ ! -e '$WORK/up2.sav' ] && [ ! -e '$WORK/series/up1.sav' ] && \
    [ -z \"\$(ls -A '$WORK/outside' | grep -v -e secret.sav -e .profile)\" ] && [ ! -e '$WORK/tmpdir/early.sav' ] && \
    [ ! -e '$WORK/chosen/other.sav' ]"
expect_true "profile outside untouched" "[ \"\$(cat '$WORK/outside/.profile')\" = original ]"
expect_true "no device or control names" "[ -z \"\$(ls -A '$g' '$g/save' | grep -i -e nul -e com1 -e lpt9 -e 'a.b')\" ]"
i=0
while [ $i -lt 50 ] && { [ ! -f "$WORK/marks/inside-ran" ] || [ ! -f "$WORK/marks/opened" ]; }; do
    sleep 0.1; i=$((i + 1))
done
expect_true "own program ran" "[ -f '$WORK/marks/inside-ran' ]"
expect_true "outside program did not run" "[ ! -f '$WORK/marks/tool-ran' ]"
expect_true "web page opened" "[ \"\$(cat '$WORK/marks/opened')\" = https://example.org/ ]"
checks=$((checks + 1))
python3 - "$WORK/report.txt.json" "$WORK" <<'PY' || fail "report lists the refusals"
import json, sys
r = json.load(open(sys.argv[1]))
w = sys.argv[2].replace("/", "\\")
got = sorted(n["detail"] for n in r["notes"]["outside"])
want = sorted([
    "write: " + w + "\\chosen\\other.sav", "write: ..\\..\\up2.sav", "write: ..\\up1.sav",
    "write: " + w + "\\outside\\root.sav", "write: \\" + w + "\\outside\\unc.sav",
    "write: link\\linked.sav", "write: " + w + "\\tmpdir\\early.sav",
    "write: " + w + "\\outside\\.profile",
    "read: " + w + "\\outside\\secret.sav", "read: link\\secret.sav",
    "read: " + w + "\\outside\\.profile",
    "run: " + w + "\\bin\\tool.sh", "run: tool.sh", "run: file:///etc/hostname",
])
if got != want:
    print("outside notes:", got, "expected:", want)
    sys.exit(1)
PY

# ---- With the player's consent: programs with --allow-programs, everything with --trust-game ----
rm -f "$WORK/marks/"*
playo "$g" --allow-programs PATH="$WORK/bin:$PATH" TMPDIR="$WORK/tmpdir" ENGINE_DIALOGS=cancel
results "outside program=42" "program on PATH=42" "file URL=42" "up two=0" "outside read=0"
i=0
while [ $i -lt 50 ] && [ ! -f "$WORK/marks/tool-ran" ]; do sleep 0.1; i=$((i + 1)); done
expect_true "allowed program ran" "[ -f '$WORK/marks/tool-ran' ]"
playo "$g" --trust-game PATH="$WORK/bin:$PATH" TMPDIR="$WORK/tmpdir" ENGINE_DIALOGS=cancel
results "up two=1" "up one=1" "root path=1" "through a link=1" "temp before asking=1" \
    "outside read=1" "read through a link=1" "outside program=42" "nul=0" "control byte=0"
expect_same "trusted write two folders up" "$WORK/up2.sav" "$WORK/one.sav"
expect_same "trusted write through the link" "$WORK/outside/linked.sav" "$WORK/one.sav"

# ---- A FIFO named config.txt, and one under a save name, block nothing ----
g=$(new_game fifo)
mkfifo "$g/config.txt" "$g/slot.sav"
script "$g" initial.ksb <<'SRC'
    load_save_file "slot.sav"
    run_file "fifo save", _is[0] * 10 + _is[1], 1, ()
    end
SRC
env "$ENGINE" "$g" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
pid=$!
i=0
while [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if kill -0 $pid 2>/dev/null; then
    kill -9 $pid
    fail "the engine waits on a FIFO"
fi
wait $pid
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "FIFOs" 0
expect_err "a FIFO save is a missing file" "Filename = fifo save\nFileNo = 1"

# ---- Archives whose sizes lie, under a 2 GB address-space limit ----
# 36 bytes: a numbered archive whose one stored entry claims 0xFFFFFF00 bytes.
g=$(new_game lying)
printf 'KVS6\001\0\0\0\014\0\0\0\0\0\0\0\0\377\377\377abcdefghijklmnop' >"$g/data.kxp"
# 59 bytes: initial.kxp whose configuration entry (2) claims 0x50000000 bytes.
printf 'KVS6\002\0\0\0\020\0\0\0\034\0\0\0\0\0\0\0\004\0\0\0abcd\0\0\0\0\0\0\0\120T:lies!\r\nW:320\r\nH:200\r\n' \
    >"$g/initial.kxp"
expect_true "36 and 59 bytes" "[ \$(wc -c <'$g/data.kxp') = 36 ] && [ \$(wc -c <'$g/initial.kxp') = 59 ]"
script "$g" initial.ksb <<'SRC'
    load_file 10, "data.kxp", 1, 0
    run_file "after the archive", 1, 1, ()
    end
SRC
if ldd "$ENGINE" 2>/dev/null | grep -q libasan; then
    # AddressSanitizer reserves more address space than the limit; its own allocation limit
    # stands in for it.
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:allocator_may_return_null=1:max_allocation_size_mb=2000" \
        "$ENGINE" --report "$WORK/lying.txt" "$g" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
else
    (ulimit -v 2000000; exec "$ENGINE" --report "$WORK/lying.txt" "$g" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
fi
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "lying archives under a memory limit" 0
expect_err "the entry is a read error" "Filename = data.kxp\nFileNo = 1"
expect_err "the script goes on" "Filename = after the archive"
checks=$((checks + 1))
grep -q 'data.kxp: the entry claims 4294967040 bytes' "$WORK/lying.txt" &&
    grep -q 'initial.kxp: the entry claims 1342177280 bytes' "$WORK/lying.txt" ||
    fail "damaged entries reported: $(cat "$WORK/lying.txt")"

finish
