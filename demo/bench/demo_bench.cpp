// Many sticks at once through the demo: the demo's window erases N image sticks at the same time (32 by
// default) while a probe thread posts it a message every 20 ms and notes how long the window takes to
// handle each. Prints the answer times (median, 99th percentile, worst) beside those of an idle thread
// of the process given the same probes (what the platform alone costs), the window thread's processor
// time and its longest stretches between two messages, and the erasures' total throughput against the
// engine bench's baseline on the same files (4 MiB unbuffered write-through transfers of one buffer,
// one at a time, file after file), and the process's peak working set, most threads and processor
// time.
//   demo_bench.exe FOLDER [STICKS] [SIZE_MIB] [METHOD]
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_dialog.h"
#include "demo/demo_sticks.h"
#include "demo/scratch_registry.h"
#include "discovery/drive_table.h"
#include "framework/unique_resource.h"
#include "framework/win_app.h"
#include "messaging/window_messages.h"
#include "platform/simulated_machine/fake_formatter.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "localisation/language_manager.h"
#include "settings/registry.h"
#include "settings/settings_store.h"

namespace {

constexpr UINT kProbe = WM_APP + 120;
constexpr DWORD kProbeEveryMs = 20;
constexpr double MiB = 1048576.0;
constexpr DWORD kChunk = 4u << 20;

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Every message the window's thread takes from its queue, with the time: the longest gaps between two
// say where its time went (a long paint, or the thread waiting to be given its next message).
struct Retrieved {
  double at;
  UINT message;
  HWND window;
};
std::vector<Retrieved> g_retrieved;
// Class names taken while the windows live (a window is gone by the time the figures are printed).
std::map<HWND, std::wstring> g_classes;
HHOOK g_hook = nullptr;
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == PM_REMOVE) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    g_retrieved.push_back({Seconds(), m->message, m->hwnd});
    if (m->hwnd && g_classes.find(m->hwnd) == g_classes.end()) {
      wchar_t name[64] = {};
      ::GetClassNameW(m->hwnd, name, 64);
      g_classes[m->hwnd] = name;
    }
  }
  return ::CallNextHookEx(g_hook, code, wParam, lParam);
}
double ThreadSeconds(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

unsigned ThreadsOfProcess() {
  framework::unique_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  unsigned count = 0;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
  }
  return count;
}

// A stand-in for the display's progress callback while the window has none of its own, doing what the
// display's does with a report: the record's fields under the table's lock, percentages at most once
// per whole second of a disk, status codes always, then a posted message naming the disk.
struct StandInProgress {
  HWND window = nullptr;
  discovery::DriveTable* table = nullptr;
  static void __stdcall Callback(void* context, unsigned id, int code, unsigned long long, unsigned long long,
                                 double speed) {
    auto* self = static_cast<StandInProgress*>(context);
    const std::int64_t now = static_cast<std::int64_t>(::GetTickCount64() / 1000);
    bool changed = false;
    self->table->enterLockPolling();
    if (discovery::DriveRecordPtr record = self->table->findByDeviceNumber(id)) {
      const bool percentage = code >= 0 && code <= 100;
      if (!percentage || now != record->lastUpdateTime) {
        record->lastUpdateTime = now;
        record->statusCode = code;
        if (percentage) record->progress = code;
        if (speed > 0) record->avgSpeed = speed;
        changed = true;
      }
    }
    self->table->lock.Leave();
    if (changed) ::PostMessageW(self->window, WM_DRIVE_PROGRESS, id, 0);
  }
};

class BenchDialog : public CTVRPerimoDemoDlg {
 public:
  BenchDialog() : CTVRPerimoDemoDlg(DemoRun{true, true, std::nullopt, {}}) {}

  std::vector<double> answers;   // seconds from post to handling
  std::vector<double> postedAt;  // seconds after the first start, for each answer
  double started = 0, ended = 0;
  double windowCpu = 0;
  double processCpu = 0;  // the whole process's processor time while the erasures ran
  unsigned mostThreads = 0;
  bool standIn = false;
  double slowestHandling = 0;  // the longest the window spent on one of its messages while erasures ran
  UINT slowestMessage = 0;

