#pragma once
// The two threads' sides of MCI's video devices: the window a picture is drawn into, and the
// way each thread waits. MCI's video devices talk to windows with sent messages, which a thread
// answers only while it looks at its queue. A device that sends to a window of the owner's (GUI)
// thread during a call (a close, a stop) while that thread waits for the call would stall until
// the owner's deadline gives the whole engine thread up. So every window a picture goes into
// belongs to the engine thread, which answers its messages whenever it is not inside a command;
// and the owner answers what other threads send to its windows while it waits for a call, since
// a device cannot always be kept from them: a picture's window that closes is activated, and
// activating it sends to the foreground window, which is often the GUI thread's (the tray menu's
// owner, the full-screen form).
#include <cstdint>
#include <memory>

#include "platform/Medium.h"

namespace brellow::win32 {

// Answers whatever is queued for the calling thread's windows now, sent messages included.
void PumpMessages();

// The engine thread's sleep: on an event, answering its windows' messages as they come.
std::unique_ptr<plat::IEngineSleep> CreateMessageSleep();

// The owner's wait for the engine thread: on an event, answering meanwhile the messages other
// threads send to the owner thread's windows, and nothing else. Posted messages and input stay
// in the queue for the message loop, so no handler of the program runs inside the wait (except
// through a sent message: a window that runs a handler for one posts it to itself first).
std::unique_ptr<plat::IOwnerWait> CreateSentMessageWait();

// Hides the windows a device draws its picture in (inside `host`, 0 for none, and inside the
// device's own windows, which are this thread's), before the device closes. DirectShow's device
// makes its picture's window a top-level window of its own as it closes, then destroys it; still
// shown, that window would be mapped on the X server for that moment, and Wine waits up to 2 s
// for a window manager to unmap it again, longer than the owner waits for a close.
void HidePictureWindows(std::uintptr_t host);

// A window of the engine thread that fills an owner's display window (the full-screen panel)
// and holds the picture. It passes the mouse buttons and keys pressed on it to the display
// window by posting them (never sending: the display's thread may be waiting for this one), so
// the display's own handlers see them as if the picture were not there. It sends nothing to
// the display's thread at all: the questions a child window asks its parent by default (the
// cursor, activation, the wheel, the context menu) are answered here.
class VideoHost {
 public:
  // On the engine thread. `display` is a window of another thread; throws std::system_error when
  // the window cannot be made.
  explicit VideoHost(std::uintptr_t display);
  // On the engine thread; after the device that drew into it has let it go.
  ~VideoHost();
  VideoHost(const VideoHost&) = delete;
  VideoHost& operator=(const VideoHost&) = delete;

  std::uintptr_t Window() const { return window_; }
  std::uintptr_t Display() const { return display_; }
  // Takes the display's whole client area again (it is resized by its own thread).
  void Fit();

 private:
  std::uintptr_t display_;
  std::uintptr_t window_ = 0;
};

}  // namespace brellow::win32
