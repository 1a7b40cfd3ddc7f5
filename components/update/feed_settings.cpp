/*
 * Builds the registry path for a product and reads the two settings below it. ReadFeedSettings
 * opens the key once and readString fetches each value separately, so one may be present without
 * the other. A missing key or value, another type and an empty or overlong text all come back as
 * no value.
 */
#include "components/update/feed_settings.h"

#include <windows.h>

#include <vector>

#include "components/update/TVRUpdate.h"
#include "framework/unique_resource.h"

namespace tvrupdate {
namespace {

// Longer texts are no address or key that the updater would accept anyway.
constexpr DWORD kMaxValueBytes = 4096 * sizeof(wchar_t);

std::optional<std::wstring> readString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  // This call asks only for type and size, so the limit applies before any memory is allocated.
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ || bytes == 0 ||
      bytes > kMaxValueBytes) {
    return std::nullopt;
  }
  // One zeroed element more than the data needs: 10 bytes give six elements, the last of which
  // stays NUL.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  // The value may have changed since the first call: one that outgrew `bytes` fails here, and the
  // type is checked again.
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  std::wstring text(buffer.data());  // up to the first NUL; the registry does not promise one at the end
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::wstring> UpdateKeyPath(const std::wstring& productName) {
  if (productName.empty() || productName.find(L'\\') != std::wstring::npos) return std::nullopt;
  return std::wstring(L"Software\\") + kCompanySegment + L"\\" + productName + kUpdateSubKey;
}

FeedSettings ReadFeedSettings(const std::wstring& keyPath) {
  FeedSettings settings;
  framework::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) {
    return settings;
  }
  settings.feedUrl = readString(key.get(), kFeedUrlValue);
  settings.publicKey = readString(key.get(), kFeedPublicKeyValue);
  return settings;
}

}  // namespace tvrupdate
