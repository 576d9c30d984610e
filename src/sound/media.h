// The one door to FFmpeg: its headers for the types, and a table of its functions that
// media_load() fills from the shared libraries on first use, so that a game without movies or
// compressed WAV sound never loads FFmpeg (its libraries, their dependencies and their start-up).
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

// The libraries in load order, by the sonames of the headers this build was compiled with.
#define MEDIA_LIBRARIES(L)                                                        \
    L(avutil, "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR))              \
    L(swresample, "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR))  \
    L(swscale, "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR))           \
    L(avcodec, "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR))           \
    L(avformat, "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR))

// Every FFmpeg function the sound and movie code calls, with the library that exports it.
#define MEDIA_FUNCTIONS(F)                                                                         \
    F(avutil, av_log_set_level) F(avutil, av_frame_alloc) F(avutil, av_frame_free)                 \
    F(avutil, av_frame_unref) F(avutil, av_frame_make_writable) F(avutil, av_frame_get_buffer)     \
    F(avutil, av_channel_layout_default) F(avutil, av_channel_layout_uninit)                       \
    F(avutil, av_channel_layout_copy) F(avutil, av_channel_layout_compare) F(avutil, av_rescale_q) \
    F(avutil, av_malloc) F(avutil, av_mallocz) F(avutil, av_free) F(avutil, av_freep)              \
    F(avutil, av_image_copy) F(avutil, av_sample_fmt_is_planar) F(avutil, av_get_bytes_per_sample)  \
    F(swresample, swr_alloc_set_opts2) F(swresample, swr_init) F(swresample, swr_free)             \
    F(swresample, swr_convert) F(swresample, swr_get_out_samples) F(swresample, swr_set_matrix)    \
    F(swscale, sws_getContext) F(swscale, sws_getCachedContext) F(swscale, sws_freeContext)        \
    F(swscale, sws_scale)                                                                          \
    F(avcodec, avcodec_find_decoder) F(avcodec, avcodec_alloc_context3)                            \
    F(avcodec, avcodec_free_context) F(avcodec, avcodec_open2) F(avcodec, avcodec_send_packet)     \
    F(avcodec, avcodec_receive_frame) F(avcodec, avcodec_flush_buffers) F(avcodec, avcodec_get_name) \
    F(avcodec, avcodec_parameters_to_context) F(avcodec, av_packet_alloc) F(avcodec, av_packet_free) \
    F(avcodec, av_packet_unref) F(avcodec, av_new_packet) F(avcodec, av_parser_init)               \
    F(avcodec, av_parser_close) F(avcodec, av_parser_parse2)                                       \
    F(avformat, avformat_alloc_context) F(avformat, avformat_open_input)                           \
    F(avformat, avformat_find_stream_info) F(avformat, avformat_close_input)                       \
    F(avformat, av_find_best_stream) F(avformat, av_read_frame) F(avformat, av_guess_frame_rate)   \
    F(avformat, av_guess_sample_aspect_ratio) F(avformat, avio_alloc_context)                      \
    F(avformat, avio_context_free)

enum MediaLibrary {
#define MEDIA_LIBRARY_ENUM(lib, soname) MEDIA_##lib,
    MEDIA_LIBRARIES(MEDIA_LIBRARY_ENUM)
#undef MEDIA_LIBRARY_ENUM
    MEDIA_LIBRARY_COUNT
};

// The FFmpeg functions, called as g_media.name(...). A library's pointers are set once a load that
// covers it has returned true, and none may be called before.
struct MediaApi {
#define MEDIA_POINTER(lib, name) decltype(&::name) name;
    MEDIA_FUNCTIONS(MEDIA_POINTER)
#undef MEDIA_POINTER
};

extern MediaApi g_media;

// Loads the libraries and fills their part of g_media, each part on its first call only; later
// calls (from any thread) give the first answer. False when a library or one of its functions is
// missing: the caller then fails as it does for a codec FFmpeg does not have.
// media_load_audio: libavutil and libswresample, all that converting decoded PCM needs.
bool media_load_audio();
// media_load: all five (decoders, containers, picture scaling as well).
bool media_load();
// What was missing when a load failed ("" while nothing failed).
std::string media_missing();
// Fills the functions of the libraries first..end-1 (MediaLibrary order) into `api` from the
// libraries of these sonames, which stay loaded. False, with the missing library or "library:
// function" in `missing`, when one is absent; `api` must then not be used. The loads above call it
// with the build's sonames.
bool media_resolve(MediaApi& api, const char* const sonames[MEDIA_LIBRARY_COUNT], int first, int end,
                   std::string& missing);
// The build's sonames in MediaLibrary order.
extern const char* const MEDIA_SONAMES[MEDIA_LIBRARY_COUNT];
