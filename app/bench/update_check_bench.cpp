// Benchmark of the main window's start with a start-up update check whose feed never answers (the
// check waits as long as the update library waits for its feed, 6 s) against the same start without
// an updater: the time from the window's creation to the end of its first paint, and to its first
// answer to a message, is printed for both.
//
// Run by hand (not a ctest):
//   scripts/wine-run.sh --build build/win64 --arch win64 --display -- build/win64/bin/update_check_bench.exe
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <thread>

#include "app/bench/bench_clock.h"
#include "app/tests/window_driver.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "update/updater.h"

namespace {

constexpr DWORD kFeedGivesUpMs = 6000;  // the update library's deadline for a start-up check

using bench::Milliseconds;
using bench::Now;

// A due check whose feed takes the request and never answers: it waits until the library gives up.
class SilentFeedUpdater final : public UpdateService {
 public:
  bool IsAvailable() override { return true; }
  bool IsHidden() override { return false; }
  int GetSchedule() override { return 2; }
  bool IsCheckDue(int) override { return true; }
  int RunUpdate(int mode) override {
    if (mode == CTVRUpdater::kModeCheck) ::Sleep(kFeedGivesUpMs);
    return CTVRUpdater::kNothingStarted;
  }
};

// Notes when its first WM_PAINT came.
class TimedDialog : public window_test::DrivenDialog {
 public:
  LONGLONG created = 0;
  LONGLONG firstPaint = 0;

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_PAINT && firstPaint == 0) firstPaint = Now();
    return window_test::DrivenDialog::OnWndMsg(message, wParam, lParam, result);
  }
};

struct Figures {
  double firstPaint = 0;  // creation until the window's first WM_PAINT
  double painted = 0;     // creation until the window and its children were painted and it answered
};

Figures Measure(UpdateService* updater) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  Figures figures;
  TimedDialog dialog;
  dialog.SetUpdateService(updater);
  dialog.drive = false;  // the watcher below sends from the start, not after the first pass
  std::thread watcher([&] {
    while (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd())) ::Sleep(1);
    // Paints whatever still waits to be painted, the children too: when it returns the window has
    // been painted once and has answered the first message of another thread.
    dialog.onWindowThread(
        [&] { ::RedrawWindow(dialog.GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); });
    figures.painted = Milliseconds(Now() - dialog.created);
    ::PostMessageW(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
  });
  dialog.created = Now();
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  watcher.join();
  figures.firstPaint = dialog.firstPaint ? Milliseconds(dialog.firstPaint - dialog.created) : -1;
  return figures;
}

TEST(UpdateCheckBench, TimeToTheFirstPaint) {
  std::printf("\nmain window start, from creation (the silent feed's check gives up after %lu ms)\n",
              static_cast<unsigned long>(kFeedGivesUpMs));
  for (int round = 0; round < 3; ++round) {
    const Figures none = Measure(nullptr);
    SilentFeedUpdater silent;
    const Figures withSilentFeed = Measure(&silent);
    std::printf("  round %d: no feed:                 first WM_PAINT %8.1f ms, painted and answering %8.1f ms\n",
                round + 1, none.firstPaint, none.painted);
    std::printf("  round %d: feed that never answers: first WM_PAINT %8.1f ms, painted and answering %8.1f ms\n",
                round + 1, withSilentFeed.firstPaint, withSilentFeed.painted);
  }
}

}  // namespace
