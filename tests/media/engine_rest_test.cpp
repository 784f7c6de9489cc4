// A medium that sits stopped, or at its end, lets its pipeline go (and with it the sound server's
// stream and the streaming threads) and takes it back at the next Play, from the same place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/media/MediaTestSupport.h"
#include "tests/media/PathSink.h"

namespace brellow::test {
namespace {

using namespace std::chrono_literals;
using plat::TMPModes;

constexpr auto RestAfter = 300ms;

std::unique_ptr<plat::IMediaEngine> MakeRestingEngine() {
  return gst::CreateGstEngine(
      {.audioSink = RegisterPathSink(), .videoSink = "fakesink", .restAfter = RestAfter});
}

// Every position read for `span` stays at or after `from` (give or take a sink's buffer).
bool NeverBefore(const plat::IMediaEngine& engine, std::int64_t from,
                 std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (engine.Position() < from - 50) return false;
    Hold(10);
  }
  return true;
}

class Rest : public ::testing::TestWithParam<std::string> {};

TEST_P(Rest, AStoppedMediumLetsItsPipelineGoAndPlaysOnFromWhereItStopped) {
  auto engine = MakeRestingEngine();
  engine->Open(Media().Sample(GetParam()), 0);
  const bool video = engine->HasVideo();
  const std::int64_t length = engine->Length();
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 200; }));

  // Paused keeps everything: a resume goes on from the very sample.
  engine->Pause();
  Hold(static_cast<int>(RestAfter.count()) * 2);
  EXPECT_EQ(RunningPathSinks(), 1) << "a paused medium let its pipeline go";
  engine->Resume();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 400; }));

  engine->Stop();
  const std::int64_t stoppedAt = engine->Position();
  ASSERT_TRUE(WaitFor([] { return RunningPathSinks() == 0; }, 3s))
      << "the stopped medium kept its pipeline";
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine->Position(), stoppedAt);
  EXPECT_EQ(engine->Length(), length);
  EXPECT_EQ(engine->HasVideo(), video);

  engine->Play();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(RunningPathSinks(), 1);
  EXPECT_TRUE(NeverBefore(*engine, stoppedAt, 200ms)) << "it started over instead of going on";
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= stoppedAt + 100; }))
      << "it never went on";

  // At its end it rests too; a seek meanwhile is where it plays from.
  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }));
  ASSERT_TRUE(WaitFor([] { return RunningPathSinks() == 0; }, 3s))
      << "the medium at its end kept its pipeline";
  EXPECT_EQ(engine->Position(), engine->Length()) << "resting moved the end";
  engine->Seek(300);
  EXPECT_EQ(engine->Position(), 300);
  engine->Play();
  EXPECT_TRUE(NeverBefore(*engine, 300, 150ms)) << "the seek made while resting was lost";
  EXPECT_TRUE(WaitFor([&] { return engine->Position() >= 450; }));
}

// The audio kinds on their fixed chains, the video kinds on playbin (an MPEG program stream
// counts its positions from its first timestamp, which a pipeline built again must find again).
INSTANTIATE_TEST_SUITE_P(Media, Rest, ::testing::Values("wav", "mp3", "mid", "mod", "avi", "mpg"));

TEST(RestingMedium, AFileGoneWhileRestingFailsThePlayAndLeavesNothingOpen) {
  const std::string path = Media().Dir() + "/going.wav";
  std::filesystem::copy_file(Media().Sample("wav"), path,
                             std::filesystem::copy_options::overwrite_existing);
  auto engine = MakeRestingEngine();
  engine->Open(path, 0);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 100; }));
  engine->Stop();
  ASSERT_TRUE(WaitFor([] { return RunningPathSinks() == 0; }, 3s));
  std::filesystem::remove(path);

  EXPECT_THROW(engine->Play(), plat::EMCIDeviceError);
  EXPECT_FALSE(engine->IsOpen());
  // The engine goes on with the next song.
  engine->Open(Media().Sample("wav"), 0);
  engine->Play();
  EXPECT_TRUE(WaitFor([&] { return engine->Position() >= 100; }));
}

}  // namespace
}  // namespace brellow::test
