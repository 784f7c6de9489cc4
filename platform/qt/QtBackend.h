#pragma once
// The Qt 6 Widgets backend. No Qt header leaks from here.
#include <functional>
#include <memory>

#include "core/Identity.h"
#include "platform/Backend.h"

namespace brellow::qt {

using MediaEngineFactory = std::function<std::unique_ptr<plat::IMediaEngine>()>;

// Creates the QApplication and the backend for the program `identity` names. Returns nullptr,
// after one line on stderr, when there is no display to connect to. Qt sees no command line but
// the program's name.
std::unique_ptr<plat::IBackend> CreateQtBackend(const TIdentity& identity,
                                                MediaEngineFactory engines);

// Runs `work` on the GUI thread from the message loop, in the order posted; callable from any
// thread. Dropped when there is no application (any more).
void PostToGuiThread(std::function<void()> work);

}  // namespace brellow::qt
