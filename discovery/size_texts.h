// The size texts of a disk: the list's size column (B, KB, MB or GB, in steps of 1024), the size in
// gigabytes and the number of sectors. Lengths are first turned into single-precision numbers, so the
// texts show what a float holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace discovery {

// "%.2f" with the unit B, KB, MB or GB, each unit used while the number is below 1000; empty from
// 1000 GB on.
std::wstring FormatSizeText(std::int64_t lengthBytes);

// "%.2f" of the length in units of 2^30 bytes, without unit.
std::wstring FormatGigabytesText(std::int64_t lengthBytes);

// The number of sectors of bytesPerSector each; empty when the geometry gives no sector size.
std::wstring FormatSectorCountText(std::int64_t lengthBytes, DWORD bytesPerSector);

}  // namespace discovery
