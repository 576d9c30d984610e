#!/bin/sh
# Movies through the real engine: files made here by ffmpeg in several containers and codecs start,
# report playing, end (the last picture stays in the screen dump until stop), a second start
# replaces the first, full screen stops a movie, the sound reaches the audio device, and bad files
# do not start. Values are made visible through the file error report, whose FileNo shows an integer.
. "$2/tests/integration/lib/harness.sh" "$1"

if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "ffmpeg is missing: cannot make the test movies"
    exit 1
fi

# mk FILE VIDEO_SOURCE CODEC_ARGS...: two seconds of the lavfi video source at 160x120 (25 fps)
# with a 1 kHz tone, encoded by the given arguments.
mk() {
    out=$1; src=$2; shift 2
    ffmpeg -v error -y -f lavfi -i "$src" -f lavfi -i "sine=frequency=1000:duration=2:sample_rate=44100" \
        -shortest "$@" "$out" || fail "ffmpeg could not make $out"
}
# A picture that fades in from black to pure blue over the first second: the last picture is blue.
BLUE="color=c=0x0000ff:size=160x120:rate=25:duration=2,fade=in:0:25"
RED="color=c=0xff0000:size=160x120:rate=25:duration=2"

m=$(new_game movies)
mk "$m/mpeg1.mpg" "$BLUE" -c:v mpeg1video -c:a mp2 -f mpeg
mk "$m/mpeg2.mpg" "$BLUE" -c:v mpeg2video -c:a mp2 -f vob
mk "$m/mpeg4.avi" "$BLUE" -c:v mpeg4 -c:a libmp3lame
mk "$m/pcm.avi" "$BLUE" -c:v mpeg4 -c:a pcm_s16le
mk "$m/h264.mp4" "$BLUE" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
mk "$m/theora.ogv" "$BLUE" -c:v libtheora -c:a libvorbis
mk "$m/vp8.webm" "$BLUE" -c:v libvpx -deadline realtime -cpu-used 8 -c:a libvorbis
mk "$m/vp9.webm" "$BLUE" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libvorbis
mk "$m/red.mpg" "$RED" -c:v mpeg1video -c:a mp2 -f mpeg
# 16:9 at 320x180: letterboxed into 640x480 as 640x360 at y = 60.
ffmpeg -v error -y -f lavfi -i "color=c=0x0000ff:size=320x180:rate=25:duration=1" -c:v mpeg4 "$m/wide.avi" ||
    fail "ffmpeg could not make wide.avi"

# pixel BMP X Y: "R G B" of a pixel of a 24-bit bottom-up BMP.
pixel() {
    python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
off, = struct.unpack_from('<I', d, 10)
w, h = struct.unpack_from('<ii', d, 18)
x, y = int(sys.argv[2]), int(sys.argv[3])
pitch = (w * 3 + 3) & ~3
p = off + (h - 1 - y) * pitch + 3 * x
print(d[p + 2], d[p + 1], d[p])
PY
}
# expect_pixel WHAT BMP X Y R G B: each channel within 24 of the expected value.
expect_pixel() {
    checks=$((checks + 1))
    got=$(pixel "$2" "$3" "$4") || { fail "$1: cannot read $2"; return; }
    set -- "$1" "$got" "$5" "$6" "$7"
    python3 -c "import sys; g=list(map(int,sys.argv[1].split())); e=list(map(int,sys.argv[2:5])); sys.exit(0 if all(abs(a-b)<=24 for a,b in zip(g,e)) else 1)" \
        "$2" "$3" "$4" "$5" || fail "$1: pixel is ($2), expected ($3 $4 $5)"
}

# play_to_end NAME: starts the movie, reports the start and the playing flag, counts loop rounds
# until it ends (with the frame-end flag set every instruction is a frame of its own: three frames
# a round), then (without stopping it) runs a few more frames.
play_to_end() {
    cat <<SRC
    play_movie "$1", 0, 0, 0, 0, 1000
    run_file "started", _is[0], 1, ()
    movie_is_playing
    run_file "playing", _is[0], 1, ()
    set_frame_end 1
    eval _is[5] = 0
top:
    eval _is[5] += 1
    movie_is_playing
    jump_if_true _is[0] && _is[5] < 2000, top
    run_file "ended", _is[0], 1, ()
    run_file "rounds", _is[5], 1, ()
    nop
    nop
SRC
}

