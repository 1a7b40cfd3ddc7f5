/*
 * Asks Windows for the computer and user names and draws a random report id; a name that cannot be
 * read comes back empty.
 */
#include "reports/machine_identity.h"

#include <windows.h>

#include <bcrypt.h>
#define SECURITY_WIN32
#include <security.h>

#include <cstdint>
#include <random>

#include "framework/text_format.h"

namespace reports {
namespace {

constexpr DWORD kNameChars = 250;

}  // namespace

std::wstring ComputerNameText() {
  wchar_t name[kNameChars] = {};
  DWORD length = kNameChars;
  if (!GetComputerNameW(name, &length)) return {};
  return std::wstring(name, wcsnlen(name, kNameChars));
}

std::wstring UserNameText() {
  wchar_t name[kNameChars] = {};
  ULONG length = kNameChars;
  if (GetUserNameExW(NameSamCompatible, name, &length) && name[0] != L'\0') {
    return std::wstring(name, wcsnlen(name, kNameChars));
  }
  // The failed call above may have changed its length and the buffer, so the second attempt starts
  // with its own length and a cleared name.
  DWORD plainLength = kNameChars;
  name[0] = L'\0';
  if (GetUserNameW(name, &plainLength)) return std::wstring(name, wcsnlen(name, kNameChars));
  return {};
}

std::wstring NewReportId() {
  std::uint16_t numbers[2] = {};
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(numbers), sizeof numbers,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    std::random_device system;  // the system's generator as well, through the runtime
    numbers[0] = static_cast<std::uint16_t>(system());
    numbers[1] = static_cast<std::uint16_t>(system());
  }
  // The mask keeps the lower 15 bits, so 40000 becomes 7232. The numbers are not padded, which
  // makes the id two to ten digits long.
  return framework::FormatText(L"%d%d", numbers[0] & 0x7FFF, numbers[1] & 0x7FFF);
}

}  // namespace reports
