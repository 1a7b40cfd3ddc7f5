// The demo's main window: the program's own, and for unattended runs it starts every listed stick once
// the first discovery pass has listed them (--erase-all) and closes when every erasure it knows of has
// ended (--quit-when-done), with the exit code 0 when all of them succeeded and 1 otherwise.
#pragma once

#include <string>
#include <vector>

#include "app/perimo_dlg.h"
#include "demo/demo_script.h"

class CTVRPerimoDemoDlg : public CTVRPerimoDlg {
 public:
  CTVRPerimoDemoDlg(bool eraseAll, bool quitWhenDone);

  int ExitCode() const noexcept { return exitCode_; }
  // Before DoModal: the scripted plugs and pulls, and the serials of every stick the command line named
  // (those at start and those plugged), which an unattended run waits for.
  void SetScript(demo::DemoScript script, std::vector<std::wstring> namedSerials);

 protected:
  BOOL OnInitDialog() override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnDrivesChanged();
  void OnScriptTick();
  void Quit(int exitCode);

  bool eraseAll_;
  bool quitWhenDone_;
  bool started_ = false;
  bool quitting_ = false;
  int exitCode_ = 0;
  demo::DemoScript script_;
  std::vector<std::wstring> namedSerials_;
  ULONGLONG startedAt_ = 0;
};
