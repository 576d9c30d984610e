#!/bin/sh
# Ending the engine from outside in a real X session: a stop signal while an in-window dialog or
# the desktop's file chooser is open, a close request while a script never ends its frame, and the
# X server going away during play and under a dialog. Each ends in order: in time, with its
# status, the porting report written, the chooser process ended and the single-instance lock free.
. "$2/tests/window/lib/xharness.sh" "$1"
unset ENGINE_DIALOGS

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ended_within WHAT MS: waits at most 5 s for the engine to end, then checks it took at most MS
# since $sent; sets $status and $err.
ended_within() {
    i=0
    while kill -0 "$engine_pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    took=$(($(now_ms) - sent))
    stop
    checks=$((checks + 1))
    [ "$took" -le "$2" ] || fail "$1: ended $took ms after the request (at most $2)"
    checks=$((checks + 1))
    [ "$status" != 134 ] && ! printf '%s' "$err" | grep -q "terminate called" || fail "$1: aborted: $err"
}

# report_has WHAT TEXT
report_has() {
    checks=$((checks + 1))
    grep -qF -- "$2" "$WORK/report.txt" 2>/dev/null || fail "$1: the report lacks '$2': $(cat "$WORK/report.txt" 2>&1)"
}

# lock_free WHAT STATUS: the same folder starts again (headless: a dialog takes its default
# answer, a looping script runs to the frame limit) and ends with STATUS.
lock_free() {
    play "$g" SDL_VIDEODRIVER=dummy ENGINE_MAX_FRAMES=3
    expect_status "$1: a second start runs" "$2"
}

g=$(new_game stop)
# dialog_game KIND: a game that opens a dialog and waits for its answer: the input dialog, a
# message box of the game's, or the error report of a file that is not there.
dialog_game() {
    case $1 in
    input) body='    system_dialog 3, "名前を入力してください"' ;;
    box) body='    system_dialog 0, "お知らせです"' ;;
    error) body='    load_file 20, "nothing-here.bmp", 0, 0' ;;
    esac
    printf '%s\n    write_save_file "answered.sav"\n    end\n' "$body" | script "$g" initial.ksb
}

# A stop signal while a dialog is open.
while read -r kind sig code; do
    dialog_game "$kind"
    rm -f "$WORK/report.txt" "$g/answered.sav"
    start "$g" --report "$WORK/report.txt"
    sleep 0.5
    sent=$(now_ms)
    kill -s "$sig" "$engine_pid"
    ended_within "$kind/$sig" 2000
    expect_status "$kind/$sig" "$code"
    expect_err "$kind/$sig" "engine: SIG$sig received; ending"
    report_has "$kind/$sig" "ended by SIG$sig"
    report_has "$kind/$sig" "exit status: $code"
    checks=$((checks + 1))
    [ ! -e "$g/answered.sav" ] || fail "$kind/$sig: the dialog was answered instead of the run ending"
    lock_free "$kind/$sig" 0
done <<'CASES'
input TERM 143
input INT  130
input HUP  129
box   TERM 143
error INT  130
CASES

# A stop signal while the desktop's file chooser runs: the chooser goes with the engine. A stand-in
# chooser that never answers records its process id.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/zenity" <<EOF
#!/bin/sh
echo \$\$ >"$WORK/chooser.pid"
exec sleep 600
EOF
chmod +x "$WORK/bin/zenity"
script "$g" initial.ksb <<'SRC'
    system_dialog 2, "save\\shot"
    end
SRC
rm -f "$WORK/chooser.pid"
PATH="$WORK/bin:$PATH" start "$g"
i=0
while [ ! -s "$WORK/chooser.pid" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
checks=$((checks + 1))
[ -s "$WORK/chooser.pid" ] || fail "the stand-in chooser did not start"
sent=$(now_ms)
kill -TERM "$engine_pid"
ended_within "chooser" 2000
expect_status "chooser" 143
checks=$((checks + 1))
chooser=$(cat "$WORK/chooser.pid" 2>/dev/null)
[ -n "$chooser" ] && kill -0 "$chooser" 2>/dev/null && { fail "the chooser still runs"; kill "$chooser"; }

# A close request while a script has not ended its frame for over three seconds ends the engine
# without the close script (which would report a missing file).
script "$g" closer.ksb <<'SRC'
    run_file "closing", 1, 1, ()
    end
SRC
script "$g" initial.ksb <<'SRC'
    load_file 10, "closer.ksb", 0, 1
    set_option 3, 10
spin:
    jump spin
SRC
rm -f "$WORK/report.txt"
ENGINE_DIALOGS=yes start "$g" --report "$WORK/report.txt"
sleep 3.5
sent=$(now_ms)
"$XTOOL" close "$wid"
ended_within "close while not responding" 1500
expect_status "close while not responding" 1
expect_err "close while not responding" "engine: the window was closed while the game had not answered for"
expect_err "close while not responding" "s; ending without the close script"
expect_no_err "close while not responding: no close script" "closing"
report_has "close while not responding" "closed while not responding"

# The X server ends: during play, and while the input dialog is open. Each case has its own server.
play_game() {
    script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    jump top
SRC
}
while read -r what code; do
    if [ "$what" = dialog ]; then dialog_game input; else play_game; fi
    rm -f "$WORK/display2"
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$WORK/display2" 2>"$WORK/xvfb2.log" &
    xvfb2=$!
    i=0
    while [ ! -s "$WORK/display2" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    rm -f "$WORK/report.txt"
    DISPLAY=":$(cat "$WORK/display2")" start "$g" --report "$WORK/report.txt"
    sleep 0.5
    sent=$(now_ms)
    kill "$xvfb2"
    wait "$xvfb2" 2>/dev/null
    ended_within "X server gone, $what" 1500
    expect_status "X server gone, $what" 1
    expect_err "X server gone, $what" "engine: the connection to the display was lost; ending"
    report_has "X server gone, $what" "the connection to the display was lost"
    report_has "X server gone, $what" "exit status: 1"
    lock_free "X server gone, $what" "$code"
done <<'CASES'
play   3
dialog 0
CASES

finish
