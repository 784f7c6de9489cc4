#pragma once
// What the components and the backends need from the program, handed down to them: a form is
// made with it, every other component takes it from its owner, and a backend is given it when
// the application attaches itself. The application object implements it; nothing looks it up.
#include <functional>
#include <string>

namespace brellow::plat {

class IBackend;
class TForm;

class IProgram {
 public:
  virtual ~IProgram() = default;
  // The backend that realises the program's components.
  virtual IBackend& Backend() = 0;

  // Runs an event's handler; an exception escaping it is shown, and the loop goes on. Then the
  // event observers run.
  virtual void Dispatch(const std::function<void()>& handler) = 0;
  // Observers run after every dispatched event, its error display included, so that whoever
  // mirrors the program's state elsewhere (a remote control) sees each change once the handler
  // is done with it, without the handlers knowing. One observer per key.
  virtual void AddEventObserver(const void* key, std::function<void()> observer) = 0;
  virtual void RemoveEventObserver(const void* key) = 0;

  // The program's title: the caption of its boxes, of its windows and of its tray icons.
  virtual std::string Title() const = 0;
  // The title `form`'s window carries: the program's, or the form's own caption while the
  // program has none.
  virtual std::string WindowTitle(const TForm& form) const = 0;
  // The form whose window stands for the program; nullptr before there is one.
  virtual TForm* MainForm() const = 0;
  // The window system asked to close `form`'s window (a key chord, a pager, the taskbar): the
  // main form's ends the run without saving; any other form is hidden through its model. Runs
  // as an event.
  virtual void CloseRequested(TForm& form) = 0;
  // Ends the run once control is back in the loop.
  virtual void Terminate() = 0;
  // Destroys a form the program owns (nothing when it owns no such form).
  virtual void DestroyForm(TForm* form) = 0;

  // The restore action of a tray icon: bring the program to the foreground.
  virtual void Restore() = 0;
  // A form's window received the keyboard focus.
  virtual void NoteFocused(TForm* form) = 0;
  // The step before a tray icon's menu opens: the form that had the focus last comes to the
  // front (a hidden one stays hidden).
  virtual void BringLastFocusedForward() = 0;
};

// The plain message box: the program's title for a caption, no icon, one OK.
void ShowMessage(IProgram& program, const std::string& text);
// A yes/no question under the program's title; true for Yes.
bool Confirm(IProgram& program, const std::string& text);

// Runs `handler` through `program`, or as it is when there is none (a test driving a backend
// alone).
inline void DispatchThrough(IProgram* program, const std::function<void()>& handler) {
  if (program)
    program->Dispatch(handler);
  else
    handler();
}

}  // namespace brellow::plat
