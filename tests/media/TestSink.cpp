/*
 * Registers a test sink's GType as a GstBaseSink subclass with its own element factory, once per
 * type name per process, and adds the always-present sink pad template that each class uses.
 */
#include "tests/media/TestSink.h"

#include <gst/base/gstbasesink.h>

#include <mutex>

#include "platform/gstreamer/GstEngine.h"

namespace brellow::test {

std::string RegisterTestSink(const TestSinkType& sink) {
  static std::mutex registering;
  std::lock_guard lock(registering);
  // The mutex makes the check and the registration one step, so two threads never register the
  // same name twice.
  if (g_type_from_name(sink.typeName) == 0) {
    gst::InitGstreamer();
    const GType type =
        g_type_register_static_simple(gst_base_sink_get_type(), sink.typeName, sink.classSize,
                                      sink.classInit, sink.instanceSize, nullptr, GTypeFlags{});
    gst_element_register(nullptr, sink.factory, GST_RANK_NONE, type);
  }
  return sink.factory;
}

void AddSinkPadTemplate(gpointer klass, GstCaps* caps) {
  gst_element_class_add_pad_template(
      static_cast<GstElementClass*>(klass),
      gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);
}

}  // namespace brellow::test
