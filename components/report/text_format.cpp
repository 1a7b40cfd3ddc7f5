/*
 * Every conversion ends in Digits, which prints an unsigned value in the given base and fills up
 * with zeros on the left; the callers add only the sign, the letter case or wider characters.
 */
#include "components/report/text_format.h"

#include <cctype>
#include <charconv>

namespace report {
namespace {

std::string Digits(uint64_t value, int base, unsigned width) {
  // 64 characters hold any uint64_t even in base 2, so to_chars cannot run out of room.
  char buffer[64];
  std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  std::string digits(buffer, end.ptr);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string Decimal(int64_t value, unsigned width) {
  if (value >= 0) return Digits(static_cast<uint64_t>(value), 10, width);
  // The magnitude of the most negative value does not fit the signed type.
  std::string digits = Digits(0 - static_cast<uint64_t>(value), 10, width);
  // The sign goes on after the padding and does not count towards the width: -5 with width 2
  // becomes "-05".
  digits.insert(digits.begin(), '-');
  return digits;
}

std::wstring WideDecimal(int64_t value, unsigned width) {
  std::string narrow = Decimal(value, width);
  return std::wstring(narrow.begin(), narrow.end());
}

std::string Hex(uint64_t value, unsigned width, bool upperCase) {
  std::string digits = Digits(value, 16, width);
  if (upperCase) {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return digits;
}

std::string Octal(uint64_t value, unsigned width) { return Digits(value, 8, width); }

}  // namespace report
