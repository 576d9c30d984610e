#!/bin/sh
# Plug-in libraries through the real binary: Windows names finding native libraries, arguments
# and results through the variables, a data block changed through the buffer table, failed loads
# and their reports, and every plug-in released at exit (global and local buffers). The probe
# libraries log their calls to $PROBE_LOG; results are shown as the file name of a failing run_file.
. "$2/tests/integration/lib/harness.sh" "$1"

probes="$build/test-plugins"
[ -f "$probes/probe.so" ] && [ -f "$build/plugins/libtextkit.so" ] || { fail "plug-in libraries not built"; finish; }

g=$(new_game plugins)
cp "$probes/probe.so" "$g/PROBE.so"
cp "$build/plugins/libtextkit.so" "$g/libtextkit.so"
convert -size 4x4 xc:red -type TrueColor BMP3:"$g/pic.bmp" || fail "convert failed"
script "$g" initial.ksb <<'SRC'
    load_plugin 5, "Probe.DLL"
    call_buffer 5, ("ab", "cd", 3, 4)
    format_string 0, "\\s[_ss0]/\\i[_is0]/\\i[_is2]"
    run_file _sg[0], 1, 1, ()
    load_plugin 6, "TextKit.dll"
    alloc_data 20, 9
    write_data_string 20, 0, "abcdefgh"
    call_buffer 6, ("xor", 20, 32, 0, 3)
    eval _is[5] = _is[0]
    eval _is[6] = _is[1]
    read_data 20, 0, 0
    format_string 1, "\\s[_ss0]/\\i[_is5]/\\i[_is6]"
    run_file _sg[1], 2, 1, ()
    call_buffer 6, ("crc32", 20, 0, 8)
    run_file "crc", _is[1], 1, ()
    call_buffer 6, ("upper", "abアz")
    run_file _ss[0], 3, 1, ()
    load_file 7, "pic.bmp", 0, 1
    buffer_info 7
    eval _is[8] = _is[0]
    load_plugin 7, "missing.dll"
    buffer_info 7
    format_string 2, "\\i[_is8]->\\i[_is0]"
    run_file _sg[2], 4, 1, ()
    load_plugin 200, "probe.dll"
    load_plugin 256, "probe.dll"
    set_frame_end 1
top:
    jump top
SRC
play "$g" PROBE_LOG="$WORK/calls.log" ENGINE_DIALOGS=yes,yes,yes,yes,yes,yes,yes ENGINE_MAX_FRAMES=3
expect_status "the frame limit ends the run" 3
expect_err "arguments in, results out" "Filename = abcd/7/202\nFileNo = 1"
expect_err "the block changed through the buffer table" "Filename = ABCdefgh/0/3\nFileNo = 2"
expect_err "checksum of the changed block" "Filename = crc\nFileNo = -1618447188"
expect_err "double-byte characters kept" "Filename = ABアZ\nFileNo = 3"
expect_err "failed load reported" "ＤＬＬの読み込み失敗\nBufNo = 7\nDllName = missing.dll"
expect_err "the image went although the load failed" "Filename = 2->0\nFileNo = 4"
expect_err "buffer out of range" "範囲外バッファアクセス\nBufNo = 256"
expect_count "seven reports" "dialog: " 7
err=$(cat "$WORK/calls.log" 2>/dev/null)
expect_count "two probes initialised" "init count=6 version=108" 2
expect_no_err "the main window is handed over" "window=(nil)"
expect_count "one call" "entry" 1
expect_count "both probes released at exit, the local one too" "uninit" 2

# A script that ends: its local plug-in goes with it, the global one at shutdown; the porting
# report names the library that could not be loaded.
g=$(new_game ending)
cp "$probes/probe.so" "$g/libprobe.so"
script "$g" initial.ksb <<'SRC'
    load_plugin 3, "probe.dll"
    load_plugin 201, "PROBE.dll"
    load_plugin 4, "plugins\\gone.dll"
    end
SRC
PROBE_LOG="$WORK/calls2.log" ENGINE_DIALOGS=yes "$ENGINE" "$g" --report "$WORK/report.txt" 2>"$WORK/stderr.txt"
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "normal end" 0
err=$(cat "$WORK/calls2.log" 2>/dev/null)
expect_count "two loads" "init count=6" 2
expect_count "two releases" "uninit" 2
err=$(cat "$WORK/report.txt" 2>/dev/null)
expect_err "porting note" "plugins\\gone.dll: not found in the game folder (looked for plugins\\gone.so or plugins\\libgone.so)"
finish
