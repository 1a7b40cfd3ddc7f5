#include "ui/controls/drive_list/drive_list.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <iterator>

#include "framework/dialog.h"
#include "reports/extra_field_list.h"
#include "ui/controls/drive_list/row_keys.h"
#include "ui/controls/drive_list/row_texts.h"
#include "ui/controls/scaled_bitmap.h"

namespace ui {
namespace {

constexpr COLORREF kMandatoryBackground = RGB(255, 170, 170);
// Room beside a cell's or a header's text, as the list and its header leave it.
constexpr int kTextPadding = 16;
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The bar of an erasure that ended badly: the error state for a failure, paused for an abort. Visual
// styles draw the state; without them (and under Wine) the bar's colour says the same.
void ShowBarState(framework::CProgressCtrl& bar, BarState state) {
  if (!bar.HasWindow()) return;
  struct Look {
    WPARAM state;
    COLORREF colour;
  };
  const Look look = state == BarState::Error    ? Look{PBST_ERROR, RGB(204, 0, 0)}
                    : state == BarState::Paused ? Look{PBST_PAUSED, RGB(218, 165, 0)}
                                                : Look{PBST_NORMAL, CLR_DEFAULT};
  bar.SendMessage(PBM_SETSTATE, look.state, 0);
  if (state == BarState::Normal) {
    // Back to the look it was made with (a new run on the row).
    ::SetWindowTheme(bar.GetSafeHwnd(), nullptr, nullptr);
    bar.SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(CLR_DEFAULT));
  } else if (static_cast<WPARAM>(bar.SendMessage(PBM_GETSTATE)) != look.state) {
    // The bar keeps no state (Wine's does not): drawn without visual styles, its colour says it. (An
    // empty name is not enough for Wine: a blank one names no theme at all.)
    ::SetWindowTheme(bar.GetSafeHwnd(), L" ", L" ");
    const LONG_PTR style = ::GetWindowLongPtrW(bar.GetSafeHwnd(), GWL_STYLE);
    ::SetWindowLongPtrW(bar.GetSafeHwnd(), GWL_STYLE, style | PBS_SMOOTH);
    bar.SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(look.colour));
  }
  bar.Invalidate();
}

void Hide(framework::CWnd& control, ChildPlace& place) {
  if (place.shown && control.HasWindow()) control.ShowWindow(SW_HIDE);
  place.shown = false;
}

void HideControls(DriveRowControls& controls) {
  Hide(controls.startButton, controls.buttonPlace);
  Hide(controls.progressBar, controls.barPlace);
  for (size_t j = 0; j < controls.extraFieldEdits.size() && j < controls.editPlaces.size(); ++j)
    Hide(*controls.extraFieldEdits[j], controls.editPlaces[j]);
}

// Moves a child over its cell and shows it, when it is not there already. A child left in place is not
// drawn anew: the list does not paint over its children (WS_CLIPCHILDREN).
void PlaceOver(framework::CWnd& control, ChildPlace& place, const RECT& cell) {
  if (!::EqualRect(&place.rect, &cell))
    control.MoveWindow(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, true);
  if (!place.shown) control.ShowWindow(SW_SHOWNA);
  place = ChildPlace{cell, true};
}

// The cell of a column (its span) in a row (its bounds), a little inside the grid lines.
RECT Cell(const RECT& bounds, const RECT& span) {
  return RECT{span.left + 2, bounds.top + 1, span.right - 2, bounds.bottom - 1};
}

bool Usable(const RECT& rect) { return rect.right > rect.left && rect.bottom > rect.top; }

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)); }

}  // namespace

CListCtrlEx::CListCtrlEx()
    : mandatoryBrush_(::CreateSolidBrush(kMandatoryBackground)), measureDc_(::CreateCompatibleDC(nullptr)) {}

CListCtrlEx::~CListCtrlEx() {
  // The row controls' windows go before the list's own.
  rows_.clear();
}

