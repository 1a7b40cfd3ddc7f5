// The serial number of a disk: the descriptor's text when it looks like one, else the part of the
// device-interface path that Windows builds from the instance id (the serial, or an id of its own).
#pragma once

#include <optional>
#include <string>

namespace discovery {

// The instance part of a device path: before the last "#" is cut off, the rest after its last "#" is
// kept, and from that everything from its last "&" on is dropped. Empty for a path without "#".
std::wstring SerialFromDevicePath(const std::wstring& devicePath);

// The descriptor's serial when it has more than two characters and does not start with a control
// character (both signs of a device that reports no real serial), else the one from the path.
std::wstring ChooseSerialNumber(const std::optional<std::wstring>& descriptorSerial, const std::wstring& devicePath);

}  // namespace discovery
