/*
 * Makes 32-bit copies of GDI bitmaps at another size. ScaledForDpi measures its bitmap and works
 * out the new size, and StretchedCopy draws into a section that TopDownBitmap made. A failure
 * travels back as an empty handle, on which ScaledForDpi returns the bitmap it was given.
 */
#include "ui/controls/scaled_bitmap.h"

#include <cstdlib>
#include <utility>

namespace ui {

SIZE BitmapSize(HBITMAP bitmap) noexcept {
  BITMAP info{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

framework::unique_hbitmap TopDownBitmap(SIZE size) {
  if (size.cx <= 0 || size.cy <= 0) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size.cx;
  // A negative height puts the picture's top row first in memory.
  format.bmiHeader.biHeight = -size.cy;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  framework::unique_hbitmap bitmap(::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  return bits ? std::move(bitmap) : framework::unique_hbitmap();
}

framework::unique_hbitmap StretchedCopy(HBITMAP source, SIZE size) {
  const SIZE from = BitmapSize(source);
  if (from.cx <= 0 || from.cy <= 0) return {};
  framework::unique_hbitmap copy = TopDownBitmap(size);
  framework::unique_hdc target(::CreateCompatibleDC(nullptr));
  framework::unique_hdc origin(::CreateCompatibleDC(nullptr));
  if (!copy || !target || !origin) return {};
  // Declared after the bitmap and both DCs, so that these selections end first: GDI does not
  // delete a bitmap still selected into a DC.
  const framework::select_object intoTarget(target.get(), copy.get());
  const framework::select_object fromOrigin(origin.get(), source);
  // Halftone keeps edges and text of the picture smooth; it needs the brush origin set after it.
  ::SetStretchBltMode(target.get(), HALFTONE);
  ::SetBrushOrgEx(target.get(), 0, 0, nullptr);
  if (!::StretchBlt(target.get(), 0, 0, size.cx, size.cy, origin.get(), 0, 0, from.cx, from.cy, SRCCOPY)) return {};
  ::GdiFlush();
  return copy;
}

framework::unique_hbitmap ScaledForDpi(framework::unique_hbitmap bitmap, UINT dpi) {
  if (!bitmap || dpi == 0 || dpi == kDesignDpi) return bitmap;
  // A 64 x 32 picture at 144 DPI becomes 96 x 48.
  framework::unique_hbitmap scaled = StretchedCopy(bitmap.get(), ScaleForDpi(BitmapSize(bitmap.get()), dpi));
  // StretchedCopy only borrowed the original, so it is still owned here.
  return scaled ? std::move(scaled) : std::move(bitmap);
}

}  // namespace ui
