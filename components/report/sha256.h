// SHA-256 of a byte string through the system's cryptography provider.
#pragma once

#include <string>
#include <string_view>

namespace report {

// Lower-case hexadecimal digest (64 characters), or empty when the provider is unavailable.
std::wstring Sha256Hex(std::string_view bytes);

}  // namespace report
