// Pictures and pixel places drawn for 96 DPI, at the DPI a window is drawn at: sizes scale by DPI / 96
// (rounded as MulDiv rounds), and a scaled picture is a halftone copy. At 96 DPI nothing changes: the
// picture is the very bitmap given, so the window looks exactly as drawn.
#pragma once

#include <windows.h>

#include "framework/unique_resource.h"

namespace ui {

inline constexpr UINT kDesignDpi = USER_DEFAULT_SCREEN_DPI;

// `pixels` at 96 DPI, at `dpi`.
inline int ScaleForDpi(int pixels, UINT dpi) noexcept {
  return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}
inline SIZE ScaleForDpi(SIZE size, UINT dpi) noexcept {
  return SIZE{ScaleForDpi(size.cx, dpi), ScaleForDpi(size.cy, dpi)};
}
// `pixels` at `fromDpi`, at `toDpi` (a window that moved to a monitor of another DPI).
inline int RescaleForDpi(int pixels, UINT fromDpi, UINT toDpi) noexcept {
  return ::MulDiv(pixels, static_cast<int>(toDpi), static_cast<int>(fromDpi));
}

// The bitmap's size in pixels; 0 x 0 without one.
SIZE BitmapSize(HBITMAP bitmap) noexcept;

// A 32-bit top-down DIB section of that size (its pixels undefined); none on failure.
framework::unique_hbitmap TopDownBitmap(SIZE size);

// A 32-bit top-down copy of `source` stretched to `size` (halftone); none on failure.
framework::unique_hbitmap StretchedCopy(HBITMAP source, SIZE size);

// `bitmap` for `dpi`: the same bitmap at 96 DPI (or when a copy cannot be made), otherwise its scaled
// copy, the original then let go.
framework::unique_hbitmap ScaledForDpi(framework::unique_hbitmap bitmap, UINT dpi);

}  // namespace ui
