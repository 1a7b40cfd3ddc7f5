// Keeps count of the worker threads that use a window's shared state, so that the window can wait for
// them before it destroys that state. The window hands each worker a ticket before the worker's thread
// starts; the worker keeps it until its very end (a member of the worker object, which deletes itself
// as its thread ends). WaitPumping keeps the caller's message loop alive while it waits, so that workers
// which send messages to the window on their way out are answered instead of deadlocking. The registry
// must outlive its tickets: its owner waits before it is destroyed.
#pragma once

#include <windows.h>

#include <atomic>

#include "framework/critical_section.h"
#include "framework/unique_resource.h"

namespace framework {

class WorkerRegistry {
 public:
  class Ticket {
   public:
    Ticket() noexcept = default;
    ~Ticket() { reset(); }
    Ticket(Ticket&& other) noexcept : registry_(other.registry_) { other.registry_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    explicit operator bool() const noexcept { return registry_ != nullptr; }
    // Tells the registry this worker is done; later calls do nothing.
    void reset() noexcept;

   private:
    friend class WorkerRegistry;
    explicit Ticket(WorkerRegistry* registry) noexcept : registry_(registry) {}
    WorkerRegistry* registry_ = nullptr;
  };

  WorkerRegistry();
  WorkerRegistry(const WorkerRegistry&) = delete;
  WorkerRegistry& operator=(const WorkerRegistry&) = delete;

  // Called on the thread that starts the worker, before the worker's thread runs.
  Ticket Enter() noexcept;
  long Running() const noexcept { return running_.load(); }
  // Whether the event that WaitPumping waits on says that every ticket is back.
  bool IdleSignalled() const noexcept { return ::WaitForSingleObject(idle_.get(), 0) == WAIT_OBJECT_0; }

  // Dispatches the calling thread's messages until every ticket is given back. A WM_QUIT seen meanwhile
  // is posted again afterwards, so the caller's own loop still ends.
  void WaitPumping() const noexcept;

 private:
  void Leave() noexcept;

  // The count and the event change together under `changing_`, so that the event is signalled exactly
  // while no worker runs; the count alone is read without it.
  CriticalSection changing_;
  std::atomic<long> running_{0};
  unique_handle idle_;  // manual-reset event, signalled while no worker runs
};

}  // namespace framework
