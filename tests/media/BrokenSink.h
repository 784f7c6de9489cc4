#pragma once
// A test audio sink that plays normally for a while and then fails the way a medium that is
// corrupt half-way does: an ERROR on the bus while playing.
#include <string>

namespace brellow::test {

// Registers the sink once per process under the returned factory name. It fails once its
// stream time passes `BrokenSinkFailsAfterMs`.
std::string RegisterBrokenSink();
inline constexpr int BrokenSinkFailsAfterMs = 400;

}  // namespace brellow::test
