// Every private window message of the program, in one place, numbered from WM_APP so that none can
// collide with a message of the dialog or control classes.
#pragma once

#include <windows.h>

enum PrivateMessage : UINT {
  // Sent by a discovery pass as it ends (both parameters 0): the table holds no record, or it holds
  // some; also sent by a shred worker as it ends. The window purges stale records and shows or hides
  // the insert prompt.
  WM_DRIVES_NONE = WM_APP + 1,
  WM_DRIVES_PRESENT = WM_APP + 2,
  // Posted by the list thread as it exits: the thread object (only compared, it may be gone already)
  // and the number the window gave the pass.
  WM_LIST_THREAD_DONE = WM_APP + 3,
  // Sent by a discovery pass with a DiskSurvey* as the second parameter: the window applies it to its
  // table and list and answers 1 when the table holds a record afterwards.
  WM_APPLY_DISK_SURVEY = WM_APP + 4,
  // Posted to the window (both parameters 0) when the engine library or one of its exports is missing:
  // the window tells the operator once, in a box it owns.
  WM_ENGINE_MISSING = WM_APP + 5,
  // Posted by the progress callback after it changed a record: the device number. The window repaints
  // that disk's row from its record.
  WM_DRIVE_PROGRESS = WM_APP + 6,
  // Sent by the header's image buttons as they enter Normal, Hover and Pressed (both parameters 0),
  // for Settings, About and Update in that order: the window shows the matching bottom picture.
  WM_SETTINGS_BUTTON_NORMAL = WM_APP + 7,
  WM_SETTINGS_BUTTON_HOVER = WM_APP + 8,
  WM_SETTINGS_BUTTON_PRESSED = WM_APP + 9,
  WM_ABOUT_BUTTON_NORMAL = WM_APP + 10,
  WM_ABOUT_BUTTON_HOVER = WM_APP + 11,
  WM_ABOUT_BUTTON_PRESSED = WM_APP + 12,
  WM_UPDATE_BUTTON_NORMAL = WM_APP + 13,
  WM_UPDATE_BUTTON_HOVER = WM_APP + 14,
  WM_UPDATE_BUTTON_PRESSED = WM_APP + 15,
  // Posted by the window to itself while rows wait to be written from their records (both parameters
  // 0): it writes a slice of them, and posts itself again when some are left.
  WM_SHOW_PENDING_ROWS = WM_APP + 16,
  // Posted by the start-up update check as it ends: the library's answer to the check (0 when no check
  // was due) as the first parameter. The window offers the installation when a newer version is out.
  WM_UPDATE_CHECK_DONE = WM_APP + 17,
};
