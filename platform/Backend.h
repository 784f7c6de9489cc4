#pragma once
// What a backend supplies to realise the components: the factories of their peers, the modal
// pieces, the screen and the loop. The Qt and Win32 backends are the program's; the fake backend
// drives the same components in tests with a virtual clock and scripted answers. Names the
// components only by declaration: they include this, never the other way round.
#include <memory>
#include <string>

#include "platform/MediaEngine.h"
#include "platform/Peers.h"
#include "platform/Program.h"
#include "platform/Types.h"

namespace brellow::plat {

class TForm;
class TMenuItem;
class TOpenDialog;
class TPopupMenu;
class TRemoteControl;
class TTimer;
class TTrayIcon;

class IBackend {
 public:
  virtual ~IBackend() = default;
  // The program whose events this backend delivers, and whose rules it asks for (which window's
  // close ends the run, the windows' titles); nullptr while there is none.
  void Attach(IProgram* program) { program_ = program; }
  IProgram* Program() const { return program_; }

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
  IProgram* program_ = nullptr;
};

}  // namespace brellow::plat
