#include "discovery/drive_table.h"

#include <cstdio>
#include <utility>

#include "platform/clock.h"

namespace discovery {
namespace {

constexpr int kSettleRounds = 30;
constexpr DWORD kSettleWaitMs = 200;
constexpr DWORD kLockPollMs = 100;

// True while a shred worker may still touch the record: its thread has not ended, or (no thread known)
// the record is in a state that only a worker leaves.
bool WorkerMayUse(const DriveRecord& record) {
  if (record.shredThreadHandle) {
    return ::WaitForSingleObject(record.shredThreadHandle.get(), 0) == WAIT_TIMEOUT;
  }
  DriveState state = record.state.load();
  return state == DriveState::Busy || state == DriveState::Lost;
}

}  // namespace

DriveTable::DriveTable() = default;

DriveTable::~DriveTable() { destroyAll(); }

DriveRecord* DriveTable::findByRow(std::int32_t row) {
  if (row < 0) return nullptr;
  framework::CriticalSectionGuard guard(lock);
  DriveRecord* record = head;
  for (std::int32_t i = 0; record && i < row; ++i) record = record->next;
  if (record) record->row = row;
  return record;
}

DriveRecord* DriveTable::findByDeviceNumber(std::uint32_t deviceNumber) {
  framework::CriticalSectionGuard guard(lock);
  std::int32_t position = 0;
  for (DriveRecord* record = head; record; record = record->next, ++position) {
    record->row = position;
    if (record->deviceNumber == deviceNumber) return record;
  }
  return nullptr;
}

bool DriveTable::anyBusy() {
  framework::CriticalSectionGuard guard(lock);
  for (DriveRecord* record = head; record; record = record->next) {
    if (record->state.load() == DriveState::Busy) return true;
  }
  return false;
}

std::int32_t DriveTable::count() {
  framework::CriticalSectionGuard guard(lock);
  std::int32_t records = 0;
  for (DriveRecord* record = head; record; record = record->next) ++records;
  return records;
}

void DriveTable::markAllStale() {
  framework::CriticalSectionGuard guard(lock);
  std::int32_t position = 0;
  for (DriveRecord* record = head; record; record = record->next, ++position) {
    record->row = position;
    record->stale = 1;
  }
}

std::int32_t DriveTable::insertSorted(std::uint32_t deviceNumber, DriveRecord** created) {
  auto fresh = std::make_unique<DriveRecord>();
  fresh->deviceNumber = deviceNumber;
  DriveRecord* record = fresh.release();  // owned by the chain from here on
  if (created) *created = record;

  framework::CriticalSectionGuard guard(lock);
  if (!head) {
    head = record;
    record->row = 0;
    return 0;
  }
  std::int32_t position = 0;
  DriveRecord* current = head;
  // Equal numbers go after the records already there, so the walk passes them.
  while (deviceNumber >= current->deviceNumber) {
    if (!current->next) {
      current->next = record;
      record->prev = current;
      record->row = position + 1;
      return position + 1;
    }
    current = current->next;
    ++position;
  }
  record->next = current;
  record->prev = current->prev;
  if (current->prev) {
    current->prev->next = record;
  } else {
    head = record;
  }
  current->prev = record;
  record->row = position;
  return position;
}

void DriveTable::clearVolumeTexts() {
  framework::CriticalSectionGuard guard(lock);
  std::int32_t position = 0;
  for (DriveRecord* record = head; record; record = record->next, ++position) {
    record->row = position;
    record->volumeText.clear();
    record->driveLetters[0] = '\0';
  }
}

void DriveTable::refreshVolumeColumn(HWND listView) {
  // The texts are copied under the lock and compared with the list afterwards: the list belongs to the
  // window's thread, and this may run on another one that must not hold the lock while it waits for it.
  std::vector<std::wstring> texts;
  {
    framework::CriticalSectionGuard guard(lock);
    std::int32_t position = 0;
    for (DriveRecord* record = head; record; record = record->next, ++position) {
      record->row = position;
      if (listView) texts.push_back(record->volumeText);
    }
  }
  for (size_t row = 0; row < texts.size(); ++row) {
    const int item = static_cast<int>(row);
    if (framework::ListViewItemText(listView, item, 1) != texts[row]) {
      framework::SetListViewItemText(listView, item, 1, texts[row]);
    }
  }
}

std::int32_t DriveTable::removeRecord(DriveRecord* record) {
  if (!record) return -1;
  record->abortRequested = 1;
  // Give the engine time to notice the request and the worker time to settle the record; a record that
  // does not settle is removed from the table all the same.
  for (int round = 0; round < kSettleRounds; ++round) {
    DriveState state = record->state.load();
    if (IsSettled(state)) break;
    std::printf("Status: %d\n", static_cast<int>(state));
    platform::SystemClock().SleepMilliseconds(kSettleWaitMs);
  }

  enterLockPolling();
  framework::EnteredCriticalSection held(lock);
  // The row is taken from the chain itself: the stored one may be older than the last insertion.
  std::int32_t formerRow = 0;
  DriveRecord* walk = head;
  for (; walk && walk != record; walk = walk->next) walk->row = formerRow++;
  if (!walk) return -1;  // not a record of this table
  if (record->prev) {
    record->prev->next = record->next;
  } else {
    head = record->next;
  }
  if (record->next) record->next->prev = record->prev;
  record->next = nullptr;
  record->prev = nullptr;
  record->row = formerRow;
  freeOrRetire(record);
  freeFinishedRetired();
  return formerRow;
}

void DriveTable::purgeStale(HWND listView) {
  for (;;) {
    DriveRecord* victim = nullptr;
    std::int32_t position = 0;
    {
      framework::CriticalSectionGuard guard(lock);
      for (DriveRecord* record = head; record; record = record->next, ++position) {
        record->row = position;
        if (record->stale && record->state.load() != DriveState::Busy) {
          victim = record;
          break;
        }
      }
    }
    if (!victim) break;
    // Row first, then the record, so that rows and records match again once both are gone.
    std::printf("Want to remove: %d\n", position);
    if (listView) ::SendMessageW(listView, LVM_DELETEITEM, static_cast<WPARAM>(position), 0);
    removeRecord(victim);
  }

  {
    framework::CriticalSectionGuard guard(lock);
    freeFinishedRetired();
  }
  const std::int32_t records = count();
  if (!listView) return;
  while (::SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0) > records) {
    if (!::SendMessageW(listView, LVM_DELETEITEM, static_cast<WPARAM>(records), 0)) break;
  }
}

