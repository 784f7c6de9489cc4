#pragma once
// The application object: title, the forms it owns, the message loop, the exception display.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Components.h"

namespace brellow::plat {

// The exception display's text: a full stop appended unless the message is empty or its last
// byte (unsigned) is '.' or below it.
std::string ExceptionDisplayText(const std::string& message);

class TApplication final : public IDispatcher {
 public:
  // Attaches itself to `backend` as the dispatcher of its events, until it goes.
  explicit TApplication(IBackend& backend);
  ~TApplication() override;  // destroys the forms it still owns, newest first

  IBackend& Backend() { return backend_; }
  std::string Title;

  // Creates a form owned by the application and stores it in `global`; the first becomes the
  // main form. When the constructor throws, `global` is cleared and the exception goes on.
  template <class TFormClass>
  void CreateForm(TFormClass*& global) {
    global = nullptr;
    auto form = std::make_unique<TFormClass>();
    global = form.get();
    Adopt(std::move(form));
  }
  // Destroys a form the application owns (nothing when it does not own it).
  void DestroyForm(TForm* form);
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form, then dispatches events until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Runs an event handler; an exception escaping it is shown and the loop goes on. Then the
  // event observers run.
  void Dispatch(const std::function<void()>& handler) override;
  // The main form's window ends the run; any other form is hidden.
  void CloseRequested(TForm& form) override;
  // Title, or the form's own caption while the application has none.
  std::string WindowTitle(const TForm& form) const override;
  // Observers run after every dispatched event, its error display included, so that whoever
  // mirrors the program's state elsewhere (a remote control) sees each change once the handler
  // is done with it, without the handlers knowing. One observer per key.
  void AddEventObserver(const void* key, std::function<void()> observer);
  void RemoveEventObserver(const void* key);
  // The exception display: caption Title, stop icon, one OK.
  void ShowException(const std::exception* e);
  // The plain message box: caption Title, no icon, one OK.
  void ShowMessage(const std::string& text);
  // A yes/no question: caption Title; true for Yes.
  bool Confirm(const std::string& text);
  // The restore action of a tray icon: bring the program to the foreground.
  void Restore();
  // The form whose window had the keyboard focus last, while the application owns it; nullptr
  // before any had it.
  TForm* LastFocused() const { return lastFocused_; }
  void NoteFocused(TForm* form);
  // The step before a tray icon's menu opens: the form that had the focus last comes to the
  // front. A hidden one stays hidden: showing it would change what the user sees (the About
  // window or the video window appearing), and the menu here takes the pointer by itself.
  void BringLastFocusedForward();

  int ScreenWidth() { return backend_.ScreenWidth(); }
  int ScreenHeight() { return backend_.ScreenHeight(); }

 private:
  void Adopt(std::unique_ptr<TForm> form);
  IBackend& backend_;
  std::vector<std::unique_ptr<TForm>> forms_;
  std::vector<std::pair<const void*, std::function<void()>>> observers_;
  TForm* mainForm_ = nullptr;
  TForm* lastFocused_ = nullptr;  // Invariant: null or one of forms_
  bool terminated_ = false;
};

// The one application object of the run, set by its constructor and cleared by its destructor.
extern TApplication* Application;

}  // namespace brellow::plat
