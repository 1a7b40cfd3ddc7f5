/*
 * Turns method calls into the window messages of the standard controls and casts the answers back
 * to plain types. The Create methods differ mainly in window class and border, and all add the
 * child style. The list-view text methods pass their window to two free functions, which also
 * serve list views that have no wrapper object. Apart from the window handle the wrappers keep no
 * state here, so contents, selection and positions are read from the control each time.
 */
#include "framework/controls.h"

#include <vector>

namespace framework {
namespace {

// Added to the caller's style by each Create, so callers pass only the styles that vary, such as
// WS_VISIBLE.
constexpr DWORD kChild = WS_CHILD;

}  // namespace

bool CStatic::Create(const std::wstring& text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, WC_STATICW, text, style | kChild, rect, parent, id);
}

// Returns the bitmap that was shown before. The control does not delete it, so its ownership stays
// with the caller.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) const noexcept {
  return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

bool CButton::Create(const std::wstring& caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, WC_BUTTONW, caption, style | kChild, rect, parent, id);
}

int CButton::GetCheck() const noexcept { return static_cast<int>(SendMessage(BM_GETCHECK)); }

// Changes the mark without sending BN_CLICKED to the parent.
void CButton::SetCheck(int state) const noexcept { SendMessage(BM_SETCHECK, static_cast<WPARAM>(state)); }

bool CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, L"", style | kChild, rect, parent, id);
}

// Limits what the user can type, not text set by the program; 0 selects the control's own maximum.
void CEdit::SetLimitText(UINT maxCharacters) const noexcept { SendMessage(EM_SETLIMITTEXT, maxCharacters); }

void CEdit::SetReadOnly(bool readOnly) const noexcept { SendMessage(EM_SETREADONLY, readOnly); }

bool CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, WC_COMBOBOXW, L"", style | kChild, rect, parent, id);
}

// Returns the index of the new entry, which in a sorted box need not be the last; use it for
// SetItemData.
int CComboBox::AddString(const std::wstring& text) const noexcept {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CComboBox::GetCount() const noexcept { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

// Checks for a window first, because 0 would name the first entry rather than no selection.
int CComboBox::GetCurSel() const noexcept { return HasWindow() ? static_cast<int>(SendMessage(CB_GETCURSEL)) : CB_ERR; }

// An index of -1 clears the selection, and the control then answers CB_ERR although nothing
// failed. No CBN_SELCHANGE is sent.
int CComboBox::SetCurSel(int index) const noexcept {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

std::wstring CComboBox::GetLBText(int index) const {
  LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  // A bad index and an empty entry both end here and give an empty string.
  if (!HasWindow() || length == CB_ERR || length <= 0) return {};
  // The reported length leaves out the terminator, hence one more character.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

void CComboBox::ResetContent() const noexcept { SendMessage(CB_RESETCONTENT); }

int CComboBox::SetItemData(int index, DWORD_PTR data) const noexcept {
  return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

// A bad index yields CB_ERR, which cannot be told apart from stored data of -1.
DWORD_PTR CComboBox::GetItemData(int index) const noexcept {
  return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

bool CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, PROGRESS_CLASSW, L"", style | kChild, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper) const noexcept {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

// Returns the previous position, not the new one.
int CProgressCtrl::SetPos(int position) const noexcept {
  return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
}

int CProgressCtrl::GetPos() const noexcept { return static_cast<int>(SendMessage(PBM_GETPOS)); }

bool CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style | kChild, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, const std::wstring& heading, int format, int width) const {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
  column.fmt = format;
  column.pszText = const_cast<wchar_t*>(heading.c_str());
  column.iSubItem = index;
  // A negative width leaves LVCF_WIDTH out of the mask, so the control uses its default width.
  if (width >= 0) {
    column.mask |= LVCF_WIDTH;
    column.cx = width;
  }
  // Index 0 is a valid column, so a missing window needs -1 as its answer.
  if (!HasWindow()) return -1;
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

bool CListCtrl::DeleteColumn(int index) const noexcept {
  return SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index)) != 0;
}

// The columns are counted by the header control; a list view without one reports 0.
int CListCtrl::GetColumnCount() const noexcept {
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Sets the text of the first column only; the others need SetItemText with the returned index,
// which can differ from the requested one in a sorted list.
int CListCtrl::InsertItem(int index, const std::wstring& text) const {
  if (!HasWindow()) return -1;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Later items move up by one, so a loop that deletes several should run from the last to the
// first.
bool CListCtrl::DeleteItem(int index) const noexcept {
  return SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0;
}

bool CListCtrl::DeleteAllItems() const noexcept { return SendMessage(LVM_DELETEALLITEMS) != 0; }

int CListCtrl::GetItemCount() const noexcept { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

bool CListCtrl::SetItemText(int item, int subItem, const std::wstring& text) const {
  return SetListViewItemText(m_hWnd, item, subItem, text);
}

std::wstring CListCtrl::GetItemText(int item, int subItem) const { return ListViewItemText(m_hWnd, item, subItem); }

// The zero mask makes the control replace all its extended styles with these, so a caller must
// pass the complete set. Returns the previous styles.
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) const noexcept {
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle)));
}

HIMAGELIST CListCtrl::SetImageList(HIMAGELIST images, int which) const noexcept {
  return reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(images)));
}

// The rectangle carries the question as well as the answer: the message expects the subitem in top
// and the area code in left. Its contents are a rectangle only when the result is true.
bool CListCtrl::GetSubItemRect(int item, int subItem, int area, RECT& rect) const noexcept {
  rect = RECT{};
  rect.top = subItem;
  rect.left = area;
  return SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)) != 0;
}

std::wstring ListViewItemText(HWND listView, int item, int subItem) {
  if (!listView) return {};
  // LVM_GETITEMTEXT returns the number of characters copied; a result one short of the buffer may mean
  // the text was cut, so the buffer doubles until the text fits with room to spare.
  std::vector<wchar_t> buffer(128);
  for (;;) {
    // Filled in anew on each pass, because growing moves the buffer and the control may have
    // changed the text pointer.
    LVITEMW cell{};
    cell.iSubItem = subItem;
    cell.pszText = buffer.data();
    cell.cchTextMax = static_cast<int>(buffer.size());
    LRESULT copied =
        ::SendMessageW(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    // With 128 characters, a result of 127 may be a cut text and leads to a second try with 256,
    // while 126 is complete. At 32768 the loop stops and accepts a text that may be cut.
    if (copied < static_cast<LRESULT>(buffer.size()) - 1 || buffer.size() >= 32768) {
      // The control may hand back its own text pointer instead of copying.
      return std::wstring(cell.pszText ? cell.pszText : L"");
    }
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

// Changes a cell of an existing item; it does not insert one, and a missing item gives false.
bool SetListViewItemText(HWND listView, int item, int subItem, const std::wstring& text) {
  if (!listView) return false;
  LVITEMW cell{};
  cell.iSubItem = subItem;
  cell.pszText = const_cast<wchar_t*>(text.c_str());
  return ::SendMessageW(listView, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell)) != 0;
}

}  // namespace framework
