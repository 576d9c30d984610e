#!/bin/sh
# FFmpeg is loaded when a game first needs it: not at start-up and not for PCM sound; only its
# resampler for ADPCM, which our own decoder reads; libavcodec for other compressed WAV. Read from
# the running engine's memory map.
. "$2/tests/integration/lib/harness.sh" "$1"

if ! command -v sox >/dev/null 2>&1; then
    echo "SKIP: sox is needed"
    exit 0
fi

# mapped GAME: starts the engine, waits until its script has had time to run, and sets $libs to
# the FFmpeg libraries in its memory map.
mapped() {
    "$ENGINE" "$1" >/dev/null 2>"$WORK/stderr.txt" &
    pid=$!
    sleep 1.5
    libs=$(grep -oE 'lib(avcodec|avformat|avutil|swresample|swscale)\.so[.0-9]*' "/proc/$pid/maps" | sort -u | tr '\n' ' ')
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# sound_game NAME SOX_ENCODING...: a game that loads and plays a short tone in that encoding, then
# waits for a click; prints its folder.
sound_game() {
    name=$1; shift
    g=$(new_game "$name")
    sox -n -r 22050 -c 1 "$@" "$g/tone.wav" synth 0.2 sine 440 || fail "sox failed"
    script "$g" initial.ksb <<'SRC'
    load_file 17, "tone.wav", 0, 0
    play_sound 17, 3, 0, 0
    wait_click
SRC
    echo "$g"
}

mapped "$(sound_game pcm -b 16)"
checks=$((checks + 1))
[ -z "$libs" ] || fail "PCM sound and a click wait loaded FFmpeg: $libs"

mapped "$(sound_game adpcm -e ms-adpcm)"
checks=$((checks + 1))
case "$libs" in
    *libavcodec* | *libavformat*) fail "an MS ADPCM sound loaded the codec libraries: $libs" ;;
    *libswresample*) ;;
    *) fail "an MS ADPCM sound did not load the resampler: '$libs'; stderr: $(cat "$WORK/stderr.txt")" ;;
esac

mapped "$(sound_game alaw -e a-law)"
checks=$((checks + 1))
case "$libs" in
    *libavcodec*libswresample*) ;;
    *) fail "an A-law sound did not load libavcodec: '$libs'; stderr: $(cat "$WORK/stderr.txt")" ;;
esac

finish
