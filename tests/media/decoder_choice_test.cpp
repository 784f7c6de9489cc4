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

// mpg123 must win the autoplugging of MP3 over the ffmpeg decoder: it is the one measured to
// start sounding sooner with less memory.
TEST(DecoderChoice, Mpg123OutranksTheFfmpegMp3Decoder) {
  gst::InitGstreamer();
  ASSERT_GT(RankOf("mpg123audiodec"), 0u) << "mpg123audiodec is not installed";
  EXPECT_GT(RankOf("mpg123audiodec"), RankOf("avdec_mp3"));
}

}  // namespace
}  // namespace brellow::test
