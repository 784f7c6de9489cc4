// The engine's own registry of plugins: which files its folder of links holds, that GStreamer
// then knows those plugins and no others, that a kind whose plugins are missing does not play
// while the others do, and that the registry is written again when a plugin file changes, and
// only then.
#include <gmock/gmock.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/MediaKinds.h"
#include "platform/gstreamer/LightChain.h"
#include "platform/gstreamer/PluginRegistry.h"
#include "tests/media/MediaTestSupport.h"

namespace brellow::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsSubsetOf;
using ::testing::UnorderedElementsAreArray;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "plugin";
}

// The names in a folder, with where each link points ("" for what is not a link).
std::map<std::string, std::string> Links(const fs::path& folder) {
  std::map<std::string, std::string> links;
  for (const auto& entry : fs::directory_iterator(folder))
    links[entry.path().filename().string()] =
        entry.is_symlink() ? fs::read_symlink(entry.path()).string() : "";
  return links;
}

TEST(PluginLinks, LinkEachListedPluginFromTheFirstFolderThatHasItAndNothingElse) {
  testing::TempDir temp("brellow-links");
  const fs::path mine = fs::path(temp.Root()) / "mine";
  const fs::path user = fs::path(temp.Root()) / "user";
  const fs::path system = fs::path(temp.Root()) / "system";
  Touch(user / "libgstwavparse.so");
  Touch(system / "libgstwavparse.so");
  Touch(system / "libgstmidi.so");
  Touch(system / "libgstunlisted.so");
  fs::create_directories(system / "libgstopenmpt.so");  // a folder is no plugin
  // What an earlier start left: a plugin since dropped from the list, a link that points at a
  // file that moved, and a link to a plugin since uninstalled.
  fs::create_directories(mine);
  fs::create_symlink(system / "libgstunlisted.so", mine / "libgstunlisted.so");
  fs::create_symlink(user / "libgstmidi.so", mine / "libgstmidi.so");
  fs::create_symlink(system / "libgstmodplug.so", mine / "libgstmodplug.so");

  const auto linked = gst::LinkPlugins(mine, {mine, user, system},
                                       {"wavparse", "midi", "openmpt", "modplug"});

  EXPECT_THAT(linked, ElementsAre("wavparse", "midi"));
  EXPECT_EQ(Links(mine), (std::map<std::string, std::string>{
                             {"libgstwavparse.so", (user / "libgstwavparse.so").string()},
                             {"libgstmidi.so", (system / "libgstmidi.so").string()},
                         }));
  // Done again, nothing changes.
  EXPECT_THAT(gst::LinkPlugins(mine, {user, system}, {"wavparse", "midi", "openmpt", "modplug"}),
              ElementsAre("wavparse", "midi"));
  EXPECT_EQ(Links(mine).size(), 2u);
}

TEST(PluginLinks, ARelativeSearchFolderIsLinkedByItsWholePath) {
  testing::TempDir temp("brellow-links");
  Touch(fs::path(temp.Root()) / "plugins" / "libgstmidi.so");
  const fs::path was = fs::current_path();
  fs::current_path(temp.Root());
  const auto linked = gst::LinkPlugins("mine", {"plugins"}, {"midi"});
  fs::current_path(was);
  EXPECT_THAT(linked, ElementsAre("midi"));
  EXPECT_EQ(Links(fs::path(temp.Root()) / "mine")["libgstmidi.so"],
            (fs::path(temp.Root()) / "plugins" / "libgstmidi.so").string());
}

// GStreamer would split such a folder's name in two and find no plugin at all: GStreamer's own
// registry is better than none.
TEST(PluginLinks, AFolderWhoseNameHoldsThePathSeparatorIsRefused) {
  testing::TempDir temp("brellow-links");
  const fs::path folder = fs::path(temp.Root()) / "a:b";
  EXPECT_FALSE(gst::UseOwnRegistry(folder));
  EXPECT_FALSE(fs::exists(folder)) << "made a folder it cannot use";
}

// ----- the registry GStreamer then reads, in a process of its own per variant -----------------

struct ProbeRun {
  std::set<std::string> plugins;
  std::map<std::string, std::string> opened;  // file -> "open" or the error's text
};

// Runs the probe with `folder` as the registry's folder; `systemPath` set (non-empty) becomes
// GStreamer's system plugin path for it.
ProbeRun Probe(const fs::path& folder, const std::vector<std::string>& files,
               const std::string& systemPath = {}) {
  std::string command;
  if (!systemPath.empty()) command = "GST_PLUGIN_SYSTEM_PATH_1_0='" + systemPath + "' ";
  command += "'" BRELLOW_REGISTRY_PROBE "' '" + folder.string() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  ProbeRun run;
  std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), &pclose);
  if (!out) return run;
  std::array<char, 4096> line{};
  while (std::fgets(line.data(), line.size(), out.get())) {
    std::string text(line.data());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("plugin ", 0) == 0) run.plugins.insert(text.substr(7));
    if (text.rfind("open ", 0) == 0) run.opened[text.substr(5)] = "open";
    if (text.rfind("error ", 0) == 0) {
      const std::size_t colon = text.find(": ");
      run.opened[text.substr(6, colon - 6)] = text.substr(colon + 2);
    }
  }
  return run;
}

std::set<std::string> Listed() {
  const auto all = gst::EnginePlugins();
  return {all.begin(), all.end()};
}

