#include "app/progress/row_presenter.h"

#include "framework/critical_section.h"

namespace progress {

void RowPresenter::OnProgress(std::uint32_t deviceNumber) {
  if (pending_.Add(deviceNumber)) RequestSlice();
}

void RowPresenter::RequestSlice() {
  if (target_.requestSlice && target_.requestSlice()) return;
  // The queue is full: the rows are written now rather than left waiting for a message that never comes.
  pending_.ShowAll([this](std::uint32_t deviceNumber) { ShowRows(deviceNumber); });
  ShowTaskbar();
}

void RowPresenter::OnSlice() {
  const bool more = pending_.ShowSlice([this](std::uint32_t deviceNumber) { ShowRows(deviceNumber); }, kSlice);
  ShowTaskbar();
  if (more) RequestSlice();
}

void RowPresenter::ShowDrive(std::uint32_t deviceNumber) {
  ShowRows(deviceNumber);
  ShowTaskbar();
}

void RowPresenter::ShowRows(std::uint32_t deviceNumber) {
  if (!table_ || !target_.showRow) return;
  // The workers wait for this lock by polling, never the other way round: holding it while the rows
  // are written keeps each row one consistent state of its record.
  framework::CriticalSectionGuard guard(table_->lock);
  const std::vector<discovery::DriveRecordPtr> records = table_->records();
  for (size_t row = 0; row < records.size(); ++row) {
    if (records[row]->deviceNumber() != deviceNumber) continue;
    records[row]->repaintPosted = 0;
    target_.showRow(static_cast<int>(row), *records[row]);
  }
}

void RowPresenter::ShowTaskbar() {
  if (table_ && target_.showTaskbar) target_.showTaskbar(SummariseErasures(*table_));
}

}  // namespace progress
