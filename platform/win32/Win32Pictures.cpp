// The components' ARGB pictures as GDI bitmaps and icons.
#include <cstdint>
#include <vector>

#include "platform/win32/Win32BackendImpl.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {

OwnedBitmap MakeArgbBitmap(const plat::TBitmap& bitmap, bool premultiplied) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() < std::size_t(bitmap.Width) * std::size_t(bitmap.Height)) {
    return {};
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bitmap.Width;
  info.bmiHeader.biHeight = -bitmap.Height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  OwnedBitmap made(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!made || !bits) return {};
  // 0xAARRGGBB words are a 32-bit DIB's B, G, R, A bytes as they stand.
  auto* out = static_cast<std::uint32_t*>(bits);
  const std::size_t count = std::size_t(bitmap.Width) * std::size_t(bitmap.Height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = bitmap.Pixels[i];
    if (!premultiplied) {
      out[i] = p;
      continue;
    }
    const std::uint32_t a = p >> 24;
    const auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    out[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
             scale(p & 0xFF);
  }
  return made;
}

OwnedIcon MakeIcon(const plat::TBitmap& bitmap) {
  const OwnedBitmap color = MakeArgbBitmap(bitmap, false);
  if (!color) return {};
  // With a 32-bit colour bitmap the alpha channel is the transparency; the mask is still
  // required, and an all-zero one leaves the alpha channel in charge. Its rows are padded to
  // 16 bits.
  const std::vector<std::uint8_t> zeros(std::size_t((bitmap.Width + 15) / 16) * 2 *
                                        std::size_t(bitmap.Height));
  const OwnedBitmap mask(CreateBitmap(bitmap.Width, bitmap.Height, 1, 1, zeros.data()));
  if (!mask) return {};
  // The icon has copies of both bitmaps; ours go when this returns.
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color.Get();
  info.hbmMask = mask.Get();
  return OwnedIcon(CreateIconIndirect(&info));
}

}  // namespace brellow::win32
