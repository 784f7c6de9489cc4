#pragma once
// A test audio sink that measures what reaches it instead of playing it: the peak and the rms of
// every sample, as 32-bit floats, so that a level above full scale shows as such instead of being
// clipped. It ignores the clock, so a medium renders as fast as it decodes.
#include <string>

namespace brellow::test {

struct SoundLevel {
  double peak = 0;  // largest absolute sample; 1.0 is full scale
  double rms = 0;
  long long samples = 0;
};

// Registers the sink once per process under the returned factory name.
std::string RegisterLevelSink();
// Forgets what was measured so far.
void ResetLevel();
// What every level sink of the process has received since the last reset.
SoundLevel MeasuredLevel();

}  // namespace brellow::test
