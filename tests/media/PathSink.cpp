/*
 * Defines a GstBaseSink subclass whose start and stop callbacks count running instances, and whose
 * preroll callback records the factory name of the outermost bin that holds it. All of this lives
 * in globals guarded by one mutex. Tests register the sink through RegisterTestSink, hand its
 * factory name to the engine, and then read the globals through the accessor functions.
 */
#include "tests/media/PathSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <mutex>

#include "tests/media/TestSink.h"

namespace brellow::test {

namespace {

struct PathSink {
  GstBaseSink parent;
};
struct PathSinkClass {
  GstBaseSinkClass parent;
};

std::mutex pathMutex;
std::string lastFactory;
// Start calls minus stop calls, over every instance.
int running = 0;

gboolean Start(GstBaseSink* /*sink*/) {
  std::lock_guard lock(pathMutex);
  ++running;
  return TRUE;
}

gboolean Stop(GstBaseSink* /*sink*/) {
  std::lock_guard lock(pathMutex);
  --running;
  return TRUE;
}

// Called with the first buffer, when the sink sits in its final place (playbin tries a sink on
// its own before it places it).
GstFlowReturn Preroll(GstBaseSink* sink, GstBuffer* /*buffer*/) {
  // Walks up the parent chain holding one reference at each step: gst_object_get_parent returns a
  // new reference, so the previous one is dropped, and the loop ends at the object with no parent.
  auto* top = static_cast<GstObject*>(gst_object_ref(sink));
  while (GstObject* parent = gst_object_get_parent(top)) {
    gst_object_unref(top);
    top = parent;
  }
  // A bin that was not made from a factory yields null here, which leaves the recorded name empty.
  GstElementFactory* factory = gst_element_get_factory(reinterpret_cast<GstElement*>(top));
  std::string name;
  if (factory) {
    gchar* text = gst_object_get_name(reinterpret_cast<GstObject*>(factory));
    name = text ? text : "";
    g_free(text);
  }
  gst_object_unref(top);
  std::lock_guard lock(pathMutex);
  lastFactory = name;
  return GST_FLOW_OK;
}

GstFlowReturn Render(GstBaseSink* /*sink*/, GstBuffer* /*buffer*/) {
  return GST_FLOW_OK;
}

void ClassInit(gpointer klass, gpointer /*data*/) {
  auto* sinkClass = static_cast<GstBaseSinkClass*>(klass);
  sinkClass->preroll = &Preroll;
  sinkClass->render = &Render;
  sinkClass->start = &Start;
  sinkClass->stop = &Stop;
  auto* elementClass = static_cast<GstElementClass*>(klass);
  gst_element_class_set_static_metadata(elementClass, "Path test sink", "Sink/Audio",
                                        "Tells which pipeline it was put in", "Brellow tests");
  AddSinkPadTemplate(klass, gst_caps_new_any());
}

}  // namespace

std::string RegisterPathSink() {
  return RegisterTestSink(
      {"brellowpathsink", "BrellowPathSink", &ClassInit, sizeof(PathSinkClass), sizeof(PathSink)});
}

std::string LastPipelineFactory() {
  std::lock_guard lock(pathMutex);
  return lastFactory;
}

void ResetPipelineFactory() {
  std::lock_guard lock(pathMutex);
  lastFactory.clear();
}

int RunningPathSinks() {
  std::lock_guard lock(pathMutex);
  return running;
}

}  // namespace brellow::test
