// The component's set-up dialog: PDF twin on or off, and the outbox folder.
#pragma once

#include <windows.h>

namespace report {

// Shows the dialog modally; OK stores the options under HKEY_LOCAL_MACHINE when machineWide (the
// administrator's set-up), else under HKEY_CURRENT_USER. S_OK for OK, S_FALSE for Cancel.
HRESULT RunSetupDialog(HWND owner, bool machineWide);

}  // namespace report
