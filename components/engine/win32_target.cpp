#include "components/engine/win32_target.h"

#include <winioctl.h>

namespace velmorad {

namespace {

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kUnbuffered = FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED;
// Unbuffered file I/O wants lengths in whole sectors of the file's volume; 4096 covers every sector size.
constexpr uint32_t kFileAlignment = 4096;

void SetOffset(OVERLAPPED& o, uint64_t offset) {
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
}

}  // namespace

std::unique_ptr<Win32Target> Win32Target::Open(const std::wstring& path, unsigned slots, DWORD* error) {
  std::unique_ptr<Win32Target> t(new Win32Target());
  t->path_ = path;
  t->writer_.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                               kUnbuffered, nullptr));
  if (!t->writer_) {
    *error = GetLastError();
    return nullptr;
  }
  DWORD got = 0;
  GET_LENGTH_INFORMATION length{};
  if (DeviceIoControl(t->writer_.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got,
                      nullptr)) {
    t->size_ = static_cast<uint64_t>(length.Length.QuadPart);
    DISK_GEOMETRY_EX geometry{};
    if (DeviceIoControl(t->writer_.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                        sizeof geometry, &got, nullptr) &&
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
  t->slots_.reserve(slots);
  for (unsigned i = 0; i < slots; ++i) {
    auto s = std::make_unique<Slot>();
    if (!CreateSlotEvents(*s)) {
      *error = GetLastError();
      return nullptr;
    }
    Slot* issued = s.get();
    s->issuer = std::thread([issued] { Issue(*issued); });
    t->slots_.push_back(std::move(s));
  }
  *error = ERROR_SUCCESS;
  return t;
}

bool Win32Target::CreateSlotEvents(Slot& s) {
  s.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  s.go.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  s.done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  return s.event && s.go && s.done;
}

Win32Target::~Win32Target() {
  CancelAll();
  IoResult ignored;
  for (unsigned i = 0; i < slots_.size(); ++i) {
    if (slots_[i]->pending) Wait(i, INFINITE, &ignored);
  }
  for (std::unique_ptr<Slot>& s : slots_) {
    s->quit = true;
    SetEvent(s->go.get());
    s->issuer.join();
  }
}

// The slot's thread: performs one request at a time, waiting for it however the system completes it.
void Win32Target::Issue(Slot& s) {
  for (;;) {
    WaitForSingleObject(s.go.get(), INFINITE);
    if (s.quit) return;
    IoResult r;
    if (s.cancelled) {
      r.error = ERROR_OPERATION_ABORTED;
    } else {
      s.overlapped = OVERLAPPED{};
      s.overlapped.hEvent = s.event.get();
      SetOffset(s.overlapped, s.offset);
      ResetEvent(s.event.get());
      BOOL ok = s.write ? WriteFile(s.handle, s.data, s.length, nullptr, &s.overlapped)
                        : ReadFile(s.handle, s.data, s.length, nullptr, &s.overlapped);
      DWORD done = 0;
      if (ok || GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(s.handle, &s.overlapped, &done, TRUE);
      r.error = ok ? ERROR_SUCCESS : GetLastError();
      r.transferred = done;
    }
    s.result = r;
    SetEvent(s.done.get());
  }
}

bool Win32Target::IsFileTailRequest(uint32_t length) const { return isFile_ && length % kFileAlignment != 0; }

DWORD Win32Target::StartWrite(unsigned slot, uint64_t offset, const uint8_t* data, uint32_t length) {
  return Start(slot, writer_.get(), true, offset, const_cast<uint8_t*>(data), length);
}

DWORD Win32Target::StartRead(unsigned slot, uint64_t offset, uint8_t* data, uint32_t length) {
  if (!reader_) return ERROR_INVALID_HANDLE;
  return Start(slot, reader_.get(), false, offset, data, length);
}

DWORD Win32Target::Start(unsigned slot, HANDLE handle, bool write, uint64_t offset, void* data, uint32_t length) {
  Slot& s = *slots_[slot];
  if (s.pending) return ERROR_BUSY;
  s.finishedEarly = false;
  if (IsFileTailRequest(length)) return TailIo(s, write, offset, data, length);
  s.handle = handle;
  s.write = write;
  s.offset = offset;
  s.data = data;
  s.length = length;
  s.cancelled = false;
  ResetEvent(s.done.get());
  s.pending = true;
  SetEvent(s.go.get());
  return ERROR_SUCCESS;
}

// The end of an image file whose size is not a whole number of sectors cannot go through the
// unbuffered handle; it is written write-through (or read) through a handle of its own, at once.
DWORD Win32Target::TailIo(Slot& s, bool write, uint64_t offset, void* data, uint32_t length) {
  framework::unique_hfile h(CreateFileW(path_.c_str(), write ? GENERIC_WRITE : GENERIC_READ, kShare, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!h) return GetLastError();
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN)) return GetLastError();
  DWORD done = 0;
  BOOL ok = write ? WriteFile(h.get(), data, length, &done, nullptr) : ReadFile(h.get(), data, length, &done, nullptr);
  s.result.error = ok ? ERROR_SUCCESS : GetLastError();
  s.result.transferred = done;
  s.finishedEarly = true;
  s.pending = true;
  return ERROR_SUCCESS;
}

bool Win32Target::Wait(unsigned slot, DWORD timeoutMs, IoResult* result) {
  Slot& s = *slots_[slot];
  if (!s.pending) {
    *result = IoResult{ERROR_INVALID_PARAMETER, 0};
    return true;
  }
  if (!s.finishedEarly && WaitForSingleObject(s.done.get(), timeoutMs) == WAIT_TIMEOUT) return false;
  *result = s.result;
  s.pending = false;
  return true;
}

// A request its thread has not yet begun is not begun at all; one already running is cancelled.
void Win32Target::CancelAll() {
  for (std::unique_ptr<Slot>& s : slots_) {
    if (s->pending) s->cancelled = true;
  }
  if (writer_) CancelIoEx(writer_.get(), nullptr);
  if (reader_) CancelIoEx(reader_.get(), nullptr);
}

DWORD Win32Target::Flush() { return FlushFileBuffers(writer_.get()) ? ERROR_SUCCESS : GetLastError(); }

DWORD Win32Target::BeginVerify() {
  reader_.reset(CreateFileW(path_.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr));
  return reader_ ? ERROR_SUCCESS : GetLastError();
}

void Win32Target::EndVerify() { reader_.reset(); }

}  // namespace velmorad
