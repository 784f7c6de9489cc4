// Writes the five tray pictures as drawn at 16 pixels (the size Wine's notification area shows
// them at), as PPM files ref-0.ppm (Previous) ... ref-4.ppm (Next) in the given folder, so that a
// test can tell from a screenshot which icon docked where. Transparent pixels are written in
// magenta, a colour no picture uses, so they never count as a match.
#include <cstdio>
#include <string>

#include "app/Images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brellow_icon_refs FOLDER\n");
    return 2;
  }
  const auto pictures = brellow::TrayIconImages(16);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto& b = pictures[i];
    const std::string path = std::string(argv[1]) + "/ref-" + std::to_string(i) + ".ppm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", b.Width, b.Height);
    for (std::uint32_t p : b.Pixels) {
      const bool clear = (p >> 24) == 0;
      const unsigned char rgb[3] = {
          static_cast<unsigned char>(clear ? 255 : (p >> 16) & 0xFF),
          static_cast<unsigned char>(clear ? 0 : (p >> 8) & 0xFF),
          static_cast<unsigned char>(clear ? 255 : p & 0xFF)};
      std::fwrite(rgb, 1, 3, f);
    }
    if (std::fclose(f) != 0) return 1;
  }
  return 0;
}
