#pragma once
// A media engine that is made at the first Open, not when the player is built.
//
// The player is built with the main window, before the splash shows; a real engine costs its
// framework's initialisation there (a plugin registry loaded, libraries mapped and touched), none
// of which the splash or the tray needs. Until the first Open
// nothing is open, and every call answers as an engine with nothing open does.
#include <functional>
#include <memory>

#include "platform/MediaEngine.h"

namespace brellow::plat {

class DeferredEngine final : public IMediaEngine {
 public:
  using Factory = std::function<std::unique_ptr<IMediaEngine>()>;
  explicit DeferredEngine(Factory make) : make_(std::move(make)) {}

  // Makes the engine once; a failing Open keeps it for the next one.
  void Open(const std::string& path, std::uintptr_t window) override;
  void Close() override {
    if (engine_) engine_->Close();
  }
  bool IsOpen() const override { return engine_ && engine_->IsOpen(); }
  bool HasVideo() const override { return engine_ && engine_->HasVideo(); }
  TMPModes Mode() const override { return engine_ ? engine_->Mode() : TMPModes::mpNotReady; }
  void Play() override {
    if (engine_) engine_->Play();
  }
  void Pause() override {
    if (engine_) engine_->Pause();
  }
  void Resume() override {
    if (engine_) engine_->Resume();
  }
  void Stop() override {
    if (engine_) engine_->Stop();
  }
  void Seek(std::int64_t ms) override {
    if (engine_) engine_->Seek(ms);
  }
  std::int64_t Position() const override { return engine_ ? engine_->Position() : 0; }
  std::int64_t Length() const override { return engine_ ? engine_->Length() : 0; }
  // Nothing is open before the first Open, and Open brings its own window.
  void SetWindow(std::uintptr_t window) override {
    if (engine_) engine_->SetWindow(window);
  }
  void SetRenderRect(int left, int top, int width, int height) override {
    if (engine_) engine_->SetRenderRect(left, top, width, height);
  }

 private:
  Factory make_;
  std::unique_ptr<IMediaEngine> engine_;
};

}  // namespace brellow::plat
