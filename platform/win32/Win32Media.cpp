// The media engine of the Win32 backend: MCI devices (MciMedium.h) on the threaded engine's
// thread; what that thread learns between calls reaches the GUI thread through its queue.
#include "platform/win32/MciMedium.h"
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {

std::unique_ptr<plat::IMediaEngine> Win32Backend::CreateMediaEngine() {
  return CreateMciEngine(PostToGuiThread);
}

}  // namespace brellow::win32
