/*
 * Runs work on helper threads and keeps one state and one result per buffer. Submit marks a buffer
 * Queued, Run takes the oldest item and marks it Done, and Collect returns it to Idle. One mutex
 * guards this exchange; without threads, Submit does the work itself and takes no lock.
 */
#include "components/engine/chunk_workers.h"

#include <algorithm>

namespace velmorad {

ChunkWorkers::ChunkWorkers(unsigned threads, unsigned buffers) : state_(buffers, State::Idle), result_(buffers, true) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

ChunkWorkers::~ChunkWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned ChunkWorkers::DefaultThreads() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Four cores or more give 3 helpers, two give 1; one core, or an unknown count reported as 0,
  // gives none, so Submit runs inline.
  return std::min(3u, cores - 1);
}

void ChunkWorkers::Submit(unsigned buffer, std::function<bool()> work) {
  if (threads_.empty()) {
    result_[buffer] = work();
    state_[buffer] = State::Done;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    state_[buffer] = State::Queued;
    queue_.emplace_back(buffer, std::move(work));
  }
  wake_.notify_one();
}

bool ChunkWorkers::Pending(unsigned buffer) {
  std::lock_guard<std::mutex> hold(lock_);
  return state_[buffer] != State::Idle;
}

bool ChunkWorkers::Done(unsigned buffer) {
  std::lock_guard<std::mutex> hold(lock_);
  return state_[buffer] == State::Done;
}

bool ChunkWorkers::Collect(unsigned buffer) {
  std::unique_lock<std::mutex> hold(lock_);
  finished_.wait(hold, [&] { return state_[buffer] != State::Queued; });
  state_[buffer] = State::Idle;
  return result_[buffer];
}

void ChunkWorkers::Drain() {
  for (unsigned b = 0; b < state_.size(); ++b) {
    if (Pending(b)) Collect(b);
  }
}

void ChunkWorkers::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    // Testing the queue rather than stopping_ lets helpers finish queued work before the
    // destructor's join returns.
    if (queue_.empty()) return;
    auto [buffer, work] = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    const bool ok = work();
    hold.lock();
    // vector<bool> packs neighbouring results together, so even writes for different buffers need
    // the lock.
    result_[buffer] = ok;
    state_[buffer] = State::Done;
    finished_.notify_all();
  }
}

}  // namespace velmorad
