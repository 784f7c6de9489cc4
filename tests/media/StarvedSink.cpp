#include "tests/media/StarvedSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "tests/media/TestSink.h"

namespace brellow::test {

namespace {

struct StarvedSink {
  GstBaseSink parent;
};
struct StarvedSinkClass {
  GstBaseSinkClass parent;
};

// A blocking probe on the sink's own pad, added before anyone else's: earlier buffers pass, the
// first later one blocks the streaming thread there until the pad flushes.
GstPadProbeReturn Hold(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer /*unused*/) {
  if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) == 0) return GST_PAD_PROBE_PASS;
  const auto* buffer = static_cast<GstBuffer*>(info->data);
  const bool early = buffer->pts == GST_CLOCK_TIME_NONE ||
                     buffer->pts < static_cast<GstClockTime>(StarvedSinkFedUntilMs) * GST_MSECOND;
  return early ? GST_PAD_PROBE_PASS : GST_PAD_PROBE_OK;
}

gboolean Start(GstBaseSink* sink) {
  gst_pad_add_probe(sink->sinkpad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, &Hold, nullptr, nullptr);
  return TRUE;
}

GstFlowReturn Render(GstBaseSink* /*sink*/, GstBuffer* /*buffer*/) {
  return GST_FLOW_OK;
}

gboolean (*ParentQuery)(GstElement* element, GstQuery* query) = nullptr;

// While playing, the position follows the clock, as an audio sink's does from its device's clock,
// whether or not anything reaches it.
gboolean Query(GstElement* element, GstQuery* query) {
  GstFormat format = GST_FORMAT_UNDEFINED;
  if (query->type == GST_QUERY_POSITION) gst_query_parse_position(query, &format, nullptr);
  GstClock* clock = gst_element_get_clock(element);
  if (query->type != GST_QUERY_POSITION || format != GST_FORMAT_TIME || !clock ||
      element->current_state != GST_STATE_PLAYING) {
    if (clock) gst_object_unref(clock);
    return ParentQuery(element, query);
  }
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(element);
  gst_query_set_position(query, GST_FORMAT_TIME,
                         static_cast<gint64>(now > base ? now - base : 0));
  return TRUE;
}

void ClassInit(gpointer klass, gpointer /*data*/) {
  auto* sinkClass = static_cast<GstBaseSinkClass*>(klass);
  sinkClass->start = &Start;
  sinkClass->render = &Render;
  auto* elementClass = static_cast<GstElementClass*>(klass);
  ParentQuery = elementClass->query;
  elementClass->query = &Query;
  gst_element_class_set_static_metadata(static_cast<GstElementClass*>(klass),
                                        "Starved test sink", "Sink/Audio",
                                        "Given nothing after a while", "Brellow tests");
  AddSinkPadTemplate(klass, gst_caps_new_any());
}

}  // namespace

std::string RegisterStarvedSink() {
  return RegisterTestSink({"brellowstarvedsink", "BrellowStarvedSink", &ClassInit,
                           sizeof(StarvedSinkClass), sizeof(StarvedSink)});
}

}  // namespace brellow::test
