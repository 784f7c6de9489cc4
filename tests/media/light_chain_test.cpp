// The fixed decoding chains: which kinds have one, and what happens when a file is not what its
// name says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gstreamer/LightChain.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/PathSink.h"

namespace brellow::test {
namespace {

using plat::TMPModes;

struct Named {
  std::string path;
  std::string chain;
};

TEST(LightChain, FollowsTheFilesExtensionAlone) {
  gst::InitGstreamer();
  const std::vector<Named> cases = {
      {"/m/tone.wav", "wavparse"},
      {"/m/TONE.WAV", "wavparse"},
      {"/m/tone.mp3", "mpegaudioparse mpg123audiodec"},
      {"/m/tone.Mp2", "mpegaudioparse mpg123audiodec"},
      {"/m/song.mid", "midiparse fluiddec"},
      {"/m/song.rmi", "midiparse fluiddec"},
      {"/m/tune.mod", "openmptdec"},
      // Video, and names that tell nothing, go to playbin.
      {"/m/film.avi", ""},
      {"/m/film.mpeg", ""},
      {"/m/film.mpg", ""},
      {"/m/tone", ""},
      {"/m/tone.", ""},
      {"/m/tone.mp3.txt", ""},
      {"/m/folder.mp3/tone", ""},
      {"tone.wav", "wavparse"},
  };
  for (const Named& c : cases) EXPECT_EQ(gst::LightChainFor(c.path), c.chain) << c.path;
}

bool AllButMpg123(const char* factory) {
  return std::strcmp(factory, "mpg123audiodec") != 0;
}
bool AllButOpenmpt(const char* factory) {
  return std::strcmp(factory, "openmptdec") != 0;
}
bool NoModDecoder(const char* factory) {
  return std::strcmp(factory, "openmptdec") != 0 && std::strcmp(factory, "modplug") != 0;
}

// A stage whose elements are all missing leaves the file to playbin; a stage with another
// element takes that one.
TEST(LightChain, AMissingElementTakesTheNextOrLeavesTheFileToPlaybin) {
  EXPECT_EQ(gst::LightChainFor("a.mp3", &AllButMpg123), "");
  EXPECT_EQ(gst::LightChainFor("a.wav", &AllButMpg123), "wavparse");
  EXPECT_EQ(gst::LightChainFor("a.mod", &AllButOpenmpt), "modplug");
  EXPECT_EQ(gst::LightChainFor("a.mod", &NoModDecoder), "");
}

struct Misnamed {
  std::string sample;  // what the file really is
  std::string name;    // what it is called
};

void PrintTo(const Misnamed& file, std::ostream* out) {
  *out << file.sample << " named " << file.name;
}

class MisnamedFile : public ::testing::TestWithParam<Misnamed> {};

// The chain its name picks cannot play it; playbin finds out what it is and plays it, with the
// whole of the engine's behaviour.
TEST_P(MisnamedFile, PlaysOnPlaybinToItsEnd) {
  const Misnamed file = GetParam();
  const std::string path =
      Media().Write(file.name, testing::ReadBytes(Media().Sample(file.sample)));
  auto engine = MakeEngine(RegisterPathSink());
  ResetPipelineFactory();

  engine->Open(path, 0);
  EXPECT_EQ(LastPipelineFactory(), "playbin");
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_GT(engine->Length(), 800);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }))
      << "never reached its end";
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
}

INSTANTIATE_TEST_SUITE_P(Media, MisnamedFile,
                         ::testing::Values(Misnamed{"wav", "wave.mid"}, Misnamed{"mp3", "mp3.wav"},
                                           Misnamed{"mid", "midi.mod"},
                                           Misnamed{"mod", "module.mp3"}),
                         [](const auto& test_case) {
                           return test_case.param.sample + "_named_" +
                                  test_case.param.name.substr(test_case.param.name.find('.') + 1);
                         });

}  // namespace
}  // namespace brellow::test
