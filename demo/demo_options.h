// The demo host's command line:
//   PerimoDemo.exe [--stick FILE[,serial=S][,label=L]]... [--algorithm N] [--format] [--report-folder DIR]
//                  [--erase-all] [--quit-when-done] [--abort-after SECONDS]
// `--stick` replaces the default sticks with the given image files; `--erase-all` starts every listed
// stick at once, without the warning; `--quit-when-done` closes the window when every erasure has ended,
// shows no prompt (each is traced and written to standard error instead) and exits with 0 only when
// every given stick was listed, erased and its report written, 1 otherwise, 2 for a command line it
// cannot use; `--abort-after` aborts every running erasure after that many seconds, as its row's Abort
// button does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace demo {

struct DemoStick {
  std::wstring imageFile;
  std::string serial;  // empty: one of the demo's own
  std::wstring label;  // empty: one of the demo's own
};

struct DemoOptions {
  std::vector<DemoStick> sticks;  // empty: the default sticks
  std::optional<int> algorithm;
  bool format = false;
  std::wstring reportFolder;
  bool eraseAll = false;
  bool quitWhenDone = false;
  std::optional<int> abortAfterSeconds;
};

struct ParsedOptions {
  std::optional<DemoOptions> options;
  std::wstring error;  // what is wrong, when there are no options
};

// The arguments after the program's name.
ParsedOptions ParseDemoOptions(const std::vector<std::wstring>& arguments);

// The usage text, for a message box.
std::wstring DemoUsage();

}  // namespace demo
