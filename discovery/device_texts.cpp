/*
 * Turns the raw answer of a storage device query into wide texts. ParseDeviceDescriptor copies the
 * fixed part, then follows its offsets and converts the strings found there with AnsiToWide. The
 * parsed texts keep their padding blanks; trimming happens later, when the vendor, product or
 * combined name is asked for.
 */
#include "discovery/device_texts.h"

#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <vector>

namespace discovery {

std::wstring AnsiToWide(const char* bytes, std::size_t maxLength) {
  std::size_t length = 0;
  while (length < maxLength && bytes[length] != '\0') ++length;
  if (length == 0) return {};
  // Called without a buffer, it just returns the number of wide characters needed. As the length
  // is passed without the NUL, none is counted, and the string gets exactly this size.
  int chars = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
  if (chars <= 0) return {};
  std::wstring text(static_cast<std::size_t>(chars), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text.data(), chars);
  return text;
}

std::wstring TrimWhiteSpace(const std::wstring& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  // For " AB ", first is 1 and last is 3, giving "AB"; for blanks alone both meet and the result
  // is empty.
  return text.substr(first, last - first);
}

std::optional<DeviceDescriptor> ParseDeviceDescriptor(const BYTE* bytes, DWORD returned) {
  // Every field read below lies before RawPropertiesLength, so an answer ending there is enough.
  const DWORD fixedPart = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength);
  if (bytes == nullptr || returned < fixedPart) return std::nullopt;
  STORAGE_DEVICE_DESCRIPTOR fixed{};
  std::memcpy(&fixed, bytes, fixedPart);
  // Offsets come from the device; one that points past what was returned would read foreign memory.
  auto textAt = [&](DWORD offset) -> std::optional<std::wstring> {
    // Past this check returned - offset is at least 1 and cannot wrap. An offset to a NUL gives an
    // empty text, not an absent one.
    if (offset == 0 || offset >= returned) return std::nullopt;
    return AnsiToWide(reinterpret_cast<const char*>(bytes) + offset, returned - offset);
  };
  DeviceDescriptor descriptor;
  descriptor.vendorId = textAt(fixed.VendorIdOffset);
  descriptor.productId = textAt(fixed.ProductIdOffset);
  descriptor.serialNumber = textAt(fixed.SerialNumberOffset);
  descriptor.removableMedia = fixed.RemovableMedia != 0;
  descriptor.busType = static_cast<DWORD>(fixed.BusType);
  return descriptor;
}

std::wstring VendorIdOf(const DeviceDescriptor& descriptor) {
  return descriptor.vendorId ? TrimWhiteSpace(*descriptor.vendorId) : std::wstring();
}

std::wstring ProductIdOf(const DeviceDescriptor& descriptor) {
  return descriptor.productId ? TrimWhiteSpace(*descriptor.productId) : std::wstring();
}

std::wstring DeviceNameOf(const DeviceDescriptor& descriptor) {
  std::wstring name = VendorIdOf(descriptor);
  if (descriptor.productId && !descriptor.productId->empty()) {
    if (!name.empty()) name += L' ';
    name = TrimWhiteSpace(name + *descriptor.productId);
  }
  return name;
}

}  // namespace discovery
