#include "components/update/fetch.h"

#include <winhttp.h>

#include <vector>

#include "framework/unique_resource.h"

namespace tvrupdate {
namespace {

inline void closeInternet(HINTERNET handle) noexcept { ::WinHttpCloseHandle(handle); }
using unique_hinternet = framework::unique_resource<framework::null_traits<HINTERNET, closeInternet>>;

constexpr std::size_t kChunkBytes = 64 * 1024;

// The default argument is evaluated at the call, so a return statement captures the error code
// before the local handles are closed and can change it.
FetchResult failure(FetchStatus status, DWORD error = ::GetLastError()) { return {status, error, 0}; }

// Counts what arrived and hands it on, stopping at the limit so that an oversized file is never read.
class LimitedWriter {
 public:
  // Keeps references only: limits, control and sink must outlive the writer.
  LimitedWriter(const FetchLimits& limits, const FetchControl& control, FetchSink& sink)
      : limits_(limits), control_(control), sink_(sink) {}
  FetchStatus Write(const void* data, std::size_t size) {
    // total_ never exceeds maxBytes, so the subtraction cannot wrap, while adding size to total_
    // first could. With a limit of 100 and 90 received, 10 more bytes pass and 11 are refused
    // whole, before the sink sees them.
    if (size > limits_.maxBytes - total_) return FetchStatus::TooLarge;
    if (!sink_.Write(data, size)) return FetchStatus::SinkFailed;
    // Counted only once the sink has taken the bytes, so the published progress does not run ahead
    // of it.
    total_ += size;
    if (control_.received) control_.received->store(total_);
    return FetchStatus::Ok;
  }

 private:
  const FetchLimits& limits_;
  const FetchControl& control_;
  FetchSink& sink_;
  std::uint64_t total_ = 0;
};

HINTERNET openSession(const FeedAddress& feed) {
  constexpr wchar_t kAgent[] = L"Perimo-Updater/1.0";
  if (feed.kind == FeedKind::LoopbackHttp) {
    // Loopback never goes through a proxy: the request must reach this machine's own server.
    return ::WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  // The system's proxy settings where the system knows the automatic kind (Windows 8.1 on), else the
  // configured default.
  constexpr DWORD kAutomaticProxy = 4;  // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
  // A system that does not know this access type returns no session, which leads to the second
  // attempt below.
  HINTERNET session = ::WinHttpOpen(kAgent, kAutomaticProxy, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) {
    session =
        ::WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session) {
    // TLS 1.2 and later; Windows 7 offers 1.2 only when asked, older systems know no 1.3.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | 0x00002000;  // | TLS 1.3
    // A system without TLS 1.3 refuses the combined set as a whole, so 1.2 is then asked for
    // alone.
    if (!::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      ::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
  }
  return session;
}

FetchResult fetchHttp(const FeedAddress& feed, const std::wstring& fileName, const FetchLimits& limits,
                      const FetchControl& control, FetchSink& sink) {
  unique_hinternet session(openSession(feed));
  if (!session) return failure(FetchStatus::Unreachable);
  ::WinHttpSetTimeouts(session.get(), static_cast<int>(limits.resolveMs), static_cast<int>(limits.connectMs),
                       static_cast<int>(limits.sendMs), static_cast<int>(limits.receiveMs));
  unique_hinternet connection(::WinHttpConnect(session.get(), feed.host.c_str(), feed.port, 0));
  if (!connection) return failure(FetchStatus::Unreachable);
  // Certificate checks stay as WinHTTP has them: on. No security flag is ever relaxed.
  const DWORD flags = (feed.kind == FeedKind::Https ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_REFRESH;
  std::wstring path = feed.LocationOf(fileName);
  unique_hinternet request(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request) return failure(FetchStatus::Unreachable);
  // A redirect is never followed: it could lead anywhere, also to plain http beyond this machine, and
  // the feed address is the only place the administrator allowed. A 3xx answer ends the transfer.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
    return failure(FetchStatus::Unreachable);
  }
  // No cached copy: an old manifest would hide a release.
  constexpr wchar_t kHeaders[] = L"Cache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (!::WinHttpSendRequest(request.get(), kHeaders, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    return failure(control.ShouldStop() ? FetchStatus::Cancelled : FetchStatus::Unreachable);
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return failure(FetchStatus::Unreachable);
  }
  if (status != HTTP_STATUS_OK) {
    FetchStatus refused = FetchStatus::Unreachable;
    if (status == 404 || status == 410) refused = FetchStatus::NotFound;
    if (status >= 300 && status < 400) refused = FetchStatus::Redirected;
    return {refused, 0, status};
  }
  wchar_t lengthText[32] = {};
  DWORD lengthSize = sizeof lengthText;
  if (::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                            &lengthSize, WINHTTP_NO_HEADER_INDEX)) {
    std::uint64_t announced = wcstoull(lengthText, nullptr, 10);
    if (announced > limits.maxBytes) return {FetchStatus::TooLarge, 0, 0};
    if (control.expected) control.expected->store(announced);
  }

  LimitedWriter writer(limits, control, sink);
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    if (control.ShouldStop()) return {FetchStatus::Cancelled, 0, 0};
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
      return failure(control.ShouldStop() ? FetchStatus::Cancelled : FetchStatus::Unreachable);
    }
    if (read == 0) return {FetchStatus::Ok, 0, 0};
    FetchStatus written = writer.Write(buffer.data(), read);
    if (written != FetchStatus::Ok) return {written, 0, 0};
  }
}

