// The media engine of the Win32 backend.
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

// The place where the MCI engine plugs in. Until it does, nothing ever opens: every Open fails
// with the media player's own error, so a song is reported as not playable and the program goes
// on; with nothing open, every other call is what the player expects of a closed device.
class NoMediaEngine final : public plat::IMediaEngine {
 public:
  void Open(const std::string&, std::uintptr_t) override {
    throw plat::EMCIDeviceError("This build of the program cannot play media files");
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  bool HasVideo() const override { return false; }
  plat::TMPModes Mode() const override { return plat::TMPModes::mpNotReady; }
  void Play() override {}
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void Seek(std::int64_t) override {}
  std::int64_t Position() const override { return 0; }
  std::int64_t Length() const override { return 0; }
  void SetWindow(std::uintptr_t) override {}
  void SetRenderRect(int, int, int, int) override {}
};

}  // namespace

std::unique_ptr<plat::IMediaEngine> Win32Backend::CreateMediaEngine() {
  return std::make_unique<NoMediaEngine>();
}

}  // namespace brellow::win32
