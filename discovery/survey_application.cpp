#include "discovery/survey_application.h"

#include <cstring>
#include <cwchar>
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

// The record of this very stick, or none.
DriveRecordPtr findSameStick(DriveTable& table, const IdentifiedDisk& disk) {
  framework::CriticalSectionGuard guard(table.lock);
  for (const DriveRecordPtr& record : table.records()) {
    if (record->deviceNumber() == disk.deviceNumber && IsSameStick(record->identity, disk)) return record;
  }
  return nullptr;
}

// Unlinks the records of other sticks that had this disk's number. False, with nothing unlinked, while
// one of them is still in an erasure: its worker's progress comes by device number and would land in
// the new stick's record.
bool makeRoomFor(DriveTable& table, const IdentifiedDisk& disk, std::vector<std::int32_t>& removedRows) {
  std::vector<DriveRecordPtr> others;
  for (const DriveRecordPtr& record : table.records()) {
    if (record->deviceNumber() != disk.deviceNumber) continue;
    if (!IsSettled(record->state.load())) return false;
    others.push_back(record);
  }
  for (const DriveRecordPtr& record : others) removedRows.push_back(table.removeRecord(record.get()));
  return true;
}

}  // namespace

bool IsSameStick(const DriveIdentity& known, const IdentifiedDisk& disk) {
  if (!known.devicePath.empty() && !disk.devicePath.empty() &&
      _wcsicmp(known.devicePath.c_str(), disk.devicePath.c_str()) != 0)
    return false;
  if (disk.serialNumber && !disk.serialNumber->empty() && !known.serialNumber.empty() &&
      *disk.serialNumber != known.serialNumber)
    return false;
  return known.sizeBytes == 0 || disk.sizeBytes == 0 || known.sizeBytes == disk.sizeBytes;
}

SurveyOutcome ApplySurvey(DriveTable& table, const DiskSurvey& survey) {
  SurveyOutcome outcome;
  table.markAllStale();
  // Every record another stick took the number of goes before any new one is linked, so the list can
  // delete those rows first and then insert the new ones at the rows given.
  std::vector<bool> waits(survey.disks.size(), false);
  for (std::size_t i = 0; i < survey.disks.size(); ++i) {
    const IdentifiedDisk& disk = survey.disks[i];
    waits[i] = !findSameStick(table, disk) && !makeRoomFor(table, disk, outcome.removedRows);
  }
  for (std::size_t i = 0; i < survey.disks.size(); ++i) {
    const IdentifiedDisk& disk = survey.disks[i];
    if (waits[i]) {
      outcome.deferredDisk = true;
      continue;
    }
    DriveRecordPtr record = findSameStick(table, disk);
    if (!record) {
      DriveIdentity identity;
      refreshIdentity(identity, disk);
      outcome.insertedRows.push_back(table.insertSorted(identity, &record));
      outcome.insertedRecords.push_back(record);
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
