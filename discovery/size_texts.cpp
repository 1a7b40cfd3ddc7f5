/*
 * Turns a length in bytes into gigabytes rounded to two decimals, or into a count of whole
 * sectors.
 */
#include "discovery/size_texts.h"
#include "framework/text_format.h"

#include <cwchar>

namespace discovery {
namespace {

std::wstring twoDecimals(float value, const wchar_t* unit) {
  return framework::FormatText(L"%.2f%ls", static_cast<double>(value), unit);
}

}  // namespace

std::wstring FormatGigabytesText(std::int64_t lengthBytes) {
  return twoDecimals(static_cast<float>(lengthBytes) * (1.0f / 1073741824.0f), L"");
}

std::wstring FormatSectorCountText(std::int64_t lengthBytes, DWORD bytesPerSector) {
  if (bytesPerSector == 0) return {};
  // Integer division drops a partial sector: 1000 bytes in sectors of 512 give 1.
  return std::to_wstring(lengthBytes / static_cast<std::int64_t>(bytesPerSector));
}

}  // namespace discovery
