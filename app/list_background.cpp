/*
 * Builds the list's background as one bitmap and hands it over. SetListBackgroundPicture reads the
 * list's client size and colour, ComposeListBackground fills a bitmap of that size and copies the
 * picture in, and BackgroundPlace says where. The result fits only the size it was made for, so a
 * resized list needs a new call.
 */
#include "app/list_background.h"

#include <commctrl.h>

#include "ui/controls/scaled_bitmap.h"

namespace {

constexpr int kHorizontalPercent = 98;
constexpr int kVerticalPercent = 70;

}  // namespace

// A 100 by 100 picture in a 500 by 300 list lands at x = 400 * 98 / 100 = 392 and y = 200 * 70 /
// 100 = 140. A picture larger than the list gives negative places, and its left or top part is cut
// off.
POINT BackgroundPlace(SIZE listSize, SIZE picture) {
  return POINT{(listSize.cx - picture.cx) * kHorizontalPercent / 100,
               (listSize.cy - picture.cy) * kVerticalPercent / 100};
}

framework::unique_hbitmap ComposeListBackground(HBITMAP picture, SIZE listSize, COLORREF background) {
  BITMAP info{};
  if (!picture || listSize.cx <= 0 || listSize.cy <= 0 || !::GetObjectW(picture, sizeof info, &info)) return {};
  framework::unique_hdc screen(::CreateCompatibleDC(nullptr));
  framework::unique_hdc target(::CreateCompatibleDC(nullptr));
  if (!screen || !target) return {};
  framework::unique_hbitmap composed = ui::TopDownBitmap(listSize);
  if (!composed) return {};
  const framework::select_object intoTarget(target.get(), composed.get());
  const framework::select_object fromSource(screen.get(), picture);
  framework::unique_hbrush fill(::CreateSolidBrush(background));
  const RECT whole{0, 0, listSize.cx, listSize.cy};
  ::FillRect(target.get(), &whole, fill.get());
  const POINT place = BackgroundPlace(listSize, SIZE{info.bmWidth, info.bmHeight});
  ::BitBlt(target.get(), place.x, place.y, info.bmWidth, info.bmHeight, screen.get(), 0, 0, SRCCOPY);
  return composed;
}

bool SetListBackgroundPicture(HWND list, HBITMAP picture) {
  RECT client{};
  if (!::GetClientRect(list, &client)) return false;
  COLORREF background = static_cast<COLORREF>(::SendMessageW(list, LVM_GETBKCOLOR, 0, 0));
  // CLR_NONE means that the list has no background colour, so the brush needs a real one.
  if (background == CLR_NONE) background = ::GetSysColor(COLOR_WINDOW);
  framework::unique_hbitmap composed = ComposeListBackground(picture, SIZE{client.right, client.bottom}, background);
  if (!composed) return false;
  LVBKIMAGEW image{};
  image.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_NORMAL;
  image.hbm = composed.get();
  image.xOffsetPercent = 0;
  image.yOffsetPercent = 0;
  // When the list refuses the image, `composed` still owns the bitmap and frees it on return.
  if (!::SendMessageW(list, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&image))) return false;
  composed.release();  // the list owns it now
  return true;
}