void CListCtrlEx::SetExtraFields(std::shared_ptr<const reports::ExtraFieldList> fields) {
  extraFields_ = std::move(fields);
  extraColumns_ = ReadExtraFieldColumns(extraFields_.get());
  for (auto& controls : rows_) {
    for (size_t j = 0; j < controls->extraFieldEdits.size(); ++j)
      Hide(*controls->extraFieldEdits[j], controls->editPlaces[j]);
    for (UINT id : controls->editIds) ids_.Give(id);
    controls->extraFieldEdits.clear();
    controls->editPlaces.clear();
    ResizeEdits(*controls);
  }
  editColumns_.clear();
  if (!HasWindow()) return;
  // Without a repaint for every column: the list is painted once, when all are there. (Turning the
  // redraw back on shows a window, so a hidden list is left as it is.)
  const bool shown = (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown) SendMessage(WM_SETREDRAW, FALSE);
  while (DeleteColumn(kFixedColumnCount)) {
  }
  // A field's width is pixels at 96 DPI, as the fixed columns' are.
  int index = kFixedColumnCount;
  for (const ExtraFieldColumn& column : extraColumns_)
    InsertColumn(index++, column.title, LVCFMT_LEFT, ScaleForDpi(column.width, Dpi()));
  if (shown) SendMessage(WM_SETREDRAW, TRUE);
  RedrawWithControls();
}

void CListCtrlEx::ResizeEdits(DriveRowControls& controls) {
  while (controls.extraFieldEdits.size() < extraColumns_.size())
    controls.extraFieldEdits.push_back(std::make_unique<framework::CEdit>());
  controls.editIds.assign(extraColumns_.size(), 0);
  controls.editPlaces.assign(extraColumns_.size(), ChildPlace{});
}

void CListCtrlEx::InsertRow(int row) {
  if (row < 0 || row > RowCount()) row = RowCount();
  auto controls = std::make_unique<DriveRowControls>();
  if (HasWindow()) {
    InsertItem(row, L"");
    if (buttonColumn_ >= 0) SetItemText(row, buttonColumn_, controls->caption);
    for (int column : {kColumnElapsed, kColumnTimeLeft, kColumnSpeed}) SetItemText(row, column, L"");
  }
  ResizeEdits(*controls);
  rows_.insert(rows_.begin() + row, std::move(controls));
}

void CListCtrlEx::ReleaseControls(DriveRowControls& controls) {
  // Hidden before the objects go, so that nothing is left painted over the list.
  HideControls(controls);
  ids_.Give(controls.buttonId);
  ids_.Give(controls.progressId);
  for (UINT id : controls.editIds) ids_.Give(id);
  for (const auto& edit : controls.extraFieldEdits) editColumns_.erase(edit->GetSafeHwnd());
}

