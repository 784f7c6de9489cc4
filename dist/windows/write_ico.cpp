// Writes the program's Windows icon, our own Play tray picture, as an .ico file: the drawings
// the tray uses at 16, 24, 32 and 48 pixels, and the 16-pixel one enlarged four times for 64 and
// sixteen times for 256, the size Windows shows in large views and the installed programs (whole
// multiples keep the pixel art crisp). The 256-pixel image is stored as PNG, as the format allows
// for that size; the others as bitmaps. Built and run on the build machine, for the resource file
// of Brellow.exe and the installer; plain C++ and zlib, so a cross build needs no Windows tool.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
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

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t((v >> shift) & 0xFF));
}

void PngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutBig32(out, std::uint32_t(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBig32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// The picture as a PNG file: 8-bit RGBA rows, each with no filter, compressed with zlib.
// Nothing in it depends on when or where it is made.
std::vector<std::uint8_t> PngImage(const TBitmap& b) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < b.Height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < b.Width; ++x) {
      const std::uint32_t argb = b.At(x, y);
      raw.push_back(std::uint8_t(argb >> 16));
      raw.push_back(std::uint8_t(argb >> 8));
      raw.push_back(std::uint8_t(argb));
      raw.push_back(std::uint8_t(argb >> 24));
    }
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, std::uint32_t(b.Width));
  PutBig32(header, std::uint32_t(b.Height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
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
  pictures.push_back(Enlarged(brellow::TrayIconImages(16).at(1), 16));

  std::vector<std::vector<std::uint8_t>> images;
  for (const TBitmap& p : pictures) {
    images.push_back(p.Width >= 256 ? PngImage(p) : IconImage(p));
    if (images.back().empty()) return 1;
  }
  std::vector<std::uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // an icon, not a cursor
  Put16(file, unsigned(images.size()));
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // A size of 256 is written as 0.
    file.push_back(std::uint8_t(pictures[i].Width & 0xFF));
    file.push_back(std::uint8_t(pictures[i].Height & 0xFF));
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
