// The MCI engine on real files under Wine (run_under_wine.sh makes them, and records what the
// sound server's null sink plays): the media player's operations on a wave file, an MPEG audio
// file and an MPEG video, the errors of files no device can play, and the deadlines.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/MciMedium.h"

namespace brellow::win32 {
namespace {

using namespace std::chrono_literals;
using plat::EMCIDeviceError;
using plat::IMediaEngine;
using plat::TMPModes;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Media(const std::string& name) { return Env("BRELLOW_MCI_MEDIA") + "\\" + name; }

// What the null sink played lately: its loudness and which of the test tones it was.
struct Heard {
  double dbfs = -200;
  int tone = 0;  // 0: silence or none of the tones
};

Heard Listen(std::chrono::milliseconds span) {
  const int rate = std::atoi(Env("BRELLOW_MCI_RATE").c_str());
  const auto count = static_cast<std::streamoff>(rate * span.count() / 1000);
  std::ifstream in(Env("BRELLOW_MCI_RECORDING"), std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (rate <= 0 || size < count * 2) return {};
  in.seekg(size - count * 2 - (size % 2));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  in.read(reinterpret_cast<char*>(samples.data()), count * 2);
  double power = 0;
  for (std::int16_t s : samples) power += static_cast<double>(s) * s;
  Heard heard;
  power /= static_cast<double>(samples.size());
  if (power <= 0) return heard;
  heard.dbfs = 10 * std::log10(power / (32768.0 * 32768.0));
  if (heard.dbfs < -50) return heard;
  // Goertzel at each tone the media carry; the strongest names what plays.
  double best = 0;
  for (int tone : {440, 550, 660}) {
    const double w = 2 * 3.14159265358979 * tone / rate;
    double s1 = 0, s2 = 0;
    for (std::int16_t s : samples) {
      const double s0 = s + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double strength = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    if (strength > best) {
      best = strength;
      heard.tone = tone;
    }
  }
  return heard;
}

// Polls `done` every 50 ms, pumping this thread's messages (a window of the test's own may be
// the display), until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, Clock::duration limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
}

bool Hears(int tone) { return Listen(300ms).tone == tone; }
bool Silent() { return Listen(300ms).dbfs < -50; }

// Every text MCI has for its own error codes: what an error from MCI must be one of.
bool IsMciText(const std::string& text) {
  for (DWORD code = MCIERR_BASE; code <= MCIERR_CUSTOM_DRIVER_BASE + 64; ++code)
    if (MciErrorText(code) == text) return true;
  return false;
}

struct WindowSearch {
  std::vector<HWND> found;
  HWND except;
  bool topLevel;
};

// An enumeration callback must use the system's calling convention (stdcall on 32-bit Windows),
// which a lambda cannot be given, so it is a plain function.
BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (window != s->except && pid == GetCurrentProcessId() &&
      (!s->topLevel || IsWindowVisible(window)))
    s->found.push_back(window);
  return TRUE;
}

// The windows of this process other than `except`: top-level and visible, or children of `parent`.
std::vector<HWND> Windows(HWND parent, HWND except = nullptr) {
  WindowSearch search{{}, except, parent == nullptr};
  if (parent)
    EnumChildWindows(parent, VisitWindow, reinterpret_cast<LPARAM>(&search));
  else
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program's own window in the foreground, as it is while the program works: the tray menu
// makes the program's message window the foreground window, and the full-screen form is owned
// by the application's window. Both belong to the thread that waits for the engine (here the
// test's), and a device that activates a window as it closes sends to the foreground window.
class ForegroundWindow {
 public:
  ForegroundWindow() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"TestForeground";
    RegisterClassExW(&c);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"TestForeground", L"", WS_POPUP | WS_VISIBLE,
                              0, 0, 40, 40, nullptr, nullptr, c.hInstance, nullptr);
    TakeForeground();
  }
  ~ForegroundWindow() { DestroyWindow(window_); }
  ForegroundWindow(const ForegroundWindow&) = delete;
  ForegroundWindow& operator=(const ForegroundWindow&) = delete;
  HWND Get() const { return window_; }
  // As a click on a tray icon or its menu does.
  void TakeForeground() const { SetForegroundWindow(window_); }

