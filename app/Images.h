#pragma once
// The program's own pictures, drawn in code: the title picture, the five tray icons and the
// twelve menu images.
#include "platform/Components.h"

namespace brellow {

plat::TBitmap TitlePicture();  // 400 x 300, says "Quenloft"
// The sizes trays show the icons at, the list's own size first.
inline constexpr int TrayIconSizes[] = {16, 22, 24, 32, 48};
// The five tray buttons drawn at `size` x `size`: prev, play, pause, stop, next.
std::vector<plat::TBitmap> TrayIconImages(int size = 16);
// The five at 16 px as the list's pictures, and drawn again at each further size.
void LoadTrayIcons(plat::TImageList& list);
std::vector<plat::TBitmap> MenuImages();  // twelve 16 x 16, in menu image-list order

}  // namespace brellow
