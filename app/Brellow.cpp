// The entry point: the program on the Qt backend with the GStreamer media engine. The program
// reads no command-line arguments, and the backend does not pass them on to Qt.
#include "app/untMain.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/qt/QtBackend.h"

int main() {
  auto backend = brellow::qt::CreateQtBackend([] { return brellow::gst::CreateGstEngine(); });
  if (!backend) return 1;  // no display: the reason is already on stderr
  return brellow::RunBrellow(*backend);
}
