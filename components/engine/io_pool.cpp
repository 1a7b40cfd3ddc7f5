#include "components/engine/io_pool.h"

#include <algorithm>

#include "components/engine/trace.h"

namespace velmorad {

namespace {

// A worker with nothing to do ends after this long (not at once: starting threads costs more than
// keeping a few idle ones for a while); it looks for work again at least this often.
constexpr uint64_t kIdleLingerMs = 1000;
constexpr DWORD kRescanMs = 50;
constexpr unsigned kStreakUnits = 8;
// However many sticks stall, the pool never runs more workers than this.
constexpr size_t kMostWorkers = 256;

// Which worker the calling thread is: a system slot rather than thread_local, whose storage the
// runtime would free on the thread's exit from code that may have been unloaded by then.
struct WorkerSlot {
  DWORD index = TlsAlloc();
  ~WorkerSlot() {
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  }
};
const WorkerSlot kWorkerSlot;

// The pool's lock: a slim lock (and its condition variables) waits without a round trip to Wine's
// server, which every worker would otherwise make for every unit.
class Hold {
 public:
  explicit Hold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Hold() {
    if (held_) ReleaseSRWLockExclusive(&lock_);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void Unlock() {
    ReleaseSRWLockExclusive(&lock_);
    held_ = false;
  }
  void Lock() {
    AcquireSRWLockExclusive(&lock_);
    held_ = true;
  }
  void Wait(CONDITION_VARIABLE& changed, DWORD ms) { SleepConditionVariableSRW(&changed, &lock_, ms, 0); }

 private:
  SRWLOCK& lock_;
  bool held_ = true;
};

}  // namespace

IoPool::Worker* IoPool::Current() {
  if (kWorkerSlot.index == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<Worker*>(TlsGetValue(kWorkerSlot.index));
}

IoPool::IoPool(unsigned workers, DWORD stallMs) : base_(std::max(1u, workers)), stallMs_(stallMs) {}

IoPool& IoPool::Process() {
  // Lives as long as the process: its workers may still linger when the program's static objects go.
  static IoPool* const pool = [] {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return new IoPool(std::max<unsigned>(4, system.dwNumberOfProcessors), 1000);
  }();
  return *pool;
}

unsigned IoPool::FreeWorkersLocked(uint64_t now) const {
  unsigned free = 0;
  for (const auto& w : workers_) {
    const bool stalled = w->running != nullptr && now - w->startedMs > stallMs_;
    if (!w->waitingForDevice && !stalled) ++free;
  }
  return free;
}

// Starts a worker when none is idle and fewer than the pool keeps are free, while clients are joined:
// the pool grows as the units at once need, up to one worker a processor, and beyond that only for
// workers held by a device.
void IoPool::GrowLocked(uint64_t now) {
  endedThreads_.erase(std::remove_if(endedThreads_.begin(), endedThreads_.end(),
                                     [](HANDLE t) {
                                       if (WaitForSingleObject(t, 0) != WAIT_OBJECT_0) return false;
                                       CloseHandle(t);
                                       return true;
                                     }),
                      endedThreads_.end());
  if (clients_.empty() || workers_.size() >= kMostWorkers) return;
  const bool idle = std::any_of(workers_.begin(), workers_.end(),
                                [](const std::unique_ptr<Worker>& w) { return w->running == nullptr; });
  if (idle || FreeWorkersLocked(now) >= base_) return;
  auto worker = std::make_unique<Worker>();
  worker->pool = this;
  // The worker keeps the module of this code loaded while it runs, so that unloading the engine never
  // pulls the code from under a lingering worker.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&IoPool::WorkerMain),
                     &worker->module);
  HANDLE thread = CreateThread(nullptr, 0, &IoPool::WorkerMain, worker.get(), CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) {
    if (worker->module != nullptr && worker->module != GetModuleHandleW(nullptr)) FreeLibrary(worker->module);
    Trace(L"an I/O worker could not be started");
    return;
  }
  worker->thread = thread;
  workers_.push_back(std::move(worker));
  mostWorkers_ = std::max(mostWorkers_, static_cast<unsigned>(workers_.size()));
  ResumeThread(thread);
}

IoPool::~IoPool() {
  {
    Hold hold(lock_);
    closing_ = true;
    WakeAllConditionVariable(&workToDo_);
    while (!workers_.empty()) hold.Wait(unitEnded_, INFINITE);
  }
  for (HANDLE t : endedThreads_) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
}

// A thread the system starts has its stack aligned to four bytes in the 32-bit edition; the SSE code
// of the key stream needs sixteen.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
DWORD WINAPI
IoPool::WorkerMain(void* context) {
  auto* self = static_cast<Worker*>(context);
  const HMODULE module = self->module;
  if (kWorkerSlot.index != TLS_OUT_OF_INDEXES) TlsSetValue(kWorkerSlot.index, self);
  self->pool->Work(self);  // frees `self` as it ends
  if (module != nullptr && module != GetModuleHandleW(nullptr)) FreeLibraryAndExitThread(module, 0);
  return 0;
}

void IoPool::Work(Worker* self) {
  Hold hold(lock_);
  uint64_t idleSince = GetTickCount64();
  IoClient* last = nullptr;  // the client of the unit just run, still joined
  unsigned streak = 0;
  for (;;) {
    IoClient* client = nullptr;
    int token = -1;
    // A worker stays with its client for a few units, so that the client's buffers and file stay in
    // its processor's caches, then takes the clients in turn.
    if (last != nullptr && streak < kStreakUnits && (token = last->Claim()) >= 0) {
      client = last;
      ++streak;
    } else {
      streak = 0;
    }
    for (size_t i = 0; i < clients_.size() && client == nullptr; ++i) {
      const size_t at = (next_ + i) % clients_.size();
      token = clients_[at]->Claim();
      if (token >= 0) {
        client = clients_[at];
        next_ = at + 1;
      }
    }
    uint64_t now = GetTickCount64();
    if (client != nullptr) {
      self->running = client;
      self->startedMs = now;
      // More units may be ready: an idle worker is woken to look (and wakes the next if it finds one),
      // or another started if none is idle.
      WakeConditionVariable(&workToDo_);
      GrowLocked(now);
      hold.Unlock();
      client->Run(token);
      hold.Lock();
      self->running = nullptr;
      self->waitingForDevice = false;
      if (leaving_ > 0) WakeAllConditionVariable(&unitEnded_);
      last = std::find(clients_.begin(), clients_.end(), client) != clients_.end() ? client : nullptr;
      idleSince = GetTickCount64();
      continue;
    }
    if (closing_ || now - idleSince >= kIdleLingerMs) {
      endedThreads_.push_back(self->thread);
      WakeAllConditionVariable(&unitEnded_);
      workers_.erase(std::find_if(workers_.begin(), workers_.end(),
                                  [self](const std::unique_ptr<Worker>& w) { return w.get() == self; }));
      return;
    }
    last = nullptr;  // it may leave while this worker waits
    hold.Wait(workToDo_, kRescanMs);
  }
}

bool IoPool::Join(IoClient* client) {
  Hold hold(lock_);
  clients_.push_back(client);
  GrowLocked(GetTickCount64());
  if (workers_.empty()) {
    clients_.pop_back();
    return false;
  }
  WakeAllConditionVariable(&workToDo_);
  return true;
}

void IoPool::Leave(IoClient* client) {
  Hold hold(lock_);
  auto at = std::find(clients_.begin(), clients_.end(), client);
  if (at != clients_.end()) {
    const size_t index = static_cast<size_t>(at - clients_.begin());
    clients_.erase(at);
    if (next_ > index) --next_;
  }
  ++leaving_;
  while (std::any_of(workers_.begin(), workers_.end(),
                     [client](const std::unique_ptr<Worker>& w) { return w->running == client; })) {
    hold.Wait(unitEnded_, INFINITE);
  }
  --leaving_;
}

void IoPool::Watch() {
  Hold hold(lock_);
  GrowLocked(GetTickCount64());
}

unsigned IoPool::Workers() const {
  Hold hold(lock_);
  return static_cast<unsigned>(workers_.size());
}

unsigned IoPool::MostWorkers() const {
  Hold hold(lock_);
  return mostWorkers_;
}

IoPool::DeviceWait::DeviceWait() {
  Worker* self = Current();
  if (self == nullptr) return;
  Hold hold(self->pool->lock_);
  self->waitingForDevice = true;
  self->pool->GrowLocked(GetTickCount64());
}

IoPool::DeviceWait::~DeviceWait() {
  Worker* self = Current();
  if (self == nullptr) return;
  Hold hold(self->pool->lock_);
  self->waitingForDevice = false;
}

}  // namespace velmorad
