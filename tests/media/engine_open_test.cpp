// Opening: what fails, with which text, what it leaves behind, and which paths must work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/media/MediaTestSupport.h"
#include "tests/media/TimedEngine.h"

namespace brellow::test {
namespace {

using plat::EMCIDeviceError;
using plat::TMPModes;
using ::testing::IsEmpty;
using ::testing::Not;

struct BadFile {
  std::string name;
  std::string bytes;
};

class UnplayableFile : public ::testing::TestWithParam<BadFile> {};

// Each fails once, with GStreamer's own text, and leaves nothing open: not even the medium that
// was open before.
TEST_P(UnplayableFile, FailsWithTheEnginesTextAndLeavesNothingOpen) {
  const BadFile bad = GetParam();
  const std::string path = Media().Write(bad.name, bad.bytes);
  auto engine = MakeEngine();
  engine->Open(Media().Sample("wav"), 0);
  engine->Play();

  try {
    engine->Open(path, 0);
    FAIL() << "opened " << bad.name;
  } catch (const EMCIDeviceError& error) {
    EXPECT_THAT(std::string(error.what()), Not(IsEmpty()));
    EXPECT_STRNE(error.what(), "Unknown error code") << "GStreamer's own text was lost";
  }
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(engine->Mode(), TMPModes::mpNotReady);
  EXPECT_FALSE(engine->HasVideo());
  EXPECT_EQ(engine->Position(), 0);
}

std::string Garbage() {
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 8000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>((state >> 16) & 0xFF);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Media, UnplayableFile,
    ::testing::Values(BadFile{"text.mp3", "This is a playlist, not a song.\r\nC:\\song.mid\r\n"},
                      BadFile{"empty.mp3", ""}, BadFile{"garbage.mp3", Garbage()},
                      BadFile{"garbage.mid", "MThd" + Garbage()},
                      BadFile{"garbage.avi", "RIFF\x10\0\0\0AVI " + Garbage()},
                      BadFile{"garbage.wav", std::string("RIFF\x10\0\0\0WAVE", 12) + Garbage()},
                      BadFile{"garbage.mod", Garbage()}, BadFile{"garbage.mp2", Garbage()}),
    [](const auto& test_case) {
      std::string name = test_case.param.name;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

TEST(Open, AMissingFileFails) {
  auto engine = MakeEngine();
  EXPECT_THROW(engine->Open(Media().Dir() + "/no such song.mp3", 0), EMCIDeviceError);
  EXPECT_FALSE(engine->IsOpen());
}

// A cut-off MP3 still holds whole frames, and the decoder plays what is there. Its header may
// promise the full length; the end is reported where playing actually ended, equal to the length.
TEST(Open, ATruncatedMp3PlaysWhatIsThereToAnEndAtItsLength) {
  const std::string whole = testing::ReadBytes(Media().Sample("mp3"));
  ASSERT_GT(whole.size(), 4000u);
  const std::string path = Media().Write("truncated.mp3", whole.substr(0, whole.size() / 4));
  auto engine = MakeEngine();

  engine->Open(path, 0);
  EXPECT_GT(engine->Length(), 0);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }));
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_GT(engine->Length(), 0);
}

class AwkwardPath : public ::testing::TestWithParam<std::string> {};

// Characters that mean something in a URI, and bytes that are not UTF-8, are only file name.
TEST_P(AwkwardPath, Plays) {
  const std::string path = Media().Write(GetParam(), testing::ReadBytes(Media().Sample("wav")));
  auto engine = MakeEngine();
  engine->Open(path, 0);
  EXPECT_GT(engine->Length(), 800);
  engine->Play();
  EXPECT_TRUE(WaitFor([&] { return engine->Position() > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Media, AwkwardPath,
                         ::testing::Values("with space.wav", "hash#and?query.wav",
                                           "percent%20sign.wav", "semi;colon&amp.wav",
                                           std::string("caf\xe9 latin1.wav")),
                         [](const auto& test_case) {
                           return "Path" + std::to_string(test_case.index);
                         });

TEST(Open, ARelativePathIsTakenFromTheWorkingFolder) {
  Media().Sample("wav");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(Media().Dir());
  auto engine = MakeEngine();
  EXPECT_NO_THROW(engine->Open("sample.wav", 0));
  std::filesystem::current_path(previous);
  EXPECT_TRUE(engine->IsOpen());
}

TEST(Open, NothingOpenIsHarmless) {
  auto engine = MakeEngine();
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(engine->Mode(), TMPModes::mpNotReady);
  engine->Play();
  engine->Pause();
  engine->Resume();
  engine->Stop();
  engine->Seek(100);
  engine->SetWindow(0);
  engine->SetRenderRect(0, 0, 640, 480);
  engine->Close();
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(engine->Position(), 0);
  EXPECT_EQ(engine->Length(), 0);
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Every open builds a whole pipeline with its bus, threads and files; closing must give all of
// it back, or a long evening of songs runs the process out of descriptors.
TEST(Open, HundredOpensLeaveNoDescriptorBehind) {
  const std::string files[] = {Media().Sample("wav"), Media().Sample("mp3"), Media().Sample("avi"),
                               Media().Sample("mid")};
  auto engine = MakeEngine();
  for (const auto& file : files) engine->Open(file, 0);  // process-wide set-up happens once
  engine->Close();
  const std::size_t before = OpenDescriptors();

  for (int i = 0; i < 100; ++i) {
    engine->Open(files[i % 4], 0);
    if (i % 10 == 0) engine->Play();  // some with their streaming running
  }
  engine->Close();
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace brellow::test

namespace brellow::test {
namespace {

// What a song's start costs the caller (the program's GUI thread) inside the engine, kind by
// kind, on the system's own video sink: the open, which closes the previous medium first, and
// the play. A video's picture goes to the sink the system offers (a window of its own, or none
// without a display); choosing it must not cost the caller more than an audio kind's open. The
// median of three starts of each kind, so that one slow moment of a loaded machine does not
// decide.
TEST(OpenCost, AVideoCostsTheCallerNoMoreThanTheAudioKinds) {
  TimedEngine engine(gst::CreateGstEngine({.audioSink = "fakesink", .videoSink = ""}));
  auto median = [&](const std::string& ext) {
    const std::string path = Media().Sample(ext);
    std::vector<double> waits;
    for (int round = 0; round < 3; ++round) {
      engine.Reset();
      engine.Open(path, 0);
      engine.Play();
      waits.push_back(engine.TotalExcept(""));
    }
    std::sort(waits.begin(), waits.end());
    return waits[1];
  };
  double slowestAudio = 0;
  for (const char* ext : {"wav", "mid", "mp3", "mod"}) {
    const double ms = median(ext);
    std::cout << ext << ": " << ms << " ms\n";
    slowestAudio = std::max(slowestAudio, ms);
  }
  // Room for the video's own decoders and a loaded machine, far below the seconds a sink's
  // search for a device it cannot have would take.
  constexpr double Slack = 300;
  for (const char* ext : {"avi", "mpg"}) {
    const double ms = median(ext);
    std::cout << ext << ": " << ms << " ms\n";
    EXPECT_LE(ms, slowestAudio + Slack) << ext << " against the slowest audio kind";
  }
}

}  // namespace
}  // namespace brellow::test
