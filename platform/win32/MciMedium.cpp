#include "platform/win32/MciMedium.h"

// clang-format off
#include "platform/win32/Win32Api.h"
#include <objbase.h>
#include <mmsystem.h>
#include <digitalv.h>
// clang-format on

#include <algorithm>
#include <atomic>

#include "core/TextCodec.h"
#include "platform/win32/MciWindows.h"

namespace brellow::win32 {

namespace {

using plat::EMCIDeviceError;
using plat::TMPModes;

// A device found stopped this many polls in a row, without being told to stop, has reached its
// end. One poll could catch a device between two states just after it was told to play.
constexpr int StoppedPollsAtEnd = 2;

// The few functions of winmm and ole32 the engine calls. Neither library is linked: winmm brings
// msacm32 and the sound drivers, ole32 combase and rpcrt4, and an idle tray program has no use
// for any of them. They are loaded when the engine first needs them, at the first song, only
// from the system folder (never from beside the executable or the working folder), and stay
// loaded. A function that cannot be had is null; the engine then plays nothing and says so.
struct MciLibrary {
  decltype(&mciSendCommandW) sendCommand = nullptr;
  decltype(&mciGetErrorStringW) errorString = nullptr;
  decltype(&CoInitializeEx) joinCom = nullptr;
  decltype(&CoUninitialize) leaveCom = nullptr;
};

template <typename Function>
void Find(HMODULE library, const char* name, Function& function) {
  FARPROC found = library ? GetProcAddress(library, name) : nullptr;
  // Through the generic function type, which converts to any other without a warning.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

MciLibrary LoadMciLibrary() {
  MciLibrary functions;
  const HMODULE winmm = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  Find(winmm, "mciSendCommandW", functions.sendCommand);
  Find(winmm, "mciGetErrorStringW", functions.errorString);
  const HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  Find(ole32, "CoInitializeEx", functions.joinCom);
  Find(ole32, "CoUninitialize", functions.leaveCom);
  // COM left only by a medium that joined it: both or neither.
  if (!functions.joinCom || !functions.leaveCom) functions.joinCom = nullptr;
  return functions;
}

const MciLibrary& Mci() {
  static const MciLibrary functions = LoadMciLibrary();
  return functions;
}

// Every command waits until the device has done it, except MCI_PLAY, which must return at once.
// Without winmm every command fails as a device that is not there does.
MCIERROR Send(MCIDEVICEID device, UINT message, DWORD flags, void* parms) {
  if (!Mci().sendCommand) return MCIERR_DEVICE_NOT_INSTALLED;
  return Mci().sendCommand(device, message, flags, reinterpret_cast<DWORD_PTR>(parms));
}

void Require(MCIERROR error) {
  if (error != 0) throw EMCIDeviceError(MciErrorText(error));
}

// Whether MCI's drivers can open the file by this name: MCI carries names in MAX_PATH
// characters, and its drivers open files by their names in the ANSI code page (Wine's and
// Windows' wave and sequencer drivers alike), where a character the code page lacks becomes "?".
bool MciCanTake(const std::wstring& name) {
  if (name.size() >= MAX_PATH) return false;
  BOOL lost = FALSE;
  // A system whose ANSI code page is UTF-8 refuses the flag and loses nothing.
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0, nullptr, &lost);
  return !lost;
}

// The path with each part MCI cannot take replaced by that file's or folder's short (8.3) name,
// as the file system lists it; empty when one such part has none. GetShortPathNameW alone is
// not enough: it keeps a part that is already short enough and has no space as it is, whatever
// its characters (Wine does, for `日本.wav` or `ą.mid`), though the file system gives it a short
// name in plain characters.
std::wstring WithShortParts(const std::wstring& path) {
  std::wstring out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(L'\\', from), path.size());
    std::wstring part = path.substr(from, end - from);
    if (!MciCanTake(part)) {
      WIN32_FIND_DATAW found{};
      const std::wstring asked = out + part;
      const HANDLE search = FindFirstFileW(asked.c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return {};
      FindClose(search);
      if (found.cAlternateFileName[0] == L'\0') return {};
      part = found.cAlternateFileName;
    }
    out += part;
    if (end == path.size()) return out;
    out += L'\\';
    from = end + 1;
  }
}

// A name MCI cannot take is given by its short (8.3) form, which names the same file in plain
// characters; one that has none, or whose short form is still too long, is refused rather than
// cut or mangled, since that would name another file or none.
std::wstring MciFileName(const std::string& path) {
  const std::u16string decoded = DecodeLocalText(path);
  std::wstring name(decoded.begin(), decoded.end());
  if (MciCanTake(name)) return name;
  const std::wstring prefix = L"\\\\?\\";
  const std::wstring full = name.rfind(prefix, 0) == 0 ? name : prefix + name;
  std::wstring shortName(full.size() + 1, L'\0');
  const DWORD got = GetShortPathNameW(full.c_str(), shortName.data(),
                                      static_cast<DWORD>(shortName.size()));
  if (got > 0 && got < shortName.size()) {
    shortName.resize(got);
    if (!MciCanTake(shortName)) shortName = WithShortParts(shortName);
    if (shortName.rfind(prefix, 0) == 0) shortName.erase(0, prefix.size());
    if (!shortName.empty() && MciCanTake(shortName)) return shortName;
  }
  // The path MCI would need cannot be given to it: the same answer MCI gives for a name that
  // names nothing it can open.
  throw EMCIDeviceError(MciErrorText(GetLastError() == ERROR_FILE_NOT_FOUND ||
                                             GetLastError() == ERROR_PATH_NOT_FOUND
                                         ? MCIERR_FILE_NOT_FOUND
                                         : MCIERR_FILENAME_REQUIRED));
}

// Every device is opened under a name of its own. Without one MCI names a device after its
// file, and a device that a given-up engine thread is still closing would then refuse the next
// open of the same file ("already being used as an alias"). Aliases belong to the process that
// opens them, so a number of the run's own is name enough.
std::wstring NewAlias() {
  static std::atomic<unsigned long> opened{0};
  return L"medium-" + std::to_wstring(++opened);
}

}  // namespace

