// The size texts of a disk's record: its size in gigabytes and its number of sectors. (The list's size
// column comes from SystemUtilities::FormatSizeText.) Lengths are first turned into single-precision
// numbers, so the gigabytes show what a float holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace discovery {

// "%.2f" of the length in units of 2^30 bytes, without unit.
std::wstring FormatGigabytesText(std::int64_t lengthBytes);

// The number of sectors of bytesPerSector each; empty when the geometry gives no sector size.
std::wstring FormatSectorCountText(std::int64_t lengthBytes, DWORD bytesPerSector);

}  // namespace discovery
