#include "platform/gstreamer/VideoOverlay.h"

#include <dlfcn.h>

#include <mutex>

namespace brellow::gst {

namespace {

// The library's calls, found once the library is there; all null until then.
struct OverlayCalls {
  using SetHandle = void (*)(gpointer, guintptr);
  using Plain = void (*)(gpointer);
  using SetRectangle = gboolean (*)(gpointer, gint, gint, gint, gint);
  SetHandle setWindowHandle = nullptr;
  Plain expose = nullptr;
  SetRectangle setRenderRectangle = nullptr;
};

template <typename Call>
Call Find(void* library, const char* name) {
  return reinterpret_cast<Call>(dlsym(library, name));
}

// Only ever asked with an overlay in hand, whose type the library registered: it is loaded.
const OverlayCalls& Calls() {
  static std::mutex finding;
  static OverlayCalls calls;
  std::lock_guard lock(finding);
  if (calls.setWindowHandle) return calls;
  // RTLD_NOLOAD: a handle on the library already in the process, never a load of our own.
  void* library = dlopen("libgstvideo-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return calls;
  calls.expose = Find<OverlayCalls::Plain>(library, "gst_video_overlay_expose");
  calls.setRenderRectangle =
      Find<OverlayCalls::SetRectangle>(library, "gst_video_overlay_set_render_rectangle");
  calls.setWindowHandle =
      Find<OverlayCalls::SetHandle>(library, "gst_video_overlay_set_window_handle");
  // The handle stays open: the process keeps the library as long as anything uses it anyway.
  return calls;
}

}  // namespace

bool IsPrepareWindowHandle(GstMessage* message) {
  if (message->type != GST_MESSAGE_ELEMENT) return false;
  const GstStructure* structure = gst_message_get_structure(message);
  return structure && gst_structure_has_name(structure, "prepare-window-handle");
}

gpointer OverlayOf(GstElement* element) {
  // Registered by the video library when it is loaded; unknown until then.
  const GType overlay = g_type_from_name("GstVideoOverlay");
  if (overlay == 0 || !element ||
      !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(element), overlay))
    return nullptr;
  return element;
}

void SetWindowHandle(gpointer overlay, std::uintptr_t window) {
  if (overlay && Calls().setWindowHandle) Calls().setWindowHandle(overlay, window);
}

void Expose(gpointer overlay) {
  if (overlay && Calls().expose) Calls().expose(overlay);
}

void SetRenderRectangle(gpointer overlay, int left, int top, int width, int height) {
  if (overlay && Calls().setRenderRectangle)
    Calls().setRenderRectangle(overlay, left, top, width, height);
}

}  // namespace brellow::gst
