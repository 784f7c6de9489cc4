// Watches the program's tray icons, every 20 ms, from before the program starts. Two ways:
//
//   brellow_tray_watch TRAY_WINDOW COUNT HOLD_MS TIMEOUT_MS
//   brellow_tray_watch --screen X Y W H COUNT HOLD_MS TIMEOUT_MS
//
// The second reads the pixels of a rectangle of the screen (a panel) and finds the icons the way
// a person would: by the olive face each of them has (see ScreenIcons). It reports the same lines
// and more: it fails as soon as an icon once drawn changes place, size or picture, or goes, also
// before all COUNT are there (a tray that shows a partial row and then shifts it), and it prints
//   row <ms> <n> <x>...   each different row seen, as the count and the icons' left edges
//
// The first way:
//
// Waits until COUNT icon windows (viewable, 8 to 48 pixels a side, the deepest windows under the
// tray) are there, then keeps sampling for HOLD_MS and reports any change of the set: a window
// gone, a new one, or one moved or resized. Prints
//   first <ms>            when the first icon window was seen, counted from the watcher's start
//   all <ms>              when all COUNT were first seen
//   changed <ms> <what>   each change while holding
//   icon <id> <x> <y> <w> <h>  the icons as they stood at the end, in screen order
// and exits 0 when COUNT were seen and nothing changed, 1 otherwise (2 on bad use).
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct Icon {
  xcb_window_t id;
  int x, y, w, h;
  bool operator==(const Icon&) const = default;
};

template <typename T>
std::unique_ptr<T, decltype(&std::free)> Own(T* p) {
  return {p, &std::free};
}

// Every viewable window under `window`, with its depth below the tray.
void Collect(xcb_connection_t* c, xcb_window_t window, int depth,
             std::vector<std::pair<int, xcb_window_t>>& out) {
  auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    auto attributes = Own(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    out.emplace_back(depth + 1, children[i]);
    Collect(c, children[i], depth + 1, out);
  }
}

std::vector<Icon> Icons(xcb_connection_t* c, xcb_window_t root, xcb_window_t tray) {
  std::vector<std::pair<int, xcb_window_t>> all;
  Collect(c, tray, 0, all);
  int deepest = 0;
  for (const auto& [depth, w] : all) deepest = std::max(deepest, depth);
  std::vector<Icon> icons;
  for (const auto& [depth, w] : all) {
    if (depth != deepest || depth < 1) continue;
    auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    auto at = Own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0),
                                                  nullptr));
    if (!geometry || !at) continue;
    if (geometry->width < 8 || geometry->width > 48 || geometry->height < 8 ||
        geometry->height > 48) {
      continue;
    }
    icons.push_back({w, at->dst_x, at->dst_y, geometry->width, geometry->height});
  }
  std::sort(icons.begin(), icons.end(), [](const Icon& a, const Icon& b) {
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
  });
  return icons;
}

std::string Describe(const std::vector<Icon>& before, const std::vector<Icon>& now) {
  std::string what;
  for (const Icon& b : before) {
    auto it = std::find_if(now.begin(), now.end(), [&](const Icon& n) { return n.id == b.id; });
    char line[160];
    if (it == now.end()) {
      std::snprintf(line, sizeof line, " 0x%x gone;", b.id);
    } else if (!(*it == b)) {
      std::snprintf(line, sizeof line, " 0x%x %d,%d %dx%d -> %d,%d %dx%d;", b.id, b.x, b.y, b.w,
                    b.h, it->x, it->y, it->w, it->h);
    } else {
      continue;
    }
    what += line;
  }
  for (const Icon& n : now) {
    if (std::none_of(before.begin(), before.end(), [&](const Icon& b) { return b.id == n.id; })) {
      char line[80];
      std::snprintf(line, sizeof line, " 0x%x new at %d,%d;", n.id, n.x, n.y);
      what += line;
    }
  }
  return what;
}

// ----- the screen way ---------------------------------------------------------------------------
// One icon as drawn: its box on the screen and a digest of which of its pixels are olive.
struct Drawn {
  int x, y, w, h;
  unsigned long long face;
  bool operator==(const Drawn&) const = default;
};

// Olive (#808000) give or take a tenth, as ImageMagick's -fuzz 10% finds it in the other tests.
bool Olive(const std::uint8_t* bgrx) {
  const int b = bgrx[0], g = bgrx[1], r = bgrx[2];
  return std::abs(r - 128) <= 26 && std::abs(g - 128) <= 26 && b <= 26;
}

