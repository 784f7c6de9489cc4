// The entry point, and the one place that picks the backend and its media engine: on Windows the
// Win32 backend with the MCI engine; elsewhere the Qt backend with the GStreamer engine. Either
// way the backend is made for the program's identity and handed a factory of engines. The
// program reads no command-line arguments, and neither backend passes them on.
#include "app/untMain.h"

#if defined(_WIN32)

#include "platform/DeferredEngine.h"
#include "platform/win32/MciMedium.h"
#include "platform/win32/Win32Backend.h"

int main() {
  // A start that asked for a minimized window (a shortcut set to "Run: Minimized") never shows
  // the splash; the backend takes that from the process's start-up information. The MCI engine
  // is made at the first song: until then no engine thread runs and MCI's libraries are not
  // loaded (their imports are delay-loaded), which an idle tray program has no use for. What the
  // engine thread learns reaches the handlers through the message loop, between events.
  auto backend = brellow::win32::CreateWin32Backend(
      brellow::win32::StartShowOfThisProcess(), brellow::ProgramIdentity(), [] {
        return std::make_unique<brellow::plat::DeferredEngine>(
            [] { return brellow::win32::CreateMciEngine(&brellow::win32::PostToGuiThread); });
      });
  if (!backend) return 1;  // the reason is already on stderr
  return brellow::RunBrellow(*backend);
}

#else

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "core/FileSystem.h"
#include "core/Paths.h"
#include "platform/DeferredEngine.h"
#include "platform/gstreamer/GstModule.h"
#include "platform/qt/QtBackend.h"

namespace {

// The engine module (see GstModule.h), loaded at the first song and never unloaded: the engine's
// threads and objects run its code until the process ends. It is looked for beside the program
// (where a build puts it) and where an installation puts it, both relative to the program's own
// folder: nothing outside the program's installation is ever loaded. Null, with the reason on
// stderr, when no candidate loads; the player then reports the song as not playable and goes on.
std::unique_ptr<brellow::plat::IMediaEngine> LoadGstEngine() {
  const std::string folder = brellow::ExecutableFolder(brellow::HostFileSystem());
  const std::string candidates[] = {folder + BRELLOW_MEDIA_MODULE_NAME,
                                    folder + BRELLOW_MEDIA_MODULE_INSTALLED};
  std::string why = "not found";
  for (const std::string& path : candidates) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      // A module that is there but does not load says more than the ones that are not there.
      if (brellow::FileExists(brellow::HostFileSystem(), path)) why = dlerror();
      continue;
    }
    auto create = reinterpret_cast<brellow::gst::CreateEngineFn>(
        dlsym(module, brellow::gst::CreateEngineSymbol));
    if (!create) {
      why = path + " has no entry point";
      continue;
    }
    return std::unique_ptr<brellow::plat::IMediaEngine>(
        create(&brellow::qt::PostToGuiThread, brellow::ProgramIdentity().StateFolder));
  }
  std::fprintf(stderr, "%s: no media engine (%s): %s\n", brellow::ProgramIdentity().Name.c_str(),
               BRELLOW_MEDIA_MODULE_NAME, why.c_str());
  return nullptr;
}

}  // namespace

int main() {
  // GStreamer starts with the first song, not before the splash: the splash and the tray need
  // none of it. What the engine thread learns reaches the handlers through the message loop,
  // between events.
  auto backend = brellow::qt::CreateQtBackend(brellow::ProgramIdentity(), [] {
    return std::make_unique<brellow::plat::DeferredEngine>(&LoadGstEngine);
  });
  if (!backend) return 1;  // no display: the reason is already on stderr
  return brellow::RunBrellow(*backend);
}

#endif  // _WIN32
