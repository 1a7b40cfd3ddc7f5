/*
 * Turns the raw identity of a disk into the texts and numbers that reports show. CopyDriveValues
 * takes a one-time copy, so a report no longer depends on the identity it came from. The text
 * parsers beneath it never fail: missing digits give an empty text or 0, and the arithmetic stops
 * at the largest 64-bit number instead of wrapping round.
 */
#include "reports/drive_values.h"

#include <iterator>
#include <limits>
#include <string>

#include "framework/text_format.h"
#include "settings/capacity_text.h"

namespace reports {
namespace {

// With "Port2Path0Target1Lun0" and the label "Path", the label is found at 5, the digits start at
// 9 and stop at the "T", which gives "0".
std::wstring DigitsAfter(std::wstring_view text, std::wstring_view label) {
  const std::size_t at = text.find(label);
  if (at == std::wstring_view::npos) return {};
  std::size_t end = at + label.size();
  const std::size_t start = end;
  while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
  return std::wstring(text.substr(start, end - start));
}

}  // namespace

DriveValues CopyDriveValues(const discovery::DriveIdentity& drive) {
  DriveValues values;
  values.serialNumber = drive.serialNumber;
  values.vendor = drive.vendorId;
  values.product = drive.productId;
  values.busEnumerator = drive.enumeratorName;
  values.sizeText = drive.sizeGBText;
  values.sectorCountText = drive.sectorCountText;
  values.capacityBytes = drive.sizeBytes;
  values.deviceIdText = framework::FormatText(L"%X", static_cast<unsigned>(drive.deviceId));
  values.locationText = drive.deviceIdentification;
  values.interfaceType = BusTypeName(drive.busType);
  // The geometry's bytes per sector stand in only when the identity has no logical sector size.
  const unsigned blockSize =
      drive.logicalSectorSize != 0 ? drive.logicalSectorSize : static_cast<unsigned>(drive.geometry.BytesPerSector);
  values.blockSizeText = std::to_wstring(blockSize);
  values.capacityText = settings::FormatCapacityText(drive.sizeBytes);
  return values;
}

std::wstring BusTypeName(std::uint32_t busType) {
  static constexpr const wchar_t* kNames[] = {L"Reserved",      L"SCSI", L"ATAPI", L"ATA",   L"IEEE 1394", L"SSA",
                                              L"Fibre Channel", L"USB",  L"RAID",  L"iSCSI", L"SAS",       L"SATA"};
  if (busType < std::size(kNames)) return kNames[busType];
  if (busType == 127) return L"The maximum value of the storage bus type range.";
  return {};
}

Location ParseLocation(std::wstring_view text) {
  return {DigitsAfter(text, L"Port"), DigitsAfter(text, L"Path"), DigitsAfter(text, L"Target"),
          DigitsAfter(text, L"Lun")};
}

std::uint64_t LeadingNumber(std::wstring_view text) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
    // Tests before multiplying, because the product itself could wrap. 1844674407370955161
    // followed by 5 is exactly the maximum and passes; followed by 6 it returns kMax.
    if (number > (kMax - digit) / 10) return kMax;
    number = number * 10 + digit;
  }
  return number;
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The test for zero also guards the division.
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

}  // namespace reports
