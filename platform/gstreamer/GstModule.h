#pragma once
// The engine as a module of its own, which the program loads at its first song: linked into the
// program, GStreamer's libraries (and the libraries they pull in) would be mapped and relocated
// at every start, before the splash, though a tray player may sit a whole session without a song.
#include <string>

#include "platform/gstreamer/GstEngine.h"

namespace brellow::gst {

// The module's one entry point: a new engine, owned by the caller, whose reports go through
// `post`; `programFolder` names the program's folders (TIdentity::StateFolder), where in the
// user's cache folder the engine keeps its registry of plugins. The module must stay loaded
// while the engine or anything it started exists.
using CreateEngineFn = plat::IMediaEngine* (*)(const PostToOwner& post,
                                               const std::string& programFolder);
inline constexpr const char* CreateEngineSymbol = "GstModuleCreateEngine";

}  // namespace brellow::gst
