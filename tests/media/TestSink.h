#pragma once
// Test sinks are GstBaseSink subclasses registered as element factories of their own: the
// engine names its sinks by factory, so that is how a test hands it one.
#include <gst/gst.h>

#include <string>

namespace brellow::test {

struct TestSinkType {
  const char* factory;       // the element factory name the engine is given
  const char* typeName;      // the GType's name
  GClassInitFunc classInit;  // sets the methods, the metadata and the sink pad's template
  guint classSize;
  guint instanceSize;
};

// Registers the type and its factory once per process (GStreamer initialised first); later
// calls only return the factory name.
std::string RegisterTestSink(const TestSinkType& type);

// The sink pad of a test sink: always there, taking `caps` (taken over).
void AddSinkPadTemplate(gpointer klass, GstCaps* caps);

}  // namespace brellow::test