std::string MciErrorText(std::uint32_t error) {
  // MCI's texts fit in MAXERRORLENGTH characters; the buffer is generous all the same.
  wchar_t text[256] = {};
  if (!Mci().errorString || !Mci().errorString(error, text, static_cast<UINT>(std::size(text))) ||
      text[0] == L'\0')
    return plat::UnknownErrorMessage;  // "Unknown error code"
  const std::wstring_view view(text);
  return EncodeUtf8(std::u16string(view.begin(), view.end()));
}

// MCI drivers that build on COM (the DirectShow one behind MPEG audio and video) join the
// calling thread to COM's multithreaded apartment themselves, and fail or misbehave in a
// single-threaded one, which would need a message loop the engine thread does not run. The
// medium joins the thread first, the way those drivers want it, and leaves with its destructor,
// on the same thread.
MciMedium::MciMedium() {
  comJoined_ = Mci().joinCom && SUCCEEDED(Mci().joinCom(nullptr, COINIT_MULTITHREADED));
}

MciMedium::~MciMedium() {
  Close();
  if (comJoined_) Mci().leaveCom();
}

void MciMedium::Open(const std::string& path, std::uintptr_t window,
                     EngineClock::time_point /*until*/) {
  // An MCI open cannot be given up halfway; the owner's deadline covers a driver that hangs.
  Close();
  window_ = window;
  const std::wstring name = MciFileName(path);
  const std::wstring alias = NewAlias();
  MCI_OPEN_PARMSW open = {};
  open.lpstrElementName = name.c_str();
  open.lpstrAlias = alias.c_str();
  // No device type: MCI chooses the device by the file's extension. Not shareable.
  Require(Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_WAIT, &open));
  device_ = open.wDeviceID;
  try {
    MCI_SET_PARMS format = {};
    format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    Require(Send(device_, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &format));
    const std::int64_t length = DeviceLength();
    if (length < 0) Require(MCIERR_UNSUPPORTED_FUNCTION);
    const bool video = DrawsPictures();
    // The device stands at its start, stopped. A medium without length is at its end already,
    // where nothing is left to play: position and length agree from the start.
    playhead_.Open(length, video);
    if (length == 0) playhead_.ReachEnd(0);
    if (video) ApplyWindow();
  } catch (...) {
    Close();
    throw;
  }
}

