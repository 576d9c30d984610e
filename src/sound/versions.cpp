// The FFmpeg library versions the sound and movie decoders were built against, for engine
// --version. Named from the headers behind the media layer, so that asking never loads the
// libraries.
#include <string>

#include "sound/media.h"
#include "sound/sound.h"

#define SOUND_DOTTED(lib) (std::to_string(lib##_VERSION_MAJOR) + "." + std::to_string(lib##_VERSION_MINOR) + \
                           "." + std::to_string(lib##_VERSION_MICRO))

std::string sound_ffmpeg_versions() {
    return "libavcodec " + SOUND_DOTTED(LIBAVCODEC) + ", libavformat " + SOUND_DOTTED(LIBAVFORMAT) +
           ", libavutil " + SOUND_DOTTED(LIBAVUTIL) + ", libswresample " + SOUND_DOTTED(LIBSWRESAMPLE) +
           ", libswscale " + SOUND_DOTTED(LIBSWSCALE);
}
