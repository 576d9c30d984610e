// The FFmpeg table: every function resolves from the build's sonames, a library that cannot be
// loaded is named as missing, whichever of the five it is, and a range of libraries needs only its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound/media.h"

namespace {

TEST(Media, ResolvesEveryFunctionFromTheBuildsSonames) {
    MediaApi api{};
    std::string missing = "unset";
    ASSERT_TRUE(media_resolve(api, MEDIA_SONAMES, 0, MEDIA_LIBRARY_COUNT, missing)) << missing;
    EXPECT_EQ(missing, "");
    // Calls through the table reach FFmpeg itself.
    EXPECT_STREQ(api.avcodec_get_name(AV_CODEC_ID_MP3), "mp3");
    const AVCodec* pcm = api.avcodec_find_decoder(AV_CODEC_ID_PCM_ALAW);
    ASSERT_NE(pcm, nullptr);
    EXPECT_STREQ(pcm->name, "pcm_alaw");
    EXPECT_EQ(api.av_rescale_q(3, AVRational{1, 10}, AVRational{1, 1000}), 300);
    EXPECT_TRUE(media_load());
    EXPECT_EQ(media_missing(), "");
}

TEST(Media, AMissingLibraryIsNamed) {
    for (int which = 0; which < MEDIA_LIBRARY_COUNT; ++which) {
        const char* names[MEDIA_LIBRARY_COUNT];
        std::memcpy(names, MEDIA_SONAMES, sizeof names);
        names[which] = "libengine-no-such-media.so.0";
        MediaApi api{};
        std::string missing;
        EXPECT_FALSE(media_resolve(api, names, 0, MEDIA_LIBRARY_COUNT, missing)) << which;
        EXPECT_EQ(missing, "libengine-no-such-media.so.0") << which;
        // A range without that library does not need it.
        EXPECT_EQ(media_resolve(api, names, 0, which, missing), true) << which << ": " << missing;
    }
}

}  // namespace
