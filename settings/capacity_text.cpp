#include "settings/capacity_text.h"

#include <iterator>

namespace settings {

std::wstring FormatCapacityText(std::uint64_t bytes) {
  static constexpr const wchar_t* kUnits[] = {L" B", L" KB", L" MB", L" GB", L" TB"};
  // Hundredths of the unit, from the exact count: a figure that rounds to 1000.00 moves up a unit.
  std::uint64_t unitBytes = 1;
  std::size_t unit = 0;
  std::uint64_t hundredths = bytes * 100;
  if (bytes >= 1000) {
    for (unit = 1;; ++unit) {
      unitBytes *= 1024;
      const std::uint64_t whole = bytes / unitBytes;
      const std::uint64_t rest = bytes % unitBytes;
      // rest * 200 stays within 64 bits: rest < 2^40 at most.
      hundredths = whole * 100 + (rest * 200 / unitBytes + 1) / 2;
      if (hundredths < 100000 || unit + 1 == std::size(kUnits)) break;
    }
  }
  std::wstring fraction = std::to_wstring(hundredths % 100);
  if (fraction.size() < 2) fraction.insert(0, 1, L'0');
  return std::to_wstring(hundredths / 100) + L"." + fraction + kUnits[unit];
}

}  // namespace settings
