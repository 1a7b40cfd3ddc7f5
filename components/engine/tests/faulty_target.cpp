/*
 * Simulates a storage device on a byte vector, with faults chosen at construction. Starting a
 * request moves its data at once and parks the outcome in the slot; Wait decides when that outcome
 * is handed over and only then frees the slot, so a started request must be waited for even after
 * Cancel. The slots and counters are shared by the calling threads under one lock, which is
 * released before each simulated delay.
 */
#include "components/engine/tests/faulty_target.h"

#include <algorithm>
#include <cstring>

namespace velmorad::testing {

FaultyTarget::FaultyTarget(uint64_t claimedBytes, Faults faults, unsigned slots, uint32_t sector)
    : claimed_(claimedBytes),
      sector_(sector),
      faults_(faults),
      flash_(static_cast<size_t>(std::min(claimedBytes, faults.realBytes)), 0xE5),
      slots_(slots) {}

// With 1 MiB of real flash that wraps, offset 1 MiB + 5 lands on byte 5.
uint8_t* FaultyTarget::Cell(uint64_t offset) {
  if (offset < flash_.size()) return &flash_[offset];
  if (faults_.wrapsAround) return &flash_[offset % flash_.size()];
  return nullptr;
}

// The caller holds lock_. A refusal here is returned by the start call itself, whereas simulated
// device errors go into the slot's result and surface through Wait.
DWORD FaultyTarget::Begin(unsigned slot, uint32_t length) {
  Slot& s = slots_[slot];
  if (s.busy) return ERROR_BUSY;
  s.busy = true;
  s.heldWaits = 0;
  s.holdable = length > sector_;
  s.sectorSized = length == sector_;
  s.waitsLeft = written_ >= faults_.hangsAfterBytes ? std::numeric_limits<unsigned>::max() : faults_.waitsPerRequest;
  mostInFlight_ = std::max(mostInFlight_, BusySlots());
  return ERROR_SUCCESS;
}

DWORD FaultyTarget::StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  if (offset % sector_ != 0 || offset + length > claimed_) return ERROR_INVALID_PARAMETER;
  if (DWORD e = Begin(slot, length)) return e;
  IoResult& r = slots_[slot].result;
  r = IoResult{};
  if (removed()) {
    r.error = ERROR_DEVICE_NOT_CONNECTED;
  } else if (faults_.writeError) {
    r.error = faults_.writeError;
  } else {
    // Single-sector writes are never cut, so the shortfall shows only on larger ones: 65536 bytes
    // asked with 512-byte sectors gives 65024.
    uint32_t accepted = faults_.shortWrites && length > sector_ ? length - sector_ : length;
    if (offset + accepted <= flash_.size()) {
      std::memcpy(&flash_[offset], data, accepted);
    } else {
      // The range may straddle the end of the real flash, so each byte is wrapped or dropped on
      // its own.
      for (uint32_t i = 0; i < accepted; ++i) {
        if (uint8_t* c = Cell(offset + i)) *c = data[i];
      }
    }
    written_ += accepted;
    r.transferred = accepted;
  }
  return ERROR_SUCCESS;
}

DWORD FaultyTarget::StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  if (offset % sector_ != 0 || offset + length > claimed_) return ERROR_INVALID_PARAMETER;
  // The flag stays set once raised; the read itself still goes ahead.
  if (!verifying_) readOutsideVerify_ = true;
  if (DWORD e = Begin(slot, length)) return e;
  IoResult& r = slots_[slot].result;
  r = IoResult{};
  if (removed()) {
    r.error = ERROR_DEVICE_NOT_CONNECTED;
  } else if (faults_.readError && verifications_ > 1) {
    // The first verification is the capacity probe; the fault shows in the pass read-back.
    r.error = faults_.readError;
  } else if (offset + length <= flash_.size()) {
    std::memcpy(data, &flash_[offset], length);
    r.transferred = length;
  } else {
    for (uint32_t i = 0; i < length; ++i) {
      const uint8_t* c = Cell(offset + i);
      data[i] = c ? *c : 0;
    }
    r.transferred = length;
  }
  return ERROR_SUCCESS;
}

