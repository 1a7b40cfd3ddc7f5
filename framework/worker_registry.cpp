#include "framework/worker_registry.h"

namespace framework {

WorkerRegistry::Ticket& WorkerRegistry::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    reset();
    registry_ = other.registry_;
    other.registry_ = nullptr;
  }
  return *this;
}

void WorkerRegistry::Ticket::reset() noexcept {
  if (registry_) {
    registry_->Leave();
    registry_ = nullptr;
  }
}

WorkerRegistry::WorkerRegistry() : idle_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

WorkerRegistry::Ticket WorkerRegistry::Enter() noexcept {
  CriticalSectionGuard guard(changing_);
  if (running_.fetch_add(1) == 0) ::ResetEvent(idle_.get());
  return Ticket(this);
}

void WorkerRegistry::Leave() noexcept {
  // Under the same lock as Enter: otherwise a ticket taken between the decrement and the signal would
  // find its reset undone, and WaitPumping would spin while that worker runs.
  CriticalSectionGuard guard(changing_);
  if (running_.fetch_sub(1) == 1) ::SetEvent(idle_.get());
}

void WorkerRegistry::WaitPumping() const noexcept {
  bool quitSeen = false;
  WPARAM quitCode = 0;
  HANDLE idle = idle_.get();
  while (running_.load() > 0) {
    DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &idle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_FAILED) break;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quitSeen = true;
        quitCode = message.wParam;
        continue;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  if (quitSeen) ::PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace framework
