// The window messages between a discovery pass and the main window.
#pragma once

#include <windows.h>

namespace discovery {

enum DiscoveryMessage : UINT {
  // Sent by the pass when it ends (both parameters 0): the table holds no record, or it holds some (also
  // sent by a shred worker as it ends). The window purges stale records and shows or hides the prompt.
  WM_DRIVES_NONE = WM_USER + 3001,
  WM_DRIVES_PRESENT = WM_USER + 3002,
  // Posted by the list thread as it exits; the first parameter is the thread object (only compared, as
  // the object may already be gone), the second the number the window gave the pass.
  WM_LIST_THREAD_DONE = WM_USER + 3003,
  // Sent by the pass with a DiskSurvey* as the second parameter: the window applies it to its table and
  // list (ApplySurvey) and answers 1 when the table holds a record afterwards.
  WM_APPLY_DISK_SURVEY = WM_USER + 3004,
};

}  // namespace discovery
