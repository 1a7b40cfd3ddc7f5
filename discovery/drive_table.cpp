/*
 * Keeps the shared drive records in a vector ordered by device number, where a record's position
 * is also its list row. Lookups copy the shared pointer under the lock, so a found record stays
 * alive even if it is unlinked right after, though its row may change. markAllStale marks the
 * records, and purgeStale later unlinks those still marked and not Busy. The table's references
 * are dropped after the lock is released, so a record is not destroyed under it.
 */
#include "discovery/drive_table.h"

#include <algorithm>

#include "framework/trace.h"
#include "platform/clock.h"

namespace discovery {
namespace {

constexpr DWORD kLockPollMs = 100;

}  // namespace

DriveTable::DriveTable() = default;

DriveTable::~DriveTable() { destroyAll(); }

DriveRecordPtr DriveTable::findByRow(std::int32_t row) {
  framework::CriticalSectionGuard guard(lock);
  if (row < 0 || static_cast<size_t>(row) >= records_.size()) return nullptr;
  return records_[static_cast<size_t>(row)];
}

DriveRecordPtr DriveTable::findByDeviceNumber(std::uint32_t deviceNumber) {
  framework::CriticalSectionGuard guard(lock);
  for (const DriveRecordPtr& record : records_) {
    if (record->deviceNumber() == deviceNumber) return record;
  }
  return nullptr;
}

std::int32_t DriveTable::rowOf(const DriveRecord* record) {
  framework::CriticalSectionGuard guard(lock);
  return indexOf(record);
}

bool DriveTable::anyBusy() {
  framework::CriticalSectionGuard guard(lock);
  return std::any_of(records_.begin(), records_.end(),
                     [](const DriveRecordPtr& record) { return record->state.load() == DriveState::Busy; });
}

std::int32_t DriveTable::count() {
  framework::CriticalSectionGuard guard(lock);
  return static_cast<std::int32_t>(records_.size());
}

std::vector<DriveRecordPtr> DriveTable::records() {
  framework::CriticalSectionGuard guard(lock);
  return records_;
}

void DriveTable::markAllStale() {
  framework::CriticalSectionGuard guard(lock);
  for (const DriveRecordPtr& record : records_) record->stale = 1;
}

std::int32_t DriveTable::insertSorted(const DriveIdentity& identity, DriveRecordPtr* created) {
  auto record = std::make_shared<DriveRecord>();
  record->identity = identity;
  if (created) *created = record;

  framework::CriticalSectionGuard guard(lock);
  // Equal numbers go after the records already there.
  auto place =
      std::upper_bound(records_.begin(), records_.end(), identity.deviceNumber,
                       [](std::uint32_t number, const DriveRecordPtr& r) { return number < r->deviceNumber(); });
  // Taken before the insert, which may invalidate `place`. With numbers 1, 2, 2, 5, a new 2 goes
  // before the 5 and gets row 3.
  const auto row = static_cast<std::int32_t>(place - records_.begin());
  records_.insert(place, std::move(record));
  return row;
}

void DriveTable::clearVolumeTexts() {
  framework::CriticalSectionGuard guard(lock);
  for (const DriveRecordPtr& record : records_) {
    record->volumeText.clear();
    record->driveLetters[0] = '\0';
  }
}

std::int32_t DriveTable::removeRecord(const DriveRecord* record) {
  if (!record) return -1;
  DriveRecordPtr unlinked;  // let go of after the lock, in case this was the last reference
  framework::CriticalSectionGuard guard(lock);
  const std::int32_t row = indexOf(record);
  if (row < 0) return -1;  // not a record of this table
  // The move leaves a null pointer in the slot, so the erase must follow under the same lock:
  // other methods dereference the entries unchecked.
  unlinked = std::move(records_[static_cast<size_t>(row)]);
  records_.erase(records_.begin() + row);
  // A worker that still erases the disk is asked to stop; it keeps the record until it has ended.
  unlinked->abortRequested = 1;
  return row;
}

std::vector<std::int32_t> DriveTable::purgeStale() {
  std::vector<DriveRecordPtr> victims;
  std::vector<std::int32_t> rows;
  {
    framework::CriticalSectionGuard guard(lock);
    // Runs from the last row down so that an erase does not shift rows still to be visited: with
    // rows 1 and 3 stale, it returns 3, then 1.
    for (std::int32_t row = static_cast<std::int32_t>(records_.size()) - 1; row >= 0; --row) {
      DriveRecordPtr& record = records_[static_cast<size_t>(row)];
      // A stale Busy record stays linked and marked, so a later purge can take it once its state
      // changes.
      if (!record->stale || record->state.load() == DriveState::Busy) continue;
      record->abortRequested = 1;
      victims.push_back(std::move(record));
      records_.erase(records_.begin() + row);
      rows.push_back(row);
    }
  }
  // Tracing writes a file: never under the lock.
  for (std::int32_t row : rows) framework::Trace(L"Want to remove: %d", row);
  return rows;  // the victims are let go of here, outside the lock
}

void DriveTable::abortAll() {
  framework::CriticalSectionGuard guard(lock);
  for (const DriveRecordPtr& record : records_) record->abortRequested = 1;
}

void DriveTable::destroyAll() {
  std::vector<DriveRecordPtr> released;
  // Declared after `released`, so the guard is destroyed first and the records go without the
  // lock. abortRequested is left alone here; abortAll sets it.
  framework::CriticalSectionGuard guard(lock);
  released.swap(records_);
}

// Returns with the lock held, so the caller must leave it.
void DriveTable::enterLockPolling(void (*betweenTries)()) {
  while (!lock.TryEnter()) {
    platform::SystemClock().SleepMilliseconds(kLockPollMs);
    if (betweenTries) betweenTries();
  }
}

std::int32_t DriveTable::indexOf(const DriveRecord* record) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    // Compares addresses only; the pointer passed in is not dereferenced.
    if (records_[i].get() == record) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace discovery
