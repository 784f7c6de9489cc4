#pragma once
// Handing a video sink the window it draws into, without linking GStreamer's video library: an
// audio song never needs it, and linked into the engine it would be mapped for every song. The
// library is taken from whatever loaded it already (playbin and every video sink are linked
// against it), so a pipeline without a picture never loads it. Internal to the GStreamer backend.
#include <gst/gst.h>

#include <cstdint>

namespace brellow::gst {

// The message a video sink posts, on its own thread, just before it would open a window of its
// own.
bool IsPrepareWindowHandle(GstMessage* message);

// The element as a video overlay, or nullptr when it is none (or no video library is loaded, so
// that nothing can be one). What the calls below take.
gpointer OverlayOf(GstElement* element);

// The video overlay's own calls; nothing when `overlay` is nullptr.
void SetWindowHandle(gpointer overlay, std::uintptr_t window);
void Expose(gpointer overlay);
void SetRenderRectangle(gpointer overlay, int left, int top, int width, int height);

}  // namespace brellow::gst
