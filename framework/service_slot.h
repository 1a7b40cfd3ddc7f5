// The holder behind a process-wide service's accessor: the first Get creates the service and every later
// Get returns the same object; the service's owner deletes it, and its destructor empties the slot
// (Forget). Creation is serialised, so two threads asking at
// once still get one object; reading an existing service takes no lock.
//
//   SettingsStore* GetSettingsStore() {
//     static framework::ServiceSlot<SettingsStore> slot;
//     return slot.Get();
//   }
//
// A failed allocation leaves the slot empty and gives none; the next Get tries again.
#pragma once

#include <atomic>
#include <mutex>
#include <new>

namespace framework {

template <typename Service>
class ServiceSlot {
 public:
  constexpr ServiceSlot() noexcept = default;
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;
  // Process-wide slots are not emptied at exit: their owner (the main window) deletes the services.

  Service* Get() {
    return GetOr([] { return new (std::nothrow) Service(); });
  }
  // As Get, with a factory for services whose construction needs arguments (returns none on failure).
  template <typename Factory>
  Service* GetOr(Factory make) {
    Service* existing = instance_.load(std::memory_order_acquire);
    if (existing) return existing;
    std::lock_guard guard(creating_);
    existing = instance_.load(std::memory_order_acquire);
    if (!existing) {
      existing = make();
      instance_.store(existing, std::memory_order_release);
    }
    return existing;
  }
  // The service if it exists; never creates one.
  Service* Peek() const noexcept { return instance_.load(std::memory_order_acquire); }
  // For a service whose owner deletes it directly: its destructor calls this, so that a later Get
  // builds a fresh object instead of handing out the deleted one.
  void Forget(const Service* service) noexcept {
    Service* expected = const_cast<Service*>(service);
    instance_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

 private:
  std::atomic<Service*> instance_{nullptr};
  std::mutex creating_;
};

}  // namespace framework