std::int64_t MciMedium::DeviceLength() const {
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_LENGTH;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.dwReturn);
}

std::int64_t MciMedium::DevicePosition() const {
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_POSITION;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.dwReturn);
}

std::uint32_t MciMedium::DeviceMode() const {
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_MODE;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) != 0) return 0;
  return static_cast<std::uint32_t>(status.dwReturn);
}

bool MciMedium::DrawsPictures() const {
  MCI_GETDEVCAPS_PARMS caps = {};
  caps.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
  if (Send(device_, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM | MCI_WAIT, &caps) != 0 ||
      caps.dwReturn == 0)
    return false;
  // Devices that can play video say so of every file, a sound alone included: the picture's
  // own size tells whether this file has one.
  MCI_DGV_RECT_PARMS source = {};
  if (Send(device_, MCI_WHERE, MCI_DGV_WHERE_SOURCE | MCI_WAIT, &source) != 0) return false;
  return source.rc.right > 0 && source.rc.bottom > 0;  // width and height, in MCI's rectangles
}

void MciMedium::ApplyWindow() {
  // The picture goes into a window of this thread inside the display, never into the display
  // itself (see MciWindows.h).
  const bool wanted = window_ != 0 && IsWindow(reinterpret_cast<HWND>(window_));
  if (wanted ? host_ && host_->Display() == window_ : !host_) return;  // where it is already
  std::unique_ptr<VideoHost> left = std::move(host_);
  if (wanted) host_ = std::make_unique<VideoHost>(window_);
  MCI_DGV_WINDOW_PARMSW parms = {};
  // No window (MCI_DGV_WINDOW_DEFAULT, 0) gives the picture back to the device's own window.
  parms.hWnd = host_ ? reinterpret_cast<HWND>(host_->Window()) : nullptr;
  // A device that refuses keeps drawing where it did; the player reports nothing of it.
  Send(device_, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, &parms);
  PumpMessages();
}  // the window the picture has left goes here, after the device let go of it

void MciMedium::Close() {
  if (device_ == 0) return;
  PumpMessages();
  if (playhead_.HasVideo()) HidePictureWindows(host_ ? host_->Window() : 0);
  MCI_GENERIC_PARMS parms = {};
  Send(device_, MCI_CLOSE, MCI_WAIT, &parms);  // its sound and its own window go with it
  PumpMessages();
  host_.reset();
  device_ = 0;
  playhead_.Close();
  playFrom_ = -1;
  stoppedPolls_ = 0;
}

void MciMedium::Play() {
  if (device_ == 0 || playhead_.AtEnd()) return;  // at the end the player rewinds first
  MCI_PLAY_PARMS parms = {};
  // Neither MCI_WAIT nor MCI_NOTIFY: it plays on while the program carries on, and Poll finds
  // its end. A refusal is not reported; Poll then finds the device stopped and ends it.
  DWORD flags = 0;
  if (playFrom_ >= 0) {
    parms.dwFrom = static_cast<DWORD>(playFrom_);
    flags |= MCI_FROM;
    playFrom_ = -1;
  }
  Send(device_, MCI_PLAY, flags, &parms);
  playhead_.Enter(TMPModes::mpPlaying, EngineClock::now());
  stoppedPolls_ = 0;
}

void MciMedium::Pause() {
  if (device_ == 0 || playhead_.Mode() != TMPModes::mpPlaying) return;
  MCI_GENERIC_PARMS parms = {};
  Send(device_, MCI_PAUSE, MCI_WAIT, &parms);
  const std::int64_t position = DevicePosition();
  if (position >= 0) playhead_.TakePosition(position);
  playhead_.Enter(TMPModes::mpPaused, EngineClock::now());
}

void MciMedium::Resume() {
  if (device_ == 0 || playhead_.Mode() != TMPModes::mpPaused) return;
  MCI_GENERIC_PARMS parms = {};
  if (playFrom_ < 0 && Send(device_, MCI_RESUME, MCI_WAIT, &parms) == 0) {
    playhead_.Enter(TMPModes::mpPlaying, EngineClock::now());
    stoppedPolls_ = 0;
    return;
  }
  Play();  // from the current position, or from where a seek while paused went
}

