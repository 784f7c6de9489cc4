// The popup menu, built afresh from the items' data each time it opens (after OnPopup ran).
//
// The items' pictures are drawn by the program (HBMMENU_CALLBACK): the system draws each item's
// background and text, normal or highlighted, and asks the menu's owner window to draw the picture
// into its place, where the picture is blended by its alpha channel over what is there. A 32-bit
// bitmap handed to the menu itself is blended on current Windows but drawn opaque (its transparent
// parts black) by older ones, by some themes and by Wine.
#include "platform/win32/Win32BackendImpl.h"
#include "platform/win32/Win32Handles.h"

namespace brellow::win32 {
namespace {

// What one opening of the menu made: the items a command id stands for (id = index + 1), and
// the pictures, which must live until the menu is gone. Submenus are destroyed with the menu
// that holds them.
struct MenuBuild {
  std::vector<plat::TMenuItem*> picks;
  std::vector<OwnedBitmap> pictures;
};

// The item's picture, premultiplied by its alpha as AlphaBlend wants it; nullptr for none.
HBITMAP ItemPicture(const plat::TImageList* images, int index, MenuBuild& build) {
  if (!images || index < 0 || index >= static_cast<int>(images->Images.size())) return nullptr;
  OwnedBitmap picture = MakeArgbBitmap(images->Images[std::size_t(index)], true);
  if (!picture) return nullptr;
  build.pictures.push_back(std::move(picture));
  return build.pictures.back().Get();
}

void Fill(HMENU menu, const std::vector<plat::TMenuItem*>& items, const plat::TImageList* images,
          MenuBuild& build) {
  for (plat::TMenuItem* item : items) {
    if (!item || !item->Visible) continue;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    if (item->IsSeparator()) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
      InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
      continue;
    }
    // Captions go in as given: "&" marks the accelerator, and a file name's "&" is not doubled.
    std::wstring caption = Widen(item->Caption);
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
    info.fType = MFT_STRING;
    info.dwTypeData = caption.data();
    info.fState = (item->Enabled ? MFS_ENABLED : MFS_DISABLED) |
                  (item->Checked ? MFS_CHECKED : MFS_UNCHECKED);
    if (HBITMAP picture = ItemPicture(images, item->ImageIndex, build)) {
      // The owner draws it (MenuPictureMessage); the item carries which picture.
      info.fMask |= MIIM_BITMAP | MIIM_DATA;
      info.hbmpItem = HBMMENU_CALLBACK;
      info.dwItemData = reinterpret_cast<ULONG_PTR>(picture);
    }
    if (!item->Items.empty()) {
      OwnedMenu sub(CreatePopupMenu());
      if (!sub) continue;
      Fill(sub.Get(), item->Items, images, build);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub.Get();
      // From here on destroyed with its parent.
      if (InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info)) sub.Release();
      continue;
    }
    build.picks.push_back(item);
    info.fMask |= MIIM_ID;
    info.wID = static_cast<UINT>(build.picks.size());
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
  }
}

SIZE PictureSize(HBITMAP picture) {
  BITMAP b{};
  if (!picture || GetObjectW(picture, sizeof b, &b) != sizeof b) return {0, 0};
  return {b.bmWidth, b.bmHeight < 0 ? -b.bmHeight : b.bmHeight};
}

void DrawPicture(const DRAWITEMSTRUCT& item) {
  const auto picture = reinterpret_cast<HBITMAP>(item.itemData);
  const SIZE size = PictureSize(picture);
  if (size.cx <= 0 || size.cy <= 0) return;
  OwnedMemoryDC source(CreateCompatibleDC(item.hDC));
  if (!source) return;
  const Selection selected(source.Get(), picture);
  // Centred in the place the menu keeps for it; what is under it (the menu's colour, or the
  // highlight's) shows through the transparent parts.
  const RECT& r = item.rcItem;
  const int x = r.left + ((r.right - r.left) - size.cx) / 2;
  const int y = r.top + ((r.bottom - r.top) - size.cy) / 2;
  BLENDFUNCTION blend{};
  blend.BlendOp = AC_SRC_OVER;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  GdiAlphaBlend(item.hDC, x, y, size.cx, size.cy, source.Get(), 0, 0, size.cx, size.cy, blend);
}

}  // namespace

bool MenuPictureMessage(UINT msg, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!measure || measure->CtlType != ODT_MENU) return false;
    const SIZE size = PictureSize(reinterpret_cast<HBITMAP>(measure->itemData));
    measure->itemWidth = static_cast<UINT>(size.cx);
    measure->itemHeight = static_cast<UINT>(size.cy);
    return true;
  }
  if (msg == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!draw || draw->CtlType != ODT_MENU) return false;
    DrawPicture(*draw);
    return true;
  }
  return false;
}

plat::TMenuItem* Win32Backend::ShowPopupMenu(plat::TPopupMenu& menu, int x, int y) {
  MenuBuild build;
  const OwnedMenu popup(CreatePopupMenu());
  if (!popup) return nullptr;
  Fill(popup.Get(), menu.Items, menu.Images, build);
  if (GetMenuItemCount(popup.Get()) <= 0) return nullptr;
  // A menu whose owner is not the foreground window does not close when the user clicks
  // elsewhere; the shell lets a program that was just clicked in the notification area take the
  // foreground. The posted null message afterwards lets the next opening work the first time.
  SetForegroundWindow(MessageWindow());
  // Runs its own loop: timers tick and other icons' notifications wait in the queue. Either
  // button picks an item.
  const UINT picked = static_cast<UINT>(TrackPopupMenuEx(
      popup.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
      ToNative(x), ToNative(y), MessageWindow(), nullptr));
  PostMessageW(MessageWindow(), WM_NULL, 0, 0);
  if (picked == 0 || picked > build.picks.size()) return nullptr;
  return build.picks[picked - 1];
}

}  // namespace brellow::win32
