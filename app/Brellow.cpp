// The entry point: the program on the Qt backend with the GStreamer media engine. The program
// reads no command-line arguments, and the backend does not pass them on to Qt.
#include "app/untMain.h"
#include "platform/DeferredEngine.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/qt/QtBackend.h"

int main() {
  // GStreamer starts with the first song, not before the splash: the splash and the tray need
  // none of it. What the engine thread learns reaches the handlers through the message loop,
  // between events.
  auto backend = brellow::qt::CreateQtBackend([] {
    return std::make_unique<brellow::plat::DeferredEngine>(
        [] { return brellow::gst::CreateGstEngine({}, &brellow::qt::PostToGuiThread); });
  });
  if (!backend) return 1;  // no display: the reason is already on stderr
  return brellow::RunBrellow(*backend);
}
