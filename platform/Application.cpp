#include "platform/Application.h"

#include <cstdint>

namespace brellow::plat {

TApplication* Application = nullptr;

std::string ExceptionDisplayText(const std::string& message) {
  if (message.empty()) return message;
  const auto last = static_cast<unsigned char>(message.back());
  if (last <= static_cast<unsigned char>('.')) return message;
  return message + ".";
}

TApplication::TApplication(IBackend& backend) : backend_(backend) {
  Application = this;
  backend_.Attach(this);
}

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
  if (backend_.Dispatcher() == this) backend_.Attach(nullptr);
  if (Application == this) Application = nullptr;
}

void TApplication::CloseRequested(TForm& form) {
  if (&form == mainForm_)
    Terminate();
  else
    form.Hide();
}

std::string TApplication::WindowTitle(const TForm& form) const {
  return Title.empty() ? form.Caption : Title;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::DestroyForm(TForm* form) {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->get() == form) {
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
  RemoveEventObserver(key);
  observers_.emplace_back(key, std::move(observer));
}

void TApplication::RemoveEventObserver(const void* key) {
  std::erase_if(observers_, [key](const auto& entry) { return entry.first == key; });
}

void TApplication::ShowException(const std::exception* e) {
  // An exception outside the standard family shows with an empty message.
  const std::string message = e ? e->what() : std::string();
  backend_.MessageBox(Title, ExceptionDisplayText(message), TMsgIcon::Stop);
}

void TApplication::ShowMessage(const std::string& text) {
  backend_.MessageBox(Title, text, TMsgIcon::None);
}

bool TApplication::Confirm(const std::string& text) {
  return backend_.Confirm(Title, text);
}

void TApplication::Restore() {
  backend_.ActivateApplication();
}

void TApplication::NoteFocused(TForm* form) {
  for (const auto& owned : forms_) {
    if (owned.get() == form) lastFocused_ = form;
  }
}

void TApplication::BringLastFocusedForward() {
  if (lastFocused_) lastFocused_->BringToFront();
}

}  // namespace brellow::plat
