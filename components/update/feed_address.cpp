#include "components/update/feed_address.h"

#include <cwctype>

namespace tvrupdate {
namespace {

// Only `text` is lowered, so `prefix` must be given in lower case; a capital letter in it could
// not match.
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool equalsNoCase(std::wstring_view a, std::wstring_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

bool isHostCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

// Characters a URL path may carry here: the unreserved ones, '/', and percent escapes.
bool isPathCharacter(wchar_t c) { return isHostCharacter(c) || c == L'_' || c == L'~' || c == L'/' || c == L'%'; }

std::optional<FeedAddress> parseUrl(std::wstring_view text, std::wstring_view rest, bool secure) {
  FeedAddress feed;
  feed.kind = secure ? FeedKind::Https : FeedKind::LoopbackHttp;
  feed.text = std::wstring(text);
  // The first slash divides the rest: "updates:8443/feed" gives the authority "updates:8443" and
  // the path "/feed", stored in the end as host "updates", port 8443 and base "/feed/". Without a
  // slash the path is "/".
  std::size_t slash = rest.find(L'/');
  std::wstring_view authority = rest.substr(0, slash);
  std::wstring_view path = slash == std::wstring_view::npos ? std::wstring_view(L"/") : rest.substr(slash);

  std::wstring_view host = authority;
  std::wstring_view port;
  bool hasPort = false;
  // An IPv6 address has colons of its own, so the bracketed part is split off first and only a
  // colon right behind it starts a port.
  if (!authority.empty() && authority[0] == L'[') {
    std::size_t close = authority.find(L']');
    if (close == std::wstring_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::wstring_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != L':') return std::nullopt;
      hasPort = true;
      port = after.substr(1);
    }
    // Looks between the brackets only. Empty brackets pass this loop and are refused with the
    // empty host below.
    for (wchar_t c : host.substr(1, host.size() - 2)) {
      if (!(std::iswxdigit(c) || c == L':')) return std::nullopt;
    }
  } else {
    std::size_t colon = authority.find(L':');
    if (colon != std::wstring_view::npos) {
      hasPort = true;
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    for (wchar_t c : host) {
      if (!isHostCharacter(c)) return std::nullopt;  // also refuses a user name ('@')
    }
  }
  if (host.empty() || host == L"[]") return std::nullopt;

  unsigned long portNumber = secure ? 443 : 80;
  if (hasPort) {
    // Five digits keep the number at 99999 or less, so it cannot overflow before the range check.
    // A colon without digits after it is refused too.
    if (port.empty() || port.size() > 5) return std::nullopt;
    portNumber = 0;
    for (wchar_t c : port) {
      if (c < L'0' || c > L'9') return std::nullopt;
      portNumber = portNumber * 10 + (c - L'0');
    }
    if (portNumber == 0 || portNumber > 65535) return std::nullopt;
  }
  for (wchar_t c : path) {
    if (!isPathCharacter(c)) return std::nullopt;  // no query, fragment, spaces or backslashes
  }
  if (!secure && !equalsNoCase(host, L"localhost") && host != L"127.0.0.1" && host != L"[::1]") {
    return std::nullopt;  // plain http only where nothing leaves the machine
  }
  feed.host = std::wstring(host);
  feed.port = static_cast<std::uint16_t>(portNumber);
  feed.base = std::wstring(path);
  if (feed.base.back() != L'/') feed.base += L'/';
  return feed;
}

std::optional<FeedAddress> parseFolder(std::wstring_view text) {
  bool drivePath = text.size() >= 3 && std::iswalpha(text[0]) && text[1] == L':' && text[2] == L'\\';
  bool uncPath = text.size() >= 5 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'\\' && text[2] != L'.' &&
                 text[2] != L'?';
  if (!drivePath && !uncPath) return std::nullopt;
  if (uncPath) {
    std::size_t shareStart = text.find(L'\\', 2);
    if (shareStart == std::wstring_view::npos || shareStart + 1 >= text.size() || text[shareStart + 1] == L'\\') {
      return std::nullopt;  // "\\server" alone names no share
    }
    // "\\server@SSL@443\share" or "\\server@8080\share" is WebDAV, which may go over plain http.
    if (text.substr(2, shareStart - 2).find(L'@') != std::wstring_view::npos) return std::nullopt;
  }
  for (wchar_t c : text) {
    if (c < 0x20 || c == L'/' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|') {
      return std::nullopt;
    }
  }
  if (text.find(L':', 2) != std::wstring_view::npos) return std::nullopt;  // no alternate data streams
  FeedAddress feed;
  feed.kind = FeedKind::Folder;
  feed.text = std::wstring(text);
  feed.base = std::wstring(text);
  if (feed.base.back() != L'\\') feed.base += L'\\';
  return feed;
}

}  // namespace

std::optional<FeedAddress> ParseFeedAddress(std::wstring_view text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  // The parser gets the whole trimmed text to keep for messages, and what follows the 8 or 7
  // characters of the scheme to take apart.
  if (startsWithNoCase(text, L"https://")) return parseUrl(text, text.substr(8), true);
  if (startsWithNoCase(text, L"http://")) return parseUrl(text, text.substr(7), false);
  return parseFolder(text);
}

}  // namespace tvrupdate
