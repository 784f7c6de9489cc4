// The entry point: the program on the Qt backend with the GStreamer media engine.
#include "app/untMain.h"
#include "platform/gstreamer/GstEngine.h"
#include "platform/qt/QtBackend.h"

int main(int argc, char** argv) {
  auto backend =
      brellow::qt::CreateQtBackend(argc, argv, [] { return brellow::gst::CreateGstEngine(); });
  if (!backend) return 1;  // no display: the reason is already on stderr
  brellow::gst::InitGstreamer();
  return brellow::RunBrellow(*backend);
}