 protected:
  BOOL OnInitDialog() override {
    BOOL result = CTVRPerimoDemoDlg::OnInitDialog();
    if (!Erasures().ProgressSink().callback) {
      standIn = true;
      progress_.window = GetSafeHwnd();
      progress_.table = GetDriveTable();
      Erasures().SetProgressSink({&StandInProgress::Callback, &progress_});
    }
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self_, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    return result;
  }

  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == kProbe) {
      const double now = Seconds();
      const std::size_t index = static_cast<std::size_t>(wParam);
      if (index < sent_.size()) {
        answers.push_back(now - sent_[index]);
        postedAt.push_back(sent_[index] - started);
      }
      *result = 0;
      return true;
    }
    const bool wasStarted = Erasures().StartedJobs() > 0;
    const double begin = Seconds();
    const bool handled = CTVRPerimoDemoDlg::OnWndMsg(message, wParam, lParam, result);
    const double took = Seconds() - begin;
    if (wasStarted && took > slowestHandling) {
      slowestHandling = took;
      slowestMessage = message;
    }
    if (!wasStarted && Erasures().StartedJobs() > 0) StartProbing();
    if (message == WM_DRIVES_PRESENT && Erasures().StartedJobs() > 0 && Erasures().AllJobsEnded() && ended == 0)
      StopProbing();
    return handled;
  }

 private:
  void StartProbing() {
    g_retrieved.reserve(1000000);
    g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, ::GetCurrentThreadId());
    StartControl();
    started = Seconds();
    cpuAtStart_ = ThreadSeconds(self_);
    processCpuAtStart_ = ProcessSeconds();
    sent_.assign(200000, 0.0);
    probing_ = true;
    HWND window = GetSafeHwnd();
    probe_ = std::thread([this, window] {
      for (std::size_t i = 0; probing_ && i < sent_.size(); ++i) {
        sent_[i] = Seconds();
        ::PostMessageW(window, kProbe, i, 0);
        ::PostThreadMessageW(controlId_, kProbe, i, 0);
        if (i % 5 == 0) mostThreads = std::max(mostThreads, ThreadsOfProcess());
        ::Sleep(kProbeEveryMs);
      }
    });
  }
  void StopProbing() {
    ended = Seconds();
    windowCpu = ThreadSeconds(self_) - cpuAtStart_;
    processCpu = ProcessSeconds() - processCpuAtStart_;
    probing_ = false;
    if (probe_.joinable()) probe_.join();
    ::PostThreadMessageW(controlId_, WM_QUIT, 0, 0);
    if (control_.joinable()) control_.join();
    ::CloseHandle(self_);
  }

  // A thread that only answers the same probes: how long any thread of the process waits for a posted
  // message at that moment, whatever the window does.
  void StartControl() {
    std::atomic<bool> ready{false};
    control_ = std::thread([this, &ready] {
      MSG message;
      ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
      controlId_ = ::GetCurrentThreadId();
      ready = true;
      while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        const std::size_t index = static_cast<std::size_t>(message.wParam);
        if (message.message == kProbe && index < sent_.size()) controlAnswers.push_back(Seconds() - sent_[index]);
      }
    });
    while (!ready) ::Sleep(1);
  }

 public:
  std::vector<double> controlAnswers;

 private:
  std::thread control_;
  DWORD controlId_ = 0;
  StandInProgress progress_;
  std::vector<double> sent_;
  std::atomic<bool> probing_{false};
  std::thread probe_;
  HANDLE self_ = nullptr;
  double cpuAtStart_ = 0;
  double processCpuAtStart_ = 0;
};