# Every container and codec starts, plays for about its two seconds of virtual time (20 ms frames:
# about 100 frames, 33 rounds), ends, and leaves its last (blue) picture in the dump taken at
# shutdown.
for f in mpeg1.mpg mpeg2.mpg mpeg4.avi pcm.avi h264.mp4 theora.ogv vp8.webm vp9.webm; do
    { play_to_end "$f"; echo "    end"; } | script "$m" initial.ksb
    play "$m" ENGINE_DIALOGS=yes,yes,yes,yes ENGINE_FRAME_MS=20 ENGINE_MAX_FRAMES=3000 ENGINE_DUMP_SCREEN="$WORK/$f.bmp"
    expect_status "$f" 0
    expect_err "$f starts" "Filename = started\nFileNo = 1"
    expect_err "$f plays" "Filename = playing\nFileNo = 1"
    expect_err "$f ends" "Filename = ended\nFileNo = 0"
    checks=$((checks + 1))
    rounds=$(printf '%s' "$err" | sed -n 's/.*Filename = rounds\\nFileNo = \([0-9]*\).*/\1/p')
    if [ -z "$rounds" ] || [ "$rounds" -lt 30 ] || [ "$rounds" -gt 140 ]; then
        fail "$f: ended after '$rounds' rounds of three 20 ms frames, expected about 33"
    fi
    expect_pixel "$f: the last picture stays" "$WORK/$f.bmp" 320 240 0 0 255
done

# Stop brings the game screen (black here) back; a second start replaces the first (red) movie.
{
    echo '    play_movie "red.mpg", 0, 0, 0, 0, 1000'
    echo '    set_frame_end 1'
    echo '    nop'
    play_to_end mpeg1.mpg
    echo '    stop_movie'
    echo '    movie_is_playing'
    echo '    run_file "after stop", _is[0], 1, ()'
    echo '    end'
} | script "$m" initial.ksb
play "$m" ENGINE_DIALOGS=yes,yes,yes,yes,yes,yes ENGINE_FRAME_MS=20 ENGINE_MAX_FRAMES=3000 \
    ENGINE_DUMP_SCREEN="$WORK/frame%d.bmp"
expect_status "replace and stop" 0
expect_err "the second movie starts" "Filename = started\nFileNo = 1"
expect_err "stopped" "Filename = after stop\nFileNo = 0"
checks=$((checks + 1))
last=$(ls "$WORK"/frame*.bmp 2>/dev/null | sed 's/.*frame\([0-9]*\)\.bmp/\1/' | sort -n | tail -1)
first=$(ls "$WORK"/frame*.bmp 2>/dev/null | sed 's/.*frame\([0-9]*\)\.bmp/\1/' | sort -n | head -1)
if [ -z "$last" ]; then
    fail "no per-frame dumps"
else
    expect_pixel "the red movie shows first" "$WORK/frame$first.bmp" 320 240 255 0 0
    expect_pixel "after stop the game screen is back" "$WORK/frame$last.bmp" 320 240 0 0 0
fi
rm -f "$WORK"/frame*.bmp

# A 16:9 movie is letterboxed: black bars above and below, the picture between them.
{ play_to_end wide.avi; echo "    end"; } | script "$m" initial.ksb
play "$m" ENGINE_DIALOGS=yes,yes,yes,yes ENGINE_FRAME_MS=20 ENGINE_MAX_FRAMES=3000 ENGINE_DUMP_SCREEN="$WORK/wide.bmp"
expect_status "wide" 0
expect_pixel "above the letterbox" "$WORK/wide.bmp" 320 30 0 0 0
expect_pixel "inside the letterbox" "$WORK/wide.bmp" 320 70 0 0 255
expect_pixel "below the letterbox" "$WORK/wide.bmp" 320 450 0 0 0

