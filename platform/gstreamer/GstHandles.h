#pragma once
// Small owners and typed casts for the GLib/GStreamer C API. GStreamer's casting macros expand to
// C-style casts in our code; these helpers keep our warnings on and the ownership visible.
#include <gst/gst.h>

#include <memory>
#include <string>

namespace brellow::gst {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};
struct GstMessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GstTagListUnref {
  void operator()(GstTagList* tags) const { gst_tag_list_unref(tags); }
};
struct GstIteratorFree {
  void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
};

template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstTagListPtr = std::unique_ptr<GstTagList, GstTagListUnref>;
using GstIteratorPtr = std::unique_ptr<GstIterator, GstIteratorFree>;

// A GValue that is unset when it goes, whatever it holds by then.
class OwnedValue {
 public:
  OwnedValue() = default;
  ~OwnedValue() { g_value_unset(&value_); }
  OwnedValue(const OwnedValue&) = delete;
  OwnedValue& operator=(const OwnedValue&) = delete;
  GValue* get() { return &value_; }

 private:
  GValue value_ = G_VALUE_INIT;
};

// GObject's type system guarantees these layouts; the checked GStreamer macros do the same cast.
inline GstElement* AsElement(gpointer object) {
  return static_cast<GstElement*>(object);
}

inline bool HasProperty(gpointer object, const char* name) {
  auto* klass = reinterpret_cast<GObjectClass*>(static_cast<GTypeInstance*>(object)->g_class);
  return g_object_class_find_property(klass, name) != nullptr;
}

inline bool IsA(gpointer object, GType type) {
  return g_type_check_instance_is_a(static_cast<GTypeInstance*>(object), type);
}

// GStreamer's own wording for one of its error codes.
inline std::string GstErrorMessage(GQuark domain, gint code) {
  std::unique_ptr<gchar, GFree> text(gst_error_get_message(domain, code));
  return text ? text.get() : "Unknown error code";
}

// The text GStreamer gives for an error, or the engine's fallback when it has none.
inline std::string ErrorText(const GError* error) {
  if (error && error->message && *error->message) return error->message;
  return "Unknown error code";
}

}  // namespace brellow::gst
