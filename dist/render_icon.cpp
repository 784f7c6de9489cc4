// Renders the program's icon, the Play tray picture, as a PNG of the given size (a whole
// multiple of its 16 pixels keeps the pixel art crisp). Run at build time for the installation.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/Images.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brellow_render_icon SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) return 2;
  const brellow::plat::TBitmap play = brellow::TrayIconImages().at(1);
  QImage image(play.Width, play.Height, QImage::Format_ARGB32);
  for (int y = 0; y < play.Height; ++y)
    for (int x = 0; x < play.Width; ++x) image.setPixel(x, y, play.At(x, y));
  const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
  return scaled.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
