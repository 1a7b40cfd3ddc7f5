// COM ownership: a smart pointer that releases its interface, and the apartment of one thread.
#pragma once

#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace framework {

// Holds one reference to a COM interface and releases it. Copying adds a reference.
template <typename Interface>
class com_ptr {
 public:
  com_ptr() noexcept = default;
  // Takes over a reference the caller already owns (as out-parameters hand them over).
  explicit com_ptr(Interface* owned) noexcept : value_(owned) {}
  ~com_ptr() { reset(); }

  com_ptr(const com_ptr& other) noexcept : value_(other.value_) {
    if (value_) value_->AddRef();
  }
  com_ptr& operator=(const com_ptr& other) noexcept {
    if (this != &other) {
      if (other.value_) other.value_->AddRef();
      reset(other.value_);
    }
    return *this;
  }
  com_ptr(com_ptr&& other) noexcept : value_(other.release()) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Interface* get() const noexcept { return value_; }
  Interface* operator->() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // Address for out-parameters (CoCreateInstance, QueryInterface); releases the old reference first.
  Interface** put() noexcept {
    reset();
    return &value_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  Interface* release() noexcept { return std::exchange(value_, nullptr); }
  void reset(Interface* owned = nullptr) noexcept {
    Interface* old = std::exchange(value_, owned);
    if (old) old->Release();
  }

 private:
  Interface* value_ = nullptr;
};

// Joins the calling thread to a COM apartment for the life of the object. Leaves it only when the join
// succeeded: a thread that was already in an apartment of another model must not uninitialise it.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) noexcept : result_(::CoInitializeEx(nullptr, model)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

}  // namespace framework
