// An in-memory stick behind the engine's I/O seam that can misbehave the way real sticks do: claim
// more than it holds (wrapping around or dropping what lies beyond), refuse writes, vanish halfway,
// cut writes short, fail reads, or take a while for every request.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "components/engine/block_target.h"

namespace velmorad::testing {

struct Faults {
  uint64_t realBytes = std::numeric_limits<uint64_t>::max();  // what the flash really holds
  bool wrapsAround = true;    // beyond realBytes: true = addresses wrap, false = writes vanish, reads give 0
  DWORD writeError = 0;       // every write fails with this error
  uint64_t removedAfterBytes = std::numeric_limits<uint64_t>::max();  // then every request: not connected
  bool shortWrites = false;   // writes report one sector less than asked
  DWORD readError = 0;        // reads during verification fail with this error
  unsigned waitsPerRequest = 0;  // timed-out waits a request needs before it completes
  // Pass requests (more than one sector) stay pending until this many run at once, each at most about
  // 2 s: shows concurrency without depending on how the machine schedules the lanes. The capacity
  // probe's single-sector requests are not held.
  unsigned holdUntilInFlight = 0;
  uint64_t hangsAfterBytes = std::numeric_limits<uint64_t>::max();  // then requests end only when cancelled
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
  DWORD Flush() override {
    std::lock_guard<std::mutex> hold(lock_);
    return removed() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_SUCCESS;
  }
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

 private:
  struct Slot {
    bool busy = false;
    unsigned waitsLeft = 0;
    unsigned heldWaits = 0;
    bool holdable = false;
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
};

}  // namespace velmorad::testing
