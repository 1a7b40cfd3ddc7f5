// One move-only owner for every kind of Windows handle: the close function and the value that means
// "empty" are template parameters, and each handle type gets a named alias below. Copying is deleted,
// so a handle can never be closed twice. Beside them, the owner of a GDI object's selection into a
// device context (select_object).
#pragma once

#include <windows.h>

#include <utility>

namespace framework {

// Traits say what the handle type is, which value means "empty" and how a handle is closed.
template <typename Traits>
class unique_resource {
 public:
  using pointer = typename Traits::type;

  unique_resource() noexcept = default;
  explicit unique_resource(pointer value) noexcept : value_(value) {}
  ~unique_resource() { reset(); }

  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;
  unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
  unique_resource& operator=(unique_resource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::empty(); }

  // Address for out-parameters of functions that create the handle; closes the old one first.
  pointer* put() noexcept {
    reset();
    return &value_;
  }
  pointer release() noexcept { return std::exchange(value_, Traits::empty()); }
  void reset(pointer value = Traits::empty()) noexcept {
    pointer old = std::exchange(value_, value);
    if (old != Traits::empty()) Traits::close(old);
  }

 private:
  pointer value_ = Traits::empty();
};

// Traits for a handle type that is empty when NULL.
template <typename T, auto Close>
struct null_traits {
  using type = T;
  static T empty() noexcept { return nullptr; }
  static void close(T value) noexcept { Close(value); }
};

namespace detail {
inline void closeHandle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void closeKey(HKEY k) noexcept { ::RegCloseKey(k); }
inline void freeModule(HMODULE m) noexcept { ::FreeLibrary(m); }
inline void deleteObject(HGDIOBJ o) noexcept { ::DeleteObject(o); }
inline void destroyIcon(HICON i) noexcept { ::DestroyIcon(i); }
inline void globalFree(HGLOBAL g) noexcept { ::GlobalFree(g); }
inline void localFree(HLOCAL l) noexcept { ::LocalFree(l); }
inline void destroyWindow(HWND w) noexcept { ::DestroyWindow(w); }
inline void deleteDc(HDC dc) noexcept { ::DeleteDC(dc); }
}  // namespace detail

struct file_traits {
  using type = HANDLE;
  static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE value) noexcept { ::CloseHandle(value); }
};
struct find_traits {
  using type = HANDLE;
  static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE value) noexcept { ::FindClose(value); }
};

// Kernel objects that are empty when NULL: threads, events, mutexes, processes.
using unique_handle = unique_resource<null_traits<HANDLE, detail::closeHandle>>;
// Files and devices from CreateFileW, which fails with INVALID_HANDLE_VALUE, not NULL.
using unique_hfile = unique_resource<file_traits>;
using unique_hfind = unique_resource<find_traits>;
using unique_hkey = unique_resource<null_traits<HKEY, detail::closeKey>>;
using unique_hmodule = unique_resource<null_traits<HMODULE, detail::freeModule>>;
using unique_hgdiobj = unique_resource<null_traits<HGDIOBJ, detail::deleteObject>>;
using unique_hbrush = unique_resource<null_traits<HBRUSH, detail::deleteObject>>;
using unique_hbitmap = unique_resource<null_traits<HBITMAP, detail::deleteObject>>;
using unique_hfont = unique_resource<null_traits<HFONT, detail::deleteObject>>;
using unique_hicon = unique_resource<null_traits<HICON, detail::destroyIcon>>;
using unique_hdc = unique_resource<null_traits<HDC, detail::deleteDc>>;
using unique_hglobal = unique_resource<null_traits<HGLOBAL, detail::globalFree>>;
using unique_hlocal = unique_resource<null_traits<HLOCAL, detail::localFree>>;
using unique_hwnd = unique_resource<null_traits<HWND, detail::destroyWindow>>;

// Owns one selection of a GDI object into a device context: the object it replaced is selected back at
// the end of the scope, so the context never holds an object that is deleted or belongs to another
// owner. Declare it after the owners of the context and the object, so that it ends first.
class select_object {
 public:
  select_object(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(dc && object ? ::SelectObject(dc, object) : nullptr) {}
  ~select_object() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }
  select_object(const select_object&) = delete;
  select_object& operator=(const select_object&) = delete;

  // Whether the object was selected.
  explicit operator bool() const noexcept { return previous_ && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace framework
