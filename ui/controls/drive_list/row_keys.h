// The drive list from the keyboard: the arrow keys move the selection from row to row (the list view's
// own handling), Enter or Space press the selected row's button. The row buttons themselves are no tab
// stops, so that Tab leaves the list in one step and the list stays the one place the rows are reached.
#pragma once

#include <windows.h>

namespace ui {

// Enter and Space act on the selected row.
bool IsRowCommandKey(WPARAM virtualKey) noexcept;

// The list's answer to WM_GETDLGCODE (`listCode` is the list view's own): it also wants the Enter key,
// which the dialog would otherwise take as its default button.
LRESULT RowListDialogCode(LRESULT listCode, const MSG* message) noexcept;

// The selected row of a single-selection list view, or -1.
int SelectedRow(HWND list) noexcept;

}  // namespace ui