// The engine bench's baseline: one request of 4 MiB at a time through a handle opened as the engine
// opens its targets. MB/s.
double PlainTransfer(const std::wstring& path, bool write) {
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD flags = FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED | (write ? FILE_FLAG_WRITE_THROUGH : 0);
  framework::unique_hfile file(
      ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return 0;
  framework::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  void* buffer = ::VirtualAlloc(nullptr, kChunk, MEM_COMMIT, PAGE_READWRITE);
  const double start = Seconds();
  for (LONGLONG offset = 0; offset < size.QuadPart; offset += kChunk) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    o.hEvent = event.get();
    ::ResetEvent(event.get());
    const DWORD length = static_cast<DWORD>(std::min<LONGLONG>(kChunk, size.QuadPart - offset));
    BOOL ok = write ? ::WriteFile(file.get(), buffer, length, nullptr, &o)
                    : ::ReadFile(file.get(), buffer, length, nullptr, &o);
    DWORD done = 0;
    if ((!ok && ::GetLastError() != ERROR_IO_PENDING) || !::GetOverlappedResult(file.get(), &o, &done, TRUE)) break;
  }
  if (write) ::FlushFileBuffers(file.get());
  const double seconds = Seconds() - start;
  ::VirtualFree(buffer, 0, MEM_RELEASE);
  return static_cast<double>(size.QuadPart) / MiB / seconds;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[at];
}

class BenchApp : public framework::CWinApp {
 public:
  std::wstring folder;
  int sticks = 32;
  unsigned long long mib = 64;
  int method = 101;
  int exitCode = 1;