// Each run of columns holding two or more olive pixels, at least 6 wide, is one icon.
std::vector<Drawn> ScreenIcons(xcb_connection_t* c, xcb_window_t root, int x0, int y0, int w,
                               int h) {
  auto image = Own(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x0), std::int16_t(y0),
                    std::uint16_t(w), std::uint16_t(h), ~0u),
      nullptr));
  std::vector<Drawn> icons;
  if (!image || xcb_get_image_data_length(image.get()) < w * h * 4) return icons;
  const std::uint8_t* data = xcb_get_image_data(image.get());
  const int stride = xcb_get_image_data_length(image.get()) / h;
  auto olive = [&](int x, int y) { return Olive(data + y * stride + x * 4); };
  int start = -1, top = 0, bottom = 0;
  for (int x = 0; x <= w; ++x) {
    int n = 0, lo = h, hi = -1;
    for (int y = 0; x < w && y < h; ++y) {
      if (olive(x, y)) {
        ++n;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
    }
    if (n >= 2) {
      if (start < 0) {
        start = x;
        top = lo;
        bottom = hi;
      }
      top = std::min(top, lo);
      bottom = std::max(bottom, hi);
    } else if (start >= 0) {
      if (x - start >= 6) {
        unsigned long long face = 1469598103934665603ull;  // FNV-1a over the olive mask
        for (int yy = top; yy <= bottom; ++yy) {
          for (int xx = start; xx < x; ++xx) {
            face = (face ^ (olive(xx, yy) ? 1u : 0u)) * 1099511628211ull;
          }
        }
        icons.push_back({x0 + start, y0 + top, x - start, bottom - top + 1, face});
      }
      start = -1;
    }
  }
  return icons;
}

int WatchScreen(char** argv) {
  const int x = std::atoi(argv[0]), y = std::atoi(argv[1]);
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const std::size_t count = std::strtoul(argv[4], nullptr, 10);
  const long holdMs = std::strtol(argv[5], nullptr, 10);
  const long timeoutMs = std::strtol(argv[6], nullptr, 10);
  if (w <= 0 || h <= 0) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto ms = [&] {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  std::vector<Drawn> last;
  long allAt = -1;
  bool changed = false;
  for (;;) {
    const std::vector<Drawn> now = ScreenIcons(c, root, x, y, w, h);
    if (now != last) {
      if (last.empty()) std::printf("first %ld\n", ms());
      std::printf("row %ld %zu", ms(), now.size());
      for (const Drawn& d : now) std::printf(" %d", d.x);
      std::printf("\n");
      // Every icon of the row before must still be there as it was; new ones may join it only
      // while fewer than COUNT were there.
      std::string what;
      for (const Drawn& d : last) {
        if (std::find(now.begin(), now.end(), d) == now.end()) {
          char line[120];
          std::snprintf(line, sizeof line, " the icon at %d,%d %dx%d moved, changed or went;",
                        d.x, d.y, d.w, d.h);
          what += line;
        }
      }
      if (allAt >= 0 && now.size() > last.size()) what += " one more icon than before;";
      if (!what.empty()) {
        changed = true;
        std::printf("changed %ld%s\n", ms(), what.c_str());
      }
      last = now;
    }
    if (allAt < 0 && last.size() == count) {
      allAt = ms();
      std::printf("all %ld\n", allAt);
    }
    if (allAt >= 0 && ms() - allAt >= holdMs) break;
    if (allAt < 0 && ms() > timeoutMs) {
      std::printf("seen %zu of %zu\n", last.size(), count);
      break;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const Drawn& d : last) std::printf("icon - %d %d %d %d\n", d.x, d.y, d.w, d.h);
  xcb_disconnect(c);
  return allAt >= 0 && !changed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::string(argv[1]) == "--screen") return WatchScreen(argv + 2);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s [--screen X Y W H | TRAY_WINDOW] COUNT HOLD_MS TIMEOUT_MS\n",
                 argv[0]);
    return 2;
  }
  const auto tray = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
  const std::size_t count = std::strtoul(argv[2], nullptr, 10);
  const long holdMs = std::strtol(argv[3], nullptr, 10);
  const long timeoutMs = std::strtol(argv[4], nullptr, 10);
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c)) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto ms = [&] {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  std::vector<Icon> held;
  long allAt = -1;
  bool firstSeen = false, changed = false;
  for (;;) {
    const std::vector<Icon> now = Icons(c, root, tray);
    if (!firstSeen && !now.empty()) {
      firstSeen = true;
      std::printf("first %ld\n", ms());
    }
    if (allAt < 0) {
      if (now.size() == count) {
        allAt = ms();
        held = now;
        std::printf("all %ld\n", allAt);
      } else if (ms() > timeoutMs) {
        std::printf("seen %zu of %zu\n", now.size(), count);
        break;
      }
    } else {
      if (now != held) {
        changed = true;
        std::printf("changed %ld%s\n", ms(), Describe(held, now).c_str());
        held = now;
      }
      if (ms() - allAt >= holdMs) break;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const Icon& i : held) std::printf("icon 0x%x %d %d %d %d\n", i.id, i.x, i.y, i.w, i.h);
  xcb_disconnect(c);
  return allAt >= 0 && !changed ? 0 : 1;
}