// Every plugin of the list is installed by the project's scripts, GStreamer knows exactly those,
// and every kind plays through them.
TEST(OwnRegistry, KnowsTheListedPluginsAloneAndPlaysEveryKind) {
  testing::TempDir temp("brellow-registry");
  std::vector<std::string> samples;
  for (const char* ext : {"wav", "mp3", "mp2", "mid", "rmi", "mod", "avi", "mpeg", "mpg"})
    samples.push_back(Media().Sample(ext));

  const ProbeRun run = Probe(temp.Root(), samples);

  EXPECT_EQ(run.plugins, Listed());
  EXPECT_TRUE(fs::is_regular_file(fs::path(temp.Root()) / "registry.bin"));
  for (const std::string& sample : samples) EXPECT_EQ(run.opened.at(sample), "open") << sample;
}

// GStreamer's system path holding every listed plugin but the module players': a module does
// not play, with GStreamer's own words for it, and everything else does.
TEST(OwnRegistry, AKindWhosePluginsAreMissingIsNotPlayableAndTheOthersPlay) {
  testing::TempDir temp("brellow-registry");
  const fs::path system = fs::path(temp.Root()) / "system";
  fs::create_directories(system);
  for (const std::string& plugin : gst::EnginePlugins()) {
    if (plugin == "openmpt" || plugin == "modplug") continue;
    for (const fs::path& place : gst::PluginSearchPath()) {
      const fs::path file = place / gst::PluginFileName(plugin);
      if (!fs::exists(file)) continue;
      fs::create_symlink(file, system / gst::PluginFileName(plugin));
      break;
    }
  }
  const std::string mod = Media().Sample("mod");
  const std::string wav = Media().Sample("wav");

  const ProbeRun run = Probe(fs::path(temp.Root()) / "cache", {mod, wav}, system.string());

  EXPECT_EQ(run.plugins.count("openmpt") + run.plugins.count("modplug"), 0u);
  EXPECT_NE(run.opened.at(mod), "open");
  EXPECT_FALSE(run.opened.at(mod).empty());
  EXPECT_EQ(run.opened.at(wav), "open");
}

fs::file_time_type WrittenAt(const fs::path& file) {
  return fs::last_write_time(file);
}

// The registry is written when a plugin file on the list changes, appears or goes, and only
// then; a plugin that went is forgotten, and its kind no longer plays.
TEST(OwnRegistry, IsWrittenAgainWhenAListedPluginFileChangesAndOnlyThen) {
  testing::TempDir temp("brellow-registry");
  const fs::path system = fs::path(temp.Root()) / "system";
  const fs::path cache = fs::path(temp.Root()) / "cache";
  fs::create_directories(system);
  // WAV's parser as a copy of our own, whose time can change; the rest linked.
  for (const std::string& plugin : gst::EnginePlugins()) {
    for (const fs::path& place : gst::PluginSearchPath()) {
      const fs::path file = place / gst::PluginFileName(plugin);
      if (!fs::exists(file)) continue;
      if (plugin == "wavparse")
        fs::copy_file(file, system / gst::PluginFileName(plugin));
      else
        fs::create_symlink(file, system / gst::PluginFileName(plugin));
      break;
    }
  }
  const fs::path registry = cache / "registry.bin";
  const std::string wav = Media().Sample("wav");
  ASSERT_EQ(Probe(cache, {wav}, system.string()).opened.at(wav), "open");
  const auto first = WrittenAt(registry);

  // File times are coarse on some file systems: make sure a rewrite would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(Probe(cache, {wav}, system.string()).opened.at(wav), "open");
  EXPECT_EQ(WrittenAt(registry), first) << "written again with nothing changed";

  const fs::path parser = system / gst::PluginFileName("wavparse");
  fs::last_write_time(parser, fs::last_write_time(parser) + std::chrono::hours(1));
  ASSERT_EQ(Probe(cache, {wav}, system.string()).opened.at(wav), "open");
  const auto second = WrittenAt(registry);
  EXPECT_NE(second, first) << "not written again after a plugin file changed";

  fs::remove(parser);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const ProbeRun gone = Probe(cache, {wav}, system.string());
  EXPECT_NE(WrittenAt(registry), second) << "not written again after a plugin file went";
  EXPECT_EQ(gone.plugins.count("wavparse"), 0u);
  EXPECT_THAT(gone.plugins, IsSubsetOf(Listed()));
  EXPECT_NE(gone.opened.at(wav), "open");
}

// Every element of every fixed chain comes from a plugin on the list, so that the list cannot
// miss what a chain is built of.
TEST(OwnRegistry, EveryChainsElementsComeFromListedPlugins) {
  gst::InitGstreamer();
  const std::set<std::string> listed = Listed();
  for (const MediaKindRow& row : MediaKindTable()) {
    // Every stage's first choice, installed or not.
    const std::string chain =
        gst::LightChainFor("/m/a" + std::string(row.extension), [](const char*) { return true; });
    std::size_t at = 0;
    while (at < chain.size()) {
      const std::size_t space = chain.find(' ', at);
      const std::string factory = chain.substr(at, space - at);
      at = space == std::string::npos ? chain.size() : space + 1;
      GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), factory.c_str());
      ASSERT_NE(feature, nullptr) << factory;
      const std::string plugin = gst_plugin_feature_get_plugin_name(feature);
      gst_object_unref(feature);
      EXPECT_EQ(listed.count(plugin), 1u) << factory << " of " << plugin;
    }
  }
}

}  // namespace
}  // namespace brellow::test