 private:
  HWND window_ = nullptr;
};

class MciEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("BRELLOW_MCI_MEDIA").empty()) GTEST_SKIP() << "run through run_under_wine.sh";
    ASSERT_EQ(GetForegroundWindow(), foreground_.Get()) << "the test's window is not foreground";
    // What the test before played has left the sink, so what is heard now is this test's.
    ASSERT_TRUE(WaitFor(Silent, 5s));
  }
  // The visible top-level windows of this process but the foreground window of the test's own.
  std::vector<HWND> OtherWindows() const { return Windows(nullptr, foreground_.Get()); }

  const ForegroundWindow foreground_;
  std::unique_ptr<IMediaEngine> engine_ = CreateMciEngine();
};

struct Kind {
  const char* file;
  int tone;
  bool video;
};

class MciKindTest : public MciEngineTest, public ::testing::WithParamInterface<Kind> {};

// Each kind through the transport: open, play, pause and resume, stop, seek, play to the end.
TEST_P(MciKindTest, PlaysPausesStopsSeeksAndEnds) {
  const Kind kind = GetParam();
  engine_->Open(Media(kind.file), 0);
  ASSERT_TRUE(engine_->IsOpen());
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine_->Position(), 0);
  EXPECT_NEAR(static_cast<double>(engine_->Length()), 3000, 300) << "3 s of media, in ms";
  EXPECT_EQ(engine_->HasVideo(), kind.video);

  engine_->Play();
  EXPECT_EQ(engine_->Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(WaitFor([&] { return Hears(kind.tone); }, 5s)) << "the sink plays " << kind.tone;
  EXPECT_TRUE(WaitFor([&] { return engine_->Position() > 200; }, 3s));
  // Opened without a display, a video shows in the device's own window.
  EXPECT_EQ(!OtherWindows().empty(), kind.video) << "a window of the device's own";

  engine_->Pause();
  EXPECT_EQ(engine_->Mode(), TMPModes::mpPaused);
  EXPECT_TRUE(WaitFor(Silent, 2s)) << "paused: nothing sounds";
  const std::int64_t paused = engine_->Position();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(engine_->Position(), paused) << "paused: the position holds";
  EXPECT_LT(paused, engine_->Length());

  engine_->Resume();
  EXPECT_EQ(engine_->Mode(), TMPModes::mpPlaying);
  EXPECT_TRUE(WaitFor([&] { return Hears(kind.tone); }, 5s)) << "resumed";
  EXPECT_TRUE(WaitFor([&] { return engine_->Position() > paused; }, 3s)) << "from where it was";

  engine_->Stop();
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped);
  const std::int64_t stopped = engine_->Position();
  EXPECT_GE(stopped, paused) << "stop keeps the position, it does not rewind";
  EXPECT_LT(stopped, engine_->Length());
  EXPECT_TRUE(WaitFor(Silent, 2s)) << "stopped: nothing sounds";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(engine_->Position(), stopped);

  engine_->Play();
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(engine_->Position(), stopped) << "played on from where it stopped";
  EXPECT_TRUE(WaitFor([&] { return Hears(kind.tone); }, 5s));
  engine_->Stop();

  engine_->Seek(2000);
  EXPECT_NEAR(static_cast<double>(engine_->Position()), 2000, 100);
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped) << "a seek keeps the mode";
  engine_->Play();
  // From 2 s of 3: the end comes within a second or so; the engine finds it by polling.
  EXPECT_TRUE(WaitFor([&] { return engine_->Position() == engine_->Length(); }, 5s))
      << "at the end the position is the length: " << engine_->Position() << " of "
      << engine_->Length();
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped);
  EXPECT_TRUE(WaitFor(Silent, 2s));

  // The player rewinds a medium at its end before playing it again.
  engine_->Seek(0);
  EXPECT_LT(engine_->Position(), engine_->Length());
  engine_->Play();
  EXPECT_TRUE(WaitFor([&] { return Hears(kind.tone); }, 5s)) << "played again from the start";
  engine_->Close();
  EXPECT_FALSE(engine_->IsOpen());
  EXPECT_TRUE(WaitFor(Silent, 2s)) << "closed: its sound stops";
  EXPECT_TRUE(WaitFor([&] { return OtherWindows().empty(); }, 5s)) << "and its window goes";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MciKindTest,
                         ::testing::Values(Kind{"tone.wav", 440, false},
                                           Kind{"tone.mp3", 550, false},
                                           Kind{"clip.mpg", 660, true}),
                         [](const auto& param) {
                           std::string name = param.param.file;
                           return name.substr(name.find('.') + 1);
                         });

