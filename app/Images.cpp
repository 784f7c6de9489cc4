// The program's pictures, drawn pixel by pixel at start-up: nothing to ship, nothing to load,
// and the same pictures on every backend.
#include "app/Images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace brellow {

namespace {

using Color = std::uint32_t;  // 0xAARRGGBB

constexpr Color Clear = 0x00000000;
constexpr Color Black = 0xFF000000;
constexpr Color White = 0xFFFFFFFF;
constexpr Color Grey = 0xFF808080;
constexpr Color LightGrey = 0xFFC0C0C0;
constexpr Color DarkGrey = 0xFF404040;
constexpr Color Yellow = 0xFFFFFF00;
constexpr Color Olive = 0xFF808000;
constexpr Color Red = 0xFFD00000;
constexpr Color Navy = 0xFF000080;
constexpr Color Purple = 0xFF800080;
constexpr Color Brown = 0xFF804000;
constexpr Color Green = 0xFF008000;
constexpr Color Blue = 0xFF0000FF;

struct TPointI {
  int x;
  int y;
};

Color Rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<Color>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A bitmap with the few drawing operations the pictures need; everything clips to the bitmap.
class Canvas {
 public:
  Canvas(int width, int height, Color fill = Clear) : bmp_(width, height, fill) {}

  void Pixel(int x, int y, Color c) {
    if (x >= 0 && y >= 0 && x < bmp_.Width && y < bmp_.Height) bmp_.At(x, y) = c;
  }
  void FillRect(int x, int y, int w, int h, Color c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Pixel(i, j, c);
  }
  void FrameRect(int x, int y, int w, int h, Color c) {
    Line(x, y, x + w - 1, y, c);
    Line(x, y + h - 1, x + w - 1, y + h - 1, c);
    Line(x, y, x, y + h - 1, c);
    Line(x + w - 1, y, x + w - 1, y + h - 1, c);
  }
  // Bresenham, both ends included.
  void Line(int x0, int y0, int x1, int y1, Color c) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      Pixel(x0, y0, c);
      if (x0 == x1 && y0 == y1) return;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  // A polyline through the points (closed when asked).
  void Lines(std::initializer_list<TPointI> pts, Color c, bool closed = false) {
    const TPointI* prev = nullptr;
    for (const TPointI& p : pts) {
      if (prev) Line(prev->x, prev->y, p.x, p.y, c);
      prev = &p;
    }
    if (closed && pts.size() > 2) Line(prev->x, prev->y, pts.begin()->x, pts.begin()->y, c);
  }
  // Even-odd fill of a polygon, sampled at pixel centres.
  void FillPolygon(std::initializer_list<TPointI> pts, Color c) {
    const std::vector<TPointI> v(pts);
    for (int y = 0; y < bmp_.Height; ++y) {
      const double sy = y + 0.5;
      std::vector<double> xs;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const TPointI& a = v[i];
        const TPointI& b = v[(i + 1) % v.size()];
        if ((a.y <= sy) == (b.y <= sy)) continue;
        xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / double(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
        for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 <= xs[i + 1]; ++x) Pixel(x, y, c);
    }
  }
  // Pixels whose centre lies within r of (cx, cy).
  void FillCircle(double cx, double cy, double r, Color c) {
    for (int y = 0; y < bmp_.Height; ++y)
      for (int x = 0; x < bmp_.Width; ++x)
        if (Within(x, y, cx, cy, r)) Pixel(x, y, c);
  }
  // A ring of the given thickness, optionally only where `keep(x, y)` says so (an arc).
  template <class Keep>
  void Ring(double cx, double cy, double r, double thickness, Color c, Keep keep) {
    for (int y = 0; y < bmp_.Height; ++y)
      for (int x = 0; x < bmp_.Width; ++x)
        if (Within(x, y, cx, cy, r) && !Within(x, y, cx, cy, r - thickness) && keep(x, y))
          Pixel(x, y, c);
  }
  static bool Within(int x, int y, double cx, double cy, double r) {
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    return dx * dx + dy * dy <= r * r;
  }

  plat::TBitmap Take() { return std::move(bmp_); }

