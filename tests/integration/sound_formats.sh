#!/bin/sh
# WAV files in the extensible format (tag 0xFFFE) with an 8- or 16-bit PCM sub-format play like
# plain PCM, loaded whole and streamed: each file's constant frame reaches the audio device (SDL's
# disk driver writes the mixed output to a file), alone on its channel.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game formats)
# ext16.wav: 16-bit stereo, every frame left 1234 (d2 04), right -1234 (2e fb).
# ext8.wav: 8-bit mono, every sample 0xC0: 64 above the midpoint, 16384 (00 40) on both sides.
python3 - "$g" <<'PY'
import struct, sys
PCM = bytes.fromhex('0100000000001000800000aa00389b71')
def write(path, channels, bits, frame, frames):
    block = channels * bits // 8
    fmt = struct.pack('<HHIIHHHHI', 0xFFFE, channels, 22050, 22050 * block, block, bits, 22, bits,
                      3 if channels == 2 else 4) + PCM
    data = frame * frames
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
write(sys.argv[1] + '/ext16.wav', 2, 16, struct.pack('<hh', 1234, -1234), 3 * 22050)
write(sys.argv[1] + '/ext8.wav', 1, 8, b'\xc0', 3 * 22050)
PY
while read -r file how pattern; do
    if [ "$how" = whole ]; then
        load="load_file 16, \"$file\", 0, 1"
    else
        load="load_sound_stream 16, \"$file\", 0"
    fi
    script "$g" initial.ksb <<SRC
    $load
    run_file "loaded", _is[0], 1, ()
    play_sound 16, 0, 1, 0
    sound_is_playing 0
    run_file "playing", _is[0], 1, ()
    set_frame_end 1
top:
    nop
    jump top
SRC
    rm -f "$WORK/out.raw"
    play "$g" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" ENGINE_DIALOGS=yes,yes,yes ENGINE_MAX_FRAMES=40
    expect_status "$file $how: runs until the frame limit" 3
    if [ "$how" = whole ]; then
        expect_err "$file $how: a sound, not data" "Filename = loaded\nFileNo = 3"
    else
        expect_no_err "$file $how: the stream opens" "BufNo = 16\nFilename"
    fi
    expect_err "$file $how: it plays" "Filename = playing\nFileNo = 1"
    checks=$((checks + 1))
    if ! od -An -tx1 -v "$WORK/out.raw" | tr -s ' \n' ' ' | grep -q "$pattern $pattern $pattern"; then
        fail "$file $how: the output lacks the file's frames"
    fi
done <<'CASES'
ext16.wav whole d2 04 2e fb
ext16.wav stream d2 04 2e fb
ext8.wav whole 00 40 00 40
ext8.wav stream 00 40 00 40
CASES
finish
