/*
 * Builds the dialog on the stack and blocks until the operator closes it.
 */
#include "ui/dialogs/info/run_info_dialog.h"

#include "ui/dialogs/info/info_dialog.h"

namespace ui {

void RunInfoDialog(framework::CWnd* parent) {
  CTVRInfoDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace ui