# Full screen (opcode 64 with 0) stops a playing movie.
script "$m" initial.ksb <<'SRC'
    play_movie "mpeg1.mpg", 0, 0, 0, 0, 1000
    run_file "started", _is[0], 1, ()
    set_frame_end 1
    set_display_mode 0
    movie_is_playing
    run_file "after full screen", _is[0], 1, ()
    end
SRC
play "$m" ENGINE_DIALOGS=yes,yes,yes ENGINE_FRAME_MS=20 ENGINE_MAX_FRAMES=100
expect_status "full screen" 0
expect_err "full screen: started" "Filename = started\nFileNo = 1"
expect_err "full screen stops the movie" "Filename = after full screen\nFileNo = 0"

# Deactivation pauses and hides a movie and activation resumes it (it still plays); minimising
# stops it. While inactive or minimised no frame runs, so each instruction below is one frame that
# does run: 1, 3, 4, 6, 7.
script "$m" initial.ksb <<'SRC'
    play_movie "mpeg1.mpg", 0, 0, 0, 0, 1000
    set_frame_end 1
    movie_is_playing
    run_file "after reactivation", _is[0], 1, ()
    movie_is_playing
    run_file "after minimise", _is[0], 1, ()
    end
SRC
printf '2 deactivate\n3 activate\n5 minimise\n6 restore\n' >"$WORK/events.txt"
play "$m" ENGINE_EVENTS="$WORK/events.txt" ENGINE_DIALOGS=yes,yes,yes ENGINE_FRAME_MS=20 ENGINE_MAX_FRAMES=100
expect_status "activation" 0
expect_err "a paused and resumed movie still plays" "Filename = after reactivation\nFileNo = 1"
expect_err "minimising stops the movie" "Filename = after minimise\nFileNo = 0"

# The sound goes through the mixer to the device at the script's volume (real clock, disk driver).
raw_rms() {
    python3 - "$1" <<'PY'
import array, math, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
peak = max((abs(x) for x in a), default=0)
print(peak)
PY
}
for vol in 1000 0; do
    script "$m" initial.ksb <<SRC
    play_movie "h264.mp4", 0, 0, 0, 0, $vol
    run_file "started", _is[0], 1, ()
    set_frame_end 1
    eval _is[5] = 0
top:
    eval _is[5] += 1
    movie_is_playing
    jump_if_true _is[0], top
    run_file "rounds", _is[5], 1, ()
    end
SRC
    rm -f "$WORK/out.raw"
    play "$m" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" ENGINE_DIALOGS=yes,yes ENGINE_MAX_FRAMES=1000
    expect_status "sound at volume $vol" 0
    # The sound is the clock here: the two seconds pass in about two seconds of frames paced at
    # the dummy display's 60 Hz (about 40 rounds of three frames), not in several times that.
    checks=$((checks + 1))
    rounds=$(printf '%s' "$err" | sed -n 's/.*Filename = rounds\\nFileNo = \([0-9]*\).*/\1/p')
    if [ -z "$rounds" ] || [ "$rounds" -gt 100 ]; then fail "sound-driven movie took '$rounds' rounds, expected about 40"; fi
    expect_err "sound at volume $vol: started" "Filename = started\nFileNo = 1"
    checks=$((checks + 1))
    peak=$(raw_rms "$WORK/out.raw")
    if [ "$vol" = 1000 ] && [ "${peak:-0}" -lt 2000 ]; then fail "the movie's tone is missing from the output (peak $peak)"; fi
    if [ "$vol" = 0 ] && [ "${peak:-1}" -ne 0 ]; then fail "volume 0 is not silent (peak $peak)"; fi
done

# A mono soundtrack plays on both sides at full level, as the same samples played as a sound do:
# pcm.avi's 1 kHz tone is lavfi's sine at an eighth of full scale, 4,096 at its peaks.
script "$m" initial.ksb <<'SRC'
    play_movie "pcm.avi", 0, 0, 0, 0, 1000
    set_frame_end 1