void CListCtrlEx::DeleteRow(int row) {
  if (row < 0) return;
  if (HasWindow()) DeleteItem(row);
  if (row < RowCount()) {
    ReleaseControls(*rows_[static_cast<size_t>(row)]);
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
  DriveRowControls* controls = RowControls(row);
  bool grew = false;
  auto show = [&](int column, const std::wstring& text) {
    // Unchanged cells are left alone, so repeated updates do not make the list flicker.
    if (GetItemText(row, column) == text) return;
    SetItemText(row, column, text);
    if (column != kColumnName && column != kColumnDevice && column != kColumnSerial) grew |= WidenColumn(column, text);
  };
  show(kColumnName, record.volumeText);
  show(kColumnDevice, record.identity.deviceName);
  show(kColumnSize, record.identity.sizeText);
  show(kColumnSerial, record.identity.serialNumber);

  // The bar shows the record's percent (kept with the row for a bar made later); the list's own item
  // data is not used for it, since every change of it is announced to the window.
  const int percent = std::clamp(record.progress, 0, 100);
  if (controls && controls->percent != percent) {
    controls->percent = percent;
    controls->progressBar.SetPos(percent);
  }
  show(kColumnElapsed, record.elapsedSeconds >= 0 ? FormatDuration(record.elapsedSeconds) : std::wstring());
  show(kColumnTimeLeft, FormatTimeLeft(record.secondsLeft));
  show(kColumnSpeed, record.speedSamples > 0 ? FormatSpeed(record.avgSpeed) : std::wstring());

  const discovery::ErasureStatus status = ShownStatus(record);
  const std::wstring statusText =
      StatusText(status, record.statusCode, [this](const std::wstring& key) { return Text(key); });
  // A failure text is long: the status column grows to show it whole (so does every column above).
  if (!statusText.empty()) show(kColumnStatus, statusText);
  const BarState barState = BarStateOf(status);
  if (controls && controls->barState != barState) {
    controls->barState = barState;
    ShowBarState(controls->progressBar, barState);
  }

  if (status == discovery::ErasureStatus::None) {
    // A stick never started: the erasure station's countdown, which the row's button cancels.
    const bool counting = record.autoStartSeconds >= 0;
    std::wstring text;
    if (counting) text = SubstituteCode(Text(L"status_starting_in"), record.autoStartSeconds);
    if (record.autoStartSeconds == discovery::kAutoStartWaitsForFields) text = Text(L"mandatory_extra_fields");
    show(kColumnStatus, text);
    SetRowCaption(row, counting ? Text(L"Cancel-button") : std::wstring(L"Start"));
  }
  const std::wstring captionKey = ButtonCaptionKey(status);
  if (!captionKey.empty()) SetRowCaption(row, Text(captionKey));
  SetRowButtonEnabled(row, record.buttonDisabled == 0);
  // Only once the whole row is written: a button that changes its caption clears its old text at once,
  // and would stay blank over a list whose columns moved.
  if (grew) RedrawWithControls();
}

discovery::ErasureStatus CListCtrlEx::ShownStatus(const discovery::DriveRecord& record) {
  using discovery::ErasureStatus;
  const discovery::DriveState state = record.state.load();
  if (state != discovery::DriveState::Busy && state != discovery::DriveState::Lost) return record.status;
  // While a run goes on the row says so, whatever an earlier run left in the record, and the abort flag
  // (set by the Abort command or by the window as it closes) says that it is being stopped.
  if (record.status == ErasureStatus::Formatting) return record.status;
  return record.abortRequested ? ErasureStatus::Aborting : ErasureStatus::Processing;
}

void CListCtrlEx::ShowTable(discovery::DriveTable& table) {
  framework::CriticalSectionGuard guard(table.lock);
  int row = 0;
  for (const discovery::DriveRecordPtr& record : table.records()) ShowRecord(row++, *record);
}

UINT CListCtrlEx::Dpi() const { return framework::WindowDpi(m_hWnd); }

void CListCtrlEx::RescaleColumns(UINT fromDpi, UINT toDpi) const {
  if (!HasWindow() || fromDpi == 0 || fromDpi == toDpi) return;
  for (int column = 0; column < GetColumnCount(); ++column) {
    const int width = static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(RescaleForDpi(width, fromDpi, toDpi), 0));
  }
}

void CListCtrlEx::FitIdentityColumns() const {
  if (!HasWindow()) return;
  for (int column : {kColumnName, kColumnDevice, kColumnSerial}) {
    SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
    WidenColumn(column, std::wstring());
  }
  // The columns may have moved either way.
  RedrawWithControls();
}

void CListCtrlEx::FitRunningTexts() const {
  if (!HasWindow()) return;
  // Wide enough from the start, these columns do not move while erasures run: moving them makes the
  // list paint itself whole, which with many rows holds up the window. (A failure's text is long and
  // rare: its column grows when one comes.)
  constexpr std::int64_t kLongDuration = 99 * 3600 + 59 * 60 + 59;
  WidenColumn(kColumnElapsed, FormatDuration(kLongDuration));
  WidenColumn(kColumnTimeLeft, FormatDuration(kLongDuration));
  WidenColumn(kColumnSpeed, FormatSpeed(999.99));
  using discovery::ErasureStatus;
  for (ErasureStatus status : {ErasureStatus::Processing, ErasureStatus::Aborting, ErasureStatus::Formatting,
                               ErasureStatus::Erased, ErasureStatus::Aborted}) {
    const std::wstring key = StatusTextKey(status, 0);
    if (!key.empty()) WidenColumn(kColumnStatus, Text(key));
  }
  RedrawWithControls();
}

