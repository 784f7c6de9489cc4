/*
 * Makes a base-sink subclass whose render callback accepts buffers until their timestamp reaches
 * BrokenSinkFailsAfterMs, then posts a stream decode ERROR and returns a flow error;
 * RegisterBrokenSink passes the struct sizes and ClassInit to RegisterTestSink.
 */
#include "tests/media/BrokenSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "tests/media/TestSink.h"

namespace brellow::test {

namespace {

struct BrokenSink {
  GstBaseSink parent;
};
struct BrokenSinkClass {
  GstBaseSinkClass parent;
};

GstFlowReturn Render(GstBaseSink* sink, GstBuffer* buffer) {
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  // Buffers without a timestamp always pass. With the limit at 400, a buffer stamped 399 ms
  // renders and one stamped 400 ms fails.
  if (pts == GST_CLOCK_TIME_NONE || pts < BrokenSinkFailsAfterMs * GST_MSECOND) return GST_FLOW_OK;
  // gst_element_message_full takes ownership of the duplicated text.
  gst_element_message_full(reinterpret_cast<GstElement*>(sink), GST_MESSAGE_ERROR, GST_STREAM_ERROR,
                           GST_STREAM_ERROR_DECODE, g_strdup("the medium broke while playing"),
                           nullptr, __FILE__, "Render", __LINE__);
  return GST_FLOW_ERROR;
}

void ClassInit(gpointer klass, gpointer /*data*/) {
  auto* sinkClass = static_cast<GstBaseSinkClass*>(klass);
  sinkClass->render = &Render;
  auto* element_class = static_cast<GstElementClass*>(klass);
  gst_element_class_set_static_metadata(element_class, "Broken test sink", "Sink/Audio",
                                        "Fails part-way through playing", "Brellow tests");
  // Any caps, so the sink links after whatever the pipeline delivers.
  AddSinkPadTemplate(klass, gst_caps_new_any());
}

}  // namespace

std::string RegisterBrokenSink() {
  return RegisterTestSink({"brellowbrokensink", "BrellowBrokenSink", &ClassInit,
                           sizeof(BrokenSinkClass), sizeof(BrokenSink)});
}

}  // namespace brellow::test
