// The drawn pictures: sizes, transparency, the tray buttons' colours, the readable "Ok" corner,
// and that no two pictures came out the same.
#include "app/Images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "platform/Application.h"
#include "platform/fake/FakeBackend.h"

namespace brellow {
namespace {

using Pixel = std::uint32_t;

// Pixels are packed with alpha in the top byte, then red, green and blue; for example 0x80FF0000
// gives alpha 128, red 255, green 0 and blue 0.
int Alpha(Pixel p) {
  return int(p >> 24);
}
int R(Pixel p) {
  return int(p >> 16 & 0xFF);
}
int G(Pixel p) {
  return int(p >> 8 & 0xFF);
}
int B(Pixel p) {
  return int(p & 0xFF);
}

// Relative luminance and contrast ratio as used for text legibility.
double Luminance(Pixel p) {
  // Each channel is scaled to 0..1 and linearised, small values by a straight division and the
  // rest through the power curve, before the weighted sum in which green counts most.
  auto lin = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(R(p)) + 0.7152 * lin(G(p)) + 0.0722 * lin(B(p));
}
// The ratio runs from 1 for equal luminances up to 21 for black against white, since (1 + 0.05) /
// (0 + 0.05) = 21; the order of the two arguments does not matter.
double Contrast(Pixel a, Pixel b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int Count(const plat::TBitmap& b, const std::function<bool(Pixel)>& wanted) {
  int n = 0;
  for (Pixel p : b.Pixels) n += wanted(p) ? 1 : 0;
  return n;
}

// Compares every pair once, n(n-1)/2 comparisons, ten for five icons, and names both indexes of
// any identical pair.
void ExpectAllDistinct(const std::vector<plat::TBitmap>& pictures) {
  for (std::size_t i = 0; i < pictures.size(); ++i)
    for (std::size_t j = i + 1; j < pictures.size(); ++j)
      EXPECT_NE(pictures[i].Pixels, pictures[j].Pixels) << i << " and " << j << " are the same";
}

TEST(TitlePicture, FillsTheWindowOpaquely) {
  const auto title = TitlePicture();
  ASSERT_EQ(title.Width, 400);
  ASSERT_EQ(title.Height, 300);
  ASSERT_EQ(title.Pixels.size(), 400u * 300u);
  EXPECT_EQ(Count(title, [](Pixel p) { return Alpha(p) != 0xFF; }), 0);
  const std::set<Pixel> colours(title.Pixels.begin(), title.Pixels.end());
  EXPECT_GT(colours.size(), 50u);  // a picture, not a flat fill
}

TEST(TitlePicture, OkCornerIsDarkEnoughForTheOrangeCaption) {
  const auto title = TitlePicture();
  const Pixel okColour = 0xFFFFC054;
  double worst = 100;
  // Scans the 73 by 25 box from (312, 264) to (384, 288) and keeps the lowest contrast against the
  // caption colour, so a single weak pixel anywhere in the box fails the 4.5 bound.
  for (int y = 264; y < 264 + 25; ++y)
    for (int x = 312; x < 312 + 73; ++x)
      worst = std::min(worst, Contrast(okColour, title.At(x, y)));
  EXPECT_GE(worst, 4.5);
}

// Tray buttons: a transparent margin, the light top-left and black bottom-right edges, an olive
// face, and a bright yellow symbol on it.
TEST(TrayIconImages, RaisedOliveButtonsWithYellowSymbols) {
  const auto icons = TrayIconImages();
  ASSERT_EQ(icons.size(), 5u);
  auto isYellow = [](Pixel p) { return Alpha(p) == 0xFF && R(p) > 220 && G(p) > 220 && B(p) < 80; };
  auto isBlack = [](Pixel p) { return Alpha(p) == 0xFF && R(p) < 30 && G(p) < 30 && B(p) < 30; };
  auto isOlive = [](Pixel p) {
    return Alpha(p) == 0xFF && R(p) > 100 && R(p) < 160 && std::abs(R(p) - G(p)) < 16 && B(p) < 40;
  };
  for (std::size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    const auto& icon = icons[i];
    ASSERT_EQ(icon.Width, 16);
    ASSERT_EQ(icon.Height, 16);
    // The outermost ring, rows and columns 0 and 15, must be fully transparent.
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(Alpha(icon.At(k, 0)), 0) << k;
      EXPECT_EQ(Alpha(icon.At(k, 15)), 0) << k;
      EXPECT_EQ(Alpha(icon.At(0, k)), 0) << k;
      EXPECT_EQ(Alpha(icon.At(15, k)), 0) << k;
    }
    // The bevel sits one pixel in: yellow on row and column 1, black on row and column 14, checked
    // only from 2 to 13 so the corners where two edges meet are left free.
    for (int k = 2; k <= 13; ++k) {
      EXPECT_TRUE(isYellow(icon.At(k, 1))) << "top edge " << k;
      EXPECT_TRUE(isYellow(icon.At(1, k))) << "left edge " << k;
      EXPECT_TRUE(isBlack(icon.At(k, 14))) << "bottom edge " << k;
      EXPECT_TRUE(isBlack(icon.At(14, k))) << "right edge " << k;
    }
    // The 12 by 12 face is copied from offset (2, 2), covering pixels 2..13 inside the bevel, so
    // the counts below see only face and symbol.
    plat::TBitmap face(12, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) face.At(x, y) = icon.At(x + 2, y + 2);
    EXPECT_TRUE(isOlive(face.At(0, 0)));
    EXPECT_TRUE(isOlive(face.At(11, 11)));
    EXPECT_GT(Count(face, isOlive), 50);
    EXPECT_GT(Count(face, isYellow), 12);  // the symbol
    // Every face pixel must pass the olive or the yellow test; any other colour fails.
    EXPECT_EQ(Count(face, [&](Pixel p) { return !isOlive(p) && !isYellow(p); }), 0);
  }
  ExpectAllDistinct(icons);
}

// The two chevron pictures point opposite ways: each is the other's mirror image.
TEST(TrayIconImages, PreviousAndNextAreMirrorSymbols) {
  const auto icons = TrayIconImages();
  auto yellowAt = [](const plat::TBitmap& b, int x, int y) {
    return B(b.At(x, y)) < 80 && G(b.At(x, y)) > 220;
  };
  int mirrored = 0, total = 0;
  for (int y = 3; y <= 12; ++y)
    for (int x = 3; x <= 12; ++x) {
      // Only the yellow pixels of the first icon are checked, each against x' = 15 - x in the last
      // icon, so x = 3 pairs with 12; the total must be above zero so an empty symbol cannot pass.
      if (!yellowAt(icons[0], x, y)) continue;
      ++total;
      mirrored += yellowAt(icons[4], 15 - x, y) ? 1 : 0;
    }
  ASSERT_GT(total, 0);
  EXPECT_EQ(mirrored, total);
}

// Every size a tray may ask for is its own drawing of the same button: the size itself, a clear
// outer ring, the bevel's colours on its edges, an olive face, and a symbol that covers about the
// same share of the button as at 16 px (a mapping gone wrong loses it or floods the face).
TEST(TrayIconImages, EachTraySizeIsDrawnAtThatSize) {
  auto isYellow = [](Pixel p) { return Alpha(p) == 0xFF && R(p) > 220 && G(p) > 220 && B(p) < 80; };
  auto isBlack = [](Pixel p) { return Alpha(p) == 0xFF && R(p) < 30 && G(p) < 30 && B(p) < 30; };
  auto isOlive = [](Pixel p) {
    return Alpha(p) == 0xFF && R(p) > 100 && R(p) < 160 && std::abs(R(p) - G(p)) < 16 && B(p) < 40;
  };
  const auto small = TrayIconImages(16);
  for (int size : TrayIconSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const auto icons = TrayIconImages(size);
    ASSERT_EQ(icons.size(), 5u);
    // Both grow with the size: at 16 px pen and margin are 1, at 24 px pen is 1 but margin is
    // lround(1.5) = 2, and at 32 px both are 2.
    const int pen = std::max(1, size / 16);
    const int margin = int(std::lround(size / 16.0));
    for (std::size_t i = 0; i < icons.size(); ++i) {
      SCOPED_TRACE("icon " + std::to_string(i));
      const auto& icon = icons[i];
      ASSERT_EQ(icon.Width, size);
      ASSERT_EQ(icon.Height, size);
      for (int k = 0; k < size; ++k) {
        EXPECT_EQ(Alpha(icon.At(k, 0)), 0) << k;
        EXPECT_EQ(Alpha(icon.At(0, k)), 0) << k;
        EXPECT_EQ(Alpha(icon.At(k, size - 1)), 0) << k;
        EXPECT_EQ(Alpha(icon.At(size - 1, k)), 0) << k;
      }
      const int mid = size / 2;
      // The bevel is probed along the middle row or column, pen pixels deep starting at the
      // margin; the left edge is not checked at these sizes.
      for (int k = 0; k < pen; ++k) {
        EXPECT_TRUE(isYellow(icon.At(mid, margin + k))) << "top edge " << k;
        EXPECT_TRUE(isBlack(icon.At(mid, size - 1 - margin - k))) << "bottom edge " << k;
        EXPECT_TRUE(isBlack(icon.At(size - 1 - margin - k, mid))) << "right edge " << k;
      }
      // A face pixel just inside the bottom-left corner of the bevel: at 16 px this is (3, 12).
      EXPECT_TRUE(isOlive(icon.At(margin + pen + 1, size - margin - pen - 2)));
      // The yellow share of the whole icon is compared with the same icon at 16 px and must lie
      // strictly between half and twice that share.
      const double share = double(Count(icon, isYellow)) / (size * size);
      const double share16 = double(Count(small[i], isYellow)) / (16 * 16);
      EXPECT_GT(share, share16 * 0.5);
      EXPECT_LT(share, share16 * 2.0);
    }
    ExpectAllDistinct(icons);
  }
}

// The tray image list: the 16 px pictures, and each of them again at the larger tray sizes.
TEST(TrayIconImages, TheTrayListCarriesEverySize) {
  plat::fake::FakeBackend backend;
  plat::TApplication app(backend, "");
  plat::TForm owner(app);
  plat::TImageList list(owner);
  LoadTrayIcons(list);
  ASSERT_EQ(list.Images.size(), 5u);
  ASSERT_EQ(list.OtherSizes.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    // AllSizes lists one bitmap per entry of TrayIconSizes, in that order, each matching a fresh
    // TrayIconImages drawing at that size.
    const std::vector<const plat::TBitmap*> all = plat::AllSizes(list, i);
    ASSERT_EQ(all.size(), std::size(TrayIconSizes));
    for (std::size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(all[k]->Width, TrayIconSizes[k]);
      EXPECT_EQ(all[k]->Pixels, TrayIconImages(TrayIconSizes[k])[std::size_t(i)].Pixels);
    }
  }
  // An index outside 0..4, on either side, yields an empty list rather than failing.
  EXPECT_TRUE(plat::AllSizes(list, 5).empty());
  EXPECT_TRUE(plat::AllSizes(list, -1).empty());
}

TEST(MenuImages, TwelveTransparentPicturesAllDifferent) {
  const auto images = MenuImages();
  ASSERT_EQ(images.size(), 12u);
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const auto& im = images[i];
    ASSERT_EQ(im.Width, 16);
    ASSERT_EQ(im.Height, 16);
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
      EXPECT_EQ(Alpha(im.At(x, y)), 0) << x << "," << y;
    const int opaque = Count(im, [](Pixel p) { return Alpha(p) == 0xFF; });
    EXPECT_GT(opaque, 20);   // something is drawn
    EXPECT_LT(opaque, 236);  // and the background shows around it
    // Alpha is all or nothing: any partly transparent pixel fails.
    EXPECT_EQ(Count(im, [](Pixel p) { return Alpha(p) != 0 && Alpha(p) != 0xFF; }), 0);
  }
  ExpectAllDistinct(images);
}

TEST(MenuImages, ColoursTheirPicturesAreKnownBy) {
  const auto images = MenuImages();
  auto opaque = [](Pixel p) { return Alpha(p) == 0xFF; };
  // The four colour tests exclude one another, so each opaque pixel counts under at most one of
  // them.
  auto red = [&](Pixel p) { return opaque(p) && R(p) > 180 && G(p) < 60 && B(p) < 60; };
  auto yellow = [&](Pixel p) { return opaque(p) && R(p) > 200 && G(p) > 180 && B(p) < 120; };
  auto purple = [&](Pixel p) { return opaque(p) && R(p) > 100 && B(p) > 100 && G(p) < 60; };
  auto black = [&](Pixel p) { return opaque(p) && R(p) < 30 && G(p) < 30 && B(p) < 30; };
  EXPECT_GT(Count(images[1], yellow), 10) << "the open folder is yellow";
  EXPECT_GT(Count(images[3], red), 10) << "the arrow into the page is red";
  // Equal counts mean every opaque pixel of picture 4 passes the black test.
  EXPECT_EQ(Count(images[4], opaque), Count(images[4], black)) << "the X is black only";
  EXPECT_GT(Count(images[6], purple), 40) << "the help book is purple";
  EXPECT_GT(Count(images[6], yellow), 4) << "with a yellow question mark";
  EXPECT_GT(Count(images[10], yellow), 20) << "the moon";
}

}  // namespace
}  // namespace brellow
