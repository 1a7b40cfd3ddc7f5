// The drive list: the list view of the main window, one row per drive record (row i shows the table's
// record at position i), with each row's own controls (Start/Abort button, progress bar, one edit box
// per extra report field). It owns the view side of a disk; the record stays plain data.
//
// The row controls are real child windows of the list, made when their row is first painted and placed
// over their cells at every paint, so they follow scrolling and column widths. A row's children that
// are not in view are hidden, so no button ever stands over another disk's row. A click of a row button
// reaches the owner as message 0 with the button's id (RecordOfControl names its disk).
//
// Window's thread only, like every control.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/drive_record.h"
#include "discovery/drive_table.h"
#include "framework/controls.h"
#include "framework/unique_resource.h"
#include "ui/controls/scaled_bitmap.h"
#include "ui/controls/drive_list/child_ids.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "ui/controls/drive_list/extra_field_columns.h"
#include "ui/controls/drive_list/row_texts.h"

namespace reports {
class ExtraFieldList;
}

namespace ui {

// Where a row's child window stands, as the list last placed it: the list alone moves and shows them.
struct ChildPlace {
  RECT rect{};
  bool shown = false;
};

// The controls of one row; their windows are made when the row is first painted. The row also keeps
// where its controls stand and its bar's percent, so that a paint or an update touches only what changed.
struct DriveRowControls {
  framework::CButton startButton;
  framework::CProgressCtrl progressBar;
  std::vector<std::unique_ptr<framework::CEdit>> extraFieldEdits;  // one per extra field, in column order
  // Control ids, given as the windows are made (0 before).
  UINT buttonId = 0;
  UINT progressId = 0;
  std::vector<UINT> editIds;
  // What the button shows and whether it reacts, also while it has no window yet.
  std::wstring caption = L"Start";
  bool buttonEnabled = true;
  // The bar's percent and state as shown.
  int percent = 0;
  BarState barState = BarState::Normal;
  ChildPlace buttonPlace;
  ChildPlace barPlace;
  std::vector<ChildPlace> editPlaces;
};

class CListCtrlEx : public framework::CListCtrl {
 public:
  // Language texts by key (status texts, captions); none gives empty texts.
  using TextSource = std::function<std::wstring(const std::wstring& key)>;

  CListCtrlEx();
  ~CListCtrlEx() override;

  // Set-up, by the main window.
  void SetOwner(framework::CWnd* owner) noexcept { owner_ = owner; }
  void SetProgressColumn(int column) noexcept { progressColumn_ = column; }
  void SetButtonColumn(int column) noexcept { buttonColumn_ = column; }
  void SetDriveTable(discovery::DriveTable* table) noexcept { table_ = table; }
  void SetTextSource(TextSource texts) { texts_ = std::move(texts); }

  // The ten fixed columns with their headers from `headerText` (a missing text gives an empty header),
  // each at its table width (pixels at 96 DPI, scaled to the list's DPI) or wider when its header, or the
  // texts of a running erasure (its times, speed and status texts, from the text source), need more.
  template <typename HeaderText>
  void InsertFixedColumns(HeaderText headerText) const;
  // Every column's width scaled from one DPI to another (the window moved to a monitor of another DPI).
  void RescaleColumns(UINT fromDpi, UINT toDpi) const;
  // Replaces the extra-field columns (from index 10 on) and every row's edit boxes with those of
  // `fields` (none: no extra fields). The list keeps the definitions for the erasures started from it.
  void SetExtraFields(std::shared_ptr<const reports::ExtraFieldList> fields);
  const std::shared_ptr<const reports::ExtraFieldList>& ExtraFields() const noexcept { return extraFields_; }
  const std::vector<ExtraFieldColumn>& ExtraFieldColumns() const noexcept { return extraColumns_; }

  // A new, empty row at `row` (the table has just linked a record there) with windowless controls.
  void InsertRow(int row);
  // Deletes the row and its controls (its record has left the table).
  void DeleteRow(int row);
  // Deletes rows beyond `rowCount`, so that rows and records match again.
  void TrimRows(int rowCount);
  // Writes the record into its row: identification texts, progress bar, elapsed time, time left, speed,
  // status text and the row button's caption and state. The one place where a record becomes a row. The
  // caller holds the table's lock or knows that no worker writes the record.
  void ShowRecord(int row, const discovery::DriveRecord& record);
  // Shows every record of the table in its row.
  void ShowTable(discovery::DriveTable& table);
  // Sizes the name, device and serial columns to their contents (never narrower than their headers).
  void FitIdentityColumns() const;

