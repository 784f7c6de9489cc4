// Writes the program's Windows icon, our own Play tray picture, as an .ico file: the drawings
// the tray uses at 16, 24, 32 and 48 pixels, and the 16-pixel one enlarged four times for 64
// (whole multiples keep the pixel art crisp). Built and run on the build machine, for the
// resource file of Brellow.exe; plain C++, so a cross build needs no Windows tool for it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/Images.h"

namespace {

using brellow::plat::TBitmap;

TBitmap Enlarged(const TBitmap& small, int factor) {
  TBitmap big(small.Width * factor, small.Height * factor);
  for (int y = 0; y < big.Height; ++y)
    for (int x = 0; x < big.Width; ++x) big.At(x, y) = small.At(x / factor, y / factor);
  return big;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One icon image as the format stores it: a BITMAPINFOHEADER of twice the height (colour and
// mask), the 32-bit BGRA rows bottom-up, then the 1-bit mask rows bottom-up, each padded to 32
// bits (a set bit: transparent).
std::vector<std::uint8_t> IconImage(const TBitmap& b) {
  std::vector<std::uint8_t> out;
  const unsigned maskRow = unsigned((b.Width + 31) / 32 * 4);
  Put32(out, 40);
  Put32(out, std::uint32_t(b.Width));
  Put32(out, std::uint32_t(b.Height * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, std::uint32_t(b.Width * b.Height * 4) + maskRow * unsigned(b.Height));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = b.Height - 1; y >= 0; --y)
    for (int x = 0; x < b.Width; ++x) Put32(out, b.At(x, y));  // 0xAARRGGBB: B, G, R, A
  for (int y = b.Height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRow, 0);
    for (int x = 0; x < b.Width; ++x) {
      if ((b.At(x, y) >> 24) == 0) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brellow_write_ico OUT.ico\n");
    return 2;
  }
  std::vector<TBitmap> pictures;
  for (int size : {16, 24, 32, 48}) pictures.push_back(brellow::TrayIconImages(size).at(1));
  pictures.push_back(Enlarged(brellow::TrayIconImages(16).at(1), 4));

  std::vector<std::vector<std::uint8_t>> images;
  for (const TBitmap& p : pictures) images.push_back(IconImage(p));
  std::vector<std::uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // an icon, not a cursor
  Put16(file, unsigned(images.size()));
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.push_back(std::uint8_t(pictures[i].Width));
    file.push_back(std::uint8_t(pictures[i].Height));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, std::uint32_t(images[i].size()));
    Put32(file, offset);
    offset += std::uint32_t(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return out ? 0 : 1;
}
