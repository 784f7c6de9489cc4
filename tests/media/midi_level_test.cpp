// How loud MIDI comes out of the engine: as loud as other media, and never clipped.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "tests/media/LevelSink.h"
#include "tests/media/MediaTestSupport.h"

namespace brellow::test {
namespace {

double Decibels(double level) {
  return 20.0 * std::log10(std::max(level, 1e-9));
}

struct Song {
  std::string name;
  std::string (*bytes)();
  double minPeakDb;  // quieter than this and the user hears next to nothing
  double maxPeakDb;  // louder and the next loud passage clips at the sound card
};

void PrintTo(const Song& song, std::ostream* out) {
  *out << song.name;
}

class MidiLevel : public ::testing::TestWithParam<Song> {};

// Rendered through the engine's own pipeline (soundfont and synthesiser settings included) into
// a sink that measures in floats, so that a level above full scale is seen as such.
TEST_P(MidiLevel, PeaksInsideItsWindow) {
  const Song& song = GetParam();
  const std::string sink = RegisterLevelSink();
  GstElementFactory* synth = gst_element_factory_find("fluiddec");
  if (!synth) GTEST_SKIP() << "fluiddec is not installed";
  gst_object_unref(synth);

  auto engine = gst::CreateGstEngine({.audioSink = sink, .videoSink = "fakesink"});
  ResetLevel();
  engine->Open(Media().Write(song.name + ".mid", song.bytes()), 0);
  engine->Play();
  ASSERT_TRUE(
      WaitFor([&] { return engine->Position() == engine->Length(); }, std::chrono::seconds(30)))
      << "the song never ended";

  const SoundLevel level = MeasuredLevel();
  ASSERT_GT(level.samples, 44100) << "less than a second of sound reached the sink";
  EXPECT_GE(Decibels(level.peak), song.minPeakDb) << "rms " << Decibels(level.rms) << " dBFS";
  EXPECT_LE(Decibels(level.peak), song.maxPeakDb) << "rms " << Decibels(level.rms) << " dBFS";
}

// The synthesiser's own default gain puts a lone piano line near -30 dBFS and a band near
// -16 dBFS: a tenth of the level of other media.
INSTANTIATE_TEST_SUITE_P(Songs, MidiLevel,
                         ::testing::Values(Song{"band", &MidiBandBytes, -6.0, -1.0},
                                           Song{"piano_line", &MidiBytes, -20.0, -1.0}),
                         [](const auto& song) { return song.param.name; });

}  // namespace
}  // namespace brellow::test
