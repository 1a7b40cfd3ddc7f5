// Thin wrappers of the common controls. Each can be constructed without a window and get one later,
// either bound to a dialog's control (DDX_Control) or created by Create; every call is harmless while
// the object has no window.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "framework/unique_resource.h"
#include "framework/wnd.h"

namespace framework {

namespace detail {
inline void destroyImageList(HIMAGELIST images) noexcept { ::ImageList_Destroy(images); }
}  // namespace detail
using unique_himagelist = unique_resource<null_traits<HIMAGELIST, detail::destroyImageList>>;

class CStatic : public CWnd {
 public:
  bool Create(const std::wstring& text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HBITMAP SetBitmap(HBITMAP bitmap) const noexcept;
};

class CButton : public CWnd {
 public:
  bool Create(const std::wstring& caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const noexcept;
  void SetCheck(int state) const noexcept;
};

class CEdit : public CWnd {
 public:
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetLimitText(UINT maxCharacters) const noexcept;
  void SetReadOnly(bool readOnly) const noexcept;
};

class CComboBox : public CWnd {
 public:
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const std::wstring& text) const noexcept;
  int GetCount() const noexcept;
  int GetCurSel() const noexcept;
  int SetCurSel(int index) const noexcept;
  std::wstring GetLBText(int index) const;
  void ResetContent() const noexcept;
  int SetItemData(int index, DWORD_PTR data) const noexcept;
  DWORD_PTR GetItemData(int index) const noexcept;
};

class CProgressCtrl : public CWnd {
 public:
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange32(int lower, int upper) const noexcept;
  int SetPos(int position) const noexcept;
  int GetPos() const noexcept;
};

// A list view; the operations are those of the report (details) view.
class CListCtrl : public CWnd {
 public:
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int InsertColumn(int index, const std::wstring& heading, int format = LVCFMT_LEFT, int width = -1) const;
  bool DeleteColumn(int index) const noexcept;
  int GetColumnCount() const noexcept;
  int InsertItem(int index, const std::wstring& text) const;
  bool DeleteItem(int index) const noexcept;
  bool DeleteAllItems() const noexcept;
  int GetItemCount() const noexcept;
  bool SetItemText(int item, int subItem, const std::wstring& text) const;
  std::wstring GetItemText(int item, int subItem) const;
  DWORD SetExtendedStyle(DWORD exStyle) const noexcept;
  HIMAGELIST SetImageList(HIMAGELIST images, int which) const noexcept;
  bool GetSubItemRect(int item, int subItem, int area, RECT& rect) const noexcept;
};

// The text of one list-view cell, read through LVM_GETITEMTEXTW, growing the buffer until it fits.
// Works on any list-view window, bound to a CListCtrl or not.
std::wstring ListViewItemText(HWND listView, int item, int subItem);
bool SetListViewItemText(HWND listView, int item, int subItem, const std::wstring& text);

}  // namespace framework
