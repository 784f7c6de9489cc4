// A medium that does not answer: the engine gives it up at its deadline, the program shows the
// engine's error as any other, and the icons go on working.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/AppFixture.h"

namespace brellow {
namespace {

using plat::TMPModes;
using plat::TMsgIcon;

class EngineHangTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    StartUp();
    EndSplash();
    first = Song("first.mp3", 1000);
    second = Song("second.mid");
    third = Song("third.wav");
    SetPlaylist({first, second, third});
  }
  void PlayFirst() {
    Main().CurrSong = first;
    Main().SongIndex = 0;
    Main().trayPlay.LeftButtonReleased();
    ASSERT_EQ(Device().Mode(), TMPModes::mpPlaying);
  }
  std::string first, second, third;
};

// Where the program meets a medium that does not answer.
enum class Hang { PauseStuck, StopStuck, PlayHangingOpen, WatchOpensHangingSong };

struct HangCase {
  const char* name;
  Hang hang;
  int nextSlot;  // the song the Next icon plays afterwards
};

class EngineHangCase : public EngineHangTest, public ::testing::WithParamInterface<HangCase> {
 protected:
  void Meet(Hang hang) {
    switch (hang) {
      case Hang::PauseStuck:
        PlayFirst();
        Device().stuck = true;
        Main().trayPause.LeftButtonReleased();
        break;
      case Hang::StopStuck:
        PlayFirst();
        Device().stuck = true;
        Main().trayStop.LeftButtonReleased();
        break;
      case Hang::PlayHangingOpen:
        backend.media.hangingOpens.insert(first);
        Main().CurrSong = first;
        Main().trayPlay.LeftButtonReleased();
        break;
      case Hang::WatchOpensHangingSong:
        backend.media.hangingOpens.insert(second);
        PlayFirst();
        backend.Advance(1000);  // the first song ends at this tick; the watch opens the second
        break;
    }
  }
};

TEST_P(EngineHangCase, IsShownAsTheEnginesErrorAndTheNextSongPlays) {
  Meet(GetParam().hang);
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0].caption, "Quenloft");
  EXPECT_EQ(backend.messages[0].text, "Unknown error code.");  // the engine's timeout text
  EXPECT_EQ(backend.messages[0].icon, TMsgIcon::Stop);
  EXPECT_EQ(Device().givenUp, 1);
  EXPECT_FALSE(Device().IsOpen()) << "a medium that did not answer is given up";

  Main().trayNext.LeftButtonReleased();
  EXPECT_EQ(Device().path, Main().Songs[GetParam().nextSlot]);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  backend.Advance(3000);
  EXPECT_EQ(backend.messages.size(), 1u) << "the program did not go on as before";
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineHangCase,
                         ::testing::Values(HangCase{"PauseOnAStuckMedium", Hang::PauseStuck, 1},
                                           HangCase{"StopOnAStuckMedium", Hang::StopStuck, 1},
                                           HangCase{"PlayOnASongWhoseOpenDoesNotAnswer",
                                                    Hang::PlayHangingOpen, 1},
                                           HangCase{"WatchMovesOnToASongWhoseOpenDoesNotAnswer",
                                                    Hang::WatchOpensHangingSong, 2}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The watch answers from the last values while the medium is stuck, and a click on an icon is
// handled on a fresh medium without any box.
TEST_F(EngineHangTest, ATrayClickIsHandledWhileTheEngineIsStuck) {
  PlayFirst();
  backend.Advance(400);
  Device().stuck = true;
  backend.Advance(2000);  // ticks of the watch: the getters never wait
  EXPECT_TRUE(backend.messages.empty());
  EXPECT_EQ(Device().givenUp, 0);

  Main().trayNext.LeftButtonReleased();
  EXPECT_TRUE(backend.messages.empty());
  EXPECT_EQ(Device().givenUp, 1);  // the stuck medium was given up, quietly, by the close
  EXPECT_EQ(Device().path, second);
  EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(Main().tmrPlay.Enabled());
}

}  // namespace
}  // namespace brellow
