#include "ui/controls/picture_ex.h"

#include <commctrl.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT_PTR kSubclassId = 0x50494358;  // "PICX"

// Owns one COM interface pointer.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** put() { return &pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

// Makes COM usable on this thread for one decode. A thread that already chose its apartment keeps it.
class ComForThisThread {
 public:
  ComForThisThread() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComForThisThread() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  HRESULT result_;
};

// Decodes an encoded picture in memory into a 32-bit top-down DIB section.
HBITMAP decodePicture(const BYTE* data, DWORD size, SIZE& pictureSize) {
  ComForThisThread com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICBitmapSource> converted;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.put()))) ||
      FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())) ||
      FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.get(), converted.put()))) {
    std::printf("Picture: cannot decode a resource of %lu bytes\n", size);
    return nullptr;
  }
  UINT width = 0, height = 0;
  if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 ||
      height > 16384) {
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
  const UINT stride = width * 4;
  if (FAILED(converted->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    return nullptr;
  }
  pictureSize = {static_cast<LONG>(width), static_cast<LONG>(height)};
  return bitmap.release();
}

}  // namespace

CPictureEx::~CPictureEx() { Detach(); }

bool CPictureEx::Attach(HWND control) {
  Detach();
  if (!control || !SetWindowSubclass(control, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  window_ = control;
  return true;
}

void CPictureEx::Detach() {
  if (window_) RemoveWindowSubclass(window_, SubclassProc, kSubclassId);
  window_ = nullptr;
}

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
  picture_ = std::move(decoded);
  size_ = pictureSize;
  return true;
}

bool CPictureEx::ShowPicture() {
  if (!window_ || !picture_) return false;
  SetWindowPos(window_, nullptr, 0, 0, size_.cx, size_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
  return true;
}

void CPictureEx::Paint(HDC dc) const {
  framework::unique_hdc source(CreateCompatibleDC(dc));
  if (!source) return;
  HGDIOBJ previous = SelectObject(source.get(), picture_.get());
  BitBlt(dc, 0, 0, size_.cx, size_.cy, source.get(), 0, 0, SRCCOPY);
  SelectObject(source.get(), previous);
}

LRESULT CALLBACK CPictureEx::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  auto* picture = reinterpret_cast<CPictureEx*>(self);
  switch (message) {
    case WM_PAINT:
      if (picture->picture_) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        picture->Paint(dc);
        EndPaint(window, &paint);
        return 0;
      }
      break;
    case WM_PRINTCLIENT:
      if (picture->picture_) {
        picture->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (picture->picture_) return 1;  // the picture covers the whole control
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, SubclassProc, kSubclassId);
      picture->window_ = nullptr;
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}
