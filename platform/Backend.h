#pragma once
// What a backend supplies to realise the components. The Qt backend is the program's; the fake
// backend drives the same components in tests with a virtual clock and scripted answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Components.h"
#include "platform/MediaEngine.h"
#include "platform/RemoteControl.h"

namespace brellow::plat {

class ITimerPeer {
 public:
  virtual ~ITimerPeer() = default;
  // Arms the timer for `interval` ms from now when enabled, disarms it otherwise. Called only
  // when the enabled state or the interval actually changes.
  virtual void Update(bool enabled, unsigned interval) = 0;
};

// One control inside its form's window. Owned by the control, made by the form's peer, and gone
// before the form's peer goes.
class IControlPeer {
 public:
  virtual ~IControlPeer() = default;
  // Shows the control's model again: place, size, visibility and what it shows (picture,
  // caption). Called once the peer is made and on each change of the control.
  virtual void Update() = 0;
};

class IPanelPeer : public IControlPeer {
 public:
  // The native window the media player draws into; made on first use.
  virtual std::uintptr_t NativeHandle() = 0;
};

class IFormPeer {
 public:
  virtual ~IFormPeer() = default;
  // Geometry and visibility follow the form's model; the peer only realises them.
  virtual void SetGeometry(int left, int top, int width, int height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void BringToFront() = 0;
  // One factory per kind of control: a control lives in its form's window, so the form's peer
  // makes its peer. A panel fills the form whatever its own bounds.
  virtual std::unique_ptr<IControlPeer> CreateImage(TImage& image) = 0;
  virtual std::unique_ptr<IControlPeer> CreateButton(TSpeedButton& button) = 0;
  virtual std::unique_ptr<IPanelPeer> CreatePanel(TPanel& panel) = 0;
};

class ITrayIconPeer {
 public:
  virtual ~ITrayIconPeer() = default;
  // Puts the icon into the notification area; false when it is refused or there is none.
  virtual bool Show() = 0;
  // Removes it; a refusal is ignored.
  virtual void Remove() = 0;
};

enum class TMsgIcon { None, Stop };

// What a backend runs the events it delivers through. The application object is the one
// dispatcher of a run: it attaches itself to its backend when it is made and leaves when it goes,
// so a backend reaches the program only through what it was given.
class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  // Runs an event's handler; an exception escaping it is shown, and the loop goes on.
  virtual void Dispatch(const std::function<void()>& handler) = 0;
  // The window system asked to close `form`'s window (a key chord, a pager): the main form's
  // ends the run without saving; any other form is hidden through its model.
  virtual void CloseRequested(TForm& form) = 0;
  // The title `form`'s window carries.
  virtual std::string WindowTitle(const TForm& form) const = 0;
};

// Runs `handler` through `dispatcher`, or as it is when there is none (no application object
// yet, or a test driving a backend alone).
inline void DispatchThrough(IDispatcher* dispatcher, const std::function<void()>& handler) {
  if (dispatcher)
    dispatcher->Dispatch(handler);
  else
    handler();
}

class IBackend {
 public:
  virtual ~IBackend() = default;
  // The dispatcher of the events this backend delivers; nullptr while there is none.
  void Attach(IDispatcher* dispatcher) { dispatcher_ = dispatcher; }
  IDispatcher* Dispatcher() const { return dispatcher_; }

  virtual std::unique_ptr<ITimerPeer> CreateTimer(TTimer& timer) = 0;
  virtual std::unique_ptr<IFormPeer> CreateForm(TForm& form) = 0;
  virtual std::unique_ptr<ITrayIconPeer> CreateTrayIcon(TTrayIcon& icon) = 0;
  virtual std::unique_ptr<IMediaEngine> CreateMediaEngine() = 0;
  // The desktop's remote control of the player; nullptr when the desktop offers none (no
  // session bus): the program then runs without one, silently.
  virtual std::unique_ptr<IRemotePeer> CreateRemoteControl(TRemoteControl& remote) = 0;
  // Modal; returns the picked item or nullptr. Builds the menu from the items' data.
  virtual TMenuItem* ShowPopupMenu(TPopupMenu& menu, int x, int y) = 0;
  // Modal; true when a file was confirmed (FileName, FilterIndex set).
  virtual bool ExecuteFileDialog(TOpenDialog& dialog) = 0;
  // Modal message box with one OK button.
  virtual void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) = 0;
  // Modal question with Yes and No buttons; true for Yes. Closing it any other way is No.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual TPoint CursorPos() = 0;
  // Brings the program to the foreground (the restore action of a tray icon).
  virtual void ActivateApplication() = 0;
  // Dispatches events until Quit; Quit makes RunLoop return once control is back in it.
  virtual void RunLoop() = 0;
  virtual void Quit() = 0;

 private:
  IDispatcher* dispatcher_ = nullptr;
};

}  // namespace brellow::plat
