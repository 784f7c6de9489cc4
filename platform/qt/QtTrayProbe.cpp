#include "platform/qt/QtTrayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace brellow::qt {
namespace {

// The tray lays the probes out within a few milliseconds on an idle machine; these leave room
// for a busy one without holding the icons back for long.
constexpr int PollMs = 10;
constexpr int GiveUpMs = 1500;
// Two reads this far apart that agree: the tray has finished moving things.
constexpr int SteadyPolls = 2;
constexpr std::uint32_t RequestDock = 0;
constexpr std::uint32_t XEmbedMapped = 1;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply>
Owned<Reply> Own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  auto reply = Own(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The visual the tray asks its icons to use (an ARGB one under a compositor), or none.
xcb_visualid_t TrayVisual(xcb_connection_t* c, xcb_window_t tray) {
  const xcb_atom_t atom = Atom(c, "_NET_SYSTEM_TRAY_VISUAL");
  auto reply = Own(xcb_get_property_reply(
      c, xcb_get_property(c, 0, tray, atom, XCB_ATOM_VISUALID, 0, 1), nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return XCB_NONE;
  std::uint32_t id = 0;
  std::memcpy(&id, xcb_get_property_value(reply.get()), 4);
  return id;
}

std::uint8_t DepthOf(const xcb_screen_t* screen, xcb_visualid_t visual) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) return d.data->depth;
    }
  }
  return 0;
}

}  // namespace

TrayPlacementProbe::TrayPlacementProbe(QString name, QByteArray windowClass, Done done)
    : name_(std::move(name)), class_(std::move(windowClass)), done_(std::move(done)) {
  poll_.setInterval(PollMs);
  connect(&poll_, &QTimer::timeout, this, &TrayPlacementProbe::Poll);
}

TrayPlacementProbe::~TrayPlacementProbe() {
  Close();
}

TrayPlacement TrayPlacementProbe::FromPlaces(int firstX, int firstY, int secondX, int secondY) {
  const int dx = secondX - firstX, dy = secondY - firstY;
  // The tray's direction is the axis along which the two lie apart.
  const int along = std::abs(dx) >= std::abs(dy) ? dx : dy;
  if (along > 0) return TrayPlacement::NewLast;
  if (along < 0) return TrayPlacement::NewFirst;
  return TrayPlacement::Unknown;
}

void TrayPlacementProbe::Start() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) return Finish(TrayPlacement::Unknown);
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return Finish(TrayPlacement::Unknown);
  const xcb_screen_t* screen = screens.data;
  root_ = screen->root;

  const xcb_atom_t selection =
      Atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  auto owner = Own(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, selection), nullptr));
  tray_ = owner ? owner->owner : XCB_NONE;
  if (tray_ == XCB_NONE) return Finish(TrayPlacement::Unknown);

  // Nothing of the probes shows: in the tray's own visual they are fully transparent; in the
  // screen's they take their parent's background, which is the tray's.
  const xcb_visualid_t visual = TrayVisual(connection_, tray_);
  const std::uint8_t depth = visual != XCB_NONE ? DepthOf(screen, visual) : 0;
  const xcb_atom_t xembedInfo = Atom(connection_, "_XEMBED_INFO");
  const xcb_atom_t netWmName = Atom(connection_, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(connection_, "UTF8_STRING");
  const QByteArray name = name_.toUtf8();
  for (std::uint32_t& probe : probes_) {
    probe = xcb_generate_id(connection_);
    if (depth != 0 && depth != screen->root_depth) {
      const xcb_colormap_t colormap = xcb_generate_id(connection_);
      xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, root_, visual);
      const std::uint32_t values[] = {0, 0, colormap};
      xcb_create_window(connection_, depth, probe, root_, -100, -100, 16, 16, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
      xcb_free_colormap(connection_, colormap);
    } else {
      const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE};
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, -100, -100, 16, 16, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP,
                        values);
    }
    const std::uint32_t info[] = {0, XEmbedMapped};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, xembedInfo, xembedInfo, 32, 2,
                        info);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, std::uint32_t(name.size()), name.constData());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, netWmName, utf8, 8,
                        std::uint32_t(name.size()), name.constData());
    if (!class_.isEmpty()) {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_CLASS,
                          XCB_ATOM_STRING, 8, std::uint32_t(class_.size()), class_.constData());
    }
  }
  // The second goes in only once the first has its place, so the tray sees them in that order.
  if (!Dock(0)) return Finish(TrayPlacement::Unknown);
  clock_.start();
  poll_.start();
}

bool TrayPlacementProbe::Dock(int which) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = tray_;
  message.type = Atom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = RequestDock;
  message.data.data32[2] = probes_[which];
  xcb_send_event(connection_, 0, tray_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  docked_ = which + 1;
  return xcb_flush(connection_) > 0;
}

bool TrayPlacementProbe::Placed(int which, int& x, int& y) {
  const xcb_window_t probe = probes_[which];
  auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, probe), nullptr));
  if (!tree || tree->parent == root_) return false;  // not taken in yet
  auto attributes = Own(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, probe), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  auto at = Own(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, probe, root_, 0, 0), nullptr));
  if (!at) return false;
  x = at->dst_x;
  y = at->dst_y;
  return true;
}

void TrayPlacementProbe::Poll() {
  // Nothing is asked for but errors, which say nothing we act on.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  if (xcb_connection_has_error(connection_)) return Finish(TrayPlacement::Unknown);
  if (clock_.elapsed() > GiveUpMs) return Finish(TrayPlacement::Unknown);
  int x[2] = {}, y[2] = {};
  if (docked_ == 1) {
    if (Placed(0, x[0], y[0])) Dock(1);
    return;
  }
  if (!Placed(0, x[0], y[0]) || !Placed(1, x[1], y[1]) || (x[0] == x[1] && y[0] == y[1])) {
    steady_ = 0;
    return;
  }
  const bool same = x[0] == lastX_[0] && y[0] == lastY_[0] && x[1] == lastX_[1] &&
                    y[1] == lastY_[1];
  steady_ = same ? steady_ + 1 : 0;
  for (int i = 0; i < 2; ++i) {
    lastX_[i] = x[i];
    lastY_[i] = y[i];
  }
  if (steady_ >= SteadyPolls) Finish(FromPlaces(x[0], y[0], x[1], y[1]));
}

void TrayPlacementProbe::Finish(TrayPlacement placement) {
  if (finished_) return;
  finished_ = true;
  poll_.stop();
  Close();
  // From the event loop: the caller may destroy the probe in `done`.
  QTimer::singleShot(0, this, [this, placement] { done_(placement); });
}

void TrayPlacementProbe::Close() {
  if (!connection_) return;
  // Gone from the tray with their windows; the connection's end would take them too.
  for (std::uint32_t probe : probes_) {
    if (probe) xcb_destroy_window(connection_, probe);
  }
  xcb_flush(connection_);
  xcb_disconnect(connection_);
  connection_ = nullptr;
}

}  // namespace brellow::qt
