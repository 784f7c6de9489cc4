// The entry point, and the one place that picks the backend: on Windows the Win32 backend with
// its MCI engine; elsewhere the Qt backend with the GStreamer media engine. The program reads no
// command-line arguments, and neither backend passes them on.
#include "app/untMain.h"

#if defined(_WIN32)

#include "platform/win32/Win32Backend.h"

int main() {
  // A start that asked for a minimized window (a shortcut set to "Run: Minimized") never shows
  // the splash; the backend takes that from the process's start-up information.
  auto backend = brellow::win32::CreateWin32Backend(brellow::win32::StartShowOfThisProcess());
  if (!backend) return 1;  // the reason is already on stderr
  return brellow::RunBrellow(*backend);
}

#else

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "core/Paths.h"
#include "platform/DeferredEngine.h"
#include "platform/gstreamer/GstModule.h"
#include "platform/qt/QtBackend.h"

namespace {

// The engine module (see GstModule.h), loaded at the first song and never unloaded: the engine's
// threads and objects run its code until the process ends. Null, with the reason on stderr, when
// no candidate loads; the player then reports the song as not playable and goes on.
std::unique_ptr<brellow::plat::IMediaEngine> LoadGstEngine() {
  const std::string folder = brellow::ExecutableFolder();
  const std::string candidates[] = {folder + BRELLOW_MEDIA_MODULE_NAME,
                                    folder + BRELLOW_MEDIA_MODULE_INSTALLED,
                                    BRELLOW_MEDIA_MODULE_BUILT};
  std::string why = "not found";
  for (const std::string& path : candidates) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      // A module that is there but does not load says more than the ones that are not there.
      if (brellow::FileExists(path)) why = dlerror();
      continue;
    }
    auto create = reinterpret_cast<brellow::gst::CreateEngineFn>(
        dlsym(module, brellow::gst::CreateEngineSymbol));
    if (!create) {
      why = path + " has no entry point";
      continue;
    }
    return std::unique_ptr<brellow::plat::IMediaEngine>(create(&brellow::qt::PostToGuiThread));
  }
  std::fprintf(stderr, "Brellow: no media engine (%s): %s\n", BRELLOW_MEDIA_MODULE_NAME,
               why.c_str());
  return nullptr;
}

}  // namespace

int main() {
  // GStreamer starts with the first song, not before the splash: the splash and the tray need
  // none of it. What the engine thread learns reaches the handlers through the message loop,
  // between events.
  auto backend = brellow::qt::CreateQtBackend(
      [] { return std::make_unique<brellow::plat::DeferredEngine>(&LoadGstEngine); });
  if (!backend) return 1;  // no display: the reason is already on stderr
  return brellow::RunBrellow(*backend);
}

#endif  // _WIN32