bool FaultyTarget::Wait(unsigned slot, DWORD timeoutMs, IoResult* result) {
  std::unique_lock<std::mutex> hold(lock_);
  Slot& s = slots_[slot];
  if (!s.busy) {
    *result = IoResult{ERROR_INVALID_PARAMETER, 0};
    return true;
  }
  // A look that does not wait takes none of the time the request needs.
  const bool held = faults_.holdUntilInFlight && s.holdable && !heldLongEnough_ && timeoutMs != INFINITE &&
                    BusySlots() < faults_.holdUntilInFlight;
  if (timeoutMs == 0 && (held || s.waitsLeft > 0)) return false;
  if (faults_.holdUntilInFlight && s.holdable && !heldLongEnough_ && timeoutMs != INFINITE) {
    if (BusySlots() >= faults_.holdUntilInFlight) {
      // This latches for the whole target, so later requests, such as the last few of a pass, are
      // not held when fewer remain to run together.
      heldLongEnough_ = true;
    } else if (s.heldWaits < 400) {
      ++s.heldWaits;
      // Other threads need the lock to start the requests this one is being held for.
      hold.unlock();
      ::Sleep(5);
      return false;
    }
  }
  if (s.waitsLeft > 0 && timeoutMs != INFINITE) {
    --s.waitsLeft;
    hold.unlock();
    ::Sleep(std::min<DWORD>(timeoutMs, 5));
    return false;
  }
  s.busy = false;
  if (s.sectorSized) ++sectorRequestsDone_;
  *result = s.result;
  return true;
}

DWORD FaultyTarget::Flush() {
  uint64_t dirty = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (removed()) return ERROR_DEVICE_NOT_CONNECTED;
    // Only bytes accepted since the previous flush cost time: 8 MiB at 20 ms per MiB sleeps 160
    // ms.
    dirty = written_ - writtenAtLastFlush_;
    writtenAtLastFlush_ = written_;
    mostFlushedAtOnce_ = std::max(mostFlushedAtOnce_, dirty);
  }
  if (faults_.flushMsPerMiB != 0) {
    flushing_ = true;
    ::Sleep(static_cast<DWORD>(dirty * faults_.flushMsPerMiB / (1u << 20)));
    flushing_ = false;
  }
  return ERROR_SUCCESS;
}

void FaultyTarget::Cancel(unsigned slot) {
  std::lock_guard<std::mutex> hold(lock_);
  Slot& s = slots_[slot];
  // A request with no waits left keeps its real result. The slot stays busy until Wait collects
  // it.
  if (s.busy && s.waitsLeft > 0) s.result = IoResult{ERROR_OPERATION_ABORTED, 0};
  s.waitsLeft = 0;
}

DWORD FaultyTarget::BeginVerify() {
  std::lock_guard<std::mutex> hold(lock_);
  if (removed()) return ERROR_DEVICE_NOT_CONNECTED;
  verifying_ = true;
  ++verifications_;
  return ERROR_SUCCESS;
}

std::vector<uint8_t> FaultyTarget::Contents() const {
  if (flash_.size() == claimed_) return flash_;
  std::vector<uint8_t> out(static_cast<size_t>(claimed_));
  // Cell is not const but changes nothing, so the cast leaves the object as it was.
  auto* self = const_cast<FaultyTarget*>(this);
  for (uint64_t i = 0; i < claimed_; ++i) {
    const uint8_t* c = self->Cell(i);
    out[i] = c ? *c : 0;
  }
  return out;
}

unsigned FaultyTarget::InFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return BusySlots();
}

// Takes no lock because Begin and Wait call it with lock_ already held, and a std::mutex must not
// be locked twice by one thread.
unsigned FaultyTarget::BusySlots() const {
  return static_cast<unsigned>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; }));
}

}  // namespace velmorad::testing