  BOOL InitInstance() override {
    demo::ScratchRegistry registry;
    if (!registry) return FALSE;
    // The language manager names the settings' keys: it must be there before anything is stored.
    CTVRLanguageManager::Instance();
    settings::SettingsStore* store = settings::GetSettingsStore();
    settings::WriteRegistryDword(store->KeyPath(settings::kShreddingSubKey), L"ShredAlgo", static_cast<DWORD>(method),
                                 false);
    simulated::SimulatedMachine machine;
    machine.Plug(simulated::SystemDisk());
    simulated::FakeFormatter formatter(&machine);
    std::wstring problem;
    std::vector<demo::DemoStick> images = demo::MakeDemoSticks(folder, sticks, mib * 1024 * 1024, &problem);
    if (images.empty() || !demo::PlugSticks(machine, images, &problem)) {
      std::printf("cannot prepare the sticks: %ls\n", problem.c_str());
      return FALSE;
    }
    std::printf("%d sticks of %llu MiB, method %d, in %ls\n", sticks, mib, method, folder.c_str());
    double seconds = 0, cpu = 0, processCpu = 0;
    unsigned mostThreads = 0;
    std::vector<double> answers, postedAt, controlAnswers;
    double slowestHandling = 0;
    UINT slowestMessage = 0;
    bool standIn = false;
    int result = 1;
    {
      BenchDialog dialog;
      m_pMainWnd = &dialog;
      dialog.DoModal();
      m_pMainWnd = nullptr;
      seconds = dialog.ended - dialog.started;
      cpu = dialog.windowCpu;
      processCpu = dialog.processCpu;
      mostThreads = dialog.mostThreads;
      answers = dialog.answers;
      postedAt = dialog.postedAt;
      controlAnswers = dialog.controlAnswers;
      slowestHandling = dialog.slowestHandling;
      slowestMessage = dialog.slowestMessage;
      standIn = dialog.standIn;
      result = dialog.ExitCode();
    }
    // Every pass is written and read back whole; the capacity probe is left out as negligible.
    const double passes = method == 101 || method == 0 || method == 1 ? 1 : 0;
    const double moved = 2.0 * passes * static_cast<double>(sticks) * static_cast<double>(mib);
    std::printf("\nerasures: %s, %.2f s from the first start to the last end\n",
                result == 0 ? "all succeeded" : "NOT all succeeded", seconds);
    if (passes > 0) {
      std::printf("  total throughput (written and read back): %.1f MB/s, %.1f MB/s a stick\n", moved / seconds,
                  moved / seconds / sticks);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("  process: peak working set %.1f MB, most threads %u, processor time %.2f s\n",
                static_cast<double>(memory.PeakWorkingSetSize) / MiB, mostThreads, processCpu);
    std::printf("window's answer to a message posted every %lu ms (%s progress display):\n", kProbeEveryMs,
                standIn ? "stand-in" : "the window's own");
    std::printf("  %zu answers, median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", answers.size(),
                Percentile(answers, 0.5) * 1000, Percentile(answers, 0.99) * 1000,
                answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()) * 1000);
    std::printf("  window thread's processor time: %.1f ms per second\n", seconds > 0 ? cpu / seconds * 1000 : 0.0);
    std::printf(
        "  the same probes to an idle thread of the process: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
        Percentile(controlAnswers, 0.5) * 1000, Percentile(controlAnswers, 0.99) * 1000,
        controlAnswers.empty() ? 0.0 : *std::max_element(controlAnswers.begin(), controlAnswers.end()) * 1000);
    std::printf("  the window's longest handling of one message: %.2f ms (message 0x%04X)\n", slowestHandling * 1000,
                slowestMessage);
    if (g_hook) ::UnhookWindowsHookEx(g_hook);
    std::vector<std::pair<double, std::size_t>> gaps;
    for (std::size_t i = 1; i < g_retrieved.size(); ++i)
      gaps.push_back({g_retrieved[i].at - g_retrieved[i - 1].at, i - 1});
    std::sort(gaps.rbegin(), gaps.rend());
    std::printf("  %zu messages taken by the window's thread; the longest gaps after one (ms, message, window class):",
                g_retrieved.size());
    for (std::size_t i = 0; i < gaps.size() && i < 5; ++i) {
      const Retrieved& taken = g_retrieved[gaps[i].second];
      std::printf(" %.0f 0x%04X %ls at %.2f s;", gaps[i].first * 1000, taken.message,
                  taken.window ? g_classes[taken.window].c_str() : L"(thread)", taken.at - g_retrieved.front().at);
    }
    std::printf("\n");
    std::vector<std::size_t> slowest(answers.size());
    for (std::size_t i = 0; i < slowest.size(); ++i) slowest[i] = i;
    std::sort(slowest.begin(), slowest.end(), [&](std::size_t a, std::size_t b) { return answers[a] > answers[b]; });
    std::printf("  slowest answers (ms, posted at s):");
    for (std::size_t i = 0; i < slowest.size() && i < 6; ++i)
      std::printf(" %.0f@%.2f", answers[slowest[i]] * 1000, postedAt[slowest[i]]);
    std::printf("\n");

    double writeSeconds = 0, readSeconds = 0;
    for (const demo::DemoStick& image : images) {
      writeSeconds += static_cast<double>(mib) / PlainTransfer(image.imageFile, true);
      readSeconds += static_cast<double>(mib) / PlainTransfer(image.imageFile, false);
    }
    const double total = static_cast<double>(sticks) * static_cast<double>(mib);
    std::printf("engine bench's baseline on the same files, one file after another:\n");
    std::printf("  plain write %.1f MB/s, plain read %.1f MB/s, write and read back %.1f MB/s\n", total / writeSeconds,
                total / readSeconds, 2 * total / (writeSeconds + readSeconds));
    if (passes > 0)
      std::printf("  the erasures against it: %.2f\n", (moved / seconds) / (2 * total / (writeSeconds + readSeconds)));
    for (const demo::DemoStick& image : images) ::DeleteFileW(image.imageFile.c_str());
    exitCode = result;
    return FALSE;
  }
  int ExitInstance() override { return exitCode; }
};

BenchApp theApp;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: demo_bench.exe FOLDER [STICKS] [SIZE_MIB] [METHOD]\n");
    return 2;
  }
  theApp.folder = argv[1];
  if (argc > 2) theApp.sticks = _wtoi(argv[2]);
  if (argc > 3) theApp.mib = static_cast<unsigned long long>(_wtoi64(argv[3]));
  if (argc > 4) theApp.method = _wtoi(argv[4]);
  return framework::RunApplication(::GetModuleHandleW(nullptr));
}