void MciMedium::Stop() {
  if (device_ == 0 || playhead_.AtEnd()) return;
  // Taken before the stop: some drivers go back to the start when stopped, and the song must
  // stay where it stopped. Such a device is not sent back with a seek, which the one that does
  // this (DirectShow's, behind MPEG) refuses for any place but the start: the next Play starts
  // from the kept place instead.
  std::int64_t position = DevicePosition();
  MCI_GENERIC_PARMS parms = {};
  Send(device_, MCI_STOP, MCI_WAIT, &parms);
  const std::int64_t after = DevicePosition();
  if (position < 0) position = after;
  if (position >= 0 && after != position) playFrom_ = position;
  if (position >= 0) playhead_.TakePosition(position);
  playhead_.Enter(TMPModes::mpStopped, EngineClock::now());
}

void MciMedium::Seek(std::int64_t ms) {
  if (device_ == 0) return;
  ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(playhead_.Length(), 0));
  const bool playing = playhead_.Playing();
  MCI_SEEK_PARMS seek = {};
  seek.dwTo = static_cast<DWORD>(ms);
  playFrom_ = -1;
  if (Send(device_, MCI_SEEK, MCI_TO | MCI_WAIT, &seek) != 0) {
    // Some devices seek only to their start (MCI_SEEK_TO_START); any other place is then
    // reached by playing from it (MCI_PLAY with MCI_FROM), now or at the next Play.
    if (ms == 0)
      Require(Send(device_, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &seek));
    else
      playFrom_ = ms;
  }
  // A seek leaves MCI devices stopped; a medium that played plays on from there.
  playhead_.SoughtTo(ms, EngineClock::now());
  if (playing) {
    playhead_.Enter(TMPModes::mpStopped, EngineClock::now());
    Play();
  }
}

void MciMedium::SetWindow(std::uintptr_t window) {
  window_ = window;
  if (device_ != 0 && playhead_.HasVideo()) ApplyWindow();
}

void MciMedium::SetRenderRect(int left, int top, int width, int height) {
  if (device_ == 0 || !playhead_.HasVideo()) return;
  if (host_) host_->Fit();  // the display may have been resized since the picture went in
  MCI_DGV_PUT_PARMS put = {};
  // MCI's rectangles carry the width and height where RECT has its right and bottom.
  put.rc = RECT{left, top, width, height};
  Send(device_, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT | MCI_WAIT, &put);
  PumpMessages();
}

void MciMedium::TakeNotices() {
  PumpMessages();
}

void MciMedium::Poll(EngineClock::time_point now) {
  PumpMessages();
  if (device_ == 0 || !playhead_.Playing()) return;
  // A device's progress is its position moving.
  const std::int64_t position = DevicePosition();
  if (position >= 0 && position != playhead_.Position()) {
    playhead_.TakePosition(position);
    playhead_.Progressed(now);
  }
  const std::uint32_t mode = DeviceMode();
  if (mode == MCI_MODE_PLAY || mode == MCI_MODE_SEEK) {
    stoppedPolls_ = 0;
  } else if (position >= playhead_.Length() || ++stoppedPolls_ >= StoppedPollsAtEnd) {
    ReachEnd(position);  // stopped by itself: its end, or as far as it could play
    return;
  }
  if (playhead_.Stalled(now)) ReachEnd(position);
}

void MciMedium::ReachEnd(std::int64_t position) {
  playhead_.ReachEnd(position);
  MCI_GENERIC_PARMS parms = {};
  Send(device_, MCI_STOP, MCI_WAIT, &parms);
}

std::unique_ptr<plat::IMediaEngine> CreateMciEngine(plat::PostToOwner post,
                                                    plat::EngineDeadlines deadlines) {
  return plat::CreateThreadedEngine(
      [](plat::MediumWake) -> std::unique_ptr<plat::IMedium> {
        return std::make_unique<MciMedium>();
      },
      std::move(post), deadlines, &CreateMessageSleep, &CreateSentMessageWait);
}

}  // namespace brellow::win32
