#!/bin/sh
# The engine's hotkeys through the real binary: Alt+P writes the screen as a PNG into the pictures
# folder (ImageMagick finds it equal to the screen dump), Alt+M silences the sound device's output
# (SDL's disk driver writes it to a file) while the game's sound plays on, and neither key nor
# their Alt reaches the game's key queue.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game "Hotkey Game")
# bgm.wav: 1 second of left 1000 (e8 03), right -1000 (18 fc).
steady_wav "$g/bgm.wav"
# A dark blue backdrop, a red square near the top left and a green bar at the bottom right, so
# that swapped colours or rows show; the looping stream; every key code reported.
script "$g" initial.ksb <<'SRC'
    create_colour 10, 0, 0, 80
    create_colour 11, 255, 0, 0
    create_colour 12, 0, 200, 0
    create_layer 1, 640, 480, 3 * 256 + 10, 0
    create_layer 2, 40, 30, 3 * 256 + 11, 5
    create_layer 3, 200, 20, 3 * 256 + 12, 9
    move_layer 2, 30, 20
    move_layer 3, 400, 440
    show_layer 1, 1
    show_layer 2, 1
    show_layer 3, 1
    load_sound_stream 16, "bgm.wav", 0
    play_sound 16, 12, 1, 0
    set_frame_end 1
keys:
    read_key
    jump_if_false _is[0], keys
    run_file "key", _is[0], 1, ()
    sound_is_playing 7
    run_file "playing", _is[0], 1, ()
    jump keys
SRC
cat >"$WORK/events.txt" <<'EOF2'
20 keydown Left Alt
20 key P
20 keyup Left Alt
60 keydown Left Alt
60 key M
60 keyup Left Alt
70 key Return
EOF2
play "$g" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" XDG_PICTURES_DIR="$WORK/pics" \
    ENGINE_EVENTS="$WORK/events.txt" ENGINE_DUMP_SCREEN="$WORK/dump.bmp" ENGINE_DIALOGS=yes,yes,yes \
    ENGINE_MAX_FRAMES=150
expect_status "runs until the frame limit" 3
expect_err "the screenshot's place is told" "engine: screenshot saved as $WORK/pics/engine/Hotkey Game/"
expect_err "the mute is told" "engine: sound off"
# Only Enter reached the game, and the sound still played after the mute.
expect_err "Enter reaches the game" "Filename = key\nFileNo = 10"
expect_count "nothing else does" "Filename = key" 1
expect_err "the game's sound plays on" "Filename = playing\nFileNo = 1"

shot=$(sed -n "s|^engine: screenshot saved as ||p" "$WORK/stderr.txt")
checks=$((checks + 1))
case "$(basename "$shot")" in
    [0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]_[0-2][0-9]-[0-5][0-9]-[0-6][0-9].png) ;;
    *) fail "the file name holds the date and time: $shot" ;;
esac
checks=$((checks + 1))
if [ -f "$shot" ] && [ -f "$WORK/dump.bmp" ]; then
    [ "$(identify -format '%m %wx%h' "$shot")" = "PNG 640x480" ] || fail "a 640 x 480 PNG: $(identify "$shot")"
    diff=$(compare -metric AE "$WORK/dump.bmp" "$shot" null: 2>&1)
    [ "$diff" = "0" ] || fail "the screenshot equals the screen dump: $diff pixels differ"
else
    fail "the screenshot '$shot' or the screen dump is missing"
fi

# The output: the stream's frames before the mute, only zeros in its last half second (the run
# lasts about two and a half seconds at 60 frames a second, the mute comes after one).
checks=$((checks + 1))
size=$(wc -c <"$WORK/out.raw")
if [ "$size" -lt 200000 ]; then
    fail "the disk driver wrote $size bytes"
else
    head -c 100000 "$WORK/out.raw" | od -An -tx1 -v | tr -s ' \n' ' ' | grep -q "e8 03 18 fc e8 03 18 fc" ||
        fail "the output before the mute lacks the stream's frames"
    checks=$((checks + 1))
    nonzero=$(tail -c 88200 "$WORK/out.raw" | od -An -tx1 -v | tr -s ' \n' '\n' | grep -cv '^00$\|^$')
    [ "$nonzero" = "0" ] || fail "the output after the mute has $nonzero bytes that are not zero"
fi

# The scaling options: each filter by name, in either form, runs; anything else is refused.
# arguments | exit status | the line expected on stderr (empty: none)
while IFS='|' read -r args want line; do
    # shellcheck disable=SC2086
    env ENGINE_MAX_FRAMES=2 "$ENGINE" "$g" $args >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "$args" "$want"
    [ -n "$line" ] && expect_err "$args" "$line"
done <<'TABLE'
--filter=nearest|3|
--filter linear|3|
--filter=sharp --integer-scale|3|
--filter=Sharp|2|engine: --filter takes nearest, linear or sharp
--filter=|2|engine: --filter takes nearest, linear or sharp
--filter|2|engine: --filter needs a value
--filters=sharp|2|engine: unknown option --filters=sharp
TABLE
finish
