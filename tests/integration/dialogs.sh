#!/bin/sh
# op_system_dialog through the real binary: every function answered by ENGINE_DIALOGS, with the
# default answers once the list is used up, and without a display at all. Integer results are
# shown as the file number of a failing run_file, texts as its file name (each such report takes
# one answer of the list: "yes" goes on).
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game dialogs)
mkdir -p "$g/save"
convert -size 4x4 xc:red "BMP3:$g/red.bmp" || fail "ImageMagick could not write the test image"
# The caption テスト in CP932.
printf 'T:\203\145\203\130\203\147\r\n' >"$g/config.txt"
# The game folder as the engine's game path: backslashes for slashes.
gw=$(printf '%s' "$g" | tr '/' '\\')

script "$g" initial.ksb <<'SRC'
    load_file 10, "red.bmp", 0, 1
    system_dialog 0, "お知らせです"
    system_dialog 1, "デバッグ 出力\r\n二行目"
    system_dialog 4, "続けますか？"
    run_file "yes/no", _is[0], 1, ()
    system_dialog 4, "続けますか？"
    run_file "yes/no", _is[0], 1, ()
    system_dialog 3, "名前を入力"
    format_string 0, "input=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    system_dialog 3, "名前を入力"
    format_string 0, "input=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    system_dialog 3, "長い名前"
    string_length _ss[0]
    run_file "characters", _is[0], 1, ()
    system_dialog 5, "メッセージ"
    run_file "check", _is[0], 1, ()
    system_dialog 5, "メッセージ"
    run_file "check", _is[0], 1, ()
    system_dialog 5, "メッセージ"
    run_file "check", _is[0], 1, ()
    system_dialog 2, "save\\shot"
    format_string 0, "prompt=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    save_image 10, _ss[0]
    system_dialog 2, "save\\shot"
    run_file "prompt", _is[0], 1, ()
    system_dialog 2, "C:\\save\\shot.bmp"
    format_string 0, "prompt=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    system_dialog 2, "save\\shot"
    format_string 0, "prompt=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    load_file 11, "red.bmp", 0, 1
    run_file "relative read after the prompts", _is[0], 1, ()
    system_dialog 6, "nothing"
    end
SRC

long=""
i=0
while [ $i -lt 210 ]; do long="${long}あ"; i=$((i + 1)); done
answers="ok,yes,yes,no,yes,text=山田 太郎,yes,cancel,yes,text=$long,yes"
answers="$answers,checked,yes,ok,yes,cancel,yes"
answers="$answers,path=picture,yes,cancel,yes,ok,yes,path=/tmp/elsewhere/x.BMP,yes,yes"
play "$g" "ENGINE_DIALOGS=$answers"
expect_status "the script ran to its end" 0
expect_err "message box with the configured caption" "dialog: テスト | お知らせです"
expect_err "debug output on one line in UTF-8" "debug: デバッグ 出力\\n二行目"
expect_err "Yes" "Filename = yes/no\\nFileNo = 1"
expect_err "No" "Filename = yes/no\\nFileNo = 0"
expect_err "input dialog with the prompt as caption" "dialog: 名前を入力 | "
expect_err "typed Japanese text" "Filename = input=[山田 太郎]\\nFileNo = 1"
expect_err "cancelled input is empty" "Filename = input=[]\\nFileNo = 0"
expect_err "at most 199 characters" "Filename = characters\\nFileNo = 199"
expect_err "message dialog with the caption" "dialog: テスト | メッセージ"
expect_err "OK with the box ticked" "Filename = check\\nFileNo = 1"
expect_err "OK without" "Filename = check\\nFileNo = 0"
expect_err "Escape" "Filename = check\\nFileNo = -1"
expect_err "save prompt title and proposed text" "dialog: スクリーンショットの保存 | save\\shot"
expect_err "a relative answer is in the folder the prompt opened in, with the default extension" \
    "Filename = prompt=[$gw\\save\\picture.bmp]\\nFileNo = 1"
checks=$((checks + 1))
[ -f "$g/save/picture.bmp" ] || fail "save_image did not write the chosen path: $(ls -R "$g")"
expect_err "cancelled prompt" "Filename = prompt\\nFileNo = 0"
expect_err "a drive letter folder opens in the game folder" "Filename = prompt=[$gw\\shot.bmp]\\nFileNo = 1"
expect_err "an absolute answer keeps its extension" "Filename = prompt=[\\tmp\\elsewhere\\x.BMP]\\nFileNo = 1"
expect_err "the current directory is the game folder again" \
    "Filename = relative read after the prompts\\nFileNo = 2"
expect_count "every dialog and report logged once" "dialog: " 26

# Once the list is used up, and without ENGINE_DIALOGS on a display-less driver, every dialog takes
# its default button: No, OK with the empty field, OK without the tick, Save with the proposed name.
d=$(new_game defaults)
mkdir -p "$d/save"
dw=$(printf '%s' "$d" | tr '/' '\\')
script "$d" initial.ksb <<'SRC'
    system_dialog 4, "q"
    run_file "yes/no", _is[0], 1, ()
    system_dialog 3, "p"
    format_string 0, "input=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    system_dialog 5, "m"
    run_file "check", _is[0], 1, ()
    system_dialog 2, "save\\shot"
    format_string 0, "prompt=[\\s[_ss0]]"
    run_file _sg[0], _is[0], 1, ()
    system_dialog 2, "save\\"
    run_file "no name", _is[0], 1, ()
    end
SRC
for how in "ENGINE_DIALOGS=" "-u ENGINE_DIALOGS"; do
    # shellcheck disable=SC2086
    play "$d" $how
    expect_status "$how: the script ran to its end" 0
    expect_err "$how: No is the default" "Filename = yes/no\\nFileNo = 0"
    expect_err "$how: OK with the empty field" "Filename = input=[]\\nFileNo = 1"
    expect_err "$how: OK without the tick" "Filename = check\\nFileNo = 0"
    expect_err "$how: Save with the proposed name" "Filename = prompt=[$dw\\save\\shot.bmp]\\nFileNo = 1"
    expect_err "$how: no name to save under" "Filename = no name\\nFileNo = 0"
    expect_count "$how: every dialog and report logged once" "dialog: " 10
done

finish
