#include "discovery/survey_application.h"

#include <commctrl.h>

#include <cstring>

#include "framework/controls.h"

namespace discovery {
namespace {

void insertEmptyRow(HWND listView, int row) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  for (int column : {kColumnElapsed, kColumnTimeLeft, kColumnSpeed})
    framework::SetListViewItemText(listView, row, column, L"");
}

// The record of a surveyed disk, created with its row when the disk is new.
DriveRecord* recordFor(DriveTable& table, HWND listView, const IdentifiedDisk& disk) {
  if (DriveRecord* known = table.findByDeviceNumber(disk.deviceNumber)) return known;
  DriveRecord* created = nullptr;
  table.insertSorted(disk.deviceNumber, &created);
  int row = 0;
  {
    framework::CriticalSectionGuard guard(table.lock);
    table.findByDeviceNumber(disk.deviceNumber);  // renumbers the rows after the new one
    created->devicePath = disk.devicePath;
    created->geometry = disk.geometry;
    row = created->row;
  }
  // Only this thread links records in, so the row stays the record's while the lock is not held.
  if (listView) insertEmptyRow(listView, row);
  return created;
}

// Copies what the survey found into the record. Shred workers read these fields under the lock.
void refreshIdentification(DriveTable& table, DriveRecord& record, const IdentifiedDisk& disk) {
  framework::CriticalSectionGuard guard(table.lock);
  record.stale = 0;
  if (disk.serialNumber) record.serialNumber = *disk.serialNumber;
  if (disk.enumeratorName) record.enumeratorName = *disk.enumeratorName;
  record.vendorId = disk.vendorId;
  record.productId = disk.productId;
  record.sizeGBText = disk.sizeGBText;
  record.sectorCountText = disk.sectorCountText;
  record.sizeBytes = disk.sizeBytes;
  record.logicalSectorSize = disk.logicalSectorSize;
  record.busType = disk.busType;
  record.deviceId = disk.deviceId;
  record.deviceIdentification = disk.deviceIdentification;
}

void attachVolumes(DriveTable& table, HWND listView, const DiskSurvey& survey) {
  table.clearVolumeTexts();
  for (const LetteredVolume& volume : survey.volumes) {
    DriveRecord* record = table.findByDeviceNumber(volume.diskNumber);
    if (!record) continue;
    framework::CriticalSectionGuard guard(table.lock);
    std::string letters(record->driveLetters);
    AppendVolume(record->volumeText, letters, volume);
    // Room for every letter A to Z; the array is larger than any machine can fill.
    std::strncpy(record->driveLetters, letters.c_str(), sizeof record->driveLetters - 1);
  }
  table.refreshVolumeColumn(listView);
}

}  // namespace

bool ApplySurvey(DriveTable& table, HWND listView, const DiskSurvey& survey) {
  table.markAllStale();
  for (const IdentifiedDisk& disk : survey.disks) {
    DriveRecord* record = recordFor(table, listView, disk);
    refreshIdentification(table, *record, disk);
    if (listView) {
      const int row = table.findByDeviceNumber(disk.deviceNumber)->row;
      framework::SetListViewItemText(listView, row, kColumnDevice, disk.deviceName);
      framework::SetListViewItemText(listView, row, kColumnSize, disk.sizeText);
      framework::SetListViewItemText(listView, row, kColumnSerial, record->serialNumber);
    }
  }
  attachVolumes(table, listView, survey);

  if (table.count() == 0) return false;
  if (listView) {
    for (int column : {kColumnName, kColumnDevice, kColumnSerial})
      ::SendMessageW(listView, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
  }
  return true;
}

}  // namespace discovery
