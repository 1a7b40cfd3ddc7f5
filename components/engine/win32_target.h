// The real BlockTarget: a physical drive or an image file, opened unbuffered, write-through and
// overlapped, with a fresh unbuffered handle for every verification.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/engine/block_target.h"
#include "framework/unique_resource.h"

namespace velmorad {

class Win32Target final : public BlockTarget {
 public:
  // Opens `path` for erasing; on failure returns null and sets *error to the system error
  // (ERROR_NOT_SUPPORTED for a target that is neither a disk nor a plain file, a folder say).
  static std::unique_ptr<Win32Target> Open(const std::wstring& path, unsigned slots, DWORD* error);
  ~Win32Target() override;
  Win32Target(const Win32Target&) = delete;
  Win32Target& operator=(const Win32Target&) = delete;

  uint64_t Size() const override { return size_; }
  uint32_t SectorSize() const override { return sectorSize_; }
  unsigned SlotCount() const override { return static_cast<unsigned>(slots_.size()); }
  HANDLE Handle() const { return writer_.get(); }
  // A plain file rather than a device (which answers the disk length query).
  bool IsFile() const { return isFile_; }

  DWORD StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) override;
  DWORD StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) override;
  bool Wait(unsigned slot, DWORD timeoutMs, IoResult* result) override;
  void Cancel(unsigned slot) override;
  DWORD Flush() override;
  DWORD BeginVerify() override;
  void EndVerify() override;

 private:
  struct Slot {
    OVERLAPPED overlapped{};
    framework::unique_handle event;
    HANDLE handle = INVALID_HANDLE_VALUE;  // the handle the running request went through
    bool pending = false;
    bool finishedEarly = false;  // completed synchronously (unaligned file tail)
    IoResult early;
  };

  Win32Target() = default;
  bool IsFileTailRequest(uint32_t length) const;
  DWORD Start(unsigned slot, HANDLE handle, bool write, uint64_t offset, void* data, uint32_t length);
  DWORD TailIo(Slot& s, bool write, uint64_t offset, void* data, uint32_t length);

  std::wstring path_;
  framework::unique_hfile writer_;
  framework::unique_hfile reader_;
  // Buffered handles for the requests that are not whole sectors of the file (the capacity probe's
  // sectors, the tail of a file of odd size), opened at the first such request: the writer's for the
  // target's life, the reader's for one verification, like reader_.
  std::mutex tailLock_;
  framework::unique_hfile tailWriter_;
  framework::unique_hfile tailReader_;
  uint64_t size_ = 0;
  uint32_t sectorSize_ = 512;
  bool isFile_ = false;
  std::vector<Slot> slots_;
};

}  // namespace velmorad