FetchResult fetchFolder(const FeedAddress& feed, const std::wstring& fileName, const FetchLimits& limits,
                        const FetchControl& control, FetchSink& sink) {
  std::wstring path = feed.LocationOf(fileName);
  // Sharing for reading only: the open fails while someone has the file open for writing, and
  // nobody can begin to write to it during the copy.
  framework::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    DWORD error = ::GetLastError();
    // Only a missing file in an existing folder is NotFound. A missing folder gives another error
    // code (ERROR_PATH_NOT_FOUND) and counts as Unreachable.
    bool missing = error == ERROR_FILE_NOT_FOUND;
    return {missing ? FetchStatus::NotFound : FetchStatus::Unreachable, error, 0};
  }
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(file.get(), &length)) return failure(FetchStatus::Unreachable);
  if (static_cast<std::uint64_t>(length.QuadPart) > limits.maxBytes) return {FetchStatus::TooLarge, 0, 0};
  if (control.expected) control.expected->store(static_cast<std::uint64_t>(length.QuadPart));

  LimitedWriter writer(limits, control, sink);
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    if (control.ShouldStop()) return {FetchStatus::Cancelled, 0, 0};
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return failure(FetchStatus::Unreachable);
    }
    // An empty file gets here on the first read: the result is Ok and the sink's Write is not
    // called.
    if (read == 0) return {FetchStatus::Ok, 0, 0};
    FetchStatus written = writer.Write(buffer.data(), read);
    if (written != FetchStatus::Ok) return {written, 0, 0};
  }
}

}  // namespace

// A null `cancelled` means that nobody can cancel, a deadlineTick of 0 that there is no deadline.
// The deadline's own tick still counts as in time: with 5000, work goes on at 5000 and stops at
// 5001. Callers see both causes as Cancelled.
bool FetchControl::ShouldStop() const {
  if (cancelled && cancelled->load()) return true;
  return deadlineTick != 0 && ::GetTickCount64() > deadlineTick;
}

FetchResult Fetch(const FeedAddress& feed, const std::wstring& fileName, const FetchLimits& limits,
                  const FetchControl& control, FetchSink& sink) {
  // Asked before anything is opened, so a fetch that starts too late does not contact the feed at
  // all.
  if (control.ShouldStop()) return {FetchStatus::Cancelled, 0, 0};
  return feed.kind == FeedKind::Folder ? fetchFolder(feed, fileName, limits, control, sink)
                                       : fetchHttp(feed, fileName, limits, control, sink);
}

}  // namespace tvrupdate
