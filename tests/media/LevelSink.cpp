#include "tests/media/LevelSink.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "tests/media/TestSink.h"

namespace brellow::test {

namespace {

struct LevelSink {
  GstBaseSink parent;
};
struct LevelSinkClass {
  GstBaseSinkClass parent;
};

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
constexpr const char* NativeFloats = "F32LE";
#else
constexpr const char* NativeFloats = "F32BE";
#endif

// Written by the streaming thread, read by the test once the medium has ended.
std::mutex levelMutex;
double peak = 0;
double sumOfSquares = 0;
long long count = 0;

GstFlowReturn Render(GstBaseSink* /*sink*/, GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const std::size_t n = map.size / sizeof(float);
  std::lock_guard lock(levelMutex);
  for (std::size_t i = 0; i < n; ++i) {
    float sample = 0;
    std::memcpy(&sample, map.data + i * sizeof(float), sizeof(float));
    const double v = std::fabs(static_cast<double>(sample));
    peak = std::max(peak, v);
    sumOfSquares += v * v;
  }
  count += static_cast<long long>(n);
  gst_buffer_unmap(buffer, &map);
  return GST_FLOW_OK;
}

// No times: the base sink then renders each buffer at once instead of waiting for the clock.
void GetTimes(GstBaseSink* /*sink*/, GstBuffer* /*buffer*/, GstClockTime* start,
              GstClockTime* end) {
  *start = GST_CLOCK_TIME_NONE;
  *end = GST_CLOCK_TIME_NONE;
}

void ClassInit(gpointer klass, gpointer /*data*/) {
  auto* sinkClass = static_cast<GstBaseSinkClass*>(klass);
  sinkClass->render = &Render;
  sinkClass->get_times = &GetTimes;
  auto* elementClass = static_cast<GstElementClass*>(klass);
  gst_element_class_set_static_metadata(elementClass, "Level test sink", "Sink/Audio",
                                        "Measures the peak and rms of what it receives",
                                        "Brellow tests");
  // Floats, so that the converter in front of the sink passes levels above full scale through.
  AddSinkPadTemplate(
      klass, gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, NativeFloats, "layout",
                                 G_TYPE_STRING, "interleaved", nullptr));
}

}  // namespace

std::string RegisterLevelSink() {
  return RegisterTestSink({"brellowlevelsink", "BrellowLevelSink", &ClassInit,
                           sizeof(LevelSinkClass), sizeof(LevelSink)});
}

void ResetLevel() {
  std::lock_guard lock(levelMutex);
  peak = 0;
  sumOfSquares = 0;
  count = 0;
}

SoundLevel MeasuredLevel() {
  std::lock_guard lock(levelMutex);
  return {peak, count ? std::sqrt(sumOfSquares / static_cast<double>(count)) : 0.0, count};
}

}  // namespace brellow::test
