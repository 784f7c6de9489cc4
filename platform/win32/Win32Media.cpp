// The media engine of the Win32 backend: MCI devices (MciMedium.h) on the threaded engine's
// thread; what that thread learns between calls reaches the GUI thread through its queue.
#include "platform/DeferredEngine.h"
#include "platform/win32/MciMedium.h"
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {

// Made at the first song: until then no engine thread runs and MCI's libraries are not loaded
// (their imports are delay-loaded), which an idle tray program has no use for.
std::unique_ptr<plat::IMediaEngine> Win32Backend::CreateMediaEngine() {
  return std::make_unique<plat::DeferredEngine>([] { return CreateMciEngine(PostToGuiThread); });
}

}  // namespace brellow::win32
