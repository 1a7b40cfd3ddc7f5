// Reads one file of the feed, from a web server through WinHTTP (certificates checked) or from a
// folder, into a sink, with time-outs, a size limit, a cancel flag and a running byte count. Redirects
// are never followed.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "components/update/feed_address.h"

namespace tvrupdate {

struct FetchLimits {
  DWORD resolveMs = 0;
  DWORD connectMs = 0;
  DWORD sendMs = 0;
  DWORD receiveMs = 0;
  std::uint64_t maxBytes = 0;  // more than this is an error, and is never read
};

// What the caller watches while the transfer runs on a worker.
struct FetchControl {
  const std::atomic<bool>* cancelled = nullptr;
  ULONGLONG deadlineTick = 0;  // GetTickCount64 after which to give up; 0 for none
  std::atomic<std::uint64_t>* received = nullptr;
  std::atomic<std::uint64_t>* expected = nullptr;  // the announced length, when there is one

  bool ShouldStop() const;
};

class FetchSink {
 public:
  virtual ~FetchSink() = default;
  // False stops the transfer with FetchStatus::SinkFailed.
  virtual bool Write(const void* data, std::size_t size) = 0;
};

class MemorySink final : public FetchSink {
 public:
  bool Write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

enum class FetchStatus {
  Ok,
  NotFound,     // the file is not there (HTTP 404 or 410, or no such file)
  Unreachable,  // the server or folder cannot be reached, or the transfer broke or timed out
  Redirected,   // the server sent the request elsewhere (HTTP 3xx), which is never followed
  TooLarge,     // more than maxBytes
  SinkFailed,
  Cancelled,
};

struct FetchResult {
  FetchStatus status = FetchStatus::Unreachable;
  DWORD error = 0;       // the system's error code of the failing step, when there is one
  DWORD httpStatus = 0;  // the server's answer, when it gave one other than 200
};

FetchResult Fetch(const FeedAddress& feed, const std::wstring& fileName, const FetchLimits& limits,
                  const FetchControl& control, FetchSink& sink);

}  // namespace tvrupdate
