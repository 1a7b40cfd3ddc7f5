#include "ui/controls/drive_list/drive_list.h"

#include <commctrl.h>

namespace ui {
namespace {

// Hides a control's window before its object goes, so that nothing is left painted over the list.
void HideIfShown(framework::CWnd& control) {
  if (control.HasWindow()) control.ShowWindow(SW_HIDE);
}

void HideControls(DriveRowControls& controls) {
  HideIfShown(controls.startButton);
  HideIfShown(controls.progressBar);
  for (auto& edit : controls.extraFieldEdits) HideIfShown(*edit);
}

}  // namespace

void CListCtrlEx::InsertRow(int row) {
  if (row < 0 || row > RowCount()) row = RowCount();
  if (HasWindow()) {
    InsertItem(row, L"");
    for (int column : {kColumnElapsed, kColumnTimeLeft, kColumnSpeed}) SetItemText(row, column, L"");
  }
  rows_.insert(rows_.begin() + row, std::make_unique<DriveRowControls>());
}

void CListCtrlEx::DeleteRow(int row) {
  if (row < 0) return;
  if (HasWindow()) DeleteItem(row);
  if (row < RowCount()) {
    HideControls(*rows_[static_cast<size_t>(row)]);
    rows_.erase(rows_.begin() + row);
  }
}

void CListCtrlEx::TrimRows(int rowCount) {
  while (RowCount() > rowCount) DeleteRow(RowCount() - 1);
  if (!HasWindow()) return;
  while (GetItemCount() > rowCount) {
    if (!DeleteItem(rowCount)) break;
  }
}

void CListCtrlEx::ShowRecord(int row, const discovery::DriveRecord& record) {
  if (!HasWindow() || row < 0 || row >= GetItemCount()) return;
  auto show = [&](int column, const std::wstring& text) {
    // Unchanged cells are left alone, so a pass over the same disks does not make the list flicker.
    if (GetItemText(row, column) != text) SetItemText(row, column, text);
  };
  show(kColumnName, record.volumeText);
  show(kColumnDevice, record.identity.deviceName);
  show(kColumnSize, record.identity.sizeText);
  show(kColumnSerial, record.identity.serialNumber);
}

void CListCtrlEx::ShowTable(discovery::DriveTable& table) {
  framework::CriticalSectionGuard guard(table.lock);
  int row = 0;
  for (const discovery::DriveRecordPtr& record : table.records()) ShowRecord(row++, *record);
}

void CListCtrlEx::FitIdentityColumns() const {
  if (!HasWindow()) return;
  for (int column : {kColumnName, kColumnDevice, kColumnSerial})
    ::SendMessageW(GetSafeHwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
}

DriveRowControls* CListCtrlEx::RowControls(int row) noexcept {
  if (row < 0 || row >= RowCount()) return nullptr;
  return rows_[static_cast<size_t>(row)].get();
}

}  // namespace ui
