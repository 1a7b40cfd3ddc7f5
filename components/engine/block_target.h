// The engine's I/O seam: one disk or image file as the pass runner sees it. Requests are positional,
// sector-aligned and asynchronous, one per slot, so several can be in flight; reads go only through the
// handle that BeginVerify opened fresh. The Win32 implementation serves devices and files; tests put
// faulty devices behind the same interface.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velmorad {

struct IoResult {
  DWORD error = ERROR_SUCCESS;
  DWORD transferred = 0;
};

class BlockTarget {
 public:
  BlockTarget() = default;
  virtual ~BlockTarget() = default;
  // A target owns its device handles and requests in flight.
  BlockTarget(const BlockTarget&) = delete;
  BlockTarget& operator=(const BlockTarget&) = delete;

  virtual uint64_t Size() const = 0;
  virtual uint32_t SectorSize() const = 0;
  // How many requests may be in flight at once (slots 0 .. SlotCount() - 1).
  virtual unsigned SlotCount() const = 0;

  // Start a request on a free slot; an error means it never started. `data` stays valid until Wait
  // has reported the request finished.
  virtual DWORD StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) = 0;
  virtual DWORD StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) = 0;
  // Waits up to timeoutMs for the slot's request: false while it still runs, else true with its result.
  virtual bool Wait(unsigned slot, DWORD timeoutMs, IoResult* result) = 0;
  // Asks the slot's request to end early; it must still be waited for. Slots may be used from different
  // threads, each slot from one thread at a time.
  virtual void Cancel(unsigned slot) = 0;

  virtual DWORD Flush() = 0;
  // Opens the handle that reads go through until EndVerify, so that neither a cache nor the handle
  // that wrote can answer them.
  virtual DWORD BeginVerify() = 0;
  virtual void EndVerify() = 0;
};

}  // namespace velmorad
