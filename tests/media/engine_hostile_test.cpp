// Media that would hold the caller for ever: every call returns within its deadline, and the
// engine plays the next valid file afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/gstreamer/MediaCheck.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/ProcessFigures.h"

namespace brellow::test {
namespace {

using plat::EMCIDeviceError;
using Clock = std::chrono::steady_clock;

// The owner's deadlines, with room for a loaded machine to return from the wait.
constexpr auto OpenBound = std::chrono::seconds(10) + std::chrono::milliseconds(1500);
constexpr auto CallBound = std::chrono::seconds(2) + std::chrono::milliseconds(1500);

// Runs `call`, which may raise the engine's error, and fails the test if it took longer than
// `bound`. True when it returned without raising.
bool ReturnsWithin(Clock::duration bound, const std::function<void()>& call,
                   const std::string& what) {
  const auto start = Clock::now();
  bool ok = true;
  try {
    call();
  } catch (const EMCIDeviceError&) {
    ok = false;
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_LE(took, bound) << what << " held the caller for " << took.count() << " ms";
  return ok;
}

void ExpectPlays(plat::IMediaEngine& engine, const std::string& path) {
  ASSERT_TRUE(ReturnsWithin(
      OpenBound, [&] { engine.Open(path, 0); }, "a valid open"))
      << path << " did not open after the hostile medium";
  engine.Play();
  EXPECT_TRUE(WaitFor([&] { return engine.Position() >= 100; })) << path << " did not play";
}

// A module whose song-length byte, restart byte and whole order table (bytes 950 to 1079) say
// 255: it claims 256 patterns and a song of 255 positions, and holds one pattern.
std::string HostileModBytes() {
  std::string bytes = ModBytes();
  for (std::size_t i = 950; i <= 1079; ++i) bytes[i] = static_cast<char>(0xFF);
  return bytes;
}

TEST(HostileMedia, AbsurdModuleAmongOtherModulesNeverHoldsTheCaller) {
  const std::string hostile = Media().Write("hostile.mod", HostileModBytes());
  const std::string valid = Media().Sample("mod");
  auto engine = MakeEngine();
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (ReturnsWithin(
            OpenBound, [&] { engine->Open(hostile, 0); }, "opening the hostile module"))
      ReturnsWithin(
          CallBound, [&] { engine->Play(); }, "playing the hostile module");
    ReturnsWithin(
        OpenBound, [&] { engine->Open(valid, 0); }, "opening a valid module");
    ReturnsWithin(
        CallBound, [&] { engine->Play(); }, "playing a valid module");
    if (HasFailure()) break;
  }
  ExpectPlays(*engine, Media().Sample("wav"));
}

// The MIDI header's division is what the decoder divides by; 0 would play with no length and
// never end.
std::string WithDivision(std::string midi, unsigned division) {
  midi[12] = static_cast<char>((division >> 8) & 0xFF);
  midi[13] = static_cast<char>(division & 0xFF);
  return midi;
}

struct Division {
  const char* name;
  std::string file;
  bool refused;
};

std::string Chunk(const std::string& type, const std::string& body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string chunk = type;
  for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>((size >> shift) & 0xFF);
  return chunk + body;
}

// A chunk the parser skips, ahead of the header: the division is read where the parser reads it.
std::string JunkFirst(const std::string& midi) {
  return std::string("JUNK") + std::string(4, '\0') + midi;
}

TEST(HostileMedia, MidiFilesThatDivideByZeroAreTold) {
  const std::string midi = MidiBytes();
  const std::string header = midi.substr(0, 14);
  const std::string track = midi.substr(14);
  // Format 1, two tracks announced, the given division.
  auto header1 = [](unsigned division) {
    return WithDivision(Chunk("MThd", std::string("\0\1\0\2\0\0", 6)), division);
  };
  const std::vector<Division> cases = {
      {"ticks per quarter note", WithDivision(midi, 480), false},
      {"zero ticks per quarter note", WithDivision(midi, 0), true},
      {"25 frames of 40 ticks", WithDivision(midi, 0xE728), false},
      {"25 frames of zero ticks", WithDivision(midi, 0xE700), true},
      {"wrapped, zero ticks", RmidBytes(WithDivision(midi, 0)), true},
      {"wrapped, 480 ticks", RmidBytes(midi), false},
      {"an unknown chunk first, zero ticks", JunkFirst(WithDivision(midi, 0)), true},
      {"an unknown chunk first, 480 ticks", JunkFirst(midi), false},
      {"wrapped, an unknown chunk first, zero ticks", RmidBytes(JunkFirst(WithDivision(midi, 0))),
       true},
      {"a later header sets zero after the tracks", header1(480) + track + header1(0), true},
      {"a later header sets 480 before the tracks", header1(0) + header1(480) + track, false},
      {"a zero-division header that announces no track", WithDivision(header, 0).replace(10, 2,
                                                                                std::string(2, '\0')) + track,
       false},
      {"a chunk length that wraps round", header + "MTrk\xFF\xFF\xFF\xFC" + track, true},
      {"cut inside the header", WithDivision(midi, 0).substr(0, 13), false},
      {"not MIDI at all", std::string(64, '\0'), false},
      {"empty", "", false},
  };
  for (const Division& c : cases) EXPECT_EQ(gst::MidiDividesByZero(c.file), c.refused) << c.name;
}

TEST(HostileMedia, MidiWithDivisionZeroFailsToOpenAndTheNextSongPlays) {
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"division0.mid", WithDivision(MidiBytes(), 0)},
        {"division0.rmi", RmidBytes(WithDivision(MidiBytes(), 0))},
        {"junk-first-division0.mid", JunkFirst(WithDivision(MidiBytes(), 0))}}) {
    SCOPED_TRACE(name);
    const std::string path = Media().Write(name, bytes);
    auto engine = MakeEngine();
    try {
      engine->Open(path, 0);
      FAIL() << "opened a MIDI file that never ends";
    } catch (const EMCIDeviceError& error) {
      EXPECT_THAT(std::string(error.what()), ::testing::Not(::testing::IsEmpty()));
    }
    EXPECT_FALSE(engine->IsOpen());
    ExpectPlays(*engine, Media().Sample("mid"));
  }
}

