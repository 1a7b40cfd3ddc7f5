// Finds the volume that lies on a disk at a given offset, by the volumes' disk extents: after a new
// partition table the disk's old letter may be gone or given to another volume, and a new volume may
// have no letter at all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_io.h"

namespace shredding {

struct DiskVolume {
  std::wstring name;  // "\\?\Volume{GUID}\"
  std::wstring root;  // "E:\" when the volume has a letter, else its name: what the formatter is given
};

// The volume whose one extent starts at `offset` on the disk with that device number; none while there
// is none (a new partition's volume appears a moment after its partition).
std::optional<DiskVolume> FindVolumeOnDisk(platform::DeviceIo& io, std::uint32_t deviceNumber, LONGLONG offset);

}  // namespace shredding
