#include "platform/DeferredEngine.h"

#include "platform/Medium.h"

namespace brellow::plat {

void DeferredEngine::Open(const std::string& path, std::uintptr_t window) {
  if (!engine_) {
    engine_ = make_ ? make_() : nullptr;
    // The player reports this as any engine's failure to open, and stays usable.
    if (!engine_) throw EMCIDeviceError(NoEngineMessage);
  }
  engine_->Open(path, window);
}

}  // namespace brellow::plat
