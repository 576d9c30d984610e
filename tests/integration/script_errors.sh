#!/bin/sh
# Script faults through the real binary: the error dialog's text and title, Yes going on, No
# closing the engine; nested calls; recursion; run-file modes; load results; option kinds.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game errors)
printf 'T:My Game\n' >"$g/config.txt"
script "$g" initial.ksb <<'SRC'
.source "main.src"
    free_buffer 300
    run_file "after", 7, 1, ()
    end
SRC
play "$g" ENGINE_DIALOGS=yes,yes
expect_status "Yes goes on" 0
expect_err "title carries the caption" "dialog: ERROR - My Game | "
expect_err "context line names the source" "処理中のソース : main.src ( Line : 2 )"
expect_err "range message" "範囲外バッファアクセス\nBufNo = 300"
expect_err "the script went on" "Filename = after\nFileNo = 7"

play "$g" ENGINE_DIALOGS=no
expect_status "No closes the engine" 0
expect_count "No: one dialog only" "dialog: " 1

g=$(new_game opcode)
script "$g" initial.ksb <<'SRC'
    free_buffer -1
    end
SRC
play "$g" ENGINE_DIALOGS=yes
expect_err "without line numbers the opcode is shown" "処理中のコード : 0x1b"

# Nine nested calls: the ninth is refused, the eight return positions stay valid.
g=$(new_game calls)
script "$g" initial.ksb <<'SRC'
    call (), sub
    run_file "depth", _is[3], 1, ()
    end
sub:
    eval _is[3] += 1
    jump_if_false _is[3] < 9, back
    call (), sub
back:
    return 0
SRC
play "$g" ENGINE_DIALOGS=yes,yes
expect_err "ninth call refused" "コールのネストが深すぎます"
expect_err "depth reached" "Filename = depth\nFileNo = 8"
expect_count "two reports" "dialog: " 2

# Recursion through a buffer: the copy starts with zero _iw; run-file child and root modes.
g=$(new_game recursion)
script "$g" self.ksb <<'SRC'
    eval _iw[0] += 1
    eval _is[2] += 1
    jump_if_false _is[2] == 1, done
    call_buffer 5, ()
done:
    run_file "iw", _iw[0], 1, ()
    end 40 + _is[2]
SRC
script "$g" initial.ksb <<'SRC'
    load_file 5, "self.ksb", 0, 1
    run_file "kind", _is[0], 1, ()
    call_buffer 5, ()
    run_file "child result", _is[0], 1, ()
    run_file "self.ksb", 0, 0, ()
    run_file "never", 0, 1, ()
SRC
play "$g" ENGINE_DIALOGS=yes,yes,yes,yes,yes,yes,yes
expect_err "load_file gives a script" "Filename = kind\nFileNo = 1"
expect_count "every run sees its own _iw[0] = 1" "Filename = iw\nFileNo = 1" 3
expect_err "the child's end value reaches the caller" "Filename = child result\nFileNo = 42"
expect_no_err "root mode never returns" "Filename = never"

# Load results by mode; option 3 with a wrong kind reports both kinds.
g=$(new_game loads)
printf 'abc' >"$g/data.bin"
script "$g" initial.ksb <<'SRC'
    load_file 7, "DATA.BIN", 0, 1
    run_file "data", _is[0], 1, ()
    eval _is[0] = 77
    load_file 7, "missing", 0, 0
    run_file "mode0", _is[0], 1, ()
    load_file 7, "missing", 0, -1
    run_file "mode-1", _is[0], 1, ()
    load_file 7, "data.bin", 0, 1
    set_option 3, 7
    end
SRC
play "$g" ENGINE_DIALOGS=yes,yes,yes,yes,yes,yes
expect_err "data block" "Filename = data\nFileNo = 4"
expect_err "mode 0 reports" "Filename = missing\nFileNo = 0"
expect_err "mode 0 leaves _is[0]" "Filename = mode0\nFileNo = 77"
expect_err "mode -1 quiet with -1" "Filename = mode-1\nFileNo = -1"
expect_count "missing reported once" "Filename = missing" 1
expect_err "option 3 wrong kind" "要求タイプ = 1\nバッファタイプ = 4"