 private:
  plat::TBitmap bmp_;
};

// ----- a tiny 5 x 7 font, just the letters the pictures spell --------------------------------
struct Glyph {
  char ch;
  std::array<std::string_view, 7> rows;
};
constexpr Glyph Font[] = {
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph* FindGlyph(char ch) {
  for (const Glyph& g : Font)
    if (g.ch == ch) return &g;
  return nullptr;  // a blank
}

// Each font dot becomes a `scale` x `scale` block; letters are one dot apart.
void DrawText(Canvas& canvas, int x, int y, std::string_view text, int scale, Color c) {
  for (char ch : text) {
    if (const Glyph* g = FindGlyph(ch)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[std::size_t(row)][std::size_t(col)] == '#')
            canvas.FillRect(x + col * scale, y + row * scale, scale, scale, c);
    }
    x += 6 * scale;
  }
}
int TextWidth(std::string_view text, int scale) {
  return int(text.size()) * 6 * scale - scale;
}

// ----- the title picture ---------------------------------------------------------------------
plat::TBitmap DrawTitle() {
  constexpr int W = 400, H = 300;
  Canvas c(W, H);
  // Night blue, darkening downwards: the bottom right, where "Ok" appears, stays nearly black.
  for (int y = 0; y < H; ++y) {
    const double t = double(y) / (H - 1);
    c.FillRect(0, y, W, 1, Rgb(int(44 - 38 * t), int(56 - 48 * t), int(120 - 100 * t)));
  }
  // A faint disc behind the name.
  c.Ring(200, 112, 96, 3, Rgb(60, 78, 150), [](int, int) { return true; });
  c.Ring(200, 112, 70, 2, Rgb(52, 66, 132), [](int, int) { return true; });

  constexpr std::string_view Name = "Quenloft";
  constexpr int Scale = 7;
  const int nameX = (W - TextWidth(Name, Scale)) / 2;
  DrawText(c, nameX + 3, 80 + 3, Name, Scale, Rgb(10, 12, 30));  // shadow
  DrawText(c, nameX, 80, Name, Scale, Rgb(255, 192, 84));

  constexpr std::string_view Subtitle = "TRAY MEDIA PLAYER";
  const int subX = (W - TextWidth(Subtitle, 2)) / 2;
  DrawText(c, subX, 150, Subtitle, 2, Rgb(170, 190, 240));

  // A little level meter at the bottom left, clear of the "Ok" corner.
  constexpr int Bars[] = {18, 30, 44, 36, 52, 40, 28, 46, 34, 22, 14, 26};
  for (int i = 0; i < int(std::size(Bars)); ++i) {
    const int x = 24 + i * 14, h = Bars[i];
    for (int y = 0; y < h; y += 4)
      c.FillRect(x, 272 - y - 3, 10, 3, y < 32 ? Rgb(70, 200, 170) : Rgb(240, 200, 90));
  }
  return c.Take();
}

// ----- the tray buttons ----------------------------------------------------------------------
// Designed on a 16 x 16 grid and drawn afresh at each size a tray asks for: a grid coordinate v
// lands on pixel round(v * size / 16), and every stroke is size / 16 pixels thick (at least
// one), so a 22 or 48 px button is as crisp as the 16 px one instead of a blurred or blocky
// copy of it. At 16 px this is exactly the original drawing.
class TrayCanvas {
 public:
  explicit TrayCanvas(int size) : c_(size, size), size_(size), pen_(std::max(1, size / 16)) {}
  int At(int v) const { return int(std::lround(v * size_ / 16.0)); }
  void Stroke(int x0, int y0, int x1, int y1, Color col) {
    for (int i = 0; i < pen_; ++i)
      for (int j = 0; j < pen_; ++j) c_.Line(At(x0) + i, At(y0) + j, At(x1) + i, At(y1) + j, col);
  }
  void Strokes(std::initializer_list<TPointI> pts, Color col) {
    const TPointI* prev = nullptr;
    for (const TPointI& p : pts) {
      if (prev) Stroke(prev->x, prev->y, p.x, p.y, col);
      prev = &p;
    }
    Stroke(prev->x, prev->y, pts.begin()->x, pts.begin()->y, col);
  }
  void Frame(int x, int y, int w, int h, Color col) {
    Stroke(x, y, x + w - 1, y, col);
    Stroke(x, y + h - 1, x + w - 1, y + h - 1, col);
    Stroke(x, y, x, y + h - 1, col);
    Stroke(x + w - 1, y, x + w - 1, y + h - 1, col);
  }
  // A raised olive button inside a transparent margin: light top and left edges, black bottom
  // and right edges, as a pressed-looking toolbar key would show.
  void Button() {
    const int m = At(1), e = size_ - 1 - m;
    c_.FillRect(m, m, e - m + 1, e - m + 1, Olive);
    for (int k = 0; k < pen_; ++k) {
      c_.Line(m, m + k, e - 1 - k, m + k, Yellow);
      c_.Line(m + k, m, m + k, e - 1 - k, Yellow);
    }
    for (int k = 0; k < pen_; ++k) {
      c_.Line(m, e - k, e, e - k, Black);
      c_.Line(e - k, m, e - k, e, Black);
    }
  }
  // A two-stroke-wide "<" (dir -1) or ">" (dir +1) with its tip at (tipX, 7..8).
  void Chevron(int tipX, int dir) {
    for (int k = 0; k < 2; ++k) {
      Stroke(tipX - dir * 3 + k * dir, 4, tipX + k * dir, 7, Yellow);
      Stroke(tipX + k * dir, 8, tipX - dir * 3 + k * dir, 11, Yellow);
    }
  }
  plat::TBitmap Take() { return c_.Take(); }

