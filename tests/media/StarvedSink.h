#pragma once
// A test audio sink that is fed for a while and then never again, while its position follows the
// clock as an audio device's does: what a decoder that hangs, or that broke without a word, looks
// like from the sink's side.
#include <string>

namespace brellow::test {

// Registers the sink once per process under the returned factory name. Buffers from
// `StarvedSinkFedUntilMs` of stream time on are held before they reach it, until the pipeline
// is stopped.
std::string RegisterStarvedSink();
inline constexpr int StarvedSinkFedUntilMs = 400;

}  // namespace brellow::test
