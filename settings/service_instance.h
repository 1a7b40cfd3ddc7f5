// The process-wide service pattern: the first call of an accessor creates the object and stores it,
// later calls return the same one, and an allocation failure stores and returns none. The object
// forgets itself when it is deleted, so a later call builds a fresh one instead of handing out a
// dangling pointer (tests rely on that to start each case clean).
#pragma once

#include <mutex>
#include <new>

namespace settings {

template <typename Service>
class ServiceInstance {
 public:
  // The stored object, created by `create` (which returns an owning pointer or none) on first use.
  template <typename Create>
  static Service* Get(Create create) {
    std::lock_guard guard(mutex());
    if (!instance()) instance() = create();
    return instance();
  }
  static Service* Get() {
    return Get([] { return new (std::nothrow) Service(); });
  }

  // Called by the service's destructor (or its release): a later Get builds a new object.
  static void Forget(const Service* service) {
    std::lock_guard guard(mutex());
    if (instance() == service) instance() = nullptr;
  }

 private:
  static Service*& instance() {
    static Service* stored = nullptr;
    return stored;
  }
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
};

}  // namespace settings