// A full-screen form and its panel as the program makes them: windows of this (the owner's)
// thread, the form owned by the program's window. The panel counts the presses that reach it.
class OwnersDisplay {
 public:
  explicit OwnersDisplay(HWND owner) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &OwnersDisplay::Proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"TestDisplay";
    RegisterClassExW(&c);
    form_ = CreateWindowExW(WS_EX_TOPMOST, L"TestDisplay", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                            640, 480, owner, nullptr, c.hInstance, nullptr);
    panel_ = CreateWindowExW(0, L"TestDisplay", L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480,
                             form_, nullptr, c.hInstance, nullptr);
    ShowWindow(form_, SW_SHOW);
    presses_ = 0;
  }
  ~OwnersDisplay() { DestroyWindow(form_); }
  std::uintptr_t Panel() const { return reinterpret_cast<std::uintptr_t>(panel_); }
  HWND Form() const { return form_; }
  static int Presses() { return presses_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) ++presses_;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  static inline int presses_ = 0;
  HWND form_ = nullptr;
  HWND panel_ = nullptr;
};

// The windows inside `parent` that another thread owns.
std::vector<HWND> ForeignChildren(HWND parent) {
  std::vector<HWND> foreign;
  for (HWND child : Windows(parent))
    if (GetWindowThreadProcessId(child, nullptr) != GetCurrentThreadId()) foreign.push_back(child);
  return foreign;
}

// Runs `call` and says how long it took.
Clock::duration Timed(const std::function<void()>& call) {
  const auto start = Clock::now();
  call();
  return Clock::now() - start;
}