 private:
  Canvas c_;
  int size_;
  int pen_;
};

plat::TBitmap TrayPrev(int size) {
  TrayCanvas c(size);
  c.Button();
  c.Chevron(4, -1);
  c.Chevron(8, -1);
  return c.Take();
}
plat::TBitmap TrayPlay(int size) {
  TrayCanvas c(size);
  c.Button();
  c.Strokes({{5, 3}, {11, 7}, {11, 8}, {5, 12}}, Yellow);
  return c.Take();
}
plat::TBitmap TrayPause(int size) {
  TrayCanvas c(size);
  c.Button();
  c.Frame(4, 3, 3, 10, Yellow);
  c.Frame(9, 3, 3, 10, Yellow);
  return c.Take();
}
plat::TBitmap TrayStop(int size) {
  TrayCanvas c(size);
  c.Button();
  c.Frame(4, 4, 8, 8, Yellow);
  return c.Take();
}
plat::TBitmap TrayNext(int size) {
  TrayCanvas c(size);
  c.Button();
  c.Chevron(7, 1);
  c.Chevron(11, 1);
  return c.Take();
}

// ----- the menu pictures (transparent background, corners left clear) ------------------------
plat::TBitmap SheetPicture() {
  Canvas c(16, 16);
  c.FillPolygon({{3, 1}, {10, 1}, {14, 5}, {14, 15}, {3, 15}}, White);
  c.Lines({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}, Grey, true);
  c.FillPolygon({{10, 1}, {10, 5}, {14, 5}}, LightGrey);
  c.Lines({{10, 1}, {10, 4}, {13, 4}}, Grey);
  return c.Take();
}

plat::TBitmap OpenFolderPicture() {
  Canvas c(16, 16);
  const Color back = Rgb(200, 160, 0), front = Rgb(255, 220, 40);
  c.FillRect(1, 5, 4, 2, back);  // the tab
  c.FillRect(1, 6, 10, 8, back);
  c.FillPolygon({{4, 9}, {15, 9}, {12, 14}, {1, 14}}, front);
  c.Lines({{1, 14}, {4, 9}, {14, 9}, {11, 14}}, Brown, true);
  // The curved arrow over the opening, ending in a head that points down-right.
  c.Ring(12, 6, 4, 1, Green, [](int x, int y) { return y < 5 && x >= 8; });
  c.Lines({{13, 4}, {15, 4}, {14, 6}}, Green, true);
  return c.Take();
}

plat::TBitmap FloppyPicture() {
  Canvas c(16, 16);
  c.FillPolygon({{1, 1}, {14, 1}, {15, 2}, {15, 15}, {1, 15}}, Navy);
  c.FillRect(4, 1, 8, 5, LightGrey);  // the metal shutter
  c.FillRect(9, 2, 2, 3, Navy);       // its window
  c.FillRect(3, 8, 10, 7, White);     // the label
  c.Line(4, 10, 11, 10, Grey);
  c.Line(4, 12, 11, 12, Grey);
  return c.Take();
}

plat::TBitmap AddSongPicture() {
  Canvas c(16, 16);
  c.FillRect(6, 1, 9, 14, White);
  c.FrameRect(6, 1, 9, 14, Grey);
  for (int y = 4; y <= 12; y += 2) c.Line(9, y, 13, y, DarkGrey);  // the writing
  c.FillRect(1, 7, 6, 3, Red);                                     // the shaft
  c.FillPolygon({{6, 4}, {11, 8}, {11, 9}, {6, 13}}, Red);         // the head, in the page
  return c.Take();
}

plat::TBitmap CrossPicture() {
  Canvas c(16, 16);
  for (int k = 0; k < 2; ++k) {
    c.Line(3 + k, 3, 12 + k, 12, Black);
    c.Line(12 + k, 3, 3 + k, 12, Black);
  }
  return c.Take();
}

plat::TBitmap DoorPicture() {
  Canvas c(16, 16);
  c.FillRect(4, 1, 9, 14, DarkGrey);  // the dark opening
  c.FrameRect(3, 1, 11, 14, Brown);   // the frame
  // The leaf swung open towards the viewer, hinged on the left.
  c.FillPolygon({{4, 2}, {9, 4}, {9, 15}, {4, 14}}, Rgb(210, 130, 50));
  c.Lines({{4, 2}, {9, 4}, {9, 15}, {4, 14}}, Brown, true);
  c.Pixel(8, 9, Yellow);  // the knob
  return c.Take();
}

plat::TBitmap HelpBookPicture() {
  Canvas c(16, 16);
  c.FillRect(3, 1, 11, 13, Purple);
  c.FillRect(3, 1, 2, 13, Rgb(80, 0, 80));  // the spine
  c.FillRect(4, 14, 10, 1, White);          // the page edges
  c.Line(3, 14, 3, 14, Rgb(80, 0, 80));
  // The question mark.
  c.Lines({{7, 4}, {8, 3}, {10, 3}, {11, 4}, {11, 6}, {9, 8}, {9, 9}}, Yellow);
  c.Pixel(9, 11, Yellow);
  return c.Take();
}

plat::TBitmap NotesPicture() {
  Canvas c(16, 16);
  for (int y = 3; y <= 11; y += 2) c.Line(1, y, 14, y, Grey);  // the staff
  c.FillCircle(4.5, 11.5, 1.8, Black);
  c.FillCircle(10.5, 9.5, 1.8, Black);
  c.Line(6, 11, 6, 2, Black);
  c.Line(12, 9, 12, 1, Black);
  c.Line(6, 2, 12, 1, Black);  // the beam, two pixels deep
  c.Line(6, 3, 12, 2, Black);
  return c.Take();
}

plat::TBitmap SpeakerPicture() {
  Canvas c(16, 16);
  c.FillRect(1, 6, 3, 5, DarkGrey);
  c.FillPolygon({{4, 6}, {8, 2}, {8, 15}, {4, 11}}, Grey);
  c.Lines({{4, 6}, {8, 2}, {8, 14}, {4, 10}}, Black);
  c.Ring(8, 8.5, 4, 1, Blue, [](int x, int) { return x >= 10; });
  c.Ring(8, 8.5, 6.5, 1, Blue, [](int x, int) { return x >= 12; });
  return c.Take();
}

plat::TBitmap CameraPicture() {
  Canvas c(16, 16);
  c.FillCircle(4, 4, 2.6, DarkGrey);  // the two reels
  c.FillCircle(9, 4, 2.6, DarkGrey);
  c.FillRect(1, 7, 10, 6, DarkGrey);  // the body
  c.FillRect(2, 8, 3, 2, LightGrey);
  c.FillPolygon({{11, 9}, {15, 7}, {15, 13}, {11, 11}}, Black);  // the lens hood
  return c.Take();
}

plat::TBitmap MoonPicture() {
  Canvas c(16, 16);
  const Color moon = Rgb(255, 230, 90);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (Canvas::Within(x, y, 7.5, 8, 6.5) && !Canvas::Within(x, y, 10.5, 6, 5.5))
        c.Pixel(x, y, moon);
  return c.Take();
}

plat::TBitmap ShufflePicture() {
  Canvas c(16, 16);
  DrawText(c, 1, 1, "A", 1, Navy);
  DrawText(c, 10, 8, "B", 1, Navy);
  // Dotted arcs between them, each ending in a small head.
  c.Ring(9, 8, 6, 1, Green, [](int x, int y) { return x > 6 && y < 8 && (x + y) % 2 == 0; });
  c.FillPolygon({{12, 6}, {16, 6}, {14, 9}}, Green);
  c.Ring(7, 8, 6, 1, Green, [](int x, int y) { return x < 9 && y > 8 && (x + y) % 2 == 0; });
  c.FillPolygon({{0, 10}, {4, 10}, {2, 7}}, Green);
  return c.Take();
}

}  // namespace

plat::TBitmap TitlePicture() {
  return DrawTitle();
}

std::vector<plat::TBitmap> TrayIconImages(int size) {
  return {TrayPrev(size), TrayPlay(size), TrayPause(size), TrayStop(size), TrayNext(size)};
}

void LoadTrayIcons(plat::TImageList& list) {
  list.Images = TrayIconImages(TrayIconSizes[0]);
  list.OtherSizes.assign(list.Images.size(), {});
  for (std::size_t s = 1; s < std::size(TrayIconSizes); ++s) {
    std::vector<plat::TBitmap> drawn = TrayIconImages(TrayIconSizes[s]);
    for (std::size_t i = 0; i < drawn.size(); ++i)
      list.OtherSizes[i].push_back(std::move(drawn[i]));
  }
}

std::vector<plat::TBitmap> MenuImages() {
  return {SheetPicture(),   OpenFolderPicture(), FloppyPicture(),   AddSongPicture(),
          CrossPicture(),   DoorPicture(),       HelpBookPicture(), NotesPicture(),
          SpeakerPicture(), CameraPicture(),     MoonPicture(),     ShufflePicture()};
}

}  // namespace brellow
