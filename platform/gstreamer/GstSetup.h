#pragma once
// Process-wide choices shared by every engine instance, in one place: GStreamer's initialisation,
// the decoders and their set-up, and what the allocator keeps.
#include <gst/gst.h>

namespace brellow::gst {

// The small General MIDI soundfont for fluiddec, or nullptr when it is not installed.
const char* SmallSoundfont();

// Gives an element the settings this player chose for its kind (fluiddec's soundfont and gain).
void ConfigureElement(GstElement* element);

// Gives every element the playbin creates the settings this player chose for it.
void ConnectElementSetup(GstElement* playbin);

// Returns the memory a closed pipeline freed to the system.
void ReleaseFreedMemory();

}  // namespace brellow::gst
