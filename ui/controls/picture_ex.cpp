#include "ui/controls/picture_ex.h"

#include <objbase.h>
#include <wincodec.h>

#include <utility>

#include "framework/com_ptr.h"
#include "framework/trace.h"
#include "ui/controls/scaled_bitmap.h"

namespace {

// Decodes an encoded picture in memory into a 32-bit top-down DIB section.
HBITMAP decodePicture(const BYTE* data, DWORD size, SIZE& pictureSize) {
  // COM for this one decode; a thread that already chose its apartment keeps it.
  framework::ComApartment com(COINIT_MULTITHREADED);
  // Declared after `com`, so these pointers let go of their interfaces before it is destroyed.
  framework::com_ptr<IWICImagingFactory> factory;
  framework::com_ptr<IWICStream> stream;
  framework::com_ptr<IWICBitmapDecoder> decoder;
  framework::com_ptr<IWICBitmapFrameDecode> frame;
  framework::com_ptr<IWICBitmapSource> converted;
  // Each step needs the object made by the one before; the first failure ends the chain and the
  // later calls are not made. Frame 0 is the only one read, and the conversion gives 32-bit pixels
  // whatever the source format.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.put_void())) ||
      FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())) ||
      FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.get(), converted.put()))) {
    framework::Trace(L"Picture: cannot decode a resource of %lu bytes", size);
    return nullptr;
  }
  UINT width = 0, height = 0;
  // The limit also keeps the byte count below within a UINT: 16384 * 4 * 16384 is 2^30.
  if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC delivers the rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  framework::unique_hbitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return nullptr;
  // Four bytes a pixel keep rows DWORD-aligned, as a DIB needs, without padding: 101 pixels take
  // 404 bytes.
  const UINT stride = width * 4;
  if (FAILED(converted->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    return nullptr;
  }
  pictureSize = {static_cast<LONG>(width), static_cast<LONG>(height)};
  // The caller now owns the bitmap.
  return bitmap.release();
}

}  // namespace

bool CPictureEx::LoadResourcePicture(HMODULE module, UINT id, const wchar_t* type) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  DWORD size = SizeofResource(module, resource);
  if (!data || size == 0) return false;
  SIZE pictureSize{};
  framework::unique_hbitmap decoded(decodePicture(static_cast<const BYTE*>(data), size, pictureSize));
  if (!decoded) return false;
  picture_ = ui::ScaledForDpi(std::move(decoded), dpi_);
  size_ = ui::BitmapSize(picture_.get());
  return true;
}

bool CPictureEx::ShowPicture() {
  if (!m_hWnd || !picture_) return false;
  if (fit_ == Fit::kNatural) {
    SetWindowPos(m_hWnd, nullptr, 0, 0, size_.cx, size_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate();
  return true;
}

COLORREF CPictureEx::PixelColour(LONG x, LONG y) const {
  if (!picture_ || x < 0 || y < 0 || x >= size_.cx || y >= size_.cy) return RGB(0, 0, 0);
  DIBSECTION section{};
  if (GetObjectW(picture_.get(), sizeof section, &section) != sizeof section || !section.dsBm.bmBits)
    return RGB(0, 0, 0);
  // The decoded picture is a top-down 32-bit DIB, blue, green, red and an unused byte per pixel.
  const auto* row = static_cast<const BYTE*>(section.dsBm.bmBits) + static_cast<size_t>(y) * section.dsBm.bmWidthBytes;
  const BYTE* pixel = row + static_cast<size_t>(x) * 4;
  return RGB(pixel[2], pixel[1], pixel[0]);
}

bool CPictureEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Without a picture the static control draws itself as usual.
  if (picture_) {
    switch (message) {
      case WM_PAINT:
        OnPaint();
        *result = 0;
        return true;
      // Drawing asked for into a DC the sender supplies, so there is no BeginPaint here.
      case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        *result = 0;
        return true;
      case WM_ERASEBKGND:
        *result = 1;  // the picture covers the whole control
        return true;
      default:
        break;
    }
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

void CPictureEx::OnPaint() {
  PAINTSTRUCT paint;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(m_hWnd, &paint);
  Paint(dc);
  EndPaint(m_hWnd, &paint);
}

void CPictureEx::Paint(HDC dc) const {
  framework::unique_hdc source(CreateCompatibleDC(dc));
  if (!source) return;
  const framework::select_object selected(source.get(), picture_.get());
  if (fit_ == Fit::kNatural) {
    BitBlt(dc, 0, 0, size_.cx, size_.cy, source.get(), 0, 0, SRCCOPY);
  } else {
    PaintBand(dc, source.get());
  }
}

void CPictureEx::PaintBand(HDC dc, HDC source) const {
  const RECT client = GetClientRect();
  const LONG width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0 || size_.cx <= 0 || size_.cy <= 0) return;
  const LONG scaledWidth = MulDiv(size_.cx, height, size_.cy);
  const LONG left = fit_ == Fit::kBandCentred ? (width - scaledWidth) / 2 : 0;
  // Halftone keeps text and edges of a scaled picture smooth; it needs the brush origin reset.
  const int oldMode = SetStretchBltMode(dc, HALFTONE);
  POINT oldOrigin{};
  SetBrushOrgEx(dc, 0, 0, &oldOrigin);
  StretchBlt(dc, left, 0, scaledWidth, height, source, 0, 0, size_.cx, size_.cy, SRCCOPY);
  if (left > 0) StretchBlt(dc, 0, 0, left, height, source, 0, 0, 1, size_.cy, SRCCOPY);
  const LONG right = left + scaledWidth;
  if (right < width) StretchBlt(dc, right, 0, width - right, height, source, size_.cx - 1, 0, 1, size_.cy, SRCCOPY);
  SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  SetStretchBltMode(dc, oldMode);
}
