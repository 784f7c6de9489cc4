// The fixed decoding chains: which kinds have one, and what happens when a file is not what its
// name says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MediaKinds.h"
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

// Every audio kind of the kinds table has its chain; no video kind has one.
TEST(LightChain, CoversTheAudioKindsOfTheKindsTable) {
  for (const MediaKindRow& row : MediaKindTable()) {
    const std::string chain =
        gst::LightChainFor("/m/a" + std::string(row.extension), [](const char*) { return true; });
    EXPECT_EQ(chain.empty(), row.kind == mkVideo) << row.extension;
  }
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

struct ChainSink {
  std::string path;
  bool built;
};

void NoteGone(gpointer gone, GObject* /*object*/) {
  *static_cast<bool*>(gone) = true;
}

// The sink handed to a chain lives exactly as long as the chain: once the pipeline has played
// and is dropped, nothing holds the sink any more, and a sink that was never used is dropped at
// once. A reference left behind would keep every song's sink (and its clock and ring buffer)
// for the rest of the process.
TEST(LightChain, TheSinkGoesWithItsPipeline) {
  gst::InitGstreamer();
  const std::vector<ChainSink> cases = {
      {Media().Sample("wav"), true},  {Media().Sample("mp3"), true},
      {Media().Sample("mid"), true},  {Media().Sample("mod"), true},
      {Media().Sample("mpg"), false},  // video has no chain
  };
  for (const ChainSink& c : cases) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    ASSERT_NE(sink, nullptr);
    bool gone = false;
    g_object_weak_ref(reinterpret_cast<GObject*>(sink), &NoteGone, &gone);
    {
      const gst::GstRef<GstElement> pipeline = gst::BuildLightChain(c.path, sink);
      EXPECT_EQ(pipeline != nullptr, c.built) << c.path;
      if (pipeline) {
        EXPECT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED),
                  GST_STATE_CHANGE_FAILURE)
            << c.path;
        EXPECT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 5 * GST_SECOND),
                  GST_STATE_CHANGE_SUCCESS)
            << c.path << " did not preroll";
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
      }
    }
    EXPECT_TRUE(gone) << c.path << ": the sink outlived its pipeline";
    if (!gone) g_object_weak_unref(reinterpret_cast<GObject*>(sink), &NoteGone, &gone);
  }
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

// An ID3v2.3 tag of one picture frame, `size` bytes of noise such as a cover picture holds; it
// is full of false MPEG frame starts that a parser must not decode as sound.
std::string Id3TagOfNoise(std::size_t size) {
  std::string frame = "APIC";
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xFF);
  frame += std::string(2, '\0');  // frame flags
  unsigned state = 2024;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    frame += static_cast<char>((state >> 16) & 0xFF);
  }
  std::string tag = "ID3\x03";
  tag += std::string(2, '\0');                  // revision, flags
  for (int shift = 21; shift >= 0; shift -= 7)  // the tag's size, seven bits a byte
    tag += static_cast<char>((frame.size() >> shift) & 0x7F);
  return tag + frame;
}

class TaggedMp3 : public ::testing::TestWithParam<bool> {};

TEST_P(TaggedMp3, PlaysAsLongAsTheSameSoundUntagged) {
  const std::string plain = Media().Sample("mp3");
  const std::string tagged =
      Media().Write("tagged.mp3", Id3TagOfNoise(300000) + testing::ReadBytes(plain));
  auto engine = MakeEngine("fakesink", GetParam());
  auto playedLength = [&](const std::string& path) {
    engine->Open(path, 0);
    engine->Seek(engine->Length() - 300);  // the end is what tells junk decoded as sound
    engine->Play();
    EXPECT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); })) << path;
    return engine->Length();
  };
  const std::int64_t untagged = playedLength(plain);
  EXPECT_NEAR(playedLength(tagged), untagged, 100);
}

INSTANTIATE_TEST_SUITE_P(LightChain, TaggedMp3, ::testing::Values(true, false),
                         [](const auto& test_case) {
                           return std::string(test_case.param ? "OnTheFixedChain" : "OnPlaybin");
                         });

}  // namespace
}  // namespace brellow::test