// A file of `size` bytes that takes no room on the disk: it reads as zeros after `head`.
std::string SparseFile(const std::string& name, const std::string& head, off_t size) {
  const std::string path = Media().Write(name, head);
  EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
  return path;
}

// The decoders of MIDI and modules read the whole file into memory before they play: a file of
// several GiB of such a kind is refused at once, before anything reads it, by its name or by
// its first bytes, and the process stays far below the program's memory bound.
TEST(HostileMedia, MultiGigabyteFilesOfKindsReadWholeAreRefusedAtOnce) {
  constexpr off_t Size = off_t{3} << 30;
  std::string moduleHead = ModBytes().substr(0, 1084);  // up to its "M.K." signature
  const std::vector<std::string> files = {
      SparseFile("huge.mid", "", Size),
      SparseFile("huge.rmi", "", Size),
      SparseFile("huge.mod", "", Size),
      SparseFile("huge-midi-named.mp3", MidiBytes().substr(0, 14), Size),
      SparseFile("huge-module-named.avi", moduleHead, Size),
  };
  auto engine = MakeEngine();
  for (const std::string& path : files) {
    EXPECT_FALSE(ReturnsWithin(
        std::chrono::seconds(1), [&] { engine->Open(path, 0); }, "opening " + path))
        << path << " opened";
    EXPECT_FALSE(engine->IsOpen());
  }
  EXPECT_LT(ProcessFigures::PeakMiB(), 256.0);
  ExpectPlays(*engine, Media().Sample("mid"));
}

// A FIFO without a writer blocks the open(2) inside GStreamer's file source: past the program's
// existence test (which refuses FIFOs) only the engine's deadline stands between it and the GUI.
TEST(HostileMedia, FifoWithoutWriterFailsWithinTheOpenDeadlineAndTheNextSongPlays) {
  const std::string fifo = Media().Dir() + "/no-writer.mp3";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto engine = MakeEngine();
  EXPECT_FALSE(ReturnsWithin(
      OpenBound, [&] { engine->Open(fifo, 0); }, "opening a FIFO"))
      << "a FIFO without a writer opened";
  EXPECT_FALSE(engine->IsOpen());
  ExpectPlays(*engine, Media().Sample("wav"));

  // Lets the abandoned engine thread go: its source now sees a writer, then the end of input.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  unlink(fifo.c_str());
}

// The end of a medium reaches the owner only through the hook: nothing changes under the
// owner's feet between two events, and everything arrives once they are delivered.
TEST(EngineReports, ArriveThroughTheOwnersHookInOrder) {
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  auto engine = gst::CreateGstEngine({.audioSink = "fakesink", .videoSink = "fakesink"},
                                     [&](std::function<void()> report) {
                                       std::lock_guard lock(mutex);
                                       posted.push_back(std::move(report));
                                     });
  auto deliver = [&] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(posted);
    }
    for (auto& report : now) report();
  };
  engine->Open(Media().Sample("wav"), 0);
  const std::int64_t length = engine->Length();
  engine->Seek(length - 200);
  engine->Play();
  // Past the end, but nothing delivered: the owner still sees the medium playing.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mutex);
    return !posted.empty();
  }));
  Hold(500);
  EXPECT_EQ(engine->Mode(), plat::TMPModes::mpPlaying);
  EXPECT_LT(engine->Position(), engine->Length());

  EXPECT_TRUE(WaitFor([&] {
    deliver();
    return engine->Position() == engine->Length();
  })) << "the end never reached the owner";
  EXPECT_EQ(engine->Mode(), plat::TMPModes::mpStopped);
}

// Song changes over every kind the player offers, as auto-advance makes them: the engine keeps
// one thread, and gives back every descriptor and streaming thread of a closed medium.
TEST(EngineSoak, FiveHundredSongChangesKeepThreadsAndDescriptorsFlat) {
  std::vector<std::string> files;
  for (const char* ext : {"wav", "mid", "rmi", "mp3", "mp2", "mod", "avi", "mpeg", "mpg"})
    files.push_back(Media().Sample(ext));
  auto engine = MakeEngine();
  // What the process holds with nothing open, once GLib's pool has let idle streaming threads go.
  auto settled = [&](const ProcessFigures& bound) {
    ProcessFigures now;
    WaitFor(
        [&] {
          now = ProcessFigures::Now();
          return now.threads <= bound.threads && now.descriptors <= bound.descriptors;
        },
        std::chrono::seconds(20));
    return now;
  };
  auto change = [&](int i) {
    engine->Open(files[static_cast<std::size_t>(i) % files.size()], 0);
    engine->Play();
    WaitFor([&] { return engine->Position() > 0; }, std::chrono::seconds(3));
  };
  for (int i = 0; i < 10; ++i) change(i);
  engine->Close();
  Hold(1000);
  const ProcessFigures first = ProcessFigures::Now();

  for (int i = 10; i < 500; ++i) change(i);
  engine->Close();
  const ProcessFigures last = settled(first);
  EXPECT_LE(last.threads, first.threads) << "threads grew over 490 song changes";
  EXPECT_LE(last.descriptors, first.descriptors) << "descriptors leaked over 490 song changes";
}

}  // namespace
}  // namespace brellow::test
