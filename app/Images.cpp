// Placeholder: the pictures are being drawn.
#include "Images.h"

namespace brellow {
plat::TBitmap TitlePicture() { return plat::TBitmap(400, 300, 0xFF000000); }
std::vector<plat::TBitmap> TrayIconImages() { return std::vector<plat::TBitmap>(5, plat::TBitmap(16, 16)); }
std::vector<plat::TBitmap> MenuImages() { return std::vector<plat::TBitmap>(12, plat::TBitmap(16, 16)); }
}  // namespace brellow
