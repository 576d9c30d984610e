#!/bin/sh
# Without a sound device (an SDL audio driver that does not exist) the game plays as with one:
# sounds and streams load and play, "is playing" answers, and a static sound, a fade-out and a
# stream end at the times a device gives them: exactly on the virtual clock, and within the
# device's own slack of a run on SDL's dummy device. No error dialog, one line on stderr, an
# entry in the porting report. A lost device (injected as an event) is replaced without a break.
# A movie with sound plays in its time. The bundled demo's title, hovered and clicked, raises no
# dialog either.
. "$2/tests/integration/lib/harness.sh" "$1"

NO_DEVICE="engine: no sound device (no audio driver: Audio target 'nosuchdriver' not available); playing without sound"

g=$(new_game silent)
python3 - "$g" <<'PY'
import struct, sys
def wav(path, seconds):
    frames = int(seconds * 44100)
    data = struct.pack('<hh', 800, -800) * frames
    fmt = struct.pack('<HHIIHH', 1, 2, 44100, 176400, 4, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
wav(sys.argv[1] + '/tone.wav', 0.5)    # static, once
wav(sys.argv[1] + '/loop.wav', 1.0)    # static, looped, faded out over 800 ms
wav(sys.argv[1] + '/music.wav', 2.5)   # streamed, once
PY
# Every instruction ends its frame. Each wait samples "is playing" every second frame and takes
# the time in the frame after the sample that found the channel silent.
script "$g" initial.ksb <<'SRC'
    load_file 20, "tone.wav", 0, 0
    load_sound_stream 21, "music.wav", 0
    load_file 22, "loop.wav", 0, 0
    set_sound_volume 22, 1000, 0
    set_frame_end 1
    get_elapsed_time -1
    eval _ig[0] = _is[0]
    play_sound 20, 0, 0, 0
    play_sound 21, 1, 0, 0
    play_sound 22, 2, 1, 0
    get_elapsed_time -1
    eval _ig[1] = _is[0]
    stop_channel 2, 800
wait_tone:
    sound_is_playing 0
    jump_if_true _is[0], wait_tone
    get_elapsed_time -1
    eval _ig[2] = _is[0]
wait_fade:
    sound_is_playing 2
    jump_if_true _is[0], wait_fade
    get_elapsed_time -1
    eval _ig[3] = _is[0]
wait_music:
    sound_is_playing 1
    jump_if_true _is[0], wait_music
    get_elapsed_time -1
    eval _ig[4] = _is[0]
    format_string 0, "times \\i[_ig0] \\i[_ig1] \\i[_ig2] \\i[_ig3] \\i[_ig4]"
    system_dialog 1, _sg[0]
    end
SRC

# end_times: prints "START FADE_CALL TONE_END FADE_END MUSIC_END" of the last run's debug line.
end_times() { printf '%s\n' "$err" | sed -n 's/^debug: times //p'; }

# On the virtual clock (1 ms a frame), with the device "lost" in the middle of the tone.
printf '150 soundlost\n' >"$WORK/events.txt"
play "$g" SDL_AUDIODRIVER=nosuchdriver ENGINE_FRAME_MS=1 ENGINE_DIALOGS= ENGINE_EVENTS="$WORK/events.txt" \
    ENGINE_MAX_FRAMES=20000
expect_status "the silent run ends by itself" 0
expect_count "the missing device is said once" "$NO_DEVICE" 1
expect_no_err "no dialog without a device" "dialog:"
expect_no_err "a lost sink is not news" "sound device lost"
virtual=$(end_times)
checks=$((checks + 1))
python3 - "$virtual" <<'PY' || fail "timing on the virtual clock: $virtual"
import sys
start, fade_call, tone_end, fade_end, music_end = map(int, sys.argv[1].split())
# The sink's streaming passes run at every 100 ms of engine time from its opening at 0 ms. One
# instruction a frame: the tone starts 2 ms after `start`, the music 3 ms after it, and the fade
# 2 ms after `fade_call`; a wait's time is taken 2 ms after the sample that found the channel
# silent, and samples are 2 ms apart.
def first_pass(t):
    return (t + 99) // 100 * 100
want = {
    # 22,050 frames are consumed 500 ms after the start; the next consumption finds the end.
    "tone": (tone_end - 2, start + 2 + 500 + 1),
    # The first pass at or after 800 ms into the fade stops it.
    "fade": (fade_end - 2, first_pass(fade_call + 2 + 800)),
    # The stream is stopped by the first pass with its cursor in the silent half, 3 s in.
    "music": (music_end - 2, first_pass(start + 3 + 3000)),
}
bad = [f"{k}: sampled silent at {got}, expected in the 2 ms from {at}" for k, (got, at) in want.items()
       if not (at <= got < at + 2)]
if bad:
    print("\n".join(bad))
    sys.exit(1)
PY

# The real clock, without a device and on SDL's dummy device: the same ends within the device's
# slack (the streaming thread's 100 ms passes, the device's 23 ms pieces, frames of 17 ms) and
# what a busy machine adds (the exact ends are checked on the virtual clock above).
play "$g" SDL_AUDIODRIVER=nosuchdriver ENGINE_DIALOGS= ENGINE_MAX_FRAMES=2000
expect_status "the silent run on the real clock" 0
expect_no_err "no dialog on the real clock" "dialog:"
silent=$(end_times)
play "$g" SDL_AUDIODRIVER=dummy ENGINE_DIALOGS= ENGINE_MAX_FRAMES=2000
expect_status "the dummy device run" 0
expect_no_err "a device is not reported missing" "no sound device"
device=$(end_times)
checks=$((checks + 1))
python3 - "$silent" "$device" <<'PY' || fail "timing: silent '$silent', device '$device'"
import sys
def ends(line):
    start, fade_call, tone, fade, music = map(int, line.split())
    return {"tone": tone - start, "fade": fade - fade_call, "music": music - start}
silent, device = ends(sys.argv[1]), ends(sys.argv[2])
nominal = {"tone": 500, "fade": 800, "music": 3000}
bad = []
for k in nominal:
    if not nominal[k] - 20 <= silent[k] <= nominal[k] + 600:
        bad.append(f"{k}: {silent[k]} ms without a device, nominal {nominal[k]}")
    if abs(silent[k] - device[k]) > 500:
        bad.append(f"{k}: {silent[k]} ms without a device, {device[k]} ms on the device")
if bad:
    print("\n".join(bad))
    sys.exit(1)
PY

# A device that goes away in the middle of play is replaced by the default device (the dummy
# driver opens again): a looping stream goes on playing.
l=$(new_game lost)
cp "$g/loop.wav" "$l/"
script "$l" initial.ksb <<'SRC'
    load_sound_stream 21, "loop.wav", 0
    play_sound 21, 0, 1, 0
    set_frame_end 1
    eval _ig[0] = 0
again:
    eval _ig[0] += 1
    jump_if_true _ig[0] < 30, again
    sound_is_playing 0
    format_string 0, "playing \\i[_is0]"
    system_dialog 1, _sg[0]
    end
SRC
printf '10 soundlost\n20 soundlost\n' >"$WORK/lost.txt"
play "$l" SDL_AUDIODRIVER=dummy ENGINE_DIALOGS= ENGINE_EVENTS="$WORK/lost.txt" ENGINE_MAX_FRAMES=500
expect_status "a lost device ends nothing" 0
expect_count "each loss is said" "engine: sound output lost; playing on the default device" 2
expect_err "the stream plays on after the losses" "debug: playing 1"

# Replaced, the device plays on from where the lost one was: SDL's disk driver starts its file
# afresh when it is opened again, and the first frame in it is the stream's frame at the moment of
# the loss, each frame numbered by its own samples (left: frame mod 30000, right: frame / 30000).
d=$(new_game disk)
python3 - "$d/count.wav" <<'PY'
import struct, sys
frames = 3 * 44100
data = b''.join(struct.pack('<hh', i % 30000, i // 30000) for i in range(frames))
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 176400, 4, 16)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
script "$d" initial.ksb <<'SRC'
    load_sound_stream 21, "count.wav", 0
    play_sound 21, 0, 0, 0
    set_frame_end 1
again:
    nop
    jump again
SRC
printf '40 soundlost\n' >"$WORK/disk.txt"
play "$d" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/disk.raw" ENGINE_EVENTS="$WORK/disk.txt" ENGINE_MAX_FRAMES=80
expect_status "the disk device run" 3
expect_count "the loss is said" "engine: sound output lost; playing on the default device" 1
checks=$((checks + 1))
python3 - "$WORK/disk.raw" <<'PY' || fail "the replaced device did not go on from the lost one's position"
import array, sys
a = array.array('h')
a.frombytes(open(sys.argv[1], 'rb').read())
if sys.byteorder != 'little':
    a.byteswap()
frames = [(a[i], a[i + 1]) for i in range(0, len(a) - 1, 2)]
first = next((i for i, (l, r) in enumerate(frames) if l or r), None)
if first is None or len(frames) - first < 2000:
    print("the new device's output holds too little of the stream"); sys.exit(1)
k = frames[first][1] * 30000 + frames[first][0]
# 40 frames at the display's pace are well over a fifth of a second of play before the loss.
if k < 8820:
    print(f"the new device starts at frame {k} of the stream"); sys.exit(1)
for j in range(2000):
    l, r = frames[first + j]
    if r * 30000 + l != k + j:
        print(f"frame {k + j} is followed by a jump at {j}"); sys.exit(1)
PY

# A movie with sound plays in its own time without a device: the silent output consumes its
# sound at the output rate, and that sound is the movie's clock, as on a device.
if command -v ffmpeg >/dev/null 2>&1; then
    m=$(new_game movie)
    ffmpeg -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" \
        -f lavfi -i "sine=frequency=1000:duration=2:sample_rate=44100" -shortest -c:v mpeg4 -c:a mp2 \
        "$m/film.avi" || fail "ffmpeg could not make the movie"
    script "$m" initial.ksb <<'SRC'
    get_elapsed_time -1
    eval _ig[0] = _is[0]
    play_movie "film.avi", 0, 0, 0, 0, 1000
    eval _ig[1] = _is[0]
    set_frame_end 1
wait:
    movie_is_playing
    jump_if_true _is[0], wait
    get_elapsed_time _ig[0]
    format_string 0, "movie \\i[_ig1] \\i[_is0]"
    system_dialog 1, _sg[0]
    end
SRC
    play "$m" SDL_AUDIODRIVER=nosuchdriver ENGINE_DIALOGS= ENGINE_MAX_FRAMES=1000
    expect_no_err "a movie with sound starts without a device" "dialog:"
    checks=$((checks + 1))
    took=$(printf '%s\n' "$err" | sed -n 's/^debug: movie 1 //p')
    [ -n "$took" ] && [ "$took" -ge 1900 ] && [ "$took" -le 2600 ] ||
        fail "a two-second movie without a device: started and took '$took' ms; stderr: $err"
else
    echo "SKIP: ffmpeg is needed for the movie"
fi

# The demo: the title's buttons hovered, then Start, without a device, with a porting report.
python3 - "$WORK/demo.txt" <<'PY'
import sys
ev = []
for i, (x, y) in enumerate([(190, 325), (450, 325), (190, 413), (450, 413)] * 3):
    ev += [f"{30 + 10 * i} move {x} {y}", f"{35 + 10 * i} move 320 20"]
ev += ["160 move 190 325", "162 down left", "164 up left"]
open(sys.argv[1], "w").write("\n".join(ev) + "\n")
PY
rm -rf "$WORK/demo" && cp -r "$build/demo-game" "$WORK/demo"
env SDL_AUDIODRIVER=nosuchdriver ENGINE_DIALOGS= ENGINE_FRAME_MS=16 ENGINE_EVENTS="$WORK/demo.txt" \
    ENGINE_MAX_FRAMES=400 "$ENGINE" "$WORK/demo" --report "$WORK/demo-report.txt" \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt"
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "the demo runs to the frame limit" 3
expect_no_err "the demo raises no dialog without a device" "dialog:"
expect_count "the demo says it once" "$NO_DEVICE" 1
err=$(cat "$WORK/demo-report.txt")
expect_err "the report lists the missing device" "sound output (1):
  no sound device (no audio driver: Audio target 'nosuchdriver' not available); played without sound  (1 times)"
finish