int CListCtrlEx::TextWidth(const std::wstring& text) const {
  if (text.empty()) return 0;
  SIZE size{};
  bool measured = false;
  if (measureDc_) {
    framework::select_object font(measureDc_.get(), FontOf(m_hWnd));
    measured = ::GetTextExtentPoint32W(measureDc_.get(), text.c_str(), static_cast<int>(text.size()), &size) != FALSE;
  }
  if (!measured)
    size.cx = static_cast<LONG>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
  return static_cast<int>(size.cx) + kTextPadding;
}

int CListCtrlEx::HeaderWidth(int column) const {
  wchar_t heading[256] = {};
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT;
  info.pszText = heading;
  info.cchTextMax = static_cast<int>(std::size(heading));
  if (!SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info))) return 0;
  return TextWidth(info.pszText ? info.pszText : L"");
}

bool CListCtrlEx::WidenColumn(int column, const std::wstring& text) const {
  if (!HasWindow()) return false;
  const int needed = std::max(HeaderWidth(column), TextWidth(text));
  const int width = static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
  if (needed <= width) return false;
  SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(needed, 0));
  return true;
}

void CListCtrlEx::RedrawWithControls() const {
  // The list moves the columns to the right by scrolling its pixels, background picture and all: the
  // whole list is painted anew instead, with the row controls.
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CListCtrlEx::SetRowCaption(int row, const std::wstring& caption) {
  DriveRowControls* controls = RowControls(row);
  if (!controls) return;
  controls->caption = caption;
  if (controls->startButton.HasWindow() && controls->startButton.GetWindowText() != caption)
    controls->startButton.SetWindowText(caption);
  // The item's own text, behind its button, is what a screen reader names the row by.
  if (HasWindow() && framework::ListViewItemText(m_hWnd, row, buttonColumn_) != caption)
    SetItemText(row, buttonColumn_, caption);
}

void CListCtrlEx::SetRowButtonEnabled(int row, bool enabled) {
  DriveRowControls* controls = RowControls(row);
  if (!controls) return;
  controls->buttonEnabled = enabled;
  if (controls->startButton.HasWindow() && controls->startButton.IsWindowEnabled() != enabled)
    controls->startButton.EnableWindow(enabled);
}

int CListCtrlEx::RowOfControl(UINT controlId) const noexcept {
  if (controlId == 0) return -1;
  for (size_t row = 0; row < rows_.size(); ++row) {
    const DriveRowControls& controls = *rows_[row];
    if (controls.buttonId == controlId || controls.progressId == controlId ||
        std::find(controls.editIds.begin(), controls.editIds.end(), controlId) != controls.editIds.end())
      return static_cast<int>(row);
  }
  return -1;
}

bool CListCtrlEx::IsRowButton(UINT controlId) const noexcept {
  const int row = RowOfControl(controlId);
  return row >= 0 && rows_[static_cast<size_t>(row)]->buttonId == controlId;
}

discovery::DriveRecordPtr CListCtrlEx::RecordOfControl(UINT controlId) const {
  const int row = RowOfControl(controlId);
  return row >= 0 && table_ ? table_->findByRow(row) : nullptr;
}

UINT CListCtrlEx::ButtonIdOfRow(int row) const noexcept {
  if (row < 0 || row >= RowCount()) return 0;
  return rows_[static_cast<size_t>(row)]->buttonId;
}

std::vector<std::wstring> CListCtrlEx::ExtraFieldTexts(int row) const {
  std::vector<std::wstring> texts;
  if (row < 0 || row >= RowCount()) return texts;
  const DriveRowControls& controls = *rows_[static_cast<size_t>(row)];
  for (size_t j = 0; j < extraColumns_.size(); ++j) {
    const bool made = j < controls.extraFieldEdits.size() && controls.extraFieldEdits[j]->HasWindow();
    texts.push_back(made ? controls.extraFieldEdits[j]->GetWindowText() : extraColumns_[j].initialText);
  }
  return texts;
}

bool CListCtrlEx::MissingMandatoryField(int row) const {
  const std::vector<std::wstring> texts = ExtraFieldTexts(row);
  for (size_t j = 0; j < texts.size(); ++j) {
    if (extraColumns_[j].mandatory && reports::IsBlankFieldText(texts[j])) return true;
  }
  return false;
}

DriveRowControls* CListCtrlEx::RowControls(int row) noexcept {
  if (row < 0 || row >= RowCount()) return nullptr;
  return rows_[static_cast<size_t>(row)].get();
}

bool CListCtrlEx::ColumnSpan(HWND header, int column, RECT& span) const {
  span = RECT{};
  if (!::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&span)))
    return false;
  // The header scrolls with the list, so its item mapped into the list is where the column is now.
  ::MapWindowPoints(header, m_hWnd, reinterpret_cast<POINT*>(&span), 2);
  return true;
}

