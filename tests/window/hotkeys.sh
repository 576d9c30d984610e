#!/bin/sh
# The engine's hotkeys in a real X window, pressed with xdotool: Alt+P saves the screen as a PNG
# equal to the screen dump, Alt+M silences the output and shows a note over the window's picture
# for about a second, Alt+F changes how full screen at 2.25 x looks, and the game sees none of
# these keys. --integer-scale keeps full screen at a whole scale.
. "$2/tests/window/lib/xharness.sh" "$1"

g=$(new_game shots)
# bgm.wav: 1 second of left 1000, right -1000, looped below.
steady_wav "$g/bgm.wav"
# A backdrop with edges in both directions (so that filters differ), the looping stream, and
# every key code reported.
convert -size 640x480 xc:navy -fill orange -draw "rectangle 101,101 140,120" -fill white \
    -draw "line 0,0 639,479" -draw "rectangle 300,200 302,400" -type TrueColor BMP3:"$g/back.bmp" ||
    fail "convert failed"
script "$g" initial.ksb <<'SRC'
    load_file 10, "back.bmp", 0, 1
    create_layer 1, 640, 480, 2 * 256 + 10, 0
    show_layer 1, 1
    load_sound_stream 16, "bgm.wav", 0
    play_sound 16, 12, 1, 0
    set_frame_end 1
keys:
    read_key
    jump_if_false _is[0], keys
    run_file "key", _is[0], 1, ()
    jump keys
SRC

# crop IMAGE W H X Y OUT
crop() { convert "$1" -crop "$2x$3+$4+$5" +repage "$6"; }
# differ A B: the number of pixels that differ.
differ() { compare -metric AE "$1" "$2" null: 2>&1; }

export XDG_PICTURES_DIR="$WORK/pics"
ENGINE_DIALOGS=yes,yes,yes SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" ENGINE_DUMP_SCREEN="$WORK/dump.bmp" \
    start "$g"
sleep 0.5
import -window "$wid" "$WORK/before.png" || fail "import failed"
xdotool key alt+p
wait_err "engine: screenshot saved as $WORK/pics/engine/shots/"
sleep 1.5  # the screenshot's note goes
import -window "$wid" "$WORK/plain.png"
xdotool key alt+m
wait_err "engine: sound off"
muted_at=$(wc -c <"$WORK/out.raw")
import -window "$wid" "$WORK/note.png"
sleep 1.5
import -window "$wid" "$WORK/after.png"
# The note sits in the top right corner; the rest of the picture is the game's.
crop "$WORK/plain.png" 240 60 400 0 "$WORK/corner_plain.png"
crop "$WORK/note.png" 240 60 400 0 "$WORK/corner_note.png"
crop "$WORK/after.png" 240 60 400 0 "$WORK/corner_after.png"
checks=$((checks + 1))
[ "$(differ "$WORK/corner_plain.png" "$WORK/corner_note.png")" -gt 500 ] || fail "the mute note shows in the corner"
checks=$((checks + 1))
[ "$(differ "$WORK/plain.png" "$WORK/after.png")" = "0" ] || fail "the picture is the game's again after a second"
crop "$WORK/plain.png" 640 400 0 80 "$WORK/below_plain.png"
crop "$WORK/note.png" 640 400 0 80 "$WORK/below_note.png"
checks=$((checks + 1))
[ "$(differ "$WORK/below_plain.png" "$WORK/below_note.png")" = "0" ] || fail "the note covers only its corner"
sleep 0.5
xdotool key Return
wait_err "Filename = key\nFileNo = 10"
expect_count "only Enter reached the game" "Filename = key" 1

# Full screen on the 1920 x 1080 display is 2.25 x: sharp (the default), nearest and linear
# each look different.
xdotool key alt+Return
sleep 1
import -window root "$WORK/sharp.png"
xdotool key alt+f
wait_err "engine: scaling filter nearest"
sleep 1.2
import -window root "$WORK/nearest.png"
xdotool key alt+f
wait_err "engine: scaling filter linear"
sleep 1.2
import -window root "$WORK/linear.png"
for pair in "sharp nearest" "sharp linear" "nearest linear"; do
    set -- $pair
    checks=$((checks + 1))
    [ "$(differ "$WORK/$1.png" "$WORK/$2.png")" -gt 1000 ] || fail "$1 and $2 look alike at 2.25 x"
done
# The picture spans 1440 x 1080 from x 240; black beside it.
checks=$((checks + 1))
[ "$(convert "$WORK/sharp.png" -crop 240x1080+0+0 -format '%[fx:maxima.intensity]' info:)" = "0" ] ||
    fail "black left of the picture"
kill "$engine_pid"
stop
expect_status "ended by a signal" 143

shot=$(sed -n "s|^engine: screenshot saved as ||p" "$WORK/stderr.txt")
checks=$((checks + 1))
if [ -f "$shot" ] && [ -f "$WORK/dump.bmp" ]; then
    [ "$(differ "$WORK/dump.bmp" "$shot")" = "0" ] || fail "the screenshot equals the screen dump"
    checks=$((checks + 1))
    [ "$(differ "$shot" "$WORK/before.png")" = "0" ] || fail "the screenshot is what the window showed"
else
    fail "the screenshot '$shot' or the screen dump is missing"
fi
# Sound before the mute, silence from shortly after it (a device buffer may still be on its way).
checks=$((checks + 1))
head -c "$muted_at" "$WORK/out.raw" | od -An -tx1 -v | tr -s ' \n' ' ' | grep -q "e8 03 18 fc e8 03 18 fc" ||
    fail "the output before the mute lacks the stream's frames"
checks=$((checks + 1))
nonzero=$(tail -c +$((muted_at + 16384)) "$WORK/out.raw" | od -An -tx1 -v | tr -s ' \n' '\n' | grep -cv '^00$\|^$')
[ "$nonzero" = "0" ] || fail "the output after the mute has $nonzero bytes that are not zero"

# --integer-scale: full screen at 2 x, centred, each game pixel repeated.
ENGINE_DIALOGS=yes start "$g" --integer-scale --fullscreen
sleep 1.5
import -window root "$WORK/integer.png"
kill "$engine_pid"
stop
convert "$g/back.bmp" -scale 200% "$WORK/doubled.png"
crop "$WORK/integer.png" 1280 960 320 60 "$WORK/integer_view.png"
checks=$((checks + 1))
[ "$(differ "$WORK/doubled.png" "$WORK/integer_view.png")" = "0" ] || fail "full screen at a whole scale of 2"

finish
