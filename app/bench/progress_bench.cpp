// Benchmark of the progress display against the real main window: 32 erasures on threads of their
// own, each calling the progress callback every 10 ms (as a fast engine would), while a probe posts a
// message to the window every 20 ms and notes how long the window takes to answer it. Prints the
// median, 99th percentile and largest answer time, idle and under the load, and the CPU time the
// window's thread spends per second of the load.
//
// Run by hand (not a ctest):
//   scripts/wine-run.sh --build build/win64 --arch win64 --display -- build/win64/bin/progress_bench.exe
// PERIMO_BENCH_SECONDS sets the length of each phase (default 20). The phases: idle; the erasures
// reporting into the same table with the window not told (what the workers and the machine alone cost
// the window's answers); the erasures reporting to the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/bench/bench_clock.h"
#include "app/progress/progress_callback.h"
#include "app/tests/window_driver.h"
#include "platform/clock.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

constexpr UINT kProbe = WM_APP + 92;  // wParam: the probe's number
constexpr int kErasures = 32;
constexpr int kCallbackPeriodMs = 10;
constexpr int kProbePeriodMs = 20;

using bench::Milliseconds;
using bench::Now;

// The window answering the probes: the time from each post to its handling.
class BenchDialog : public window_test::DrivenDialog {
 public:
  std::vector<LONGLONG> sent = std::vector<LONGLONG>(100000);
  std::vector<double> answers;  // milliseconds, in the order handled (window's thread only)

 protected:
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == kProbe) {
      answers.push_back(Milliseconds(Now() - sent[wParam]));
      *result = 0;
      return true;
    }
    return window_test::DrivenDialog::OnWndMsg(message, wParam, lParam, result);
  }
};

struct Figures {
  double median = 0, p99 = 0, largest = 0;
  size_t count = 0;
};

Figures Summarise(std::vector<double> values) {
  Figures figures;
  if (values.empty()) return figures;
  std::sort(values.begin(), values.end());
  figures.count = values.size();
  figures.median = values[values.size() / 2];
  figures.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
  figures.largest = values.back();
  return figures;
}

double ThreadCpuSeconds(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  if (!::GetThreadTimes(thread, &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& time) {
    return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

int LoadSeconds() {
  wchar_t value[16] = {};
  if (::GetEnvironmentVariableW(L"PERIMO_BENCH_SECONDS", value, 16) == 0) return 20;
  const int seconds = _wtoi(value);
  return seconds > 0 ? seconds : 20;
}

TEST(ProgressBench, WindowAnswersWhileThirtyTwoErasuresReport) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
  machine.Plug(simulated::SystemDisk());
  for (int i = 0; i < kErasures; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "BENCH%05d", i);
    simulated::Disk stick =
        simulated::UsbStick(static_cast<DWORD>(i + 1), serial, 8'004'304'896, static_cast<wchar_t>(L'E' + i % 20));
    if (i >= 20) stick.volumes.clear();  // more sticks than letters
    machine.Plug(stick);
  }

  BenchDialog dialog;
  HANDLE windowThread = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &windowThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  struct Phase {
    const char* name;
    Figures answers;
    double cpuPerSecond = 0;
    double callsPerSecond = 0;
  };
  Phase phases[] = {{"idle"}, {"erasures report, window not told"}, {"erasures report to the window"}};
  const int seconds = LoadSeconds();

  dialog.script = [&](window_test::DrivenDialog& d) {
    ASSERT_EQ(kErasures, d.rows());
    std::atomic<size_t> probes{0};
    // Posts a probe every 20 ms for `milliseconds`.
    auto probe = [&](int milliseconds) {
      const LONGLONG from = Now();
      while (Milliseconds(Now() - from) < milliseconds) {
        const size_t number = probes++;
        dialog.sent[number] = Now();
        ::PostMessageW(d.GetSafeHwnd(), kProbe, number, 0);
        ::Sleep(kProbePeriodMs);
      }
      d.drainPosted();
    };
    // 32 erasures on threads of their own, each reporting into `sink` every 10 ms, while the probe runs.
    auto measure = [&](Phase& phase, const shredding::ProgressSink* sink) {
      size_t from = 0;
      d.onWindowThread([&] {
        from = dialog.answers.size();
        framework::CriticalSectionGuard guard(d.GetDriveTable()->lock);
        for (int row = 0; row < kErasures; ++row)
          progress::BeginErasure(*d.GetDriveTable()->findByRow(row), platform::SystemClock().NowSeconds());
      });
      std::atomic<bool> stop{false};
      std::atomic<long long> calls{0};
      std::vector<std::thread> workers;
      for (int i = 0; sink && i < kErasures; ++i) {
        workers.emplace_back([&, i] {
          const unsigned long long total = 8'004'304'896ull;
          for (int tick = 0; !stop; ++tick) {
            const int percent = std::min(99, tick * kCallbackPeriodMs / (seconds * 10));
            const unsigned long long left = total - total / 100 * static_cast<unsigned long long>(percent);
            sink->callback(sink->context, static_cast<unsigned int>(i + 1), percent, left, 0, 15.0 + i % 7);
            ++calls;
            ::Sleep(kCallbackPeriodMs);
          }
          sink->callback(sink->context, static_cast<unsigned int>(i + 1), i % 8 == 7 ? -5 : 200, 0, 0, 0.0);
        });
      }
      const double cpuBefore = ThreadCpuSeconds(windowThread);
      const LONGLONG startedAt = Now();
      probe(seconds * 1000);
      const double wall = Milliseconds(Now() - startedAt) / 1000.0;
      const double cpuAfter = ThreadCpuSeconds(windowThread);
      stop = true;
      for (std::thread& worker : workers) worker.join();
      d.drainPosted();
      d.onWindowThread([&] {
        phase.answers =
            Summarise(std::vector<double>(dialog.answers.begin() + static_cast<long>(from), dialog.answers.end()));
      });
      phase.cpuPerSecond = (cpuAfter - cpuBefore) / wall;
      phase.callsPerSecond = static_cast<double>(calls) / wall;
    };

    // The window has just painted its 32 rows for the first time: the figures start after that.
    d.paintList();
    ::Sleep(1000);
    measure(phases[0], nullptr);
    // The same work on the same table, but nobody tells the window: what the machine and the workers
    // alone cost the window's answers.
    progress::ProgressDisplay unseen{d.GetDriveTable(), nullptr};
    const shredding::ProgressSink silent = progress::MakeProgressSink(unseen);
    measure(phases[1], &silent);
    const shredding::ProgressSink toWindow = d.ProgressSinkForJobs();
    measure(phases[2], &toWindow);
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  ::CloseHandle(windowThread);

  std::printf("\nprogress display benchmark: %d erasures, the callback every %d ms each, %d s per phase\n", kErasures,
              kCallbackPeriodMs, seconds);
  for (const Phase& phase : phases) {
    std::printf("  %s:\n", phase.name);
    std::printf(
        "    answer to a posted message: median %.2f ms, 99th percentile %.2f ms, largest %.2f ms (%zu probes)\n",
        phase.answers.median, phase.answers.p99, phase.answers.largest, phase.answers.count);
    std::printf("    window thread CPU: %.1f ms per second; callback calls: %.0f per second\n",
                phase.cpuPerSecond * 1000.0, phase.callsPerSecond);
  }
  const Figures& loaded = phases[2].answers;
  EXPECT_GT(loaded.count, 0u);
}

}  // namespace
