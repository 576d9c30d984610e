#!/bin/sh
# The live text feed through the real engine: a small game types a line one character per frame
# with a shadow, draws a line with ruby, one with an outline and two choices, measures text, draws
# into an image that never shows, draws on a hidden layer that shows later and redraws a menu.
# The feed must hold exactly the expected lines, in order, in a file (appended), on standard
# output and through WebSocket clients; the porting report counts them. A caption drawn into a
# picture goes out when the picture is put on a layer. The bundled demo's first
# pages come out line by line. Wrong targets end the start with status 2.
. "$2/tests/integration/lib/harness.sh" "$1"
PY=/usr/bin/python3   # Debian's, which has python3-websocket

g=$(new_game feed)
printf 'T:Feed\r\nW:640\r\nH:480\r\nS:10\r\n' >"$g/config.txt"
script "$g" initial.ksb <<'SRC'
    set_frame_end 0
    create_colour 100, 20, 20, 40
    create_colour 101, 250, 250, 250
    create_colour 102, 0, 0, 0
    create_font 80, "ＭＳ ゴシック", 20, 400, 0, 24, 3
    create_font 81, "ＭＳ ゴシック", 10, 400, 0, 12, 3
    create_layer 1, 640, 480, 3 * 256 + 100, 0
    show_layer 1, 1
    create_layer 2, 200, 40, 3 * 256 + 100, 10
    create_layer 3, 300, 40, 3 * 256 + 100, 20
    fill_rect 5, 0, 0, 100, 40, 100, 255, 0
    draw_text 5, 0, 0, "見えない", 80, 101, 255, 0
    ; a picture with a caption, put on the screen
    fill_rect 6, 0, 0, 200, 40, 100, 255, 0
    draw_text 6, 10, 10, "絵の中の文字", 80, 101, 255, 0
    blit 6, 0, 0, 200, 40, 1, 400, 20, -1, -1, 255, 0
    measure_text 80, "測るだけ"
    draw_text 1, 20, 300, "ナビ", 80, 101, 255, 0
    ; one character per frame, each with its shadow first
    set_string 0, "今日はいい天気です。"
    eval _iw[0] = 0
    eval _iw[1] = 40
type:
    substring 1, _sg[0], _iw[0], 1
    jump_if_false _is[0], typed
    draw_text 1, _iw[1] + 1, 331, _sg[1], 80, 102, 255, 0
    draw_text 1, _iw[1], 330, _sg[1], 80, 101, 255, 0
    measure_text 80, _sg[1]
    eval _iw[1] += _is[0]
    eval _iw[0] += 1
    set_frame_end 1
    set_frame_end 0
    jump type
typed:
    ; ruby over the first two characters, drawn after them
    draw_text 1, 40, 380, "漢字を読む", 80, 101, 255, 0
    draw_text 1, 45, 368, "かんじ", 81, 101, 255, 0
    ; an outline: eight offsets, then the text
    draw_text 1, 39, 419, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 40, 419, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 41, 419, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 39, 420, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 41, 420, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 39, 421, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 40, 421, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 41, 421, "輪郭のある文字", 80, 102, 255, 0
    draw_text 1, 40, 420, "輪郭のある文字", 80, 101, 255, 0
    ; a menu drawn on its layer, and text on a layer that is still hidden
    draw_text 2, 10, 10, "メニュー", 80, 101, 255, 0
    show_layer 2, 1
    draw_text 3, 10, 10, "あとで見える", 80, 101, 255, 0
    wait_click
    show_layer 3, 1
    ; the menu closes and opens again, redrawn the same
    show_layer 2, 0
    resize_layer 2, -1, -1
    draw_text 2, 10, 10, "メニュー", 80, 101, 255, 0
    show_layer 2, 1
    ; the choices, each in its item, with shadows
    resize_layer 1, -1, -1
    set_layer_item 1, 0, 0, 40, 100, 300, 30, 1
    set_layer_item 1, 1, 0, 40, 140, 300, 30, 2
    draw_text 1, 61, 103, "はい、行きます", 80, 102, 255, 0
    draw_text 1, 60, 102, "はい、行きます", 80, 101, 255, 0
    draw_text 1, 61, 143, "いいえ、やめます", 80, 102, 255, 0
    draw_text 1, 60, 142, "いいえ、やめます", 80, 101, 255, 0
    wait_click
    end
    wait_click
    end
SRC
cat >"$WORK/expected.txt" <<'TXT'
絵の中の文字
ナビ
今日はいい天気です。
漢字《かんじ》を読む
輪郭のある文字
メニュー
あとで見える
はい、行きます
いいえ、やめます
TXT
printf '40 down left\n42 up left\n60 down left\n62 up left\n' >"$WORK/clicks.txt"

