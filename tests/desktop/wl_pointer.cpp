// One virtual pointer on a wlroots compositor (sway), held for as long as the tool runs and
// driven by lines on stdin:
//
//   move X Y          to output pixel X,Y (the layout's only output, at 0,0)
//   click left|right  a press and a release there
//   quit
//
// It prints "ready WIDTHxHEIGHT" once the pointer exists, then "ok" after each command, once
// the compositor has taken it (a round trip), so a script can wait for each step. One device
// for the whole session, as a real mouse is: a client that makes a device per event makes the
// compositor create and tear down input devices at a rate no user reaches.
#include <linux/input-event-codes.h>
#include <time.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

// Generated into the build folder by wayland-scanner.
#include <wlr-virtual-pointer-unstable-v1-client-protocol.h>

namespace {

struct World {
  wl_seat* seat = nullptr;
  wl_output* output = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  int width = 0, height = 0;  // the output's current mode
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* world = static_cast<World*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !world->seat) {
    world->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !world->output) {
    world->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    world->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
              const char*, int32_t) {}
void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* world = static_cast<World*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    world->width = width;
    world->height = height;
  }
}
// Bound at version 1: only geometry and mode ever come.
const wl_output_listener OutputListener = {Geometry, Mode, nullptr, nullptr, nullptr, nullptr};

uint32_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::cerr << "no Wayland display (WAYLAND_DISPLAY)\n";
    return 1;
  }
  World world;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &world);
  wl_display_roundtrip(display);
  if (!world.manager || !world.output) {
    std::cerr << "the compositor offers no virtual pointer or no output\n";
    return 1;
  }
  // Version 1 of wl_output: a done event need not come, the mode does.
  wl_output_add_listener(world.output, &OutputListener, &world);
  wl_display_roundtrip(display);
  if (world.width <= 0 || world.height <= 0) {
    std::cerr << "the output told no mode\n";
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(world.manager, world.seat);
  wl_display_roundtrip(display);
  std::cout << "ready " << world.width << "x" << world.height << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    if (command == "move") {
      long x = -1, y = -1;
      words >> x >> y;
      if (x < 0 || y < 0 || x >= world.width || y >= world.height) {
        std::cout << "error: " << line << " is off the output" << std::endl;
        continue;
      }
      zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<uint32_t>(x),
                                              static_cast<uint32_t>(y),
                                              static_cast<uint32_t>(world.width),
                                              static_cast<uint32_t>(world.height));
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "click") {
      std::string which;
      words >> which;
      const uint32_t button = which == "right" ? BTN_RIGHT : which == "left" ? BTN_LEFT : 0;
      if (!button) {
        std::cout << "error: no button " << which << std::endl;
        continue;
      }
      zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      wl_display_roundtrip(display);
      zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else {
      std::cout << "error: unknown command " << command << std::endl;
      continue;
    }
    if (wl_display_roundtrip(display) < 0) {
      std::cerr << "the compositor went away\n";
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
