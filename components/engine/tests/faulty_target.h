// An in-memory stick behind the engine's I/O seam that can misbehave the way real sticks do: claim
// more than it holds (wrapping around or dropping what lies beyond), refuse writes, vanish halfway,
// cut writes short, fail reads, take a while for every request, or take long to flush a big cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "components/engine/block_target.h"

namespace velmorad::testing {

struct Faults {
  uint64_t realBytes = std::numeric_limits<uint64_t>::max();  // what the flash really holds
  bool wrapsAround = true;  // beyond realBytes: true = addresses wrap, false = writes vanish, reads give 0
  DWORD writeError = 0;     // every write fails with this error
  // Then every request: not connected.
  uint64_t removedAfterBytes = std::numeric_limits<uint64_t>::max();
  bool shortWrites = false;      // writes report one sector less than asked
  DWORD readError = 0;           // reads during verification fail with this error
  unsigned waitsPerRequest = 0;  // timed-out waits a request needs before it completes
  // Pass requests (more than one sector) stay pending until this many run at once, each at most about
  // 2 s: shows concurrency without depending on how the machine schedules the lanes. The capacity
  // probe's single-sector requests are not held.
  unsigned holdUntilInFlight = 0;
  uint64_t hangsAfterBytes = std::numeric_limits<uint64_t>::max();  // then requests end only when cancelled
  // A flush takes this long for every MiB written since the last one, as a cache in front of slow flash
  // does; nothing cuts it short.
  unsigned flushMsPerMiB = 0;
};

class FaultyTarget final : public BlockTarget {
 public:
  FaultyTarget(uint64_t claimedBytes, Faults faults = {}, unsigned slots = 4, uint32_t sector = 512);

  uint64_t Size() const override { return claimed_; }
  uint32_t SectorSize() const override { return sector_; }
  unsigned SlotCount() const override { return static_cast<unsigned>(slots_.size()); }
  DWORD StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) override;
  DWORD StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) override;
  bool Wait(unsigned slot, DWORD timeoutMs, IoResult* result) override;
  void Cancel(unsigned slot) override;
  DWORD Flush() override;
  DWORD BeginVerify() override;
  void EndVerify() override {
    std::lock_guard<std::mutex> hold(lock_);
    verifying_ = false;
  }

  // What a reader of the whole claimed range would see now.
  std::vector<uint8_t> Contents() const;
  std::vector<uint8_t>& Flash() { return flash_; }
  unsigned InFlight() const;
  unsigned MostInFlight() const {
    std::lock_guard<std::mutex> hold(lock_);
    return mostInFlight_;
  }
  bool ReadOutsideVerify() const { return readOutsideVerify_; }
  unsigned Verifications() const { return verifications_; }
  // Single-sector requests finished so far: the capacity probe's.
  unsigned SectorRequestsDone() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sectorRequestsDone_;
  }
  bool Flushing() const { return flushing_; }
  // The most bytes one flush had to write (written since the flush before it).
  uint64_t MostFlushedAtOnce() const {
    std::lock_guard<std::mutex> hold(lock_);
    return mostFlushedAtOnce_;
  }

 private:
  struct Slot {
    bool busy = false;
    unsigned waitsLeft = 0;
    unsigned heldWaits = 0;
    bool holdable = false;
    bool sectorSized = false;
    IoResult result;
  };
  bool removed() const { return written_ >= faults_.removedAfterBytes; }
  uint8_t* Cell(uint64_t offset);  // null where the byte vanishes
  DWORD Begin(unsigned slot, uint32_t length);
  unsigned BusySlots() const;

  mutable std::mutex lock_;  // the job's lanes use their slots from threads of their own
  uint64_t claimed_;
  uint32_t sector_;
  Faults faults_;
  std::vector<uint8_t> flash_;
  std::vector<Slot> slots_;
  uint64_t written_ = 0;
  bool verifying_ = false;
  bool readOutsideVerify_ = false;
  unsigned verifications_ = 0;
  unsigned mostInFlight_ = 0;
  bool heldLongEnough_ = false;
  unsigned sectorRequestsDone_ = 0;
  uint64_t writtenAtLastFlush_ = 0;
  uint64_t mostFlushedAtOnce_ = 0;
  std::atomic<bool> flushing_{false};
};

}  // namespace velmorad::testing