void CListCtrlEx::PlaceRowControls() {
  if (!HasWindow()) return;
  const int count = GetItemCount();
  const int top = static_cast<int>(SendMessage(LVM_GETTOPINDEX));
  const int end = std::min(top + static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)), count);
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  // The columns once for the whole walk; an empty span hides its controls.
  RECT buttonSpan{}, barSpan{};
  std::vector<RECT> editSpans(extraColumns_.size());
  if (header) {
    ColumnSpan(header, buttonColumn_, buttonSpan);
    ColumnSpan(header, progressColumn_, barSpan);
    // Only the boxes of columns in view are made and placed: with a thousand fields a row would
    // otherwise make a thousand windows before the list shows anything.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    for (size_t j = 0; j < editSpans.size(); ++j) {
      if (ColumnSpan(header, kFixedColumnCount + static_cast<int>(j), editSpans[j]) &&
          (editSpans[j].right <= client.left || editSpans[j].left >= client.right)) {
        editSpans[j] = RECT{};
      }
    }
  }
  // One look at the table for the whole walk: workers take its lock many times a second.
  const std::vector<discovery::DriveRecordPtr> records =
      table_ ? table_->records() : std::vector<discovery::DriveRecordPtr>();
  for (int row = 0; row < RowCount(); ++row) {
    DriveRowControls& controls = *rows_[static_cast<size_t>(row)];
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    // A row out of view keeps no control in view: it would stand over another row.
    const bool inView = header && row >= top && row < end && static_cast<size_t>(row) < records.size() &&
                        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    if (inView) {
      PlaceRow(row, *records[static_cast<size_t>(row)], bounds, buttonSpan, barSpan, editSpans);
    } else {
      HideControls(controls);
    }
  }
}

void CListCtrlEx::PlaceRow(int row, const discovery::DriveRecord& record, const RECT& bounds, const RECT& buttonSpan,
                           const RECT& barSpan, const std::vector<RECT>& editSpans) {
  DriveRowControls& controls = *rows_[static_cast<size_t>(row)];
  const HFONT font = FontOf(m_hWnd);

  const RECT barCell = Cell(bounds, barSpan);
  if (Usable(barCell)) {
    if (!controls.progressBar.HasWindow()) {
      controls.progressId = ids_.TakePooledId();
      if (controls.progressId && controls.progressBar.Create(0, barCell, this, controls.progressId)) {
        controls.progressBar.SetRange32(0, 100);
        controls.progressBar.SetPos(controls.percent);
        if (controls.barState != BarState::Normal) ShowBarState(controls.progressBar, controls.barState);
        controls.barPlace = ChildPlace{barCell, false};
      } else {
        ids_.Give(controls.progressId);
        controls.progressId = 0;
      }
    }
    if (controls.progressBar.HasWindow()) PlaceOver(controls.progressBar, controls.barPlace, barCell);
  } else {
    Hide(controls.progressBar, controls.barPlace);
  }

  const RECT buttonCell = Cell(bounds, buttonSpan);
  if (Usable(buttonCell)) {
    if (!controls.startButton.HasWindow()) {
      controls.buttonId = ids_.TakeButtonId(record.deviceNumber());
      if (controls.buttonId &&
          controls.startButton.Create(L"Start", BS_PUSHBUTTON, buttonCell, this, controls.buttonId)) {
        controls.startButton.SetFont(font, false);
        if (controls.caption != L"Start") controls.startButton.SetWindowText(controls.caption);
        controls.startButton.EnableWindow(controls.buttonEnabled);
        controls.buttonPlace = ChildPlace{buttonCell, false};
      } else {
        ids_.Give(controls.buttonId);
        controls.buttonId = 0;
      }
    }
    if (controls.startButton.HasWindow()) PlaceOver(controls.startButton, controls.buttonPlace, buttonCell);
  } else {
    Hide(controls.startButton, controls.buttonPlace);
  }

  for (size_t j = 0; j < controls.extraFieldEdits.size() && j < editSpans.size(); ++j) {
    framework::CEdit& edit = *controls.extraFieldEdits[j];
    const RECT cell = Cell(bounds, editSpans[j]);
    if (!Usable(cell)) {
      Hide(edit, controls.editPlaces[j]);
      continue;
    }
    if (!edit.HasWindow()) {
      const UINT id = ids_.TakePooledId();
      constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
      if (!id || !edit.CreateEx(WS_EX_CONTROLPARENT, WC_EDITW, L"", kStyle, cell, this, id)) {
        ids_.Give(id);
        continue;
      }
      controls.editIds[j] = id;
      controls.editPlaces[j] = ChildPlace{cell, true};
      editColumns_[edit.GetSafeHwnd()] = j;
      edit.SetFont(font, true);
      edit.SetWindowText(extraColumns_[j].initialText);
      if (extraColumns_[j].readOnly) edit.EnableWindow(false);
    }
    PlaceOver(edit, controls.editPlaces[j], cell);
  }
}

