#pragma once
// The application object: the program's title, the forms it owns, the message loop, the
// exception display. It is the program its components and its backend are handed (Program.h).
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Components.h"
#include "platform/Program.h"

namespace brellow::plat {

// The exception display's text: a full stop appended unless the message is empty or its last
// byte (unsigned) is '.' or below it.
std::string ExceptionDisplayText(const std::string& message);

class TApplication final : public IProgram {
 public:
  // Attaches itself to `backend` as the program of its events, until it goes.
  TApplication(IBackend& backend, std::string title);
  ~TApplication() override;  // destroys the forms it still owns, newest first
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates a form owned by the application, made with it and then `args`, and returns it; the
  // first becomes the main form. An exception from the constructor goes on, and nothing is kept.
  template <class TFormClass, class... Args>
  TFormClass& CreateForm(Args&&... args) {
    auto form = std::make_unique<TFormClass>(*this, std::forward<Args>(args)...);
    TFormClass& made = *form;
    Adopt(std::move(form));
    return made;
  }

  // Shows the main form, then dispatches events until Terminate.
  void Run();
  bool Terminated() const { return terminated_; }

  // The exception display: caption Title, stop icon, one OK.
  void ShowException(const std::exception* e);
  // The form whose window had the keyboard focus last, while the application owns it; nullptr
  // before any had it.
  TForm* LastFocused() const { return lastFocused_; }

  // ----- IProgram -----
  IBackend& Backend() override { return backend_; }
  void Dispatch(const std::function<void()>& handler) override;
  void AddEventObserver(const void* key, std::function<void()> observer) override;
  void RemoveEventObserver(const void* key) override;
  std::string Title() const override { return title_; }
  // Title, or the form's own caption while the application has none.
  std::string WindowTitle(const TForm& form) const override;
  TForm* MainForm() const override { return mainForm_; }
  void CloseRequested(TForm& form) override;
  void Terminate() override;
  void DestroyForm(TForm* form) override;
  void Restore() override;
  void NoteFocused(TForm* form) override;
  // A hidden form stays hidden: showing it would change what the user sees (the About window or
  // the video window appearing), and the menu here takes the pointer by itself.
  void BringLastFocusedForward() override;

 private:
  void Adopt(std::unique_ptr<TForm> form);
  IBackend& backend_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  std::vector<std::pair<const void*, std::function<void()>>> observers_;
  TForm* mainForm_ = nullptr;
  TForm* lastFocused_ = nullptr;  // Invariant: null or one of forms_
  bool terminated_ = false;
};

}  // namespace brellow::plat
