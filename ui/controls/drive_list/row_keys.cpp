/*
 * Tells which keys act on a row, claims Enter from the dialog and finds the selected row, keeping
 * no state.
 */
#include "ui/controls/drive_list/row_keys.h"

#include <commctrl.h>

namespace ui {

bool IsRowCommandKey(WPARAM virtualKey) noexcept { return virtualKey == VK_RETURN || virtualKey == VK_SPACE; }

LRESULT RowListDialogCode(LRESULT listCode, const MSG* message) noexcept {
  // The list view's own bits stay set; a null message claims nothing extra.
  if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) return listCode | DLGC_WANTMESSAGE;
  return listCode;
}

int SelectedRow(HWND list) noexcept {
  // Starting at -1 searches from the first row, so row 0 can be found.
  return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace ui
