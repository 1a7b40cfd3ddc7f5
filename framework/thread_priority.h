// Sets the calling thread's priority for one scope and restores the priority it had.
#pragma once

#include <windows.h>

namespace framework {

class ScopedThreadPriority {
 public:
  explicit ScopedThreadPriority(int priority) noexcept : previous_(::GetThreadPriority(::GetCurrentThread())) {
    ::SetThreadPriority(::GetCurrentThread(), priority);
  }
  ~ScopedThreadPriority() {
    if (previous_ != THREAD_PRIORITY_ERROR_RETURN) ::SetThreadPriority(::GetCurrentThread(), previous_);
  }
  ScopedThreadPriority(const ScopedThreadPriority&) = delete;
  ScopedThreadPriority& operator=(const ScopedThreadPriority&) = delete;

 private:
  int previous_;
};

}  // namespace framework
