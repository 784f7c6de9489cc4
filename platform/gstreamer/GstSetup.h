#pragma once
// Process-wide choices shared by every engine instance.

namespace brellow::gst {

// The small General MIDI soundfont for fluiddec, or nullptr when it is not installed.
const char* SmallSoundfont();

}  // namespace brellow::gst