# Switch bounds: inside the table it jumps, outside (-1, count) it continues behind the table.
g=$(new_game switch)
script "$g" initial.ksb <<'SRC'
    eval _is[1] = -1
next:
    switch _is[1], (zero, one)
    run_file "behind", _is[1], 1, ()
    jump step
zero:
    run_file "zero", _is[1], 1, ()
    jump step
one:
    run_file "one", _is[1], 1, ()
step:
    eval _is[1] += 1
    jump_if_true _is[1] <= 2, next
    switch 0, ()
    run_file "empty table", 0, 1, ()
    end
SRC
play "$g" ENGINE_DIALOGS=yes,yes,yes,yes,yes
expect_err "switch -1 continues" "Filename = behind\nFileNo = -1"
expect_err "switch 0" "Filename = zero\nFileNo = 0"
expect_err "switch 1" "Filename = one\nFileNo = 1"
expect_err "switch count continues" "Filename = behind\nFileNo = 2"
expect_err "switch with count 0" "Filename = empty table"

# Option 4 (the pause image) with a script buffer reports wanting an image.
g=$(new_game pause)
script "$g" initial.ksb <<'SRC'
    load_file 8, "initial.ksb", 0, 1
    set_option 4, 8
    set_option 4, 0
    end
SRC
play "$g" ENGINE_DIALOGS=yes
expect_err "option 4 wrong kind" "BufNo = 8\n要求タイプ = 2\nバッファタイプ = 1"
expect_count "option 4 value 0 reports nothing" "dialog: " 1

# run_file reads its name from the cell after storing its arguments: _ss[0] is "b.ksb" by then.
g=$(new_game run_file_name)
script "$g" a.ksb <<'SRC'
    run_file "ran a", 0, 1, ()
SRC
script "$g" b.ksb <<'SRC'
    run_file "ran b", 0, 1, ()
SRC
script "$g" initial.ksb <<'SRC'
    call ("a.ksb"), set
    run_file _ss[0], 0, 1, ("b.ksb")
    end
set:
    return 0
SRC
play "$g" ENGINE_DIALOGS=yes
expect_err "the name is read after the arguments" "Filename = ran b"
expect_no_err "the name is not read before them" "Filename = ran a"

# Every report of one instruction is shown, whatever the one before it was answered; the last
# answer decides. The reports come from a call with 258 integers (_is256, _is257) and from a
# split into 258 pieces (_ss256, _ss257); after a Yes the script goes on over later frames.
g=$(new_game answers)
pieces=$(python3 -c "print(','.join(['p'] * 258))")
for mode in call split; do
    if [ $mode = call ]; then
        op="call ($(seq -s, 0 257)), sub"; first='_is256'; second='_is257'
    else
        op="split_string \"$pieces\", 44"; first='_ss256'; second='_ss257'
    fi
    script "$g" initial.ksb <<SRC
    set_frame_end 1
    $op
    eval _is[9] = 0
    run_file "after", 0, 1, ()
    end
sub:
    return 0
SRC
    while read -r answers shown goes_on; do
        play "$g" ENGINE_DIALOGS=$answers,yes ENGINE_MAX_FRAMES=50
        expect_status "$mode $answers: ends normally" 0
        expect_err "$mode $answers: first report" "（書き込み）\n$first"
        expect_err "$mode $answers: second report shown" "（書き込み）\n$second"
        if [ "$goes_on" = yes ]; then
            expect_err "$mode $answers: the script goes on" "Filename = after"
        else
            expect_no_err "$mode $answers: the engine closes" "Filename = after"
        fi
        expect_count "$mode $answers: dialogs" "dialog: " "$shown"
    done <<'CASES'
no,yes 3 yes
no,no 2 no
yes,no 2 no
yes,yes 3 yes
CASES
done

# Byte code faults end the context, never read outside the image.
g=$(new_game faults)
script "$g" initial.ksb <<'SRC'
    .byte 65
SRC
play "$g" ENGINE_DIALOGS=yes
expect_status "a byte without a handler" 0
expect_count "reported once" "dialog: " 1

finish