top:
    movie_is_playing
    jump_if_true _is[0], top
    end
SRC
rm -f "$WORK/out.raw"
play "$m" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" ENGINE_MAX_FRAMES=1000
expect_status "mono soundtrack" 0
checks=$((checks + 1))
sides=$(python3 - "$WORK/out.raw" <<'PY'
import array, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
print(max((abs(x) for x in a[0::2]), default=0), max((abs(x) for x in a[1::2]), default=0))
PY
)
case "$sides" in
    "409"[0-9]" 409"[0-9]) ;;
    *) fail "the mono soundtrack peaks at $sides (left right), expected 4,096 on both sides" ;;
esac

# A sound stream nothing can decode (its format tag made unknown): without a device the movie
# plays silently, with one it does not start.
python3 - "$m/pcm.avi" "$m/oddsound.avi" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
at = d.find(b'auds')
at = d.find(b'strf', at)
d[at + 8:at + 10] = (0x7777).to_bytes(2, 'little')   # wFormatTag
open(sys.argv[2], 'wb').write(d)
PY
script "$m" initial.ksb <<'SRC'
    play_movie "oddsound.avi", 0, 0, 0, 0, 1000
    run_file "odd sound", _is[0], 1, ()
    end
SRC
play "$m" ENGINE_DIALOGS=yes ENGINE_MAX_FRAMES=10
expect_err "undecodable sound with a device" "Filename = odd sound\nFileNo = 0"
# Without a sound device the silent output stands in for one: the movie is refused the same way.
play "$m" SDL_AUDIODRIVER=none-such ENGINE_DIALOGS=yes ENGINE_MAX_FRAMES=10
expect_err "undecodable sound on the silent output" "Filename = odd sound\nFileNo = 0"

# Bad files give 0 and leave the engine running: garbage, a truncated MP4 (no index), an empty
# file, sound without video, a missing file, an archive entry name.
head -c 30000 /dev/urandom >"$m/garbage.avi"
size=$(wc -c <"$m/h264.mp4")
head -c $((size / 2)) "$m/h264.mp4" >"$m/truncated.mp4"
: >"$m/empty.mpg"
ffmpeg -v error -y -f lavfi -i "sine=frequency=1000:duration=1" -c:a libvorbis "$m/sound.ogg" || fail "ffmpeg sound.ogg"
script "$m" initial.ksb <<'SRC'
    play_movie "garbage.avi", 0, 0, 0, 0, 1000
    run_file "garbage", _is[0], 1, ()
    play_movie "truncated.mp4", 0, 0, 0, 0, 1000
    run_file "truncated", _is[0], 1, ()
    play_movie "empty.mpg", 0, 0, 0, 0, 1000
    run_file "empty", _is[0], 1, ()
    play_movie "sound.ogg", 0, 0, 0, 0, 1000
    run_file "no video", _is[0], 1, ()
    play_movie "none.mpg", 0, 0, 0, 0, 1000
    run_file "missing", _is[0], 1, ()
    play_movie "*a.mpg*data.kxp", 0, 0, 0, 0, 1000
    run_file "entry", _is[0], 1, ()
    play_movie "MPEG1.MPG", 0, 0, 0, 0, 1000
    run_file "case", _is[0], 1, ()
    play_movie "ムービー\\動画.mpg", 0, 0, 0, 0, 1000
    run_file "japanese", _is[0], 1, ()
    end
SRC
mkdir -p "$m/ムービー" && cp "$m/mpeg1.mpg" "$m/ムービー/動画.mpg"
play "$m" ENGINE_DIALOGS=yes,yes,yes,yes,yes,yes,yes,yes,yes ENGINE_MAX_FRAMES=10
expect_status "bad files" 0
for what in garbage truncated empty "no video" missing entry; do
    expect_err "bad file: $what" "Filename = $what\nFileNo = 0"
done
expect_err "names are matched without regard to case" "Filename = case\nFileNo = 1"
expect_err "a CP932 path with a backslash names the UTF-8 host file" "Filename = japanese\nFileNo = 1"
finish
