// The playback state both media keep: what it reports before and at the end, lengths it does not
// know yet, and the stall rule.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Medium.h"

namespace brellow::plat {
namespace {

using namespace std::chrono_literals;

const EngineClock::time_point T0 = EngineClock::time_point(100s);

TEST(Playhead, NothingOpenReportsNothing) {
  Playhead head;
  EXPECT_EQ(head.Report(), MediumReport{});
  head.Open(3000, true);
  head.Close();
  EXPECT_EQ(head.Report(), MediumReport{});
  EXPECT_FALSE(head.Playing());
}

TEST(Playhead, OpenIsStoppedAtItsStartAndPositionsStayBelowTheLength) {
  Playhead head;
  head.Open(3000, true);
  EXPECT_EQ(head.Report(), (MediumReport{.open = true,
                                         .hasVideo = true,
                                         .mode = TMPModes::mpStopped,
                                         .position = 0,
                                         .length = 3000}));
  head.Enter(TMPModes::mpPlaying, T0);
  head.TakePosition(1200);
  EXPECT_EQ(head.Report().position, 1200);
  // A device that reports a position at or past the length has not ended until it says so.
  head.TakePosition(3400);
  EXPECT_EQ(head.Report().position, 2999);
  EXPECT_EQ(head.Report().mode, TMPModes::mpPlaying);
  head.TakePosition(-5);
  EXPECT_EQ(head.Report().position, 0);
}

// Where playing stops is the end: the known length when that is further, else where it stopped.
TEST(Playhead, TheEndIsWherePlayingStoppedAndPositionEqualsLength) {
  struct Case {
    const char* what;
    std::int64_t length;     // known at open, -1 not
    std::int64_t lastTaken;  // the last position taken before the end
    std::int64_t stoppedAt;  // what the system says at the end, -1 nothing
    std::int64_t end;
  };
  const Case cases[] = {
      {"short of the length", 3000, 2900, 2950, 3000},
      {"past a length that was short", 3000, 2900, 3300, 3300},
      {"the system cannot tell where", 3000, 2900, -1, 3000},
      {"no length known", -1, 1800, 2000, 2000},
      {"no length and no last position", -1, 1800, -1, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Playhead head;
    head.Open(c.length, false);
    head.Enter(TMPModes::mpPlaying, T0);
    head.TakePosition(c.lastTaken);
    head.ReachEnd(c.stoppedAt);
    EXPECT_TRUE(head.AtEnd());
    const MediumReport report = head.Report();
    EXPECT_EQ(report.mode, TMPModes::mpStopped);
    EXPECT_EQ(report.position, c.end);
    EXPECT_EQ(report.length, c.end);
    head.ReachEnd(c.end + 500);  // a second end changes nothing
    EXPECT_EQ(head.Report(), report);
    head.SoughtTo(0, T0);
    EXPECT_FALSE(head.AtEnd());
    EXPECT_LT(head.Report().position, head.Report().length) << "a seek leaves the end behind";
  }
}

TEST(Playhead, AnUnknownLengthIsTheEstimateOrLargerThanAnyPosition) {
  Playhead head;
  head.Open(-1, false);
  EXPECT_EQ(head.Report().length, Playhead::UnknownLength);
  head.EstimateLength(4000);
  head.TakePosition(4500);  // the estimate was short: still not the end
  EXPECT_EQ(head.Report().length, 4000);
  EXPECT_EQ(head.Report().position, 3999);
  head.TakeLength(5000);  // learned while playing
  EXPECT_EQ(head.Report().length, 5000);
  EXPECT_EQ(head.Report().position, 4500);
}

// Playing with no progress for 5 s is a stall; progress, a resume or a seek count it afresh,
// and only a playing medium stalls.
TEST(Playhead, AStallIsFiveSecondsOfPlayingWithoutProgress) {
  Playhead head;
  head.Open(60000, false);
  head.Enter(TMPModes::mpPlaying, T0);
  EXPECT_FALSE(head.Stalled(T0 + 4900ms));
  EXPECT_TRUE(head.Stalled(T0 + 5s));
  head.Progressed(T0 + 3s);
  EXPECT_FALSE(head.Stalled(T0 + 7900ms));
  EXPECT_TRUE(head.Stalled(T0 + 8s));
  head.Progressed(T0 + 1s);  // an older note of progress does not count it back
  EXPECT_TRUE(head.Stalled(T0 + 8s));
  head.SoughtTo(20000, T0 + 8s);
  EXPECT_FALSE(head.Stalled(T0 + 12s));
  head.Enter(TMPModes::mpPaused, T0 + 12s);
  EXPECT_FALSE(head.Stalled(T0 + 60s)) << "a paused medium does not stall";
  head.Enter(TMPModes::mpPlaying, T0 + 60s);
  EXPECT_FALSE(head.Stalled(T0 + 64s));
  EXPECT_TRUE(head.Stalled(T0 + 65s));
}

}  // namespace
}  // namespace brellow::plat
