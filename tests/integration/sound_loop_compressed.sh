#!/bin/sh
# A looping IMA ADPCM stream at 22,050 Hz through the real engine and SDL's disk audio driver:
# with a loop start of one second it plays its data once and then repeats from one second in, and
# every loop join comes out as ffmpeg resamples the looped source (sox's decoding of the file, cut
# and joined) in one piece: no frame of the resampler's tail is inserted and none is lost.
. "$2/tests/integration/lib/harness.sh" "$1"

for tool in sox ffmpeg; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "SKIP: $tool is needed"
        exit 0
    fi
done

g=$(new_game adpcm_loop)
# music.wav: two seconds, a different rising sweep on each side, so that every stretch of samples
# occurs once in the file.
sox -n -r 22050 -b 16 -c 2 "$WORK/src.wav" synth 2 sine 100-6000 sine 150-7000 gain -6 || fail "sox failed"
sox "$WORK/src.wav" -e ima-adpcm "$g/music.wav" || fail "sox failed"
sox "$g/music.wav" -e signed -b 16 -t raw "$WORK/once.raw" || fail "sox failed"
python3 - "$WORK/once.raw" "$WORK/looped.raw" <<'PY'
import sys
once = open(sys.argv[1], 'rb').read()
skip = 22050 * 4  # the loop start: one second of 16-bit stereo at the file's rate
looped = once + once[skip:] * 8
open(sys.argv[2], 'wb').write(looped)
PY
ffmpeg -v quiet -y -f s16le -ar 22050 -ac 2 -i "$WORK/looped.raw" -ar 44100 -f s16le "$WORK/want.raw" ||
    fail "ffmpeg failed"

script "$g" initial.ksb <<'SRC'
    load_sound_stream 16, "music.wav", 0
    set_sound_loop_start 16, 44100
    set_frame_end 1
    play_sound 16, 0, 1, 0
idle:
    nop
    jump idle
SRC
play "$g" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" ENGINE_MAX_FRAMES=480
expect_status "the engine runs until the frame limit" 3

checks=$((checks + 1))
result=$(python3 - "$WORK/want.raw" "$WORK/out.raw" <<'PY'
import array, sys

def samples(path):
    a = array.array('h')
    with open(path, 'rb') as f:
        a.frombytes(f.read())
    if sys.byteorder != 'little':
        a.byteswap()
    return a

want, out = samples(sys.argv[1]), samples(sys.argv[2])
# Where the music starts in the output: the one place its first 4,096 samples occur.
head = want[:4096].tobytes()
raw = out.tobytes()
at = raw.find(head)
while at >= 0 and at % 4:
    at = raw.find(head, at + 1)
if at < 0:
    print('the start of the music is not in the output'); sys.exit()
start = at // 2
need = 2 * (2 * 44100 + 2 * 44100 + 4410)  # past the joins at two and three seconds
have = len(out) - start - 2 * 4410  # the last 0.1 s may hold the engine's shutdown
if have < need:
    print('only %d samples recorded after the music starts, %d needed' % (have, need)); sys.exit()
for i in range(min(have, len(want))):
    if out[start + i] != want[i]:
        print('sample %d (frame %d) is %d, expected %d' % (i, i // 2, out[start + i], want[i])); sys.exit()
print('ok')
PY
)
[ "$result" = ok ] || fail "looped output: $result"
finish
