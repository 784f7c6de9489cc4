// The popup menu, built afresh from the items' data each time it opens (after OnPopup ran).
#include "platform/win32/Win32BackendImpl.h"

namespace brellow::win32 {
namespace {

// What one opening of the menu made: the items a command id stands for (id = index + 1), and
// the bitmaps, which must live until the menu is gone.
struct MenuBuild {
  std::vector<plat::TMenuItem*> picks;
  std::vector<HBITMAP> bitmaps;
  ~MenuBuild() {
    for (HBITMAP b : bitmaps) DeleteObject(b);
  }
};

HBITMAP ItemBitmap(const plat::TImageList* images, int index, MenuBuild& build) {
  if (!images || index < 0 || index >= static_cast<int>(images->Images.size())) return nullptr;
  // Menus blend a 32-bit bitmap by its alpha channel, premultiplied.
  HBITMAP b = MakeArgbBitmap(images->Images[std::size_t(index)], true);
  if (b) build.bitmaps.push_back(b);
  return b;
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
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_BITMAP;
    info.fType = MFT_STRING;
    info.dwTypeData = caption.data();
    info.fState = (item->Enabled ? MFS_ENABLED : MFS_DISABLED) |
                  (item->Checked ? MFS_CHECKED : MFS_UNCHECKED);
    info.hbmpItem = ItemBitmap(images, item->ImageIndex, build);
    if (!item->Items.empty()) {
      HMENU sub = CreatePopupMenu();
      Fill(sub, item->Items, images, build);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;  // destroyed with its parent
    } else {
      build.picks.push_back(item);
      info.fMask |= MIIM_ID;
      info.wID = static_cast<UINT>(build.picks.size());
    }
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
  }
}

}  // namespace

plat::TMenuItem* Win32Backend::ShowPopupMenu(plat::TPopupMenu& menu, int x, int y) {
  MenuBuild build;
  HMENU popup = CreatePopupMenu();
  if (!popup) return nullptr;
  Fill(popup, menu.Items, menu.Images, build);
  if (GetMenuItemCount(popup) <= 0) {
    DestroyMenu(popup);
    return nullptr;
  }
  // A menu whose owner is not the foreground window does not close when the user clicks
  // elsewhere; the shell lets a program that was just clicked in the notification area take the
  // foreground. The posted null message afterwards lets the next opening work the first time.
  SetForegroundWindow(messageWindow_);
  // Runs its own loop: timers tick and other icons' notifications wait in the queue. Either
  // button picks an item.
  const UINT picked = static_cast<UINT>(TrackPopupMenuEx(
      popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
      ToNative(x), ToNative(y), messageWindow_, nullptr));
  PostMessageW(messageWindow_, WM_NULL, 0, 0);
  DestroyMenu(popup);
  if (picked == 0 || picked > build.picks.size()) return nullptr;
  return build.picks[picked - 1];
}

}  // namespace brellow::win32
