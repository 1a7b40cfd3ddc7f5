// The program's taskbar button shows the mean progress of the erasures that run, in the error state
// once one has failed since the last start. When none runs it shows how the last ones ended: the error
// state when one failed, paused when one was aborted, nothing when all went well.
//
// The taskbar object is asked for at once: Windows sends "TaskbarButtonCreated" only to windows that
// exist when the button is made, and some systems never send it. Without it (Explorer not running, an
// older system, Wine's partial taskbar) nothing is shown and nothing fails.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include "discovery/drive_table.h"
#include "framework/com_ptr.h"

namespace progress {

struct ErasureSummary {
  int running = 0;      // records Busy (or Lost, until their worker reports the outcome)
  int meanPercent = 0;  // of the running ones
  bool failedSinceLastStart = false;
  bool abortedSinceLastStart = false;

  bool operator==(const ErasureSummary&) const = default;
};

// Looks at every record of the table (takes its lock).
ErasureSummary SummariseErasures(discovery::DriveTable& table);

class TaskbarProgress {
 public:
  // Asks the system for its taskbar object (window's thread, in its apartment).
  explicit TaskbarProgress(HWND window);
  // With a given taskbar object (tests record what it is told).
  TaskbarProgress(HWND window, framework::com_ptr<ITaskbarList3> taskbar);
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  // Shows the summary when it differs from the one shown.
  void Show(const ErasureSummary& summary);
  // The taskbar made the button (anew, as after Explorer restarted): ask again and show it again.
  void OnButtonCreated();
  bool Available() const noexcept { return static_cast<bool>(taskbar_); }
  // The message number of "TaskbarButtonCreated".
  static UINT ButtonCreatedMessage();

 private:
  void Connect();
  void Apply(const ErasureSummary& summary);

  HWND window_;
  framework::com_ptr<ITaskbarList3> taskbar_;
  ErasureSummary shown_;
  bool anyShown_ = false;
};

}  // namespace progress
