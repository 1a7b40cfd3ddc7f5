#include "components/engine/win32_target.h"

#include <winioctl.h>

namespace velmorad {

namespace {

// Write sharing is needed by this class itself: BeginVerify opens the path again while writer_
// still has it open for writing.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kUnbuffered = FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED;
// Unbuffered file I/O wants lengths in whole sectors of the file's volume; 4096 covers every sector size.
constexpr uint32_t kFileAlignment = 4096;

// Splits the offset into two 32-bit halves: 5 GiB is 0x140000000, giving Offset 0x40000000 and
// OffsetHigh 1.
void SetOffset(OVERLAPPED& o, uint64_t offset) {
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
}

}  // namespace

std::unique_ptr<Win32Target> Win32Target::Open(const std::wstring& path, unsigned slots, DWORD* error) {
  std::unique_ptr<Win32Target> t(new Win32Target());
  t->path_ = path;
  t->writer_.reset(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, kUnbuffered, nullptr));
  if (!t->writer_) {
    *error = GetLastError();
    // A folder cannot be opened for writing ("access denied"), yet it is neither a disk nor a file.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) *error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  DWORD got = 0;
  GET_LENGTH_INFORMATION length{};
  if (DeviceIoControl(t->writer_.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got,
                      nullptr)) {
    t->size_ = static_cast<uint64_t>(length.Length.QuadPart);
    // If the geometry query fails or names a sector below 512 bytes, sectorSize_ keeps its default
    // of 512.
    DISK_GEOMETRY_EX geometry{};
    if (DeviceIoControl(t->writer_.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                        &got, nullptr) &&
        geometry.Geometry.BytesPerSector >= 512) {
      t->sectorSize_ = geometry.Geometry.BytesPerSector;
    }
  } else {
    // A plain file has no disk length (Windows answers error 1, Wine error 50): its size is its length.
    // A device that answers neither (Wine's \\.\C:, say) has no size we could trust.
    LARGE_INTEGER fileSize{};
    if (GetFileType(t->writer_.get()) != FILE_TYPE_DISK || !GetFileSizeEx(t->writer_.get(), &fileSize)) {
      *error = ERROR_NOT_SUPPORTED;
      return nullptr;
    }
    t->size_ = static_cast<uint64_t>(fileSize.QuadPart);
    t->isFile_ = true;
  }
  // The slots get their final number here, before any request starts. Windows keeps the address of
  // a running request's OVERLAPPED, so the vector must not be resized while one is pending.
  t->slots_.resize(slots);
  for (Slot& s : t->slots_) {
    // A manual-reset event stays signalled after a wait has seen it, until Start resets it for the
    // next request.
    s.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!s.event) {
      *error = GetLastError();
      return nullptr;
    }
  }
  *error = ERROR_SUCCESS;
  return t;
}

// Windows may still write to the OVERLAPPED and the data buffer of a running request, so each
// pending one is cancelled and then waited for without a time limit before the slots and handles
// go away.
Win32Target::~Win32Target() {
  IoResult ignored;
  for (unsigned i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].pending) continue;
    Cancel(i);
    Wait(i, INFINITE, &ignored);
  }
}

// Only the length is tested, not the position. A file request of 10000 bytes leaves 10000 % 4096 =
// 1808, so all 10000 bytes take the separate path, and so does a 512-byte request in mid-file.
// Devices do not take it.
bool Win32Target::IsFileTailRequest(uint32_t length) const { return isFile_ && length % kFileAlignment != 0; }

DWORD Win32Target::StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) {
  // Start takes one pointer type for both directions; a write only reads from the buffer, so
  // dropping const is harmless.
  return Start(slot, writer_.get(), true, offset, const_cast<uint8_t*>(data), length);
}

DWORD Win32Target::StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) {
  // There is no read handle outside BeginVerify and EndVerify.
  if (!reader_) return ERROR_INVALID_HANDLE;
  return Start(slot, reader_.get(), false, offset, data, length);
}

