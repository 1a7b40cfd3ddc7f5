// Shows the erasures' progress: a disk's rows written anew from its records, and the mean progress on
// the taskbar button. Progress messages come in bursts when many erasures report in the same second,
// so their rows are written after the messages already waiting, in short slices between them: the
// window keeps answering clicks and paints.
//
// It owns no window: its target writes a row, asks for the next slice and shows the taskbar summary,
// so a test drives it with plain functions. Window's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/progress/pending_rows.h"
#include "app/progress/taskbar_progress.h"
#include "discovery/drive_table.h"

namespace progress {

class RowPresenter {
 public:
  struct Target {
    // Writes row `row` from its record; called with the table's lock held.
    std::function<void(int row, const discovery::DriveRecord& record)> showRow;
    // Asks for OnSlice once the messages waiting now are handled; false when it cannot be asked.
    std::function<bool()> requestSlice;
    std::function<void(const ErasureSummary& summary)> showTaskbar;
  };
  // Long enough for a few rows, short beside what an operator notices.
  static constexpr std::chrono::milliseconds kSlice{8};

  RowPresenter(discovery::DriveTable* table, Target target) : table_(table), target_(std::move(target)) {}
  RowPresenter(const RowPresenter&) = delete;
  RowPresenter& operator=(const RowPresenter&) = delete;

  // The table goes before the window: nothing is shown after this.
  void ForgetTable() noexcept { table_ = nullptr; }

  // A worker reported progress on the disk with that number: its rows wait for the next slice.
  void OnProgress(std::uint32_t deviceNumber);
  // The slice asked for: rows until the slice's time is up, then the taskbar.
  void OnSlice();
  // At once: the rows of the disk with that number and the taskbar (after a command changed a record).
  void ShowDrive(std::uint32_t deviceNumber);
  void ShowTaskbar();
  bool Waiting() const noexcept { return !pending_.Empty(); }

 private:
  void RequestSlice();
  void ShowRows(std::uint32_t deviceNumber);

  discovery::DriveTable* table_;
  Target target_;
  PendingRows pending_;
};

}  // namespace progress
