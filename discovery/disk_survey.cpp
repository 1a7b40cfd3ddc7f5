/*
 * Builds one snapshot of the disks that may be listed and of the lettered volumes on them.
 * SurveyDisks takes the interfaces, reads just enough of each to let DecideListing judge it, and
 * has IdentifyDisk run the further queries for those that pass. The numbers of the listed disks
 * then select the volumes, so the disk loop has to finish before the volume scan. The result is
 * returned by value, and this code changes no table or window itself.
 */
#include "discovery/disk_survey.h"

#include <set>

#include "discovery/disk_interfaces.h"
#include "discovery/listing_rule.h"
#include "discovery/protected_disks.h"
#include "discovery/serial_number.h"
#include "discovery/size_texts.h"
#include "settings/system_utilities.h"
#include "framework/trace.h"

namespace discovery {
namespace {

// A disk that cannot be opened has no serial number; one that refuses the query, or reports no
// usable serial, is known by the instance part of its path.
std::wstring SerialNumberOf(const std::optional<DeviceDescriptor>& descriptor, const QueryFailure& failure,
                            const std::wstring& devicePath) {
  // Both ways of having no descriptor are told apart by openFailed. A refused query is traced and
  // then goes on to the choice below with no reported serial, so the path can supply one.
  if (!descriptor) {
    if (failure.openFailed) return {};
    framework::Trace(L"Could not get serial number, error: %d", static_cast<int>(failure.error));
  }
  return ChooseSerialNumber(descriptor ? descriptor->serialNumber : std::nullopt, devicePath);
}

}  // namespace

// Gathers what is known about a disk already accepted for listing. A query that fails does not
// drop the disk; it leaves the fields that depend on it at their defaults or at the not-available
// text.
IdentifiedDisk IdentifyDisk(platform::DeviceIo& io, const std::wstring& devicePath, DWORD deviceNumber,
                            const std::optional<DeviceDescriptor>& descriptor, const SurveyOptions& options) {
  IdentifiedDisk disk;
  disk.devicePath = devicePath;
  disk.deviceNumber = deviceNumber;

  DiskLength length = QueryDiskLength(io, devicePath, options.openForLength);
  switch (length.outcome) {
    case DiskLength::Outcome::OpenFailed:
      disk.sizeText = options.notAvailableText;
      framework::Trace(L"Opening device nr %d failed with error: %d", static_cast<int>(deviceNumber),
                       static_cast<int>(length.error));
      break;
    case DiskLength::Outcome::PartitionInfoFailed:
      disk.sizeText = options.notAvailableText;
      framework::Trace(L"partitionInfo device nr %d failed with error: %d", static_cast<int>(deviceNumber),
                       static_cast<int>(length.error));
      break;
    case DiskLength::Outcome::Read:
      // Without the utilities object the size text is left as it was, while the gigabyte text and
      // the byte count are still filled.
      if (settings::SystemUtilities* utilities = settings::GetSystemUtilities())
        disk.sizeText = utilities->FormatSizeText(length.length);
      disk.sizeGBText = FormatGigabytesText(length.length);
      disk.sizeBytes = static_cast<ULONGLONG>(length.length);
      // The sector count is derived from the length and the bytes per sector, so it can be given
      // only when the geometry was read.
      if (length.geometry) {
        disk.geometry = *length.geometry;
        disk.sectorCountText = FormatSectorCountText(length.length, length.geometry->BytesPerSector);
      }
      break;
  }

  if (descriptor) {
    disk.deviceName = DeviceNameOf(*descriptor);
    disk.vendorId = VendorIdOf(*descriptor);
    disk.productId = ProductIdOf(*descriptor);
    disk.busType = descriptor->busType;
  }
  disk.logicalSectorSize = QueryLogicalSectorSize(io, devicePath);
  disk.deviceIdentification = QueryDeviceIdentification(io, devicePath);
  return disk;
}

std::optional<DiskSurvey> SurveyDisks(platform::DeviceIo& io, const SurveyOptions& options) {
  std::optional<std::vector<DiskInterface>> interfaces = ListDiskInterfaces(io);
  // No list at all is passed on as no survey, which a caller can tell from a survey that found no
  // disks.
  if (!interfaces) return std::nullopt;
  // Read once before the loop, so every disk in this pass is judged against the same set.
  const std::set<DWORD> protectedDisks = ProtectedDiskNumbers(io);

  DiskSurvey survey;
  std::set<DWORD> listedNumbers;
  for (const DiskInterface& found : *interfaces) {
    QueryFailure descriptorFailure;
    std::optional<DeviceDescriptor> descriptor = QueryDeviceDescriptor(io, found.devicePath, &descriptorFailure);
    // A disk without a readable descriptor counts as not having removable media; its removal
    // policy is still handed to the decision.
    const bool removableMedia = descriptor && descriptor->removableMedia;
    std::optional<DWORD> deviceNumber;
    if (std::optional<STORAGE_DEVICE_NUMBER> number =
            QueryStorageDeviceNumber(io, found.devicePath, FILE_FLAG_WRITE_THROUGH))
      deviceNumber = number->DeviceNumber;

    // A break leaves the switch and goes on to identify the disk, while continue moves to the next
    // interface. Later code dereferences deviceNumber without a check, so DecideListing must never
    // answer Listed or ProtectedDisk when the number is absent.
    switch (DecideListing(options.showFixedDrives, removableMedia, found.removalPolicy, deviceNumber, protectedDisks)) {
      case ListingDecision::Listed:
        break;
      case ListingDecision::NotRemovable:
        continue;
      case ListingDecision::DeviceNumberUnknown:
        framework::Trace(L"Device number of %ls unknown, not listed", found.devicePath.c_str());
        continue;
      case ListingDecision::ProtectedDisk:
        framework::Trace(L"Disk %lu holds Windows, a page file or this program, not listed", *deviceNumber);
        continue;
    }

    IdentifiedDisk disk = IdentifyDisk(io, found.devicePath, *deviceNumber, descriptor, options);
    // The serial number and the enumerator are filled only when the instance id is known;
    // otherwise both keep their defaults and the disk is still listed.
    if (found.instanceId) {
      disk.serialNumber = SerialNumberOf(descriptor, descriptorFailure, found.devicePath);
      disk.enumeratorName = EnumeratorOf(*found.instanceId);
    }
    disk.deviceId = QueryUsbDeviceId(io, found.node);
    // Must come before the move in the next line, after which disk should no longer be read.
    listedNumbers.insert(disk.deviceNumber);
    survey.disks.push_back(std::move(disk));
  }

  // Captures the set by reference and is used after the loop, when the set is complete. The same
  // test guides the scan and then filters its result, so no volume of an unlisted disk enters the
  // survey.
  auto listed = [&listedNumbers](DWORD diskNumber) { return listedNumbers.count(diskNumber) != 0; };
  for (LetteredVolume& volume : ScanLetteredVolumes(io, listed))
    if (listed(volume.diskNumber)) survey.volumes.push_back(std::move(volume));
  return survey;
}

}  // namespace discovery
