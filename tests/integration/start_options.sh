#!/bin/sh
# How the start options meet the host: a --scale that does not fit the display is reduced, with a
# line saying to what (the dummy display is 1024 x 768); relative file names in the test variables
# are taken from the folder the engine was started in, not from the game folder it works in.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game scale)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    jump top
SRC

# game width, height | --scale | the line expected on stderr (empty: none)
while IFS='|' read -r w h scale line; do
    printf 'W:%s\r\nH:%s\r\n' "$w" "$h" >"$g/config.txt"
    env ENGINE_MAX_FRAMES=2 "$ENGINE" --scale "$scale" "$g" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "${w}x$h --scale $scale" 3
    if [ -n "$line" ]; then
        expect_err "${w}x$h --scale $scale" "engine: $line"
    else
        expect_no_err "${w}x$h --scale $scale" "does not fit"
    fi
done <<'CASES'
640|480|2|--scale 2 does not fit the 1024 x 768 display; using --scale 1
320|240|4|--scale 4 does not fit the 1024 x 768 display; using --scale 3
320|240|16|--scale 16 does not fit the 1024 x 768 display; using --scale 3
320|240|3|
CASES

# Relative names from the start folder: the events (a click ends the wait before the frame limit),
# the screen dump and the disk audio driver's output.
g=$(new_game relative)
script "$g" initial.ksb <<'SRC'
    wait_click
    end
SRC
mkdir -p "$WORK/start"
printf '3 down left\n4 up left\n' >"$WORK/start/events.txt"
(cd "$WORK/start" && env ENGINE_EVENTS=events.txt ENGINE_DUMP_SCREEN=shot.bmp ENGINE_MAX_FRAMES=50 \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw "$ENGINE" "$g" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "the click from the relative events file ended the wait" 0
for f in shot.bmp out.raw; do
    checks=$((checks + 1))
    [ -s "$WORK/start/$f" ] || fail "$f not written in the start folder"
    checks=$((checks + 1))
    [ -e "$g/$f" ] && fail "$f written in the game folder"
done

finish
