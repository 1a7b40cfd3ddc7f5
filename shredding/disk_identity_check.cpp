#include "shredding/disk_identity_check.h"

#include "discovery/disk_queries.h"
#include "discovery/serial_number.h"
#include "framework/text_format.h"

namespace shredding {
namespace {

bool IsGoneError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DEV_NOT_EXIST;
}

DiskIdentity Differs(std::wstring* why, std::wstring reason) {
  if (why) *why = std::move(reason);
  return DiskIdentity::Changed;
}

}  // namespace

DiskIdentity CheckDiskIdentity(platform::DeviceIo& io, const discovery::DriveIdentity& confirmed, std::wstring* why) {
  const std::wstring physical = framework::FormatText(L"\\\\.\\PhysicalDrive%u", unsigned{confirmed.deviceNumber});

  discovery::QueryFailure failure;
  std::optional<discovery::DeviceDescriptor> descriptor = discovery::QueryDeviceDescriptor(io, physical, &failure);
  if (!descriptor && failure.openFailed) {
    if (IsGoneError(failure.error)) {
      if (why) *why = L"no disk has the number";
      return DiskIdentity::Gone;
    }
    return Differs(why, framework::FormatText(L"the disk does not open (error %lu)", failure.error));
  }

  // The interface that was listed must still lead to this number: a disk pulled and another plugged in
  // its place has an interface of its own.
  std::optional<STORAGE_DEVICE_NUMBER> listedNumber =
      discovery::QueryStorageDeviceNumber(io, confirmed.devicePath, FILE_FLAG_WRITE_THROUGH);
  if (!listedNumber) return Differs(why, L"the listed disk's interface is gone");
  if (listedNumber->DeviceNumber != confirmed.deviceNumber)
    return Differs(why, framework::FormatText(L"the listed disk now has number %lu", listedNumber->DeviceNumber));

  // The serial as the listing derives it, from the disk behind the number the engine will open.
  const std::wstring serial =
      discovery::ChooseSerialNumber(descriptor ? descriptor->serialNumber : std::nullopt, confirmed.devicePath);
  if (serial != confirmed.serialNumber)
    return Differs(why, L"serial number " + serial + L" instead of " + confirmed.serialNumber);

  discovery::DiskLength length = discovery::QueryDiskLength(io, physical, {});
  if (length.outcome != discovery::DiskLength::Outcome::Read)
    return Differs(why, framework::FormatText(L"the size cannot be read (error %lu)", length.error));
  if (static_cast<ULONGLONG>(length.length) != confirmed.sizeBytes)
    return Differs(why, framework::FormatText(L"%lld bytes instead of %llu", length.length, confirmed.sizeBytes));
  return DiskIdentity::Same;
}

}  // namespace shredding
