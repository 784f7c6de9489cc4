// The popup menu's pictures are blended by their alpha over whatever the menu drew beneath them
// (its own colour, or the highlight's), never drawn as an opaque square.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32/Win32BackendImpl.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {
namespace {

constexpr int Side = 8;

// A picture whose left half is transparent and right half opaque red, with one half-transparent
// blue pixel at (1, 1).
plat::TBitmap Picture() {
  plat::TBitmap b;
  b.Width = Side;
  b.Height = Side;
  b.Pixels.assign(Side * Side, 0x00000000u);
  for (int y = 0; y < Side; ++y)
    for (int x = Side / 2; x < Side; ++x) b.Pixels[std::size_t(y * Side + x)] = 0xFFFF0000u;
  b.Pixels[Side + 1] = 0x800000FFu;
  return b;
}

// The picture drawn as the menu asks its owner to, into a place of `room` pixels filled with
// `background` first, as the menu fills an item's place; the pixels read back.
struct Drawn {
  OwnedMemoryDC dc;
  OwnedBitmap canvas;
  COLORREF At(int x, int y) const { return GetPixel(dc.Get(), x, y); }
};

void DrawOver(COLORREF background, Drawn& out) {
  const int room = Side + 4;
  out.dc.Reset(CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = room;
  info.bmiHeader.biHeight = -room;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  out.canvas.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(out.dc && out.canvas);
  SelectObject(out.dc.Get(), out.canvas.Get());
  const RECT all{0, 0, room, room};
  const OwnedBrush brush(CreateSolidBrush(background));
  FillRect(out.dc.Get(), &all, brush.Get());

  const OwnedBitmap picture = MakeArgbBitmap(Picture(), true);
  ASSERT_TRUE(picture);
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_MENU;
  measure.itemData = reinterpret_cast<ULONG_PTR>(picture.Get());
  ASSERT_TRUE(MenuPictureMessage(WM_MEASUREITEM, reinterpret_cast<LPARAM>(&measure)));
  EXPECT_EQ(measure.itemWidth, UINT(Side));
  EXPECT_EQ(measure.itemHeight, UINT(Side));
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_MENU;
  draw.hDC = out.dc.Get();
  draw.rcItem = all;
  draw.itemData = measure.itemData;
  ASSERT_TRUE(MenuPictureMessage(WM_DRAWITEM, reinterpret_cast<LPARAM>(&draw)));
}

TEST(MenuPicture, TransparentPartsShowTheMenuColourNormalAndHighlighted) {
  // The picture sits centred: 2 pixels of the place around it.
  const COLORREF backgrounds[] = {RGB(240, 240, 240), RGB(0, 120, 215), RGB(255, 255, 255)};
  for (const COLORREF background : backgrounds) {
    SCOPED_TRACE(background);
    Drawn d;
    DrawOver(background, d);
    if (HasFatalFailure()) return;
    EXPECT_EQ(d.At(0, 0), background) << "around the picture";
    EXPECT_EQ(d.At(2 + 0, 2 + 5), background) << "a transparent pixel";
    EXPECT_EQ(d.At(2 + 6, 2 + 5), RGB(255, 0, 0)) << "an opaque pixel";
    // Half of the blue over half of the background, give or take the rounding.
    const COLORREF half = d.At(2 + 1, 2 + 1);
    EXPECT_NEAR(GetRValue(half), GetRValue(background) / 2, 2);
    EXPECT_NEAR(GetGValue(half), GetGValue(background) / 2, 2);
    EXPECT_NEAR(GetBValue(half), 128 + GetBValue(background) / 2, 2);
  }
}

TEST(MenuPicture, LeavesOtherOwnerDrawnMessagesAlone) {
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_BUTTON;
  EXPECT_FALSE(MenuPictureMessage(WM_MEASUREITEM, reinterpret_cast<LPARAM>(&measure)));
  EXPECT_FALSE(MenuPictureMessage(WM_PAINT, 0));
}

}  // namespace
}  // namespace brellow::win32
