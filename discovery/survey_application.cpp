#include "discovery/survey_application.h"

#include <cstring>
#include <string>

namespace discovery {
namespace {

// Copies what the survey found into the identity. A disk whose instance id could not be read this time
// keeps the serial and enumerator it had.
void refreshIdentity(DriveIdentity& identity, const IdentifiedDisk& disk) {
  identity.deviceNumber = disk.deviceNumber;
  if (identity.devicePath.empty()) identity.devicePath = disk.devicePath;
  if (identity.geometry.BytesPerSector == 0) identity.geometry = disk.geometry;
  identity.deviceName = disk.deviceName;
  identity.sizeText = disk.sizeText;
  if (disk.serialNumber) identity.serialNumber = *disk.serialNumber;
  if (disk.enumeratorName) identity.enumeratorName = *disk.enumeratorName;
  identity.vendorId = disk.vendorId;
  identity.productId = disk.productId;
  identity.sizeGBText = disk.sizeGBText;
  identity.sectorCountText = disk.sectorCountText;
  identity.sizeBytes = disk.sizeBytes;
  identity.logicalSectorSize = disk.logicalSectorSize;
  identity.busType = disk.busType;
  identity.deviceId = disk.deviceId;
  identity.deviceIdentification = disk.deviceIdentification;
}

void attachVolumes(DriveTable& table, const DiskSurvey& survey) {
  table.clearVolumeTexts();
  for (const LetteredVolume& volume : survey.volumes) {
    DriveRecordPtr record = table.findByDeviceNumber(volume.diskNumber);
    if (!record) continue;
    framework::CriticalSectionGuard guard(table.lock);
    std::string letters(record->driveLetters);
    AppendVolume(record->volumeText, letters, volume);
    // Room for every letter A to Z; the array is larger than any machine can fill.
    std::strncpy(record->driveLetters, letters.c_str(), sizeof record->driveLetters - 1);
  }
}

}  // namespace

SurveyOutcome ApplySurvey(DriveTable& table, const DiskSurvey& survey) {
  SurveyOutcome outcome;
  table.markAllStale();
  for (const IdentifiedDisk& disk : survey.disks) {
    DriveRecordPtr record = table.findByDeviceNumber(disk.deviceNumber);
    if (!record) {
      DriveIdentity identity;
      refreshIdentity(identity, disk);
      outcome.insertedRows.push_back(table.insertSorted(identity, &record));
    }
    // Shred workers copy these fields at Start under the lock.
    framework::CriticalSectionGuard guard(table.lock);
    record->stale = 0;
    refreshIdentity(record->identity, disk);
  }
  attachVolumes(table, survey);
  outcome.anyRecord = table.count() > 0;
  return outcome;
}

}  // namespace discovery
