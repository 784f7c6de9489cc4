#pragma once
// An engine that keeps how long its caller waited inside each call, by call: what the program's
// GUI thread spends inside the engine's API, apart from whatever else it does.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/MediaEngine.h"

namespace brellow::test {

class TimedEngine final : public plat::IMediaEngine {
  using Clock = std::chrono::steady_clock;
  // Defined before its callers: they return what it deduces.
  template <typename Call>
  auto Time(const char* name, Call call) const {
    const auto start = Clock::now();
    struct Add {
      std::map<std::string, double>& waits;
      const char* name;
      Clock::time_point start;
      ~Add() {
        waits[name] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    } add{waits_, name, start};
    return call();
  }

 public:
  explicit TimedEngine(std::unique_ptr<plat::IMediaEngine> inner) : inner_(std::move(inner)) {}

  // Milliseconds waited in each call since the last Reset, by the call's name.
  const std::map<std::string, double>& Waits() const { return waits_; }
  double TotalExcept(const std::string& name) const {
    double total = 0;
    for (const auto& [call, ms] : waits_)
      if (call != name) total += ms;
    return total;
  }
  void Reset() { waits_.clear(); }

  void Open(const std::string& path, std::uintptr_t window) override {
    Time("Open", [&] { inner_->Open(path, window); });
  }
  void Close() override {
    Time("Close", [&] { inner_->Close(); });
  }
  bool IsOpen() const override { return Time("IsOpen", [&] { return inner_->IsOpen(); }); }
  bool HasVideo() const override { return Time("HasVideo", [&] { return inner_->HasVideo(); }); }
  plat::TMPModes Mode() const override { return Time("Mode", [&] { return inner_->Mode(); }); }
  void Play() override {
    Time("Play", [&] { inner_->Play(); });
  }
  void Pause() override {
    Time("Pause", [&] { inner_->Pause(); });
  }
  void Resume() override {
    Time("Resume", [&] { inner_->Resume(); });
  }
  void Stop() override {
    Time("Stop", [&] { inner_->Stop(); });
  }
  void Seek(std::int64_t ms) override {
    Time("Seek", [&] { inner_->Seek(ms); });
  }
  std::int64_t Position() const override {
    return Time("Position", [&] { return inner_->Position(); });
  }
  std::int64_t Length() const override {
    return Time("Length", [&] { return inner_->Length(); });
  }
  void SetWindow(std::uintptr_t window) override {
    Time("SetWindow", [&] { inner_->SetWindow(window); });
  }
  void SetRenderRect(int left, int top, int width, int height) override {
    Time("SetRenderRect", [&] { inner_->SetRenderRect(left, top, width, height); });
  }

 private:
  std::unique_ptr<plat::IMediaEngine> inner_;
  mutable std::map<std::string, double> waits_;
};

}  // namespace brellow::test