# opts GAME OPTION...: the engine with options after the game folder, the environment from $VARS
# (words without spaces); sets $status and $err like play.
opts() {
    game=$1; shift
    # shellcheck disable=SC2086
    env $VARS "$ENGINE" "$game" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
}
VARS="ENGINE_FRAME_MS=16 ENGINE_EVENTS=$WORK/clicks.txt ENGINE_MAX_FRAMES=500"

# compare WHAT FILE: FILE holds exactly the expected lines.
compare() {
    checks=$((checks + 1))
    cmp -s "$WORK/expected.txt" "$2" || fail "$1: $(diff "$WORK/expected.txt" "$2" | head -20)"
}

# A file, appended to what it held; the porting report counts the messages.
printf 'an earlier line\n' >"$WORK/feed.txt"
opts "$g" "--text-feed=$WORK/feed.txt" --report "$WORK/report.txt"
expect_status "the game ends by itself" 0
checks=$((checks + 1))
[ "$(head -n 1 "$WORK/feed.txt")" = "an earlier line" ] || fail "the file was not appended to"
tail -n +2 "$WORK/feed.txt" >"$WORK/feed-new.txt"
compare "file" "$WORK/feed-new.txt"
checks=$((checks + 1))
grep -qx "text feed messages sent: 9" "$WORK/report.txt" || fail "report: $(grep 'text feed' "$WORK/report.txt")"
checks=$((checks + 1))
grep -q '"text_feed_messages": 9,' "$WORK/report.txt.json" || fail "report JSON lacks the count"

# Standard output, the same lines and nothing else.
opts "$g" --text-feed=-
expect_status "stdout run" 0
compare "stdout" "$WORK/stdout.txt"

# A relative file name is taken from the folder the engine was started in.
mkdir -p "$WORK/caller"
(cd "$WORK/caller" && opts "$g" --text-feed=relative.txt && exit "$status")
status=$?
expect_status "relative file run" 0
compare "relative file" "$WORK/caller/relative.txt"

# Ruby left out.
opts "$g" --text-feed=- --text-feed-ruby=drop
checks=$((checks + 1))
[ "$(sed -n 4p "$WORK/stdout.txt")" = "漢字を読む" ] || fail "ruby dropped: $(sed -n 4p "$WORK/stdout.txt")"

# Without the option nothing is written anywhere.
opts "$g"
checks=$((checks + 1))
[ ! -s "$WORK/stdout.txt" ] || fail "stdout without a feed: $(cat "$WORK/stdout.txt")"

