// Many sticks at once, one measurement per process so that the process's own figures belong to it:
//   fleet_bench.exe plain FOLDER STICKS
//     writes every stick image FOLDER\stick-<i>.img once and reads it back, each by a thread of its own
//     (4 MiB requests of one buffer, one at a time, through handles opened as the engine opens its
//     targets: the write unbuffered and write-through, the read-back through a fresh handle);
//   fleet_bench.exe engine FOLDER STICKS METHOD DLL
//     erases every image with TVRShredTarget of the given engine DLL, each from a thread of its own.
// Prints one line: the span from the first start to the last end, the results, the process's peak
// working set, the most threads it had, and its processor time over the span.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "components/engine/TVRVelmorad.h"
#include "framework/unique_resource.h"

namespace {

constexpr DWORD kChunk = 4u << 20;

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

unsigned ThreadsOfProcess() {
  framework::unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  unsigned count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  return count;
}

// Notes the most threads the process had while the measured work ran.
class ThreadSampler {
 public:
  ThreadSampler()
      : thread_([this] {
          while (!stop_) {
            most_ = std::max(most_.load(), ThreadsOfProcess());
            Sleep(20);
          }
        }) {}
  ~ThreadSampler() { Stop(); }
  ThreadSampler(const ThreadSampler&) = delete;
  ThreadSampler& operator=(const ThreadSampler&) = delete;
  unsigned Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return most_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> most_{0};
  std::thread thread_;
};

bool Transfer(const std::wstring& path, bool write, uint8_t* buffer) {
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD flags = FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED | (write ? FILE_FLAG_WRITE_THROUGH : 0);
  framework::unique_hfile file(
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return false;
  framework::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  for (LONGLONG offset = 0; offset < size.QuadPart; offset += kChunk) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    o.hEvent = event.get();
    ResetEvent(event.get());
    const DWORD length = static_cast<DWORD>(std::min<LONGLONG>(kChunk, size.QuadPart - offset));
    BOOL ok =
        write ? WriteFile(file.get(), buffer, length, nullptr, &o) : ReadFile(file.get(), buffer, length, nullptr, &o);
    DWORD done = 0;
    if ((!ok && GetLastError() != ERROR_IO_PENDING) || !GetOverlappedResult(file.get(), &o, &done, TRUE) ||
        done != length) {
      return false;
    }
  }
  return !write || FlushFileBuffers(file.get());
}

int PlainWriteAndReadBack(const std::wstring& path) {
  uint8_t* buffer = static_cast<uint8_t*>(VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (buffer == nullptr) return -12;
  std::memset(buffer, 0, kChunk);
  const bool ok = Transfer(path, true, buffer) && Transfer(path, false, buffer);
  VirtualFree(buffer, 0, MEM_RELEASE);
  return ok ? 200 : -5;
}

void __stdcall IgnoreProgress(void*, unsigned, int, unsigned long long, unsigned long long, double) {}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (argc < 4 || (mode != L"plain" && mode != L"engine") || (mode == L"engine" && argc < 6)) {
    std::printf("usage: fleet_bench plain FOLDER STICKS | engine FOLDER STICKS METHOD DLL\n");
    return 2;
  }
  const std::wstring folder = argv[2];
  const int sticks = _wtoi(argv[3]);
  const int method = mode == L"engine" ? _wtoi(argv[4]) : 0;
  decltype(&TVRShredTarget) shred = nullptr;
  if (mode == L"engine") {
    HMODULE engine = LoadLibraryW(argv[5]);
    if (engine != nullptr)
      shred = reinterpret_cast<decltype(&TVRShredTarget)>(GetProcAddress(engine, "TVRShredTarget"));
    if (shred == nullptr) {
      std::printf("cannot load TVRShredTarget from %ls\n", argv[5]);
      return 1;
    }
  }
  std::vector<std::wstring> paths;
  for (int i = 0; i < sticks; ++i) paths.push_back(folder + L"\\stick-" + std::to_wstring(i) + L".img");
  std::vector<int> results(paths.size(), 0);
  std::vector<double> ends(paths.size(), 0);
  const unsigned char abortFlag = 0;

  ThreadSampler sampler;
  const double cpuStart = ProcessSeconds();
  const double start = Seconds();
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < paths.size(); ++i) {
      threads.emplace_back([&, i] {
        results[i] = shred != nullptr ? shred(paths[i].c_str(), static_cast<unsigned>(i), method, IgnoreProgress,
                                              nullptr, 0, &abortFlag)
                                      : PlainWriteAndReadBack(paths[i]);
        ends[i] = Seconds();
      });
    }
    for (std::thread& t : threads) t.join();
  }
  const double span = *std::max_element(ends.begin(), ends.end()) - start;
  const double cpu = ProcessSeconds() - cpuStart;
  const unsigned threads = sampler.Stop();
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  const int failed = static_cast<int>(std::count_if(results.begin(), results.end(), [](int r) { return r != 200; }));
  std::printf("span %.3f s, failed %d of %d", span, failed, sticks);
  for (size_t i = 0; i < results.size() && failed > 0; ++i) {
    if (results[i] != 200) std::printf(" [%zu]=%d", i, results[i]);
  }
  std::printf(", peak working set %.1f MB, most threads %u, processor time %.2f s\n",
              static_cast<double>(memory.PeakWorkingSetSize) / 1048576.0, threads, cpu);
  return failed == 0 ? 0 : 1;
}
