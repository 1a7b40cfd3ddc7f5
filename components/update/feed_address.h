// Where the feed lies, as the administrator set it: an https:// address, an http:// address of this
// machine's loopback, or a local or UNC folder. Anything else is refused before it is contacted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvrupdate {

enum class FeedKind { Https, LoopbackHttp, Folder };

struct FeedAddress {
  FeedKind kind = FeedKind::Folder;
  std::wstring host;       // the URL's host (the bracketed form for an IPv6 address)
  std::uint16_t port = 0;  // the URL's port
  std::wstring base;       // URL path ending in '/', or the folder ending in '\'
  std::wstring text;       // as set, for messages

  // The URL path (web feeds) or the full path (folders) of a file beside the manifest.
  std::wstring LocationOf(std::wstring_view fileName) const { return base + std::wstring(fileName); }
};

// The feed behind the setting, or none when it is no address of the three allowed kinds. A URL has no
// user name, query or fragment; an http:// URL names localhost, 127.0.0.1 or [::1]; a folder is a
// drive path ("C:\...") or a UNC path ("\\server\share..."), never a device path, and no WebDAV
// server ("\\server@SSL@443\share"), which may go over plain http.
std::optional<FeedAddress> ParseFeedAddress(std::wstring_view text);

}  // namespace tvrupdate
