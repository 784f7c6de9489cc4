// The device semantics the player relies on, on every kind of medium it offers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/media/BrokenSink.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/PathSink.h"
#include "tests/media/StarvedSink.h"

namespace brellow::test {
namespace {

using plat::TMPModes;

// Where a kind plays: on the engine's fixed chain for it, or on playbin.
constexpr const char* Light = "pipeline";
constexpr const char* Playbin = "playbin";

struct Kind {
  std::string ext;
  bool video;
  bool lightChains;  // the engine's setting
  const char* path;  // where the kind then plays
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.ext << " on " << kind.path;
}

class EveryKind : public ::testing::TestWithParam<Kind> {};

TEST_P(EveryKind, OpensPlaysPausesStopsRewindsAndEndsAtItsLength) {
  const Kind kind = GetParam();
  auto engine = MakeEngine(RegisterPathSink(), kind.lightChains);
  ResetPipelineFactory();

  engine->Open(Media().Sample(kind.ext), 0);
  ASSERT_TRUE(engine->IsOpen());
  EXPECT_EQ(LastPipelineFactory(), kind.path);
  EXPECT_EQ(engine->HasVideo(), kind.video);
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine->Position(), 0);
  const std::int64_t length = engine->Length();
  EXPECT_GT(length, 800);  // every sample lasts 1.2 to 1.5 s
  EXPECT_LT(length, 3000);

  engine->Play();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 150; })) << "the position never grew";

  engine->Pause();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPaused);
  const std::int64_t paused_at = engine->Position();
  Hold(200);
  EXPECT_EQ(engine->Position(), paused_at) << "the position moved while paused";

  engine->Resume();
  EXPECT_EQ(engine->Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= paused_at + 100; }));

  engine->Stop();
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  const std::int64_t stopped_at = engine->Position();
  EXPECT_GE(stopped_at, paused_at + 100) << "stop went back to the start";
  Hold(150);
  EXPECT_EQ(engine->Position(), stopped_at) << "the position moved while stopped";
  EXPECT_TRUE(engine->IsOpen());

  engine->Seek(0);
  EXPECT_LE(engine->Position(), 20);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 100; }));

  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }))
      << "never reached its end";
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_GE(engine->Length(), length * 8 / 10);
  Hold(100);
  EXPECT_EQ(engine->Position(), engine->Length()) << "the end did not stay the end";

  // Playing again from the end needs a rewind first, which the player does; here it is by hand.
  engine->Seek(0);
  EXPECT_LT(engine->Position(), engine->Length());
  engine->Play();
  EXPECT_TRUE(WaitFor([&] { return engine->Position() >= 100; }));
}

// Every audio kind twice: on its fixed chain, and on playbin as it plays when its chain cannot.
INSTANTIATE_TEST_SUITE_P(
    Media, EveryKind,
    ::testing::Values(Kind{"wav", false, true, Light}, Kind{"mp3", false, true, Light},
                      Kind{"mp2", false, true, Light}, Kind{"mid", false, true, Light},
                      Kind{"rmi", false, true, Light}, Kind{"mod", false, true, Light},
                      Kind{"avi", true, true, Playbin}, Kind{"mpeg", true, true, Playbin},
                      Kind{"mpg", true, true, Playbin}, Kind{"wav", false, false, Playbin},
                      Kind{"mp3", false, false, Playbin}, Kind{"mp2", false, false, Playbin},
                      Kind{"mid", false, false, Playbin}, Kind{"rmi", false, false, Playbin},
                      Kind{"mod", false, false, Playbin}),
    [](const auto& test_case) {
      return test_case.param.ext + (test_case.param.lightChains ? "" : "_playbin");
    });

TEST(Playback, OpenClosesWhatWasOpenAndStandsAtTheStart) {
  auto engine = MakeEngine();
  engine->Open(Media().Sample("avi"), 0);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() >= 100; }));

  engine->Open(Media().Sample("wav"), 0);
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine->Position(), 0);
  EXPECT_FALSE(engine->HasVideo()) << "the picture of the previous medium stayed";
}

TEST(Playback, PlayingAtTheEndStaysAtTheEndUntilRewound) {
  auto engine = MakeEngine();
  engine->Open(Media().Sample("wav"), 0);
  engine->Seek(engine->Length() - 100);
  engine->Play();
  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }));

  engine->Play();
  Hold(100);
  EXPECT_EQ(engine->Position(), engine->Length());
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
}

TEST(Playback, PauseAndResumeActOnlyInTheirOwnModes) {
  auto engine = MakeEngine();
  engine->Open(Media().Sample("wav"), 0);

  engine->Resume();  // stopped: nothing to resume
  Hold(150);
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine->Position(), 0);

  engine->Pause();  // stopped: nothing to pause
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
}

// A medium that breaks while it plays ends there: no exception from any later call, position
// and length agree, and a rewind plays it again. On the fixed chain and on playbin alike.
class ErrorWhilePlaying : public ::testing::TestWithParam<bool> {};

TEST_P(ErrorWhilePlaying, EndsTheMedium) {
  auto engine = MakeEngine(RegisterBrokenSink(), GetParam());
  engine->Open(Media().Sample("wav"), 0);
  const std::int64_t length = engine->Length();
  engine->Play();

  ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); }))
      << "the failure was not taken as the end";
  EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_GE(engine->Length(), BrokenSinkFailsAfterMs - 100);
  EXPECT_LE(engine->Length(), length);
  EXPECT_NO_THROW({
    for (int tick = 0; tick < 3; ++tick) (void)(engine->Position() == engine->Length());
  });

  engine->Seek(0);
  EXPECT_EQ(engine->Position(), 0);
  engine->Play();
  EXPECT_TRUE(WaitFor([&] { return engine->Position() >= 100; })) << "a rewind did not replay";
}

// A medium whose sink is given nothing more while the clock, and with it the position, runs on
// (a decoder that hangs, or broke without a word) ends as at its end once 5 s pass without a
// buffer: the watch then moves the playlist on. The next song plays.
TEST(Stall, AStarvedSinkEndsTheMediumAndTheNextSongPlays) {
  for (const bool lightChains : {true, false}) {
    SCOPED_TRACE(lightChains ? "on the fixed chain" : "on playbin");
    auto engine = MakeEngine(RegisterStarvedSink(), lightChains);
    engine->Open(Media().Sample("wav"), 0);
    engine->Play();
    ASSERT_TRUE(WaitFor([&] { return engine->Position() == engine->Length(); },
                        std::chrono::seconds(10)))
        << "a medium given nothing never ended";
    EXPECT_EQ(engine->Mode(), TMPModes::mpStopped);
    EXPECT_GE(engine->Length(), StarvedSinkFedUntilMs - 100);

    // Its held streaming thread lets go when the medium closes, as the next song opens.
    engine->Open(Media().Sample("mp3"), 0);
    engine->Play();
    EXPECT_TRUE(WaitFor([&] { return engine->Position() >= 100; })) << "the next song did not play";
  }
}

INSTANTIATE_TEST_SUITE_P(Playback, ErrorWhilePlaying, ::testing::Values(true, false),
                         [](const auto& test_case) {
                           return std::string(test_case.param ? "OnTheFixedChain" : "OnPlaybin");
                         });

}  // namespace
}  // namespace brellow::test
