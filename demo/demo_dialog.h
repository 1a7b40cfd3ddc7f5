// The demo's main window: the program's own, and for unattended runs it starts every listed stick once
// the first discovery pass has listed them (--erase-all) and closes when every erasure it knows of has
// ended (--quit-when-done), with the exit code 0 when all of them succeeded and 1 otherwise.
#pragma once

#include "app/perimo_dlg.h"

class CTVRPerimoDemoDlg : public CTVRPerimoDlg {
 public:
  CTVRPerimoDemoDlg(bool eraseAll, bool quitWhenDone);

  int ExitCode() const noexcept { return exitCode_; }

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnDrivesChanged();
  void Quit(int exitCode);

  bool eraseAll_;
  bool quitWhenDone_;
  bool started_ = false;
  bool quitting_ = false;
  int exitCode_ = 0;
};