  // From a child's control id to its row and record, and back.
  int RowOfControl(UINT controlId) const noexcept;
  bool IsRowButton(UINT controlId) const noexcept;
  discovery::DriveRecordPtr RecordOfControl(UINT controlId) const;
  // The id of the row's button; 0 while it has no window yet.
  UINT ButtonIdOfRow(int row) const noexcept;
  // The texts of the row's extra-field boxes, in column order (a box not made yet holds its initial text).
  std::vector<std::wstring> ExtraFieldTexts(int row) const;
  // True when a mandatory box of the row is empty.
  bool MissingMandatoryField(int row) const;

  // The controls of `row`, or none.
  DriveRowControls* RowControls(int row) noexcept;
  int RowCount() const noexcept { return static_cast<int>(rows_.size()); }

  // Makes and places the controls of the rows in view, hides the others (what every paint does first).
  void PlaceRowControls();
  // Enter or Space on the list: the selected row's button, as if clicked.
  void PressSelectedRowButton();

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring Text(const std::wstring& key) const { return texts_ ? texts_(key) : std::wstring(); }
  // The status a row shows for the record: a run that goes on is shown as such (stopping, when its abort
  // flag is set) even when the record still holds what an earlier run left.
  static discovery::ErasureStatus ShownStatus(const discovery::DriveRecord& record);
  // Widens the columns that a running erasure writes to its usual texts at their widest, then paints
  // the list anew.
  void FitRunningTexts() const;
  // The DPI the list is drawn at.
  UINT Dpi() const;
  int TextWidth(const std::wstring& text) const;
  // Widens the column to fit its header and `text`; true when it grew. The caller redraws.
  bool WidenColumn(int column, const std::wstring& text) const;
  // Paints the whole list anew, its row controls with it.
  void RedrawWithControls() const;
  int HeaderWidth(int column) const;
  // The left and right edge of a column in the list's client area now (false: no such column).
  bool ColumnSpan(HWND header, int column, RECT& span) const;
  void PlaceRow(int row, const discovery::DriveRecord& record, const RECT& bounds, const RECT& buttonSpan,
                const RECT& barSpan, const std::vector<RECT>& editSpans);
  void SetRowCaption(int row, const std::wstring& caption);
  void SetRowButtonEnabled(int row, bool enabled);
  void ReleaseControls(DriveRowControls& controls);
  void ResizeEdits(DriveRowControls& controls);
  bool OnControlColour(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  const ExtraFieldColumn* ColumnOfEdit(HWND edit) const;

  discovery::DriveTable* table_ = nullptr;  // not owned
  framework::CWnd* owner_ = nullptr;        // receives the row buttons' clicks
  int progressColumn_ = 0;
  int buttonColumn_ = 0;
  framework::unique_hbrush mandatoryBrush_;
  // Texts are measured here, in the list's font: the list's own measure takes the window's DC for every
  // text, and while erasures run that wait for the display adds up to whole frames.
  framework::unique_hdc measureDc_;
  TextSource texts_;
  std::shared_ptr<const reports::ExtraFieldList> extraFields_;
  std::vector<ExtraFieldColumn> extraColumns_;
  std::unordered_map<HWND, std::size_t> editColumns_;  // every made edit box's column
  ChildIds ids_;
  std::vector<std::unique_ptr<DriveRowControls>> rows_;  // parallel to the list's rows
};

template <typename HeaderText>
void CListCtrlEx::InsertFixedColumns(HeaderText headerText) const {
  for (const DriveListColumn& column : kDriveListColumns) {
    InsertColumn(column.index, headerText(column.key), LVCFMT_LEFT, ScaleForDpi(column.width, Dpi()));
    WidenColumn(column.index, std::wstring());
  }
  FitRunningTexts();  // and the list is painted anew once
}

}  // namespace ui
