// startup_watch: how long a program takes from exec to its first window on screen, to that
// window's first drawn pixels, and to its tray icons docked, timed by the X server's own events
// rather than by polling the window list (which is tens of milliseconds coarse).
//
//   brellow_startup_watch WIDTH HEIGHT ICONS TIMEOUT_MS -- COMMAND [ARG...]
//
// Selects SubstructureNotify on the root window, then starts COMMAND. The first window of
// WIDTH x HEIGHT created on the root after the start is the one watched: its MapNotify is
// timestamped as it arrives, and its pixels are then read about once a millisecond until they
// are no longer all one colour (a window that shows only its background, or nothing, is uniform;
// a drawn picture is not). Only the window's middle row and middle column are read: reading the
// whole window a thousand times a second kept the X server (and so the program it serves) busy
// enough to add milliseconds to the time being measured on a two-core machine. A tray host
// reparents each icon window it docks away from the root, which the root reports as a
// ReparentNotify: the ICONS-th such move of a window created after the start is "docked".
//
// Prints "pid N", then "map MS", "drawn MS" and "docked MS" (milliseconds since just before the
// exec, or "-" for what did not happen before TIMEOUT_MS). The command keeps running after this
// program ends. Exit code 0 when everything asked for was seen, 1 otherwise, 2 on bad arguments.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Size {
  int width;
  int height;
};

struct Strip {
  int x, y, width, height;
};

// True when the strip of the window holds more than one colour.
bool StripVaries(xcb_connection_t* connection, xcb_window_t window, Strip s) {
  xcb_get_image_cookie_t cookie =
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(s.x),
                    static_cast<int16_t>(s.y), static_cast<uint16_t>(s.width),
                    static_cast<uint16_t>(s.height), ~0u);
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(connection, cookie, nullptr), &std::free);
  if (!reply) return false;  // not viewable yet, or already gone
  const uint8_t* data = xcb_get_image_data(reply.get());
  const int length = xcb_get_image_data_length(reply.get());
  const int depthBytes = 4;  // 24- and 32-bit visuals both pad a pixel to four bytes
  if (length < depthBytes) return false;
  for (int i = depthBytes; i + depthBytes <= length; i += depthBytes) {
    if (!std::equal(data, data + 3, data + i)) return true;  // the pad byte is undefined
  }
  return false;
}

// True when something has been drawn into the window: its middle row or middle column is not
// all one colour.
bool HasDrawnPixels(xcb_connection_t* connection, xcb_window_t window, Size size) {
  return StripVaries(connection, window, {0, size.height / 2, size.width, 1}) ||
         StripVaries(connection, window, {size.width / 2, 0, 1, size.height});
}

void Print(const char* what, double ms) {
  if (ms < 0) {
    std::printf("%s -\n", what);
  } else {
    std::printf("%s %.1f\n", what, ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::string(argv[5]) != "--") {
    std::fprintf(stderr,
                 "usage: startup_watch WIDTH HEIGHT ICONS TIMEOUT_MS -- COMMAND [ARG...]\n");
    return 2;
  }
  const Size wanted{std::atoi(argv[1]), std::atoi(argv[2])};
  const int icons = std::atoi(argv[3]);
  const double timeoutMs = std::atof(argv[4]);

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "startup_watch: cannot connect to the display\n");
    return 2;
  }
  const int fd = xcb_get_file_descriptor(connection);
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // the watched program must not inherit our connection
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  // A round trip: the selection is in force before the program starts.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  const double start = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[6], argv + 6);
    std::perror("startup_watch: exec");
    _exit(127);
  }
  std::printf("pid %d\n", static_cast<int>(pid));
  std::fflush(stdout);

  std::map<xcb_window_t, Size> created;  // windows created on the root since the start
  std::set<xcb_window_t> docked;
  xcb_window_t watched = XCB_WINDOW_NONE;
  double mapMs = -1;
  double drawnMs = -1;
  double dockedMs = -1;
  auto done = [&] { return drawnMs >= 0 && (icons == 0 || dockedMs >= 0); };

  while (!done() && NowMs() - start < timeoutMs) {
    // While the window is mapped but not yet drawn, look at it every millisecond.
    const bool polling = mapMs >= 0 && drawnMs < 0;
    pollfd p{fd, POLLIN, 0};
    const int wait = polling ? 1 : std::max(1, static_cast<int>(timeoutMs - (NowMs() - start)));
    poll(&p, 1, wait);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const double now = NowMs() - start;
      switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
          auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
          if (e->parent == root) created[e->window] = {e->width, e->height};
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
          if (created.contains(e->window)) created[e->window] = {e->width, e->height};
          break;
        }
        case XCB_MAP_NOTIFY: {
          auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
          auto it = created.find(e->window);
          if (mapMs < 0 && it != created.end() && it->second.width == wanted.width &&
              it->second.height == wanted.height) {
            mapMs = now;
            watched = e->window;
          }
          break;
        }
        case XCB_REPARENT_NOTIFY: {
          auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
          if (e->parent != root && created.contains(e->window)) {
            docked.insert(e->window);
            if (dockedMs < 0 && static_cast<int>(docked.size()) >= icons) dockedMs = now;
          }
          break;
        }
        default:
          break;
      }
      std::free(event);
    }
    if (xcb_connection_has_error(connection)) break;
    if (mapMs >= 0 && drawnMs < 0 && HasDrawnPixels(connection, watched, wanted))
      drawnMs = NowMs() - start;
  }
  Print("map", mapMs);
  Print("drawn", drawnMs);
  Print("docked", icons == 0 ? -1 : dockedMs);
  xcb_disconnect(connection);
  return done() ? 0 : 1;
}
