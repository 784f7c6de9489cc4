// Renders the program's icon, the Play tray picture, for the installation: as a PNG of the given
// size (a whole multiple of its 16 pixels keeps the pixel art crisp), or as a scalable SVG drawing
// of the same pixels, one square each, which stays crisp at any size. Run at build time.
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/Images.h"

namespace {

// The picture as SVG: each row's runs of one colour as one rectangle, in a 16 by 16 user space
// drawn at its own pixel size unless a desktop scales it; fully transparent pixels are left out.
std::string Svg(const brellow::plat::TBitmap& picture) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.Width << "\" height=\""
      << picture.Height << "\" viewBox=\"0 0 " << picture.Width << ' ' << picture.Height
      << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < picture.Height; ++y) {
    int x = 0;
    while (x < picture.Width) {
      const std::uint32_t argb = picture.At(x, y);
      int end = x + 1;
      while (end < picture.Width && picture.At(end, y) == argb) ++end;
      const unsigned alpha = argb >> 24;
      if (alpha != 0) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", argb & 0xFFFFFFu);
        out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << colour << '"';
        if (alpha != 255) {
          char opacity[16];
          std::snprintf(opacity, sizeof opacity, "%.3f", alpha / 255.0);
          out << " fill-opacity=\"" << opacity << '"';
        }
        out << "/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brellow_render_icon SIZE|svg OUT\n");
    return 2;
  }
  const brellow::plat::TBitmap play = brellow::TrayIconImages().at(1);
  if (std::strcmp(argv[1], "svg") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    out << Svg(play);
    return out ? 0 : 1;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) return 2;
  QImage image(play.Width, play.Height, QImage::Format_ARGB32);
  for (int y = 0; y < play.Height; ++y)
    for (int x = 0; x < play.Width; ++x) image.setPixel(x, y, play.At(x, y));
  const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
  return scaled.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
