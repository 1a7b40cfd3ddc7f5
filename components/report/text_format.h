// Numbers as text for the file formats the component writes (PDF, mail, XML dates): fixed widths and
// bases without format strings.
#pragma once

#include <cstdint>
#include <string>

namespace report {

// Decimal digits, padded with leading zeros to at least `width`.
std::string Decimal(int64_t value, unsigned width = 0);
std::wstring WideDecimal(int64_t value, unsigned width = 0);
// Hexadecimal digits (upper or lower case), padded with leading zeros to at least `width`.
std::string Hex(uint64_t value, unsigned width, bool upperCase);
// Octal digits, padded with leading zeros to at least `width`.
std::string Octal(uint64_t value, unsigned width);

}  // namespace report
