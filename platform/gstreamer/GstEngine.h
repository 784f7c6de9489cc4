#pragma once
// The media engine on GStreamer. No GStreamer header leaks from here.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/MediaEngine.h"
#include "platform/ThreadedEngine.h"

namespace brellow::gst {

using plat::PostToOwner;

struct GstEngineOptions {
  // Element factory names for the sinks; empty: the system's defaults. Tests put fakesink here.
  std::string audioSink;
  std::string videoSink;
  // Kinds whose decoding chain is known play on that chain instead of playbin (LightChain.h).
  // Off, playbin plays everything; tests compare the two.
  bool lightChains = true;
  // How long a medium sits stopped, or at its end, before it lets go of its pipeline and with it
  // the sound server's stream and the streaming threads, which would otherwise wake the process
  // (and the sound server) for as long as it sits. The next Play builds the pipeline again.
  std::chrono::milliseconds restAfter{3000};
};

// Where every engine of the process keeps its own registry of the plugins it plays with
// (PluginRegistry.h). Takes effect only before GStreamer starts (the first InitGstreamer);
// never called: GStreamer's own registry of every plugin on the system.
void KeepRegistryIn(const std::string& folder);
// That folder for a program whose folders are named `programFolder`: inside the user's cache
// folder ($XDG_CACHE_HOME, or ~/.cache), one per processor architecture.
std::string RegistryFolderFor(const std::string& programFolder);

// Initialises GStreamer once per process and sets the decoder ranks the engine prefers.
void InitGstreamer();

// A GstMedium in the threaded engine (platform/ThreadedEngine.h): all of GStreamer's work runs on
// an engine thread of the engine's own, and the owner's calls wait for it with a deadline.
// `post` carries what the engine thread learns (end of stream, errors, the position) to the
// owner's thread. Empty: it is taken over at once on the engine thread, behind a lock.
std::unique_ptr<plat::IMediaEngine> CreateGstEngine(const GstEngineOptions& options = {},
                                                    PostToOwner post = {});

}  // namespace brellow::gst
