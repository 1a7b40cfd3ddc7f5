// The window mode 0 shows while it looks for and downloads an update: what it is doing, how much has
// arrived, and Cancel. It disables its owner meanwhile, as a modal dialog would, and runs the calling
// thread's messages until the job ends or the operator cancels.
#pragma once

#include <windows.h>

#include <string>

#include "components/update/update_job.h"

namespace tvrupdate {

class ProgressWindow {
 public:
  ProgressWindow(HWND owner, std::wstring caption, UpdateJob& job);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  bool Create();
  // True when the job ended, false when the operator cancelled (Cancel, Escape, closing the window, or
  // the thread being told to quit).
  bool RunUntilDone();
  // Closes the window and gives the owner back its input, before a message box is shown.
  void Close();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Refresh();

  HWND owner_;
  bool ownerWasEnabled_ = false;
  std::wstring caption_;
  UpdateJob& job_;
  HWND window_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace tvrupdate
