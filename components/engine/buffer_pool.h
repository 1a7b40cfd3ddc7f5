// The chunk buffers of every erasure in the process come from one pool. A buffer is touched when it is
// made and kept for the next phase or erasure, so no read ever lands on pages the system has yet to
// give the process. Two limits: a hard one on the memory the buffers may take (a job waits for room for
// its first buffer rather than failing), and a soft one sized to the processors for the further lanes
// of a job, shared fairly among the jobs that run: one stick gets all its lanes, many sticks get one or
// two each rather than a few of them all.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmorad {

struct PoolLimits {
  uint64_t memoryBytes;  // what the buffers in use may take at most
  // What the buffers beyond each job's first may take together; a job holds at most its share of it
  // (the limit over the jobs running), and one buffer whatever its share.
  uint64_t laneBytes;
};

// The limits for this machine and edition.
PoolLimits ProcessPoolLimits();

class BufferPool;

// Buffers lent to a job for one phase; given back when the lease ends.
class BufferLease {
 public:
  BufferLease() = default;
  ~BufferLease();
  BufferLease(BufferLease&& other) noexcept;
  BufferLease& operator=(BufferLease&& other) noexcept;
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;

  unsigned Count() const { return static_cast<unsigned>(buffers_.size()); }
  uint8_t* operator[](unsigned i) const { return buffers_[i]; }
  void Release();

 private:
  friend class BufferPool;
  BufferPool* pool_ = nullptr;
  uint32_t bytes_ = 0;
  std::vector<uint8_t*> buffers_;
};

class BufferPool {
 public:
  explicit BufferPool(PoolLimits limits) : limits_(limits) {}
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // The pool every erasure of the process shares.
  static BufferPool& Process();

  // A running job, counted for the fair share of the further lanes while it lives.
  class Member {
   public:
    explicit Member(BufferPool& pool);
    ~Member();
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    BufferPool& pool_;
  };

  // Lends between one and `wanted` page-aligned buffers of `bytes` each, as the limits and the other
  // jobs allow. Waits while there is not room for one, calling `waiting` about every `pollMs`; returns
  // an empty lease once `waiting` returns false, or when the buffer cannot be had at all.
  BufferLease Acquire(uint32_t bytes, unsigned wanted, DWORD pollMs, const std::function<bool()>& waiting);

  // Bytes lent out now, and the most ever lent at once.
  uint64_t LentBytes() const;
  uint64_t MostLentBytes() const;

 private:
  friend class BufferLease;
  void GiveBack(uint32_t bytes, std::vector<uint8_t*>& buffers);
  unsigned GrantLocked(uint32_t bytes, unsigned wanted) const;
  void FreeKeptLocked(uint64_t bytesToFree);

  const PoolLimits limits_;
  mutable std::mutex lock_;
  std::condition_variable returned_;
  unsigned members_ = 0;
  uint64_t lent_ = 0;
  uint64_t furtherLent_ = 0;  // the part of lent_ beyond each lease's first buffer
  uint64_t mostLent_ = 0;
  // Buffers given back and kept, ready to lend again without touching new pages: at most the soft limit's
  // worth, and once no job runs what one erasure uses. Lent and kept together stay within the memory
  // limit.
  struct Kept {
    uint32_t bytes;
    std::vector<uint8_t*> buffers;
  };
  std::vector<Kept> kept_;
  uint64_t keptBytes_ = 0;
};

}  // namespace velmorad
