/*
 * Picks a serial from the descriptor or, failing that, cuts one out of the device path, which
 * needs no further device query.
 */
#include "discovery/serial_number.h"

#include "discovery/device_texts.h"

namespace discovery {

std::wstring SerialFromDevicePath(const std::wstring& devicePath) {
  const std::size_t lastHash = devicePath.rfind(L'#');
  if (lastHash == std::wstring::npos) return {};
  std::wstring rest = devicePath.substr(0, lastHash);
  const std::size_t previousHash = rest.rfind(L'#');
  if (previousHash != std::wstring::npos) rest = rest.substr(previousHash + 1);
  const std::size_t lastAmpersand = rest.rfind(L'&');
  if (lastAmpersand != std::wstring::npos) rest = rest.substr(0, lastAmpersand);
  return rest;
}

std::wstring ChooseSerialNumber(const std::optional<std::wstring>& descriptorSerial, const std::wstring& devicePath) {
  if (descriptorSerial) {
    std::wstring serial = TrimWhiteSpace(*descriptorSerial);
    // The length is tested first, so an empty text is never indexed.
    if (serial.size() > 2 && serial[0] >= 0x20) return serial;
  }
  return SerialFromDevicePath(devicePath);
}

}  // namespace discovery
