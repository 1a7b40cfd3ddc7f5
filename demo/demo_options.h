// The demo host's command line:
//   PerimoDemo.exe [--stick FILE[,serial=S][,label=L]]... [--algorithm N] [--format] [--report-folder DIR]
//                  [--erase-all] [--quit-when-done] [--abort-after SECONDS]
//                  [--plug FILE[,serial=S][,label=L]@SECONDS]... [--pull SERIAL@SECONDS]... [--start-auto[=SECONDS]]
// `--stick` replaces the default sticks with the given image files; `--erase-all` starts every listed
// stick at once, without the warning; `--quit-when-done` closes the window when every erasure has ended,
// shows no prompt (each is traced and written to standard error instead) and exits with 0 only when
// every given stick was listed, erased and its report written, 1 otherwise, 2 for a command line it
// cannot use; `--abort-after` aborts every running erasure after that many seconds, as its row's Abort
// button does.
// `--plug` plugs an image stick that many seconds after the start, `--pull` pulls the stick with that
// serial (both with the simulated machine's own notifications), and `--start-auto` runs the demo as an
// erasure station (the sticks that arrive start by themselves, after SECONDS or the default countdown).
// With plugs or pulls, `--quit-when-done` waits for every stick named on the command line, plugged ones
// included.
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

// A stick plugged, or pulled by its serial, that many seconds after the demo started.
struct DemoPlug {
  DemoStick stick;
  int atSeconds = 0;
};
struct DemoPull {
  std::string serial;
  int atSeconds = 0;
};

struct DemoOptions {
  std::vector<DemoStick> sticks;  // empty: the default sticks
  std::optional<int> algorithm;
  bool format = false;
  std::wstring reportFolder;
  bool eraseAll = false;
  bool quitWhenDone = false;
  std::optional<int> abortAfterSeconds;
  std::vector<DemoPlug> plugs;
  std::vector<DemoPull> pulls;
  bool startAuto = false;
  std::optional<int> startAutoDelay;  // none: the station's default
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
