#pragma once
// GStreamer's registry describes every plugin it finds, and GStreamer reads all of it when it
// starts: several MiB of heap for the life of the process, for hundreds of plugins the engine
// never loads. The engine keeps a registry of its own instead, in the program's cache folder,
// that knows only the plugins its kinds play with (EnginePlugins, LightChain.h): a folder of
// links to those plugins' files is the only place GStreamer searches, and GStreamer itself
// checks each linked file's time and size at every start and rebuilds the registry when one
// changed, appeared or went. A kind whose plugins are not installed finds no link and does not
// play, as it would not with every plugin known. Internal to the GStreamer backend.
#include <filesystem>
#include <string>
#include <vector>

namespace brellow::gst {

// The file GStreamer loads `plugin` from: libgst<plugin>.so.
std::string PluginFileName(const std::string& plugin);

// Makes `folder` hold, for each of `plugins` whose file is in a folder of `searchPath` (the first
// such folder, as GStreamer's own search), a link to that file under the file's name, and
// nothing else. Returns the plugins linked, in the order given. Throws std::filesystem's errors.
std::vector<std::string> LinkPlugins(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& searchPath,
                                     const std::vector<std::string>& plugins);

// Where GStreamer would search for plugins in this process: the folders of GST_PLUGIN_PATH, then
// those of GST_PLUGIN_SYSTEM_PATH or, unset, the user's plugin folder and the system's.
std::vector<std::filesystem::path> PluginSearchPath();

// Before GStreamer starts: points it at a registry of only the engine's plugins, kept in
// `folder` (made when missing). False when the folder cannot be made or filled: GStreamer then
// keeps its own registry of every plugin, and plays as well, only heavier.
bool UseOwnRegistry(const std::filesystem::path& folder);

}  // namespace brellow::gst