void DriveTable::resetExtraFieldControls() {
  framework::CriticalSectionGuard guard(lock);
  for (DriveRecord* record = head; record; record = record->next) {
    if (record->extraFieldControls) record->extraFieldControls->HideEditControls();
    // A running worker may be reading the old fields for its report: they stay alive with the record
    // until it is freed.
    if (WorkerMayUse(*record)) {
      record->supersededExtraFields.push_back(std::move(record->extraFieldControls));
    } else {
      record->supersededExtraFields.clear();
    }
    record->extraFieldControls = std::make_unique<reports::ExtraFieldList>();
  }
}

void DriveTable::abortAll() {
  framework::CriticalSectionGuard guard(lock);
  for (DriveRecord* record = head; record; record = record->next) record->abortRequested = 1;
  for (DriveRecord* record : retired_) record->abortRequested = 1;
}

void DriveTable::destroyAll() {
  framework::CriticalSectionGuard guard(lock);
  while (head) {
    DriveRecord* record = std::exchange(head, head->next);
    freeRecord(record);
  }
  for (DriveRecord* record : retired_) freeRecord(record);
  retired_.clear();
}

void DriveTable::enterLockPolling(void (*betweenTries)()) {
  while (!lock.TryEnter()) {
    platform::SystemClock().SleepMilliseconds(kLockPollMs);
    if (betweenTries) betweenTries();
  }
}

std::int32_t DriveTable::retiredCount() {
  framework::CriticalSectionGuard guard(lock);
  return static_cast<std::int32_t>(retired_.size());
}

void DriveTable::freeOrRetire(DriveRecord* record) {
  if (WorkerMayUse(*record)) {
    // The engine still polls the record's abort flag and the worker still writes its state.
    if (record->startButton && record->startButton->HasWindow()) record->startButton->ShowWindow(SW_HIDE);
    if (record->progressBar && record->progressBar->HasWindow()) record->progressBar->ShowWindow(SW_HIDE);
    if (record->extraFieldControls) record->extraFieldControls->HideEditControls();
    retired_.push_back(record);
  } else {
    freeRecord(record);
  }
}

void DriveTable::freeFinishedRetired() {
  for (size_t i = 0; i < retired_.size();) {
    if (WorkerMayUse(*retired_[i])) {
      ++i;
    } else {
      freeRecord(retired_[i]);
      retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace discovery
