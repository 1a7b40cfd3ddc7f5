// The demo's main window: the program's own, and for unattended runs it starts every listed stick once
// the first discovery pass has listed them (--erase-all), aborts the running erasures after a while as
// their rows' Abort buttons do (--abort-after) and closes when every erasure it knows of has ended
// (--quit-when-done). Its exit code is 0 only when every stick it was given was listed, erased and
// reported; 1 otherwise, also when the window ended before it could erase anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/perimo_dlg.h"
#include "demo/demo_script.h"

struct DemoRun {
  bool eraseAll = false;
  bool quitWhenDone = false;
  std::optional<int> abortAfterSeconds;
  std::vector<std::uint32_t> givenSticks;  // device numbers of the sticks given on the command line
};

class CTVRPerimoDemoDlg : public CTVRPerimoDlg {
 public:
  explicit CTVRPerimoDemoDlg(DemoRun run);

  int ExitCode() const noexcept { return exitCode_; }
  // Before DoModal: the scripted plugs and pulls, and the serials of every stick the command line named
  // (those at start and those plugged), which an unattended run waits for.
  void SetScript(demo::DemoScript script, std::vector<std::wstring> namedSerials);

 protected:
  BOOL OnInitDialog() override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void OnDrivesChanged();
  // True when every given stick is in the table; traces each one that is not.
  bool EveryGivenStickListed();
  void AbortRunning();
  void OnScriptTick();
  void Quit(int exitCode);

  DemoRun run_;
  bool started_ = false;
  bool quitting_ = false;
  bool allListed_ = false;
  int exitCode_ = 1;
  demo::DemoScript script_;
  std::vector<std::wstring> namedSerials_;
  ULONGLONG startedAt_ = 0;
};