// The program's full-screen round: the video drawn into the panel, a press on the picture, the
// form hidden and the song stopped, then the next Play of the same video and the next song,
// each started from the tray (the program's window in the foreground again). Every call answers
// well within the engine's 2 s deadline (a call that reached it would have cost the engine its
// thread), and nothing is refused.
TEST_F(MciEngineTest, VideoInTheOwnersPanelLeavesAndTheNextSongPlays) {
  OwnersDisplay display(foreground_.Get());
  constexpr auto Prompt = 1500ms;
  EXPECT_LT(Timed([&] { engine_->Open(Media("clip.mpg"), display.Panel()); }), 5s);
  ASSERT_TRUE(engine_->HasVideo());
  EXPECT_LT(Timed([&] {
              engine_->SetWindow(display.Panel());
              engine_->SetRenderRect(0, 0, 640, 480);
              engine_->Play();
            }),
            Prompt);
  EXPECT_TRUE(WaitFor([] { return Hears(660); }, 5s)) << "the video's sound";

  // The picture is in a window of the engine's thread inside the panel, which hands a press on
  // it to the panel.
  const std::vector<HWND> hosts = ForeignChildren(reinterpret_cast<HWND>(display.Panel()));
  ASSERT_FALSE(hosts.empty()) << "no window of the engine's thread in the panel";
  PostMessageW(hosts.front(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_TRUE(WaitFor([] { return OwnersDisplay::Presses() == 1; }, 2s)) << "the press arrived";

  // Leaving full screen: the form hides, the song stops where it is.
  ShowWindow(display.Form(), SW_HIDE);
  foreground_.TakeForeground();
  const std::int64_t before = engine_->Position();
  EXPECT_LT(Timed([&] { engine_->Stop(); }), Prompt);
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped);
  EXPECT_GE(engine_->Position(), before);
  EXPECT_TRUE(WaitFor(Silent, 2s));

  // The next Play reopens the same file without a display.
  const auto reopen = Timed([&] { engine_->Open(Media("clip.mpg"), 0); });
  EXPECT_LT(reopen, 5s);
  std::printf("  the video reopened after leaving full screen in %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(reopen).count()));
  EXPECT_TRUE(engine_->IsOpen());
  EXPECT_TRUE(ForeignChildren(reinterpret_cast<HWND>(display.Panel())).empty())
      << "the closed device's window inside the panel went with it";
  engine_->Play();
  EXPECT_TRUE(WaitFor([] { return Hears(660); }, 5s)) << "the video plays again";

  // Full screen once more, played to its end, and the next song (auto-advance).
  ShowWindow(display.Form(), SW_SHOW);
  EXPECT_LT(Timed([&] {
              engine_->SetWindow(display.Panel());
              engine_->SetRenderRect(0, 0, 640, 480);
            }),
            Prompt);
  EXPECT_TRUE(WaitFor([&] { return engine_->Position() == engine_->Length(); }, 8s));
  // The next song opens while the full-screen form still shows, in the foreground; the form
  // hides once it is open.
  const auto next = Timed([&] { engine_->Open(Media("tone.wav"), 0); });
  EXPECT_LT(next, Prompt);
  std::printf("  the next song opened at the video's end in %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(next).count()));
  ShowWindow(display.Form(), SW_HIDE);
  engine_->Play();
  EXPECT_TRUE(WaitFor([] { return Hears(440); }, 5s)) << "the next song";
  EXPECT_LT(Timed([&] { engine_->Close(); }), Prompt);
}

// Each device has a name of its own: the same file opens in a second engine while the first
// still holds it (as a device that a given-up engine thread is still closing does).
TEST_F(MciEngineTest, SameFileOpensTwice) {
  for (const char* file : {"tone.wav", "clip.mpg"}) {
    SCOPED_TRACE(file);
    auto other = CreateMciEngine();
    other->Open(Media(file), 0);
    EXPECT_NO_THROW(engine_->Open(Media(file), 0));
    EXPECT_TRUE(engine_->IsOpen());
    EXPECT_TRUE(other->IsOpen());
    other->Close();
    engine_->Close();
  }
}

TEST_F(MciEngineTest, OpenClosesThePreviousMedium) {
  engine_->Open(Media("tone.wav"), 0);
  engine_->Play();
  ASSERT_TRUE(WaitFor([] { return Hears(440); }, 5s));
  engine_->Open(Media("tone.mp3"), 0);
  EXPECT_EQ(engine_->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(engine_->Position(), 0);
  EXPECT_TRUE(WaitFor(Silent, 2s)) << "the wave file stopped when the next one opened";
}

// Files that no device plays, or that are not files at all: Open fails with MCI's own text,
// nothing is open afterwards, and no call waits past the owner's deadline.
TEST_F(MciEngineTest, FilesNoDeviceCanPlayFailWithMciText) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(Env("BRELLOW_MCI_MEDIA")) / "bad";
  fs::create_directories(dir / "x.mp3");  // a folder
  std::ofstream(dir / "empty.mp3").flush();
  std::ofstream(dir / "empty.wav").flush();
  std::ofstream(dir / "noise.wav", std::ios::binary) << std::string(4096, '\x5a');
  std::ofstream(dir / "song.xyz", std::ios::binary) << "not a medium";
  struct Case {
    std::string path;
    const char* what;
  };
  const std::vector<Case> cases = {
      {(dir / "x.mp3").string(), "a folder named x.mp3"},
      {(dir / "empty.mp3").string(), "a 0-byte MPEG audio file"},
      {(dir / "empty.wav").string(), "a 0-byte wave file"},
      {(dir / "noise.wav").string(), "a wave file that is not one"},
      {(dir / "song.xyz").string(), "an extension no device is registered for"},
      {(dir / "missing.wav").string(), "a file that does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->Open(Media("tone.wav"), 0);  // something open, which the failure closes
    engine_->Play();
    const auto start = Clock::now();
    std::string error;
    try {
      engine_->Open(c.path, 0);
    } catch (const EMCIDeviceError& e) {
      error = e.what();
    }
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_FALSE(error.empty()) << "opened";
    EXPECT_TRUE(IsMciText(error)) << "not MCI's text: " << error;
    EXPECT_FALSE(engine_->IsOpen());
    EXPECT_TRUE(WaitFor(Silent, 2s)) << "the previous song was closed by the attempt";
    std::printf("  %s: \"%s\"\n", c.what, error.c_str());
  }
}

// A video cut off mid-stream either fails to open, with MCI's text, or plays what it has and
// ends; either way within the deadlines, and the end is the end (position == length).
TEST_F(MciEngineTest, TruncatedVideoFailsOrEnds) {
  const auto start = Clock::now();
  try {
    engine_->Open(Media("cut.mpg"), 0);
  } catch (const EMCIDeviceError& e) {
    EXPECT_TRUE(IsMciText(e.what())) << e.what();
    EXPECT_LT(Clock::now() - start, 10s);
    std::printf("  the cut video does not open: \"%s\"\n", e.what());
    return;
  }
  EXPECT_LT(Clock::now() - start, 10s);
  std::printf("  the cut video opens, %lld ms long\n", static_cast<long long>(engine_->Length()));
  engine_->Play();
  EXPECT_TRUE(WaitFor([&] { return engine_->Position() == engine_->Length(); }, 10s))
      << engine_->Position() << " of " << engine_->Length();
  engine_->Close();
  // Under Wine the next MPEG may fail to open for a while after this one; how long is printed.
  const auto closed = Clock::now();
  int refusals = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        try {
          engine_->Open(Media("clip.mpg"), 0);
          return true;
        } catch (const EMCIDeviceError&) {
          ++refusals;
          return false;
        }
      },
      20s));
  std::printf("  the next MPEG opened after %d refusal(s), %lld ms after the close\n", refusals,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now() - closed)
                                         .count()));
}