const ExtraFieldColumn* CListCtrlEx::ColumnOfEdit(HWND edit) const {
  // Asked for every box at every paint: looked up, not searched for among all rows' boxes.
  const auto found = edit ? editColumns_.find(edit) : editColumns_.end();
  return found != editColumns_.end() && found->second < extraColumns_.size() ? &extraColumns_[found->second] : nullptr;
}

bool CListCtrlEx::OnControlColour(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const ExtraFieldColumn* column = ColumnOfEdit(reinterpret_cast<HWND>(lParam));
  if (!column || !column->mandatory) return false;
  // The list's own choice first, then the mandatory colours over it, filled in or not.
  *result = DefWindowProc(message, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  ::SetTextColor(dc, kBlack);
  ::SetBkColor(dc, kMandatoryBackground);
  ::SetBkMode(dc, OPAQUE);
  *result = reinterpret_cast<LRESULT>(mandatoryBrush_.get());
  return true;
}

bool CListCtrlEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_PAINT:
      PlaceRowControls();
      return false;  // the list paints itself
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The list moves its own texts (not its children); the next paint brings the row controls along,
      // and they are drawn anew over the moved texts.
      *result = DefWindowProc(message, wParam, lParam);
      // Where the children stand is checked anew rather than assumed.
      for (auto& controls : rows_) {
        controls->buttonPlace.rect = RECT{};
        controls->barPlace.rect = RECT{};
        for (ChildPlace& place : controls->editPlaces) place.rect = RECT{};
      }
      ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return true;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:  // a disabled edit box asks this one
      if (OnControlColour(message, wParam, lParam, result)) return true;
      break;
    case WM_GETDLGCODE:
      *result = RowListDialogCode(DefWindowProc(message, wParam, lParam), reinterpret_cast<const MSG*>(lParam));
      return true;
    case WM_KEYDOWN:
      if (IsRowCommandKey(wParam)) {
        PressSelectedRowButton();
        *result = 0;
        return true;
      }
      break;
    case WM_CHAR:
      // Their characters would only start the list's search for a row by its text.
      if (wParam == L' ' || wParam == L'\r') {
        *result = 0;
        return true;
      }
      break;
    default:
      break;
  }
  return framework::CListCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CListCtrlEx::PressSelectedRowButton() {
  // The same message as a click of the button, and only where a click could reach it.
  const int row = SelectedRow(m_hWnd);
  const DriveRowControls* controls = RowControls(row);
  if (!controls || !owner_ || controls->buttonId == 0 || !controls->buttonEnabled) return;
  owner_->SendMessage(BN_CLICKED, controls->buttonId, 0);
}

bool CListCtrlEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only row-button clicks go on: the owner receives them as message 0 (BN_CLICKED) with the button's
  // id. Other notification codes of the children (the edit boxes' EN_ codes) are numbers of real
  // window messages and would reach the owner as such.
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && owner_ && IsRowButton(id)) owner_->SendMessage(BN_CLICKED, id, 0);
  return false;  // and the list handles the command as usual
}

}  // namespace ui
