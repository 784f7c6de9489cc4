#pragma once
// Files the engine refuses before GStreamer sees them. Internal to the GStreamer backend.
#include <string>

namespace brellow::gst {

// True for a regular file whose header gives a decoder a zero to divide by: a MIDI file (bare or
// in an RMID wrapper) with no ticks per quarter note or per frame. Such a file plays with no
// length and never ends. Anything that is not a regular file, or cannot be read, is left to
// GStreamer; never blocks on a FIFO.
bool WouldDivideByZero(const std::string& path);

// The same test on the first bytes of a file.
bool HeaderDividesByZero(const std::string& head);

}  // namespace brellow::gst
