#!/bin/sh
# The service opcodes through the real binary: profile files (a game path and bare names),
# shell execute of a program in the game folder, sleep, the timer, system facts, the window title
# and window messages. Integer and string results are made visible as the name and number of a
# failing run_file.
. "$2/tests/integration/lib/harness.sh" "$1"

# ---- Profile files: edits keep the hand-written rest of the file byte for byte ----
g=$(new_game profile)
mkdir -p "$g/Conf"
printf '; written by hand\r\n[Game]\r\nVolume=1\r\n\r\n[Keep]\r\nk=v\r\n' >"$g/Conf/Game.ini"
script "$g" initial.ksb <<'SRC'
    write_profile_string "key", "in the default file"
    set_profile_file "conf\\game.ini", "Game"
    write_profile_string "Volume", "5"
    write_profile_string "Name", " Alice "
    set_profile_file "conf\\game.ini", "Other"
    write_profile_string "x", "1"
    set_profile_file "CONF\\GAME.INI", "game"
    read_profile_string "NAME"
    run_file _ss[0], 1, 1, ()
    write_profile_string "name", ""
    set_profile_file "conf\\game.ini", "other"
    write_profile_string "", ""
    set_profile_file "new.ini", "S"
    write_profile_string "k", "v"
    end
SRC
play "$g" ENGINE_DIALOGS=yes
expect_status "profile script ran to its end" 0
expect_err "written value read back, trimmed" "Filename = Alice\nFileNo = 1"
printf '; written by hand\r\n[Game]\r\nVolume=5\r\n\r\n[Keep]\r\nk=v\r\n' >"$WORK/expected.ini"
checks=$((checks + 1))
cmp -s "$g/Conf/Game.ini" "$WORK/expected.ini" || fail "edited profile file: $(od -c "$g/Conf/Game.ini")"
checks=$((checks + 1))
[ "$(ls -A "$g/Conf")" = "Game.ini" ] || fail "temporary files left: $(ls -A "$g/Conf")"
# Bare names live in the settings folder; the first write went to the default file and section.
printf 'key=in the default file\r\n' >"$WORK/expected.ini"
checks=$((checks + 1))
cmp -s "$XDG_CONFIG_HOME/engine/vestrel.ini" "$WORK/expected.ini" ||
    fail "default profile file: $(od -c "$XDG_CONFIG_HOME/engine/vestrel.ini" 2>&1)"
printf '[S]\r\nk=v\r\n' >"$WORK/expected.ini"
checks=$((checks + 1))
cmp -s "$XDG_CONFIG_HOME/engine/new.ini" "$WORK/expected.ini" ||
    fail "bare-named profile file: $(od -c "$XDG_CONFIG_HOME/engine/new.ini" 2>&1)"

# ---- Shell execute: a program in the game folder, with and without parameters ----
g=$(new_game shell)
mkdir -p "$g/Sub" "$WORK/marks"
cat >"$g/Run.sh" <<'EOF'
#!/bin/sh
{ pwd; for a in "$@"; do echo "[$a]"; done; } >"$MARKS/tmp-$#"
mv "$MARKS/tmp-$#" "$MARKS/args-$#"
EOF
chmod +x "$g/Run.sh"
script "$g" initial.ksb <<'SRC'
    shell_execute "", "run.sh one \"two three\" fo\\\"ur", ""
    run_file "with parameters", _is[0], 1, ()
    shell_execute "open", "RUN.SH", "sub"
    run_file "without parameters", _is[0], 1, ()
    shell_execute "", "missing.sh x", ""
    run_file "missing", _is[0], 1, ()
    end
SRC
play "$g" MARKS="$WORK/marks" ENGINE_DIALOGS=yes,yes,yes
expect_status "shell script ran to its end" 0
expect_err "program started" "Filename = with parameters\nFileNo = 42"
expect_err "program started in the directory" "Filename = without parameters\nFileNo = 42"
expect_err "missing program" "Filename = missing\nFileNo = 2"
i=0
while [ $i -lt 50 ] && { [ ! -f "$WORK/marks/args-3" ] || [ ! -f "$WORK/marks/args-0" ]; }; do
    sleep 0.1; i=$((i + 1))
done
checks=$((checks + 1))
printf '%s\n[one]\n[two three]\n[fo"ur]\n' "$g" | cmp -s - "$WORK/marks/args-3" ||
    fail "arguments: $(cat "$WORK/marks/args-3" 2>&1)"
checks=$((checks + 1))
printf '%s/Sub\n' "$g" | cmp -s - "$WORK/marks/args-0" || fail "no arguments: $(cat "$WORK/marks/args-0" 2>&1)"

# ---- Sleep is capped at 25 ms under the real clock: 20 sleeps of a second ----
g=$(new_game sleep)
{ i=0; while [ $i -lt 20 ]; do echo "    sleep 1000"; i=$((i + 1)); done; echo "    end"; } | script "$g" initial.ksb
start=$(date +%s%N)
play "$g"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
expect_status "sleep script" 0
checks=$((checks + 1))
[ "$elapsed_ms" -ge 500 ] && [ "$elapsed_ms" -lt 5000 ] || fail "20 sleeps of 1000 took $elapsed_ms ms"

# ---- The timer's wrap rule (the virtual clock reads 50 in frame 2), system facts, window title ----
g=$(new_game system)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
    set_frame_end 0
    get_elapsed_time -1
    eval _iw[0] = _is[0]
    get_elapsed_time 100
    run_file "elapsed", _is[0], 1, ()
    run_file "ticks", _iw[0], 1, ()
    get_system_info 1
    run_file _ss[0], _is[4], 1, ()
    run_file "info", _is[9] * 1000 + _is[3] * 100 + _is[10], 1, ()
    run_file "depth", _is[2], 1, ()
    set_window_title "タイトル"
    end
SRC
play "$g" ENGINE_FRAME_MS=50 ENGINE_DIALOGS=yes,yes,yes,yes,yes
expect_status "system script" 0
expect_err "virtual clock" "Filename = ticks\nFileNo = 50"
expect_err "base 100 at counter 50 wraps" "Filename = elapsed\nFileNo = 2147483598"
expect_err "platform name and version code" "Filename = Windows NT 6.1\nFileNo = 2006001"
expect_err "108, 0 and no speed measured" "Filename = info\nFileNo = 108000"
expect_err "true-colour display" "Filename = depth\nFileNo = 32"
expect_count "only the five reports" "dialog: " 5

# ---- Window messages: WM_CLOSE sent (answered No) and then posted (answered Yes) ----
g=$(new_game messages)
script "$g" initial.ksb <<'SRC'
    send_window_message 0x10, 0, 0, 1
    run_file "after the sent close", 1, 1, ()
    send_window_message 0x400, 0, 0, 1
    send_window_message 0x10, 0, 0, 0
    set_frame_end 1
top:
    jump top
SRC
play "$g" ENGINE_DIALOGS=no,yes,yes ENGINE_MAX_FRAMES=50
expect_status "closed by the posted WM_CLOSE" 0
expect_count "close question asked twice" "終了します。よろしいですか？" 2
expect_err "the sent close was handled before the next instruction" "Filename = after the sent close"
# WM_DESTROY ends the engine without asking.
script "$g" initial.ksb <<'SRC'
    send_window_message 2, 0, 0, 1
    set_frame_end 1
top:
    jump top
SRC
play "$g" ENGINE_DIALOGS=yes ENGINE_MAX_FRAMES=50
expect_status "WM_DESTROY" 0
expect_no_err "no question for WM_DESTROY" "終了します"
finish
