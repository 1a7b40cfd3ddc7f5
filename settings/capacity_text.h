// The one way a capacity is shown, in the drive list, in both report forms and on the certificate:
// units of 1024 of the one below, named B, KB, MB, GB and TB as Windows names them, the largest unit
// whose figure stays below 1000, two decimals rounded half up from the exact byte count. Reports give
// the exact bytes beside it, so the figure is never the only record of a size.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

// "14.91 GB" for 16,008,609,792 bytes, "64.00 MB" for 64 MiB, "999.00 B" below 1000 bytes.
std::wstring FormatCapacityText(std::uint64_t bytes);

}  // namespace settings
