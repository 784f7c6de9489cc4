/*
 * Implements the application object: it attaches itself to the backend while it lives, owns the
 * forms in creation order with the first as the main form, and runs every handler through
 * Dispatch. Dispatch shows any escaping exception in a stop message box and then calls each event
 * observer. Closing the main form ends the run, while closing any other form only hides it.
 */
#include "platform/Application.h"

#include <cstdint>

namespace brellow::plat {

std::string ExceptionDisplayText(const std::string& message) {
  if (message.empty()) return message;
  const auto last = static_cast<unsigned char>(message.back());
  // For example, "Disk full" becomes "Disk full.", but "Done!" stays as it is, because '!' sorts
  // below '.'.
  if (last <= static_cast<unsigned char>('.')) return message;
  return message + ".";
}

TApplication::TApplication(IBackend& backend, std::string title)
    : backend_(backend), title_(std::move(title)) {
  backend_.Attach(this);
}

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
  // It detaches only while it is still the attached program, so another program attached since
  // then keeps its events.
  if (backend_.Program() == this) backend_.Attach(nullptr);
}

void TApplication::CloseRequested(TForm& form) {
  TForm* closing = &form;
  // Going through Dispatch means an exception from Terminate or Hide is shown, and the observers
  // run afterwards.
  Dispatch([this, closing] {
    if (closing == mainForm_)
      Terminate();
    else
      closing->Hide();
  });
}

std::string TApplication::WindowTitle(const TForm& form) const {
  return title_.empty() ? form.Caption : title_;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::DestroyForm(TForm* form) {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->get() == form) {
      // Moving the form out first means it is destroyed only after it has left forms_ and both
      // pointers to it are cleared.
      auto doomed = std::move(*it);
      forms_.erase(it);
      if (mainForm_ == form) mainForm_ = nullptr;
      if (lastFocused_ == form) lastFocused_ = nullptr;
      return;  // `doomed` destroys the form here
    }
  }
}

void TApplication::Run() {
  if (mainForm_) Dispatch([this] { mainForm_->Show(); });
  // A Terminate raised while the main form is shown skips the loop instead of entering it after
  // Quit.
  if (!terminated_) backend_.RunLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  backend_.Quit();
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(&e);
  } catch (...) {
    ShowException(nullptr);
  }
  // A copy: an observer may add or remove observers.
  const auto observers = observers_;
  for (const auto& entry : observers) entry.second();
}

void TApplication::AddEventObserver(const void* key, std::function<void()> observer) {
  // Adding with a key already present replaces its observer and moves it to the end.
  RemoveEventObserver(key);
  observers_.emplace_back(key, std::move(observer));
}

void TApplication::RemoveEventObserver(const void* key) {
  std::erase_if(observers_, [key](const auto& entry) { return entry.first == key; });
}

void TApplication::ShowException(const std::exception* e) {
  // An exception outside the standard family shows with an empty message.
  const std::string message = e ? e->what() : std::string();
  backend_.MessageBox(title_, ExceptionDisplayText(message), TMsgIcon::Stop);
}

void ShowMessage(IProgram& program, const std::string& text) {
  program.Backend().MessageBox(program.Title(), text, TMsgIcon::None);
}

bool Confirm(IProgram& program, const std::string& text) {
  return program.Backend().Confirm(program.Title(), text);
}

void TApplication::Restore() {
  backend_.ActivateApplication();
}

void TApplication::NoteFocused(TForm* form) {
  for (const auto& owned : forms_) {
    // A form the application does not own is ignored, which keeps lastFocused_ within forms_.
    if (owned.get() == form) lastFocused_ = form;
  }
}

void TApplication::BringLastFocusedForward() {
  if (lastFocused_) lastFocused_->BringToFront();
}

}  // namespace brellow::plat
