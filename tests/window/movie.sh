#!/bin/sh
# A movie in a real X window: its picture covers the game screen at the window's scale,
# letterboxed to its aspect, and stopping it brings the game screen back.
. "$2/tests/window/lib/xharness.sh" "$1"

g=$(new_game movie)
# 16:9, pure blue, three seconds: at scale 2 the picture fills 1280x720 of the 1280x960 window,
# from y = 120.
ffmpeg -v error -y -f lavfi -i "color=c=0x0000ff:size=320x180:rate=25:duration=3" -c:v mpeg4 "$g/wide.avi" ||
    fail "ffmpeg could not make wide.avi"
script "$g" initial.ksb <<'SRC'
    play_movie "wide.avi", 0, 0, 0, 0, 1000
    run_file "started", _is[0], 1, ()
    wait_click
    stop_movie
    run_file "stopped", _is[0], 1, ()
    wait_click
    end
SRC
# pixel IMAGE X Y: "R G B" of a screenshot pixel.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
expect_pixel() {
    checks=$((checks + 1))
    got=$(pixel "$2" "$3" "$4")
    [ "$got" = "$5" ] || fail "$1: pixel ($3, $4) is ($got), expected ($5)"
}

ENGINE_DIALOGS=yes,yes start "$g" --scale 2
wait_err "Filename = started\nFileNo = 1"
sleep 0.8
import -window "$wid" "$WORK/playing.png" || fail "import failed"
expect_pixel "the movie's picture in the window" "$WORK/playing.png" 640 480 "0 0 255"
expect_pixel "the bar above the letterbox" "$WORK/playing.png" 640 60 "0 0 0"
expect_pixel "the bottom edge of the picture" "$WORK/playing.png" 640 835 "0 0 255"
xdotool mousemove --window "$wid" 10 10 click 1
wait_err "Filename = stopped"
sleep 0.5
import -window "$wid" "$WORK/stopped.png" || fail "import failed"
expect_pixel "after stop the game screen is back" "$WORK/stopped.png" 640 480 "0 0 0"
xdotool mousemove --window "$wid" 10 10 click 1
stop
expect_status "movie window run" 0
finish
