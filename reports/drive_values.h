// The values of a disk that a report shows, copied from its identity when the report is made, and the
// helpers that turn identity fields into report texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/drive_identity.h"

namespace reports {

struct DriveValues {
  std::wstring serialNumber;
  std::wstring vendor;
  std::wstring product;
  std::wstring busEnumerator;    // the device instance id up to its first backslash ("USBSTOR")
  std::wstring sizeText;         // gigabytes, "%.2f", as readers of the text form know it
  std::wstring sectorCountText;  // decimal digits
  std::uint64_t capacityBytes = 0;
  std::wstring deviceIdText;   // USB vendor and product id, upper-case hexadecimal
  std::wstring locationText;   // "Port2Path0Target1Lun0"
  std::wstring interfaceType;  // BusTypeName of the bus type
  std::wstring blockSizeText;  // bytes per sector, decimal
  std::wstring capacityText;   // capacityBytes as every size is shown (settings::FormatCapacityText)
};

DriveValues CopyDriveValues(const discovery::DriveIdentity& drive);

// The name of a storage bus type number ("USB" for 7); empty for a number without one.
std::wstring BusTypeName(std::uint32_t busType);

struct Location {
  std::wstring port;
  std::wstring path;
  std::wstring target;
  std::wstring lun;
};

// The digits after "Port", "Path", "Target" and "Lun" (case counts; first occurrence of each, in any
// order); a label that is missing or not followed by a digit gives an empty text.
Location ParseLocation(std::wstring_view text);

// The number formed by the text's leading decimal digits (0 when there are none), at most the largest
// 64-bit number.
std::uint64_t LeadingNumber(std::wstring_view text) noexcept;

// a × b, at most the largest 64-bit number.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) noexcept;

}  // namespace reports