# WebSocket: a copy of the game that stays at a last click wait until the test ends it; two
# clients, one connecting after the other has everything, each get every message as a text frame.
if "$PY" -c 'import websocket' 2>/dev/null; then
    w=$(new_game feedws)
    cp "$g/config.txt" "$w/"
    sed '0,/^    end$/s//    nop/' "$WORK/source.txt" >"$WORK/source-ws.txt"
    "$ASM" "$WORK/source-ws.txt" -o "$w/initial.ksb" || fail "engine-asm failed for the WebSocket game"
    port=$("$PY" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # Real clock: the clicks arrive at frames 40 and 60 of about 60 a second.
    ENGINE_EVENTS="$WORK/clicks.txt" "$ENGINE" "$w" "--text-feed=ws://127.0.0.1:$port" \
        >"$WORK/ws-stdout.txt" 2>"$WORK/ws-stderr.txt" &
    engine_pid=$!
    cat >"$WORK/client.py" <<'PY'
import sys, time, websocket
url, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
deadline = time.time() + 20
while True:
    try:
        ws = websocket.create_connection(url, timeout=20)
        break
    except OSError:
        if time.time() > deadline:
            raise
        time.sleep(0.1)
lines = []
while len(lines) < count:
    op, data = ws.recv_data()
    if op != websocket.ABNF.OPCODE_TEXT:
        sys.exit("not a text frame: opcode %d" % op)
    lines.append(data.decode("utf-8"))
open(out, "w", encoding="utf-8").write("".join(line + "\n" for line in lines))
ws.close()
PY
    "$PY" "$WORK/client.py" "ws://127.0.0.1:$port/" 9 "$WORK/ws-first.txt" 2>"$WORK/ws-client.txt" &
    first=$!
    wait "$first" || fail "first WebSocket client: $(cat "$WORK/ws-client.txt")"
    "$PY" "$WORK/client.py" "ws://127.0.0.1:$port/" 9 "$WORK/ws-late.txt" 2>"$WORK/ws-client.txt" ||
        fail "late WebSocket client: $(cat "$WORK/ws-client.txt")"
    kill "$engine_pid"
    wait "$engine_pid"
    status=$?
    err=$(cat "$WORK/ws-stderr.txt")
    expect_status "ended by the test" 143
    compare "WebSocket, first client" "$WORK/ws-first.txt"
    compare "WebSocket, late client" "$WORK/ws-late.txt"
    # Only the loopback address listens.
    checks=$((checks + 1))
    "$PY" - "$port" <<'PY' || fail "the port was still open after the end"
import socket, sys
s = socket.socket()
try:
    s.connect(("127.0.0.1", int(sys.argv[1])))
    sys.exit(1)
except OSError:
    pass
PY
else
    fail "python3-websocket is missing (scripts/install-deps installs it)"
fi

# A reader that goes away stops the feed, not the game: a named pipe read for its first line and
# then closed, while the game (on the real clock, clicked at frames 40 and 60) has more to say.
mkfifo "$WORK/pipe"
checks=$((checks + 1))
ENGINE_EVENTS="$WORK/clicks.txt" "$PY" - "$ENGINE" "$g" "$WORK/pipe" "$WORK/pipe-err.txt" 2>"$WORK/pipe-test.txt" <<'PY' || fail "closed pipe: $(cat "$WORK/pipe-test.txt")"
import os, subprocess, sys, time
engine, game, pipe, err = sys.argv[1:]
reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
run = subprocess.Popen([engine, game, "--text-feed=" + pipe], stderr=open(err, "w"))
try:
    first = b""
    deadline = time.time() + 20
    while not first.endswith(b"\n") and time.time() < deadline:
        try:
            chunk = os.read(reader, 1)
        except BlockingIOError:
            chunk = b""
        if not chunk:  # no writer yet, or nothing written yet
            time.sleep(0.02)
        first += chunk
    os.close(reader)
    status = run.wait(timeout=60)
finally:
    run.kill()
text = open(err).read()
ok = first == "絵の中の文字\n".encode() and status == 0 and "cannot be written; it stops" in text
sys.exit(0 if ok else "first line %r, status %d, stderr %r" % (first, status, text))
PY
# A named pipe that nobody reads is refused at once instead of holding up the start.
mkfifo "$WORK/unread"
opts "$g" "--text-feed=$WORK/unread"
expect_status "a pipe without a reader" 2
expect_err "the reason" "cannot open $WORK/unread for the text feed"

# Targets that cannot be served end the start.
opts "$g" "--text-feed=$WORK/no-such-folder/feed.txt"
expect_status "a file in a missing folder" 2
expect_err "the reason" "cannot open $WORK/no-such-folder/feed.txt for the text feed"
opts "$g" --text-feed=ws://0.0.0.0:4567
expect_status "not the loopback address" 2
expect_err "the reason" "loopback address only"
checks=$((checks + 1))
"$PY" - "$ENGINE" "$g" <<'PY' || fail "a taken port"
import socket, subprocess, sys
held = socket.socket()
held.bind(("127.0.0.1", 0))
held.listen()
port = held.getsockname()[1]
run = subprocess.run([sys.argv[1], sys.argv[2], "--text-feed=ws://127.0.0.1:%d" % port], capture_output=True,
                     text=True, timeout=60)
sys.exit(0 if run.returncode == 2 and "cannot listen on 127.0.0.1 port %d" % port in run.stderr else run.stderr)
PY

# The demo: the title painted into its picture, the menu buttons' labels from their face strips,
# the text window's buttons, its name line, then its page lines one by one, the choice's question
# and answers.
[ -f "$build/demo-game/initial.kxp" ] || fail "the demo game is not built"
rm -rf "$WORK/demo" && cp -r "$build/demo-game" "$WORK/demo"
python3 - "$WORK/demo-events.txt" <<'PY'
import sys
ev = []
def click(f, x, y):
    ev.extend([f"{f} move {x} {y}", f"{f + 2} down left", f"{f + 4} up left"])
click(60, 190, 325)                       # title: Start
for f in (140, 180, 220, 260, 300, 340):  # finish and turn three pages
    click(f, 300, 200)
open(sys.argv[1], "w").write("\n".join(ev) + "\n")
PY
VARS="ENGINE_DIALOGS= ENGINE_FRAME_MS=16 ENGINE_EVENTS=$WORK/demo-events.txt ENGINE_MAX_FRAMES=420"
opts "$WORK/demo" --text-feed=-
expect_status "demo up to the choice" 3
cat >"$WORK/expected.txt" <<'TXT'
エンジン・デモ
A little visual novel made with the engine's own tools
はじめる  Start
つづきから  Load
トランジション  Gallery
設定  Settings
フルスクリーン  Full screen
終了  Quit
セーブ Save
ロード Load
ナビ  Navi
ようこそ！　ここはエンジンのデモです。
Welcome! A short story to show what the engine does.
クリックか Enter キーで次へ進みます。
このページは明朝体で、少し大きな文字です。
This page is set in Mincho, one size larger.
右上のボタンで、いつでもセーブとロードができます。
Try the Save and Load buttons at the top right.
音楽はOgg Vorbisのストリーミング再生です。
どこへ行きましょう？  Where shall we go?
海辺へ  ―  To the seaside
森の中へ  ―  Into the forest
TXT
compare "demo" "$WORK/stdout.txt"

finish
