// The present disk interfaces as the device-setup calls list them: device path, removal policy, node
// and instance id of each, in the order Windows enumerates them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace discovery {

struct DiskInterface {
  std::wstring devicePath;
  DWORD removalPolicy = 0;
  DEVINST node = 0;
  // The device instance id; none when it cannot be read or is empty.
  std::optional<std::wstring> instanceId;
};

// The interfaces whose detail and removal policy can be read (the others are skipped). None when the
// device information set cannot be built or memory for a detail runs out: the pass must then leave
// everything as it is.
std::optional<std::vector<DiskInterface>> ListDiskInterfaces(platform::DeviceIo& io);

}  // namespace discovery
