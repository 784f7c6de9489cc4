#pragma once
// The Win32 backend: the components on plain Win32 (windows, GDI, the shell's notification area,
// menus, common dialogs, message boxes). No Windows header leaks from here: only the entry point
// includes this file, and it needs nothing of <windows.h>.
#include <functional>
#include <memory>

#include "core/Identity.h"
#include "platform/Backend.h"

namespace brellow::win32 {

// How the process was asked to show its first window (STARTUPINFO's wShowWindow when the starter
// set one, as a shortcut set to "Run: Minimized" does).
enum class TStartShow { Normal, Minimized };
// Read from the process's STARTUPINFO.
TStartShow StartShowOfThisProcess();

using MediaEngineFactory = std::function<std::unique_ptr<plat::IMediaEngine>()>;

// Registers the window classes (named after the program `identity` names) and makes the
// program's hidden windows. Returns nullptr, after one line on stderr, when Windows refuses them.
// Each media player's engine comes from `engines`.
std::unique_ptr<plat::IBackend> CreateWin32Backend(TStartShow show, const TIdentity& identity,
                                                   MediaEngineFactory engines);

// Runs `work` on the GUI thread from the message loop (modal loops included), in the order
// posted; callable from any thread. Dropped once the backend is gone.
void PostToGuiThread(std::function<void()> work);

}  // namespace brellow::win32
