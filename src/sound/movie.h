// Movies: one movie file at a time, decoded by FFmpeg on its own thread, its pictures drawn over
// the game screen (letterboxed to the movie's aspect) and its sound mixed after the eight channels;
// the movie opcodes 10, 50 and 81. Main thread only unless a function says otherwise.
//
// The master clock of a movie: the movie's own audio as the mixer takes it, when a sound device
// exists, the movie has sound and the engine clock is real. With the virtual clock of
// ENGINE_FRAME_MS, or without sound, the engine clock (platform_ticks_ms) drives the pictures. The
// virtual clock does not run in real time, so under it no picture is ever dropped as late, and
// opcode 10 waits for the decoder to catch up with the clock: every picture is shown in order, none
// before its time, the end comes at the first check after the last picture's end, and a test run
// sees the same pictures at the same frames whatever the machine's speed. The sound then follows
// the pictures (the oldest is dropped when it runs more than two seconds ahead).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

struct Image;

// Registers the opcodes and installs the window's movie hooks. Called by sound_init after the
// device is opened (the device decides whether movies decode their sound).
void movie_init();

// Stops a running movie first. Opens a plain game file (not an archive entry), decodes its first
// picture and starts playing it at `volume` (0-1000). False, with a porting note, when the file
// cannot be opened or decoded; nothing is left behind then.
bool movie_play(const char* name, int32_t volume);
// Releases the movie (its thread is joined), clears the playing flag and repaints the game screen.
// Safe without a movie.
void movie_stop();
// Pauses and hides, or resumes and shows, a loaded movie (also one that ended). True when a movie
// is loaded.
bool movie_pause(bool pause);
// Takes the player's news: shows a new picture, and clears the playing flag when the movie ended
// or failed. The last picture stays until movie_stop.
void movie_handle_events();
// Shows a new picture if one is due; returns the playing flag.
bool movie_refresh();
// A movie is loaded (its video stays shown until movie_stop, unless paused).
bool movie_has_window();
bool movie_is_playing();

// Draws the picture the player sees over `onto` (an image of the game screen's size): black in the
// game screen area, the last picture letterboxed in it. False (nothing drawn) unless a movie's
// video is shown.
bool movie_draw(Image* onto);

// The movie's picture fitted into an area of aw x ah game pixels: the largest rectangle with the
// picture's display aspect (width x sar_num : height x sar_den; a sample aspect of 0 counts as
// 1:1), centred. Empty for empty sizes.
VideoRect movie_letterbox(int aw, int ah, int width, int height, int sar_num, int sar_den);

// Tests: the clock that drives later movies instead of their audio or the engine clock (null:
// back to those).
void movie_set_clock(uint32_t (*clock)());

// What a test or the report can see of the movie state.
struct MovieStatus {
    bool loaded, playing, shown, paused;
    bool has_audio;          // the movie's sound goes to the mixer
    int width, height;       // picture size
    VideoRect place;         // where the picture is drawn, in game pixels
    int32_t attenuation;     // of the movie's sound, hundredths of a decibel
    uint32_t pictures;       // pictures shown so far
    uint32_t late;           // pictures dropped because they were due too late
};
MovieStatus movie_status();

// ---- The player (movie_player.cpp): demuxing, decoding and the decode thread ----------------------

struct MoviePlayer;

struct MovieOpenOptions {
    bool audio;                // decode the sound (a device exists): a sound that cannot be decoded fails
    int out_rate, out_channels;  // the mixer's output format for the sound
    uint32_t (*clock)();       // drives the pictures when the sound does not; null: platform_ticks_ms
    bool audio_clock;          // the sound drives the pictures (when there is sound)
    bool drop_late;            // pictures due too late are skipped; off: every picture is shown
    int max_open_packets;      // packets read to find the first picture before giving up
    int64_t max_pixels;        // largest picture accepted (width x height)
    int decoder_threads;       // 0: as many as the decoder likes
};
MovieOpenOptions movie_default_options();

// Opens a movie from a host file (read through our own I/O: no protocol or further file is ever
// opened by the name) or from bytes in memory (kept by the caller until player_close). Decodes the
// first picture. Null on failure, with the reason in *why.
MoviePlayer* player_open_file(const std::string& host_path, const MovieOpenOptions& o, std::string* why);
MoviePlayer* player_open_memory(const uint8_t* bytes, size_t size, const MovieOpenOptions& o, std::string* why);
// Starts the decode thread (pictures at their time against the clock, news through
// platform_post_movie_event). False when the thread cannot be started.
bool player_start(MoviePlayer* p);
void player_pause(MoviePlayer* p, bool pause);
// Stops and joins the thread and frees everything. The audio source must be unhooked first.
void player_close(MoviePlayer* p);
// Waits (at most max_wait_ms of real time) until the thread has shown every picture due at the
// clock's present time, or has ended. Used with the virtual clock, which does not wait for the
// decoder by itself. False when the time ran out.
bool player_catch_up(MoviePlayer* p, int max_wait_ms);
// Without the thread (fuzzing, benchmarks): reads and decodes up to max_packets packets, every
// picture converted; returns false once the file has ended.
bool player_decode(MoviePlayer* p, int max_packets);

enum PlayerStatus { PLAYER_RUNNING, PLAYER_ENDED, PLAYER_FAILED };
struct MoviePicture {
    int width, height;
    const uint8_t* planes[3];  // YUV 4:2:0
    int pitches[3];
};
// The newest picture shown by the thread since the last call; the picture stays valid until the
// next successful call or player_close. False when there is none new.
bool player_take_picture(MoviePlayer* p, MoviePicture* out);
struct PlayerInfo {
    int width, height, sar_num, sar_den;
    bool has_audio;
    PlayerStatus status;
    uint32_t pictures;      // converted pictures published
    uint32_t late;          // pictures dropped because they were late
    uint32_t audio_frames;  // sound frames put into the mixer's queue
};
PlayerInfo player_info(MoviePlayer* p);
// The mixer's source of the movie's sound (a MixSourceFn; user is the player). Any thread.
void player_audio_pull(void* user, int16_t* out, int frames);
