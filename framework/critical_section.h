// A critical section that is initialised by its constructor and deleted by its destructor, and a guard
// that holds it for one scope. Critical sections may be entered again by the thread that holds them.
#pragma once

#include <windows.h>

namespace framework {

class CriticalSection {
 public:
  // The spin count lets short waits on a multi-core machine end without a switch to the kernel.
  explicit CriticalSection(DWORD spinCount = 0) noexcept {
    ::InitializeCriticalSectionAndSpinCount(&section_, spinCount);
  }
  ~CriticalSection() { ::DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() noexcept { ::EnterCriticalSection(&section_); }
  bool TryEnter() noexcept { return ::TryEnterCriticalSection(&section_) != FALSE; }
  void Leave() noexcept { ::LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a critical section from construction to the end of the scope.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
  ~CriticalSectionGuard() { section_.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& section_;
};

// Takes over a critical section that the caller has already entered, and leaves it at the end of the
// scope. For locks taken in some other way than Enter (polling with TryEnter, for example).
class EnteredCriticalSection {
 public:
  explicit EnteredCriticalSection(CriticalSection& section) noexcept : section_(section) {}
  ~EnteredCriticalSection() { section_.Leave(); }
  EnteredCriticalSection(const EnteredCriticalSection&) = delete;
  EnteredCriticalSection& operator=(const EnteredCriticalSection&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace framework
