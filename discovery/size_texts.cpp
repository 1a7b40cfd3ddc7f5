#include "discovery/size_texts.h"

#include <cwchar>

namespace discovery {
namespace {

std::wstring twoDecimals(float value, const wchar_t* unit) {
  wchar_t text[64];
  int written = std::swprintf(text, 64, L"%.2f%ls", static_cast<double>(value), unit);
  return written > 0 ? std::wstring(text, static_cast<std::size_t>(written)) : std::wstring();
}

}  // namespace

std::wstring FormatGigabytesText(std::int64_t lengthBytes) {
  return twoDecimals(static_cast<float>(lengthBytes) * (1.0f / 1073741824.0f), L"");
}

std::wstring FormatSectorCountText(std::int64_t lengthBytes, DWORD bytesPerSector) {
  if (bytesPerSector == 0) return {};
  return std::to_wstring(lengthBytes / static_cast<std::int64_t>(bytesPerSector));
}

}  // namespace discovery
