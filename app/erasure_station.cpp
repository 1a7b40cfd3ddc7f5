/*
 * Turns arrivals of sticks into unattended erasures by way of a list of countdowns.
 * OnSticksArrived adds a deadline for each settled record and starts one shared window timer.
 * OnTick then sorts the list into gone, switched off, waiting and due, and hands the due ones to
 * ErasureControl::StartArrived. Show writes the seconds left into the record under the table's
 * lock and has the host redraw the row. Countdowns hold the records weakly, so a waiting countdown
 * doesn't keep a removed stick's record alive.
 */
#include "app/erasure_station.h"

#include <algorithm>

#include "framework/critical_section.h"
#include "framework/trace.h"
#include "settings/settings_store.h"

namespace {

constexpr UINT kTickMs = 200;
// Longer than any station waits; keeps the row's number and the deadline in range.
constexpr ULONGLONG kLongestDelaySeconds = 24 * 3600;

// Rounds up, so that a row shows 0 only once the deadline is reached: 1 ms left gives 1, 1000 ms
// gives 1, 1001 ms gives 2. The comparison comes first because the unsigned difference would wrap
// for a deadline already past.
std::int32_t SecondsLeft(ULONGLONG deadline, ULONGLONG now) {
  return deadline <= now ? 0 : static_cast<std::int32_t>((deadline - now + 999) / 1000);
}

}  // namespace

void ErasureStation::OnSticksArrived(const std::vector<discovery::DriveRecordPtr>& records) {
  settings::SettingsStore* settings = settings::GetSettingsStore();
  if (records.empty() || !settings || !settings->GetStartAuto()) return;
  const ULONGLONG delay = std::min<ULONGLONG>(settings->GetStartAutoDelay(), kLongestDelaySeconds);
  const ULONGLONG now = ::GetTickCount64();
  for (const discovery::DriveRecordPtr& record : records) {
    if (!discovery::IsSettled(record->state.load())) continue;
    countdowns_.push_back({record, now + delay * 1000});
    // Without a delay the stick starts at the next tick, from the message loop.
    if (delay > 0) Show(*record, static_cast<std::int32_t>(delay));
  }
  // One timer serves all countdowns. If SetTimer fails, ticking_ stays false and the next arrival
  // tries again.
  if (!ticking_ && !countdowns_.empty())
    ticking_ = ::SetTimer(host_.OwnerWindow().GetSafeHwnd(), kTimer, kTickMs, nullptr) != 0;
}

void ErasureStation::OnTick() {
  discovery::DriveTable* table = host_.GetDriveTable();
  settings::SettingsStore* settings = settings::GetSettingsStore();
  // Switched off meanwhile (the settings, or an administrator): nothing more starts by itself.
  const bool on = table && settings && settings->GetStartAuto();
  const ULONGLONG now = ::GetTickCount64();
  std::vector<discovery::DriveRecordPtr> due;
  std::vector<Countdown> waiting;
  for (const Countdown& countdown : countdowns_) {
    discovery::DriveRecordPtr record = countdown.record.lock();
    if (!record || !table || table->rowOf(record.get()) < 0) continue;  // the stick has gone
    if (!on) {
      Show(*record, discovery::kNoAutoStart);
    } else if (now >= countdown.deadline) {
      due.push_back(record);
    } else {
      Show(*record, SecondsLeft(countdown.deadline, now));
      waiting.push_back(countdown);
    }
  }
  // The list is replaced before any start, so a due stick has no countdown left by the time
  // StartArrived runs and can't come due twice.
  countdowns_ = std::move(waiting);
  for (const discovery::DriveRecordPtr& record : due) {
    Show(*record, discovery::kNoAutoStart);
    bool fieldsMissing = false;
    if (erasures_.StartArrived(record, &fieldsMissing)) continue;
    framework::Trace(L"Station: DeviceNumber %u not started%ls", record->deviceNumber(),
                     fieldsMissing ? L" (a mandatory field is empty)" : L"");
    if (fieldsMissing) Show(*record, discovery::kAutoStartWaitsForFields);
  }
  if (countdowns_.empty() && ticking_) {
    ::KillTimer(host_.OwnerWindow().GetSafeHwnd(), kTimer);
    ticking_ = false;
  }
}

// Leaves the timer alone even when the last countdown goes; the next tick finds the list empty and
// stops it.
bool ErasureStation::Cancel(const discovery::DriveRecord* record) {
  auto found = std::find_if(countdowns_.begin(), countdowns_.end(),
                            [record](const Countdown& countdown) { return countdown.record.lock().get() == record; });
  if (found == countdowns_.end()) return false;
  discovery::DriveRecordPtr cancelled = found->record.lock();
  countdowns_.erase(found);
  if (cancelled) Show(*cancelled, discovery::kNoAutoStart);
  return true;
}

void ErasureStation::Stop() {
  countdowns_.clear();
  if (ticking_) ::KillTimer(host_.OwnerWindow().GetSafeHwnd(), kTimer);
  ticking_ = false;
}

void ErasureStation::Show(discovery::DriveRecord& record, std::int32_t seconds) {
  discovery::DriveTable* table = host_.GetDriveTable();
  if (!table) return;
  {
    framework::CriticalSectionGuard guard(table->lock);
    // Ticks come five times a second but the number changes once a second, so unchanged values
    // return here without a redraw. The guard's block ends before ShowDrive, which therefore runs
    // without this lock.
    if (record.autoStartSeconds == seconds) return;
    record.autoStartSeconds = seconds;
  }
  host_.ShowDrive(record.deviceNumber());
}