// The slot must be idle, which is not checked here: a second start would overwrite the OVERLAPPED
// of a running request.
DWORD Win32Target::Start(unsigned slot, HANDLE handle, bool write, uint64_t offset, void* data, uint32_t length) {
  Slot& s = slots_[slot];
  s.finishedEarly = false;
  if (IsFileTailRequest(length)) return TailIo(s, write, offset, data, length);
  s.overlapped = OVERLAPPED{};
  s.overlapped.hEvent = s.event.get();
  SetOffset(s.overlapped, offset);
  ResetEvent(s.event.get());
  s.handle = handle;
  BOOL ok = write ? WriteFile(handle, data, length, nullptr, &s.overlapped)
                  : ReadFile(handle, data, length, nullptr, &s.overlapped);
  // A request that completes immediately also signals its event, so it is collected by Wait like a
  // queued one. If it could not start, pending stays false and there is nothing to wait for.
  if (!ok && GetLastError() != ERROR_IO_PENDING) return GetLastError();
  s.pending = true;
  return ERROR_SUCCESS;
}

// The end of an image file whose size is not a whole number of sectors cannot go through the
// unbuffered handle; it is written write-through (or read) through a buffered handle, at once. The
// reads go through a handle opened during this verification, so the handle that wrote never answers.
DWORD Win32Target::TailIo(Slot& s, bool write, uint64_t offset, void* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(tailLock_);
  framework::unique_hfile& h = write ? tailWriter_ : tailReader_;
  if (!write && !reader_) return ERROR_INVALID_HANDLE;
  if (!h) {
    h.reset(CreateFileW(path_.c_str(), write ? GENERIC_WRITE : GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                        FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!h) return GetLastError();
  }
  OVERLAPPED at{};
  SetOffset(at, offset);
  DWORD done = 0;
  BOOL ok = write ? WriteFile(h.get(), data, length, &done, &at) : ReadFile(h.get(), data, length, &done, &at);
  s.early.error = ok ? ERROR_SUCCESS : GetLastError();
  s.early.transferred = done;
  s.finishedEarly = true;
  s.pending = true;
  return ERROR_SUCCESS;
}

// False means the request is still running and the slot stays occupied. True delivers the result,
// with the error and the byte count separate, so a short transfer shows in the count even without
// an error.
bool Win32Target::Wait(unsigned slot, DWORD timeoutMs, IoResult* result) {
  Slot& s = slots_[slot];
  // An idle slot answers at once with an error; its event might not be signalled, and an infinite
  // wait would hang.
  if (!s.pending) {
    *result = IoResult{ERROR_INVALID_PARAMETER, 0};
    return true;
  }
  if (s.finishedEarly) {
    *result = s.early;
    s.pending = false;
    return true;
  }
  if (WaitForSingleObject(s.event.get(), timeoutMs) == WAIT_TIMEOUT) return false;
  DWORD done = 0;
  BOOL ok = GetOverlappedResult(s.handle, &s.overlapped, &done, FALSE);
  if (!ok && GetLastError() == ERROR_IO_INCOMPLETE) return false;
  result->error = ok ? ERROR_SUCCESS : GetLastError();
  result->transferred = done;
  s.pending = false;
  return true;
}

// The slot stays pending afterwards. Wait then reports either the cancellation or the real result,
// if the request finished first.
void Win32Target::Cancel(unsigned slot) {
  Slot& s = slots_[slot];
  if (s.pending && !s.finishedEarly) CancelIoEx(s.handle, &s.overlapped);
}

DWORD Win32Target::Flush() {
  if (!FlushFileBuffers(writer_.get())) return GetLastError();
  std::lock_guard<std::mutex> hold(tailLock_);
  if (tailWriter_ && !FlushFileBuffers(tailWriter_.get())) return GetLastError();
  return ERROR_SUCCESS;
}

DWORD Win32Target::BeginVerify() {
  {
    std::lock_guard<std::mutex> hold(tailLock_);
    tailReader_.reset();
  }
  reader_.reset(CreateFileW(path_.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr));
  return reader_ ? ERROR_SUCCESS : GetLastError();
}

void Win32Target::EndVerify() {
  std::lock_guard<std::mutex> hold(tailLock_);
  tailReader_.reset();
  reader_.reset();
}

}  // namespace velmorad
