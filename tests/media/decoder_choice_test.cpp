// The decoder choices the engine makes once per process.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/gstreamer/GstEngine.h"

namespace brellow::test {
namespace {

guint RankOf(const char* featureName) {
  GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), featureName);
  if (!feature) return 0;
  const guint rank = gst_plugin_feature_get_rank(feature);
  gst_object_unref(feature);
  return rank;
}

struct Choice {
  const char* preferred;
  const char* ffmpegs;
};

// The smaller decoders must win autoplugging over ffmpeg's: mpg123 is the one measured to start
// sounding sooner with less memory, libmpeg2 spares the process ffmpeg's libraries.
TEST(DecoderChoice, SmallerDecodersOutrankFfmpegs) {
  gst::InitGstreamer();
  for (const Choice& choice :
       {Choice{"mpg123audiodec", "avdec_mp3"}, Choice{"mpeg2dec", "avdec_mpeg2video"}}) {
    ASSERT_GT(RankOf(choice.preferred), 0u) << choice.preferred << " is not installed";
    EXPECT_GT(RankOf(choice.preferred), RankOf(choice.ffmpegs)) << choice.preferred;
  }
}

}  // namespace
}  // namespace brellow::test
