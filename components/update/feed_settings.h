// The administrator's update settings, read from HKEY_LOCAL_MACHINE in the 64-bit view (the 32-bit and
// the 64-bit program see the same values). Only the machine's hive counts: a user cannot point the
// updater at a feed or a key of their own.
#pragma once

#include <optional>
#include <string>

namespace tvrupdate {

struct FeedSettings {
  std::optional<std::wstring> feedUrl;    // "FeedUrl", when set (REG_SZ, not empty)
  std::optional<std::wstring> publicKey;  // "FeedPublicKey", when set (REG_SZ, not empty)
};

// "Software\<company>\<productName>\Settings\Update"; none for a product name that is empty or would
// lead into another key (a backslash).
std::optional<std::wstring> UpdateKeyPath(const std::wstring& productName);

FeedSettings ReadFeedSettings(const std::wstring& keyPath);

}  // namespace tvrupdate
