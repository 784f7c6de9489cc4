#pragma once
// Fixed decoding chains for the kinds of media whose elements are known from the file's name:
//   filesrc ! [parser !] decoder ! audioconvert ! audioresample ! audio sink
// Internal to the GStreamer backend.
//
// playbin finds the same decoder for these files, but only after typefinding them, autoplugging
// through decodebin and building playsink's converters and filters around the sink, all of which
// stays in memory for as long as the song plays (docs/benchmarks.md). A chain that is
// not installed, or that cannot play the file, is not an error: playbin then gets the file.
#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gstreamer/GstHandles.h"

namespace brellow::gst {

// The element factories of the chain for `path` between the file source and the converters, in
// order, e.g. "mpegaudioparse mpg123audiodec"; empty when its kind has no fixed chain (video, an
// unknown extension) or one of the chain's elements is not installed.
std::string LightChainFor(const std::string& path);
// The same, with `installed` telling which element factories there are.
std::string LightChainFor(const std::string& path, bool (*installed)(const char* factory));

// Every GStreamer plugin the engine plays any kind with, each once, by the name of its file
// (libgst<name>.so): the fixed chains' and what playbin plugs for each kind.
std::vector<std::string> EnginePlugins();

// A stopped pipeline playing `path` through its fixed chain into `sink` (floating: the pipeline
// takes it over; dropped when nothing is built). nullptr when LightChainFor is empty.
GstRef<GstElement> BuildLightChain(const std::string& path, GstElement* sink);

// The stream's bit rate in bits per second as the tags that reached `pipeline`'s sinks tell it,
// or 0 while none did.
std::uint32_t TaggedBitrate(GstElement* pipeline);

}  // namespace brellow::gst
