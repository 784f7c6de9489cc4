#pragma once
// The program's own pictures, drawn in code: the title picture, the five tray icons and the
// twelve menu images.
#include "platform/Components.h"

namespace brellow {

plat::TBitmap TitlePicture();                 // 400 x 300, says "Quenloft"
std::vector<plat::TBitmap> TrayIconImages();  // five 16 x 16: prev, play, pause, stop, next
std::vector<plat::TBitmap> MenuImages();      // twelve 16 x 16, in menu image-list order

}  // namespace brellow
