// The I/O threads every erasure of the process shares. Each running phase of an erasure joins the pool
// as a client; a worker takes one unit of work at a time (one chunk, one flush step, a capacity probe)
// from the clients in turn, so no stick has to wait behind the rest of another. The pool keeps as many
// workers as there are processors (four at least, for one stick's lanes) that are not held by a request
// taking long: a stick that stalls holds its own workers, and the pool starts others for everyone else.
// Under Wine a file request runs inside the call, so only several threads give several requests at once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmorad {

class IoClient {
 public:
  IoClient() = default;
  virtual ~IoClient() = default;
  IoClient(const IoClient&) = delete;
  IoClient& operator=(const IoClient&) = delete;

  // Claims the next unit of work if one is ready now: a token (>= 0), or -1. Called with the pool's lock
  // held: must neither block for long nor call the pool.
  virtual int Claim() = 0;
  // Runs a claimed unit, on a worker, without the pool's lock; must not throw.
  virtual void Run(int token) noexcept = 0;
};

class IoPool {
 public:
  // `workers`: how many workers not held by a long request the pool keeps while clients are joined;
  // a unit running longer than `stallMs` holds its worker.
  IoPool(unsigned workers, DWORD stallMs);
  // Ends the workers and waits for their threads (no client may be joined). The process's pool is never
  // destroyed: its workers may still linger when the program's static objects go.
  ~IoPool();
  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;

  // The pool every erasure of the process shares: one worker a processor, four at least.
  static IoPool& Process();

  // Adds a client (starting workers as needed); false when not even one worker could be started.
  bool Join(IoClient* client);
  // Removes a client and waits until none of its units runs: no Claim or Run of it follows.
  void Leave(IoClient* client);
  // Called now and then by a thread waiting on its client: starts another worker while too many are
  // held by units that take long.
  void Watch();

  // Marks the calling worker, for its lifetime, as waiting for a device (a request that did not finish
  // inside its call, a flush): the pool starts another worker for the other clients if it needs one.
  // Does nothing on a thread that is not a worker.
  class DeviceWait {
   public:
    DeviceWait();
    ~DeviceWait();
    DeviceWait(const DeviceWait&) = delete;
    DeviceWait& operator=(const DeviceWait&) = delete;
  };

  unsigned Workers() const;
  unsigned MostWorkers() const;

 private:
  struct Worker {
    IoPool* pool = nullptr;
    HMODULE module = nullptr;     // the module the worker's code lies in, kept loaded while it runs
    IoClient* running = nullptr;  // the client whose unit it runs
    uint64_t startedMs = 0;
    bool waitingForDevice = false;
    HANDLE thread = nullptr;
  };
  static Worker* Current();  // the worker the calling thread is, if any
  static DWORD WINAPI WorkerMain(void* context);
  void Work(Worker* self);
  // Workers neither waiting for a device nor in a unit longer than the stall time.
  unsigned FreeWorkersLocked(uint64_t now) const;
  void GrowLocked(uint64_t now);

  const unsigned base_;
  const DWORD stallMs_;
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE workToDo_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE unitEnded_ = CONDITION_VARIABLE_INIT;  // signalled while a client is leaving
  unsigned leaving_ = 0;
  bool closing_ = false;
  std::vector<HANDLE> endedThreads_;  // of workers that have ended, closed once the threads are gone
  std::vector<IoClient*> clients_;
  size_t next_ = 0;  // the client asked first by the next worker looking for work
  std::vector<std::unique_ptr<Worker>> workers_;
  unsigned mostWorkers_ = 0;
};

}  // namespace velmorad
