// Move-only owners of the few Windows handles this library holds. The library ships on its own, so it
// carries its own small owners instead of borrowing the program's.
#pragma once

#include <windows.h>

#include <utility>

namespace tvrlanguage {

// Traits name the handle type, the value that means "none" and how a handle is closed.
template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() noexcept = default;
  explicit Owned(Handle handle) noexcept : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Traits::None(); }
  Handle release() noexcept { return std::exchange(handle_, Traits::None()); }
  void reset(Handle handle = Traits::None()) noexcept {
    Handle old = std::exchange(handle_, handle);
    if (old != Traits::None()) Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::None();
};

struct KeyTraits {
  using Handle = HKEY;
  static HKEY None() noexcept { return nullptr; }
  static void Close(HKEY key) noexcept { ::RegCloseKey(key); }
};
struct ModuleTraits {
  using Handle = HMODULE;
  static HMODULE None() noexcept { return nullptr; }
  static void Close(HMODULE module) noexcept { ::FreeLibrary(module); }
};
// FindFirstFileW fails with INVALID_HANDLE_VALUE, not NULL.
struct FindTraits {
  using Handle = HANDLE;
  static HANDLE None() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE search) noexcept { ::FindClose(search); }
};
struct GlobalTraits {
  using Handle = HGLOBAL;
  static HGLOBAL None() noexcept { return nullptr; }
  static void Close(HGLOBAL memory) noexcept { ::GlobalFree(memory); }
};

using OwnedKey = Owned<KeyTraits>;
using OwnedModule = Owned<ModuleTraits>;
using OwnedFind = Owned<FindTraits>;
using OwnedGlobal = Owned<GlobalTraits>;

}  // namespace tvrlanguage