// A path longer than MAX_PATH plays through its short name; MCI itself carries no longer one.
TEST_F(MciEngineTest, PathLongerThanMaxPathPlays) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(Env("BRELLOW_MCI_MEDIA")) / "long";
  while (dir.wstring().size() < MAX_PATH + 20) dir /= std::string(40, 'd');
  fs::create_directories(dir);
  const fs::path file = dir / "a song with a rather long name of its own.wav";
  fs::copy_file(Media("tone.wav"), file);
  ASSERT_GT(file.wstring().size(), std::size_t{MAX_PATH});
  engine_->Open(file.string(), 0);
  EXPECT_NEAR(static_cast<double>(engine_->Length()), 3000, 300);
  engine_->Play();
  EXPECT_TRUE(WaitFor([] { return Hears(440); }, 5s));
}

// Names with characters the ANSI code page lacks play too (MCI's drivers open files by their
// ANSI names): the program's UTF-8 name goes to MCI as its short form, whether or not the name
// is short enough and plain enough to be a short name of its own as written. MIDI sounds nowhere
// here (MidiOpensAndEnds), so it is known by its length.
TEST_F(MciEngineTest, NamesOutsideTheAnsiCodePagePlay) {
  namespace fs = std::filesystem;
  struct Case {
    const wchar_t* name;
    const char* source;
    double length;
    int tone;  // 0: not heard here
  };
  const Case cases[] = {
      {L"\u65E5\u672C \u0105.wav", "tone.wav", 3000, 440},  // a space makes it long already
      {L"\u65E5\u672C.wav", "tone.wav", 3000, 440},          // Japanese, two characters
      {L"\u03A9\u03B4\u03AE.wav", "tone.wav", 3000, 440},   // Greek
      {L"\u0105.mid", "notes.mid", 1200, 0},                 // Polish, one character
      {L"\u0105\u0105.mp3", "tone.mp3", 3000, 550},          // the MPEG device
  };
  for (const Case& c : cases) {
    const fs::path file = fs::path(Env("BRELLOW_MCI_MEDIA")) / c.name;
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    SCOPED_TRACE(path);
    fs::copy_file(Media(c.source), file, fs::copy_options::overwrite_existing);
    ASSERT_NO_THROW(engine_->Open(path, 0));
    EXPECT_NEAR(static_cast<double>(engine_->Length()), c.length, 300);
    if (c.tone == 0) continue;
    engine_->Play();
    EXPECT_TRUE(WaitFor([&] { return Hears(c.tone); }, 5s));
    engine_->Stop();
    EXPECT_TRUE(WaitFor(Silent, 5s));
  }
}

TEST_F(MciEngineTest, ErrorTextsAreMcis) {
  EXPECT_TRUE(IsMciText(MciErrorText(MCIERR_FILE_NOT_FOUND)));
  EXPECT_NE(MciErrorText(MCIERR_FILE_NOT_FOUND), "Unknown error code");
  EXPECT_EQ(MciErrorText(12345), "Unknown error code") << "a code MCI has no text for";
  EXPECT_EQ(MciErrorText(0x7FFFFFFF), "Unknown error code");
}

// Wine's sequencer has no synthesiser on these machines: a MIDI file opens with its length and
// plays to its end, but nothing sounds. The test says so rather than pretending to hear it.
TEST_F(MciEngineTest, MidiOpensAndEnds) {
  engine_->Open(Media("notes.mid"), 0);
  EXPECT_NEAR(static_cast<double>(engine_->Length()), 1200, 150);
  EXPECT_FALSE(engine_->HasVideo());
  engine_->Play();
  bool heard = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        heard = heard || !Silent();
        return engine_->Position() == engine_->Length();
      },
      8s))
      << engine_->Position() << " of " << engine_->Length();
  // Listened to while it played: what the sink got in the last second before the end.
  std::printf(heard ? "  MIDI was heard at the sink\n"
                    : "  MIDI cannot be heard here: the MCI sequencer has no synthesiser\n");
  RecordProperty("midi_heard", heard ? "yes" : "no");
}

}  // namespace
}  // namespace brellow::win32
