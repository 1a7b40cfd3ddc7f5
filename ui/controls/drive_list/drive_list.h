// The drive list: the list view of the main window, one row per drive record (row i shows the table's
// record at position i), with each row's own controls (Start/Abort button, progress bar, one edit box
// per extra report field). It owns the view side of a disk; the record stays plain data.
//
// Window's thread only, like every control.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/drive_record.h"
#include "discovery/drive_table.h"
#include "framework/controls.h"
#include "ui/controls/drive_list/drive_list_columns.h"

namespace ui {

// The controls of one row; their windows are made when the row is first painted.
struct DriveRowControls {
  framework::CButton startButton;
  framework::CProgressCtrl progressBar;
  std::vector<std::unique_ptr<framework::CEdit>> extraFieldEdits;  // one per extra field, in column order
};

class CListCtrlEx : public framework::CListCtrl {
 public:
  // The ten fixed columns with their headers from `headerText` (a missing text gives an empty header).
  template <typename HeaderText>
  void InsertFixedColumns(HeaderText headerText) const;

  // A new, empty row at `row` (the table has just linked a record there) with windowless controls.
  void InsertRow(int row);
  // Deletes the row and its controls (its record has left the table).
  void DeleteRow(int row);
  // Deletes rows beyond `rowCount`, so that rows and records match again.
  void TrimRows(int rowCount);
  // Writes the record's texts into its row: the one place where a record becomes a row. The caller
  // holds the table's lock or knows that no worker writes the record.
  void ShowRecord(int row, const discovery::DriveRecord& record);
  // Shows every record of the table in its row.
  void ShowTable(discovery::DriveTable& table);
  // Sizes the name, device and serial columns to their contents.
  void FitIdentityColumns() const;

  // The controls of `row`, or none.
  DriveRowControls* RowControls(int row) noexcept;
  int RowCount() const noexcept { return static_cast<int>(rows_.size()); }

 private:
  std::vector<std::unique_ptr<DriveRowControls>> rows_;  // parallel to the list's rows
};

template <typename HeaderText>
void CListCtrlEx::InsertFixedColumns(HeaderText headerText) const {
  for (const DriveListColumn& column : kDriveListColumns)
    InsertColumn(column.index, headerText(column.key), LVCFMT_LEFT, column.width);
}

}  // namespace ui
