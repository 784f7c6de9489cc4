#include "platform/gstreamer/PluginRegistry.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/gstreamer/LightChain.h"

namespace brellow::gst {

namespace fs = std::filesystem;

namespace {

// The folders of a search path as GStreamer splits one; none for an empty one.
void AppendFolders(const char* list, std::vector<fs::path>& folders) {
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(G_SEARCHPATH_SEPARATOR);
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!folder.empty()) folders.emplace_back(folder);
  }
}

const char* EitherVariable(const char* versioned, const char* plain) {
  const char* value = g_getenv(versioned);
  return value ? value : g_getenv(plain);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code failed;
  return fs::equivalent(a, b, failed);
}

// Points `link` at `target`, replacing whatever is there in one step, so that a GStreamer
// starting meanwhile in another process sees the old link or the new one, never none.
void PlaceLink(const fs::path& link, const fs::path& target) {
  std::error_code failed;
  if (fs::is_symlink(link, failed) && fs::read_symlink(link, failed) == target) return;
  const fs::path fresh = link.string() + ".new." + std::to_string(getpid());
  fs::remove(fresh, failed);
  fs::create_symlink(target, fresh);
  fs::rename(fresh, link, failed);
  if (failed) {
    fs::remove(fresh);
    // Another process placed the same link at the same moment.
    if (!(fs::is_symlink(link) && fs::read_symlink(link) == target)) throw fs::filesystem_error(
        "cannot place the plugin link", link, target, failed);
  }
}

}  // namespace

std::string PluginFileName(const std::string& plugin) {
  return "libgst" + plugin + ".so";
}

std::vector<std::string> LinkPlugins(const fs::path& folder, const std::vector<fs::path>& searchPath,
                                     const std::vector<std::string>& plugins) {
  fs::create_directories(folder);
  std::vector<std::string> linked;
  std::set<std::string> kept;
  for (const std::string& plugin : plugins) {
    const std::string name = PluginFileName(plugin);
    for (const fs::path& place : searchPath) {
      if (SameFile(place, folder)) continue;  // our own links are no source of plugins
      const fs::path target = fs::absolute(place / name);
      std::error_code failed;
      if (!fs::is_regular_file(target, failed)) continue;
      PlaceLink(folder / name, target);
      linked.push_back(plugin);
      kept.insert(name);
      break;
    }
  }
  // A plugin no longer listed, or no longer installed, goes from the registry at the next start.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (kept.count(name) != 0 || name.find(".new.") != std::string::npos) continue;
    std::error_code failed;
    fs::remove(entry.path(), failed);
  }
  return linked;
}

std::vector<fs::path> PluginSearchPath() {
  std::vector<fs::path> folders;
  AppendFolders(EitherVariable("GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"), folders);
  if (const char* system = EitherVariable("GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH")) {
    AppendFolders(system, folders);
  } else {
    folders.push_back(fs::path(g_get_user_data_dir()) / "gstreamer-1.0" / "plugins");
    folders.emplace_back(BRELLOW_GST_PLUGINS_DIR);
  }
  return folders;
}

bool UseOwnRegistry(const fs::path& folder) {
  // GStreamer splits its plugin path at the separator: a folder whose name holds one would be
  // searched as two folders that hold nothing, and no song would play.
  if (folder.string().find(G_SEARCHPATH_SEPARATOR) != std::string::npos) return false;
  try {
    const fs::path plugins = folder / "plugins";
    LinkPlugins(plugins, PluginSearchPath(), EnginePlugins());
    // GStreamer reads these once, when it starts; nothing else in the process reads them.
    g_setenv("GST_REGISTRY_1_0", (folder / "registry.bin").c_str(), TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", plugins.c_str(), TRUE);
    // Set and empty: the plugins of GST_PLUGIN_PATH are linked above when listed, and no others.
    g_setenv("GST_PLUGIN_PATH_1_0", "", TRUE);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace brellow::gst
