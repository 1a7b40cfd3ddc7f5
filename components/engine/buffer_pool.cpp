#include "components/engine/buffer_pool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace velmorad {

namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint64_t kKeptWhileIdle = 16 * MiB;

uint8_t* NewTouchedBuffer(uint32_t bytes) {
  auto* p = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  // The first touch of each page happens here, once: a read into a page the process has never written
  // costs a fault (and on some systems a flush of every processor's address cache) per page.
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}

void FreeBuffer(uint8_t* p) { VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace

PoolLimits ProcessPoolLimits() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const uint64_t processors = std::max<DWORD>(1, system.dwNumberOfProcessors);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  const uint64_t physical = GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 1024 * MiB;
  // A 32-bit process has a few GB of address space at most; 64 sticks of one 4 MiB buffer each fit in
  // either edition.
  const uint64_t ceiling = sizeof(void*) == 4 ? 384 * MiB : 1024 * MiB;
  PoolLimits limits;
  limits.memoryBytes = std::max<uint64_t>(16 * MiB, std::min(ceiling, physical / 4));
  // Further lanes pay only while there are processors to fill and check their chunks: eight MiB of
  // them a processor (two lanes of 4 MiB).
  limits.laneBytes = std::min(limits.memoryBytes, std::clamp<uint64_t>(processors * 8 * MiB, 32 * MiB, 256 * MiB));
  return limits;
}

BufferPool& BufferPool::Process() {
  static BufferPool pool(ProcessPoolLimits());
  return pool;
}

BufferPool::~BufferPool() {
  for (Kept& k : kept_) {
    for (uint8_t* p : k.buffers) FreeBuffer(p);
  }
}

BufferPool::Member::Member(BufferPool& pool) : pool_(pool) {
  std::lock_guard<std::mutex> hold(pool_.lock_);
  ++pool_.members_;
}

BufferPool::Member::~Member() {
  std::lock_guard<std::mutex> hold(pool_.lock_);
  // Once no job runs, what one erasure of a file uses is kept for the next, the rest freed.
  if (--pool_.members_ == 0 && pool_.keptBytes_ > kKeptWhileIdle)
    pool_.FreeKeptLocked(pool_.keptBytes_ - kKeptWhileIdle);
  pool_.returned_.notify_all();
}

// How many buffers a job gets now: none while the memory limit has no room for one; otherwise its first
// and, within the soft limit and its fair share of it, up to `wanted`.
unsigned BufferPool::GrantLocked(uint32_t bytes, unsigned wanted) const {
  if (lent_ + bytes > limits_.memoryBytes) return 0;
  const uint64_t share = std::max<uint64_t>(bytes, limits_.laneBytes / std::max(1u, members_));
  uint64_t further = std::min<uint64_t>(wanted, share / bytes) - 1;
  further = std::min(further, (limits_.laneBytes - std::min(limits_.laneBytes, furtherLent_)) / bytes);
  further = std::min(further, (limits_.memoryBytes - lent_ - bytes) / bytes);
  return 1 + static_cast<unsigned>(further);
}

void BufferPool::FreeKeptLocked(uint64_t bytesToFree) {
  for (Kept& k : kept_) {
    while (bytesToFree > 0 && !k.buffers.empty()) {
      FreeBuffer(k.buffers.back());
      k.buffers.pop_back();
      keptBytes_ -= k.bytes;
      bytesToFree -= std::min<uint64_t>(bytesToFree, k.bytes);
    }
  }
}

BufferLease BufferPool::Acquire(uint32_t bytes, unsigned wanted, DWORD pollMs, const std::function<bool()>& waiting) {
  BufferLease lease;
  if (bytes == 0 || wanted == 0 || bytes > limits_.memoryBytes) return lease;
  unsigned granted = 0;
  std::vector<uint8_t*> reused;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      granted = GrantLocked(bytes, wanted);
      if (granted == 0) {
        returned_.wait_for(hold, std::chrono::milliseconds(pollMs));
        granted = GrantLocked(bytes, wanted);
      }
      if (granted > 0) {
        lent_ += uint64_t(granted) * bytes;
        furtherLent_ += uint64_t(granted - 1) * bytes;
        mostLent_ = std::max(mostLent_, lent_);
        for (Kept& k : kept_) {
          if (k.bytes != bytes) continue;
          while (reused.size() < granted && !k.buffers.empty()) {
            reused.push_back(k.buffers.back());
            k.buffers.pop_back();
            keptBytes_ -= bytes;
          }
        }
        // Kept buffers of other sizes make room for the new ones.
        if (lent_ + keptBytes_ > limits_.memoryBytes) FreeKeptLocked(lent_ + keptBytes_ - limits_.memoryBytes);
        break;
      }
    }
    if (!waiting()) return lease;
  }
  lease.pool_ = this;
  lease.bytes_ = bytes;
  lease.buffers_ = std::move(reused);
  while (lease.buffers_.size() < granted) {
    uint8_t* p = NewTouchedBuffer(bytes);
    if (p == nullptr) break;
    lease.buffers_.push_back(p);
  }
  if (lease.buffers_.size() < granted) {
    // The system had less than the limits allow: what was reserved beyond the buffers made goes back.
    std::lock_guard<std::mutex> hold(lock_);
    const unsigned missing = granted - static_cast<unsigned>(lease.buffers_.size());
    lent_ -= uint64_t(missing) * bytes;
    furtherLent_ -= uint64_t(std::min(missing, granted - 1)) * bytes;
    if (lease.buffers_.empty()) lease.pool_ = nullptr;
    returned_.notify_all();
  }
  return lease;
}

void BufferPool::GiveBack(uint32_t bytes, std::vector<uint8_t*>& buffers) {
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t count = buffers.size();
  lent_ -= count * bytes;
  furtherLent_ -= (count - 1) * bytes;
  auto k = std::find_if(kept_.begin(), kept_.end(), [bytes](const Kept& kept) { return kept.bytes == bytes; });
  if (k == kept_.end()) k = kept_.insert(kept_.end(), Kept{bytes, {}});
  // Kept for what the jobs running may borrow again (each its first buffer, the soft limit beyond).
  const uint64_t holdAtMost = members_ > 0 ? std::max<uint64_t>(uint64_t(members_) * bytes, limits_.laneBytes)
                                           : std::min(limits_.laneBytes, kKeptWhileIdle);
  for (uint8_t* p : buffers) {
    if (lent_ + keptBytes_ + bytes <= std::min(holdAtMost, limits_.memoryBytes)) {
      k->buffers.push_back(p);
      keptBytes_ += bytes;
    } else {
      FreeBuffer(p);
    }
  }
  buffers.clear();
  returned_.notify_all();
}

uint64_t BufferPool::LentBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lent_;
}

uint64_t BufferPool::MostLentBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return mostLent_;
}

BufferLease::~BufferLease() { Release(); }

BufferLease::BufferLease(BufferLease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), bytes_(other.bytes_), buffers_(std::move(other.buffers_)) {
  other.buffers_.clear();
}

BufferLease& BufferLease::operator=(BufferLease&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = std::exchange(other.pool_, nullptr);
    bytes_ = other.bytes_;
    buffers_ = std::move(other.buffers_);
    other.buffers_.clear();
  }
  return *this;
}

void BufferLease::Release() {
  if (pool_ != nullptr && !buffers_.empty()) pool_->GiveBack(bytes_, buffers_);
  pool_ = nullptr;
  buffers_.clear();
}

}  // namespace velmorad
