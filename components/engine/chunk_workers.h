// A few helper threads that fill chunks with a pass's pattern and check chunks read back, so that the
// thread issuing the I/O never waits for the processor (Wine even performs file I/O inside the call).
// Work is keyed by buffer number; with no threads it runs inline at submission.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmorad {

class ChunkWorkers {
 public:
  ChunkWorkers(unsigned threads, unsigned buffers);
  ~ChunkWorkers();
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  // Runs work on a helper; the buffer must have no work pending.
  void Submit(unsigned buffer, std::function<bool()> work);
  // Whether the buffer has work submitted and not yet collected.
  bool Pending(unsigned buffer);
  // Whether the buffer's work has ended (its result not yet collected).
  bool Done(unsigned buffer);
  // Waits until the buffer's work is done and collects its result (true when it had none).
  bool Collect(unsigned buffer);
  // Waits for all work, dropping the results.
  void Drain();

  // As many helpers as spare processors, at most three.
  static unsigned DefaultThreads();

 private:
  enum class State { Idle, Queued, Done };
  void Run();

  std::mutex lock_;  // guards queue_, state_, result_, stopping_
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::pair<unsigned, std::function<bool()>>> queue_;
  std::vector<State> state_;
  std::vector<bool> result_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmorad
