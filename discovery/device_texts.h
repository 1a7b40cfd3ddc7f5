// Texts as disks report them: the single-byte, NUL-terminated strings of a storage device descriptor,
// turned into wide text with the system's ANSI code page, and white space trimming.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace discovery {

// The text of `bytes` up to its first NUL (or its end), converted with the ANSI code page.
std::wstring AnsiToWide(const char* bytes, std::size_t maxLength);

// The text without white space at either end.
std::wstring TrimWhiteSpace(const std::wstring& text);

// What the storage device descriptor (IOCTL_STORAGE_QUERY_PROPERTY, device property) says about a
// disk. A text is absent when its offset is 0 or points outside the bytes the device returned.
struct DeviceDescriptor {
  std::optional<std::wstring> vendorId;
  std::optional<std::wstring> productId;
  std::optional<std::wstring> serialNumber;
  bool removableMedia = false;
  DWORD busType = 0;
};

// Reads a descriptor from the `returned` bytes the query gave; none when they do not hold its fixed part.
std::optional<DeviceDescriptor> ParseDeviceDescriptor(const BYTE* bytes, DWORD returned);

// The disk's name for the list: the vendor id, a blank and the product id (when it is not empty),
// trimmed.
std::wstring DeviceNameOf(const DeviceDescriptor& descriptor);
std::wstring VendorIdOf(const DeviceDescriptor& descriptor);
std::wstring ProductIdOf(const DeviceDescriptor& descriptor);

}  // namespace discovery
