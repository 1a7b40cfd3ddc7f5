// Measures the engine against the disk it writes: a plain baseline (the engine's open flags, 4 MiB
// writes of zeros from one buffer, one at a time), then the engine's zero pass, random pass and their
// read-back, each against a plain sequential read of the same data just written and flushed, and the
// random generator's speed per core in memory.
//   engine_bench.exe IMAGE_PATH SIZE_MIB [CHUNK_KIB]   (the engine's chunk size unless given)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/engine/key_stream.h"
#include "components/engine/pass_plan.h"
#include "components/engine/shred_job.h"
#include "components/engine/win32_disk_system.h"
#include "components/engine/win32_target.h"
#include "framework/unique_resource.h"

namespace {

using namespace velmorad;

constexpr DWORD kChunk = 4u << 20;
constexpr double MiB = 1048576.0;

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

struct PageBuffer {
  explicit PageBuffer(size_t n) : p(static_cast<uint8_t*>(VirtualAlloc(nullptr, n, MEM_COMMIT, PAGE_READWRITE))) {}
  ~PageBuffer() { VirtualFree(p, 0, MEM_RELEASE); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  uint8_t* p;
};

bool CreateImage(const std::wstring& path, uint64_t size) {
  framework::unique_hfile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!f) return false;
  PageBuffer buffer(kChunk);
  std::memset(buffer.p, 0x5A, kChunk);
  for (uint64_t done = 0; done < size; done += kChunk) {
    DWORD wrote = 0;
    if (!WriteFile(f.get(), buffer.p, kChunk, &wrote, nullptr)) return false;
  }
  return FlushFileBuffers(f.get()) != FALSE;
}

// One request at a time through a handle opened as the engine opens its targets.
double PlainTransfer(const std::wstring& path, uint64_t size, bool write) {
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD flags = FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED | (write ? FILE_FLAG_WRITE_THROUGH : 0);
  framework::unique_hfile f(
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
  framework::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  PageBuffer buffer(kChunk);
  std::memset(buffer.p, 0, kChunk);
  const double start = Seconds();
  for (uint64_t offset = 0; offset < size; offset += kChunk) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    o.hEvent = event.get();
    ResetEvent(event.get());
    BOOL ok =
        write ? WriteFile(f.get(), buffer.p, kChunk, nullptr, &o) : ReadFile(f.get(), buffer.p, kChunk, nullptr, &o);
    DWORD done = 0;
    if ((!ok && GetLastError() != ERROR_IO_PENDING) || !GetOverlappedResult(f.get(), &o, &done, TRUE)) {
      std::printf("plain %s failed: %lu\n", write ? "write" : "read", GetLastError());
      return 0;
    }
  }
  if (write) FlushFileBuffers(f.get());
  return static_cast<double>(size) / MiB / (Seconds() - start);
}

struct PassSpeeds {
  double write = 0, verify = 0, plainRead = 0, probeMs = 0;
  int result = 0;
};

// One engine pass with its read-back: from the end of the capacity probe (once per erasure, shown on
// its own) to the pass-written hook is the write, the rest the verification. In the hook, between the
// two, a plain read of the whole target gives the verification's baseline: the same data, freshly
// written and flushed, in the same caching state.
PassSpeeds EnginePass(const std::wstring& path, const PassPattern& pass, const KeyStream& keys,
                      const JobSettings& settings) {
  DWORD error = 0;
  std::unique_ptr<Win32Target> target = Win32Target::Open(path, Win32DiskSystem::kRequestsInFlight, &error);
  if (!target) {
    std::printf("open failed: %lu\n", error);
    return {};
  }
  double probed = 0, written = 0;
  JobHooks hooks;
  hooks.probed = [&] { probed = Seconds(); };
  PassSpeeds s;
  hooks.passWritten = [&](unsigned, unsigned, const PassPattern&) {
    const double flushed = Seconds();
    s.plainRead = PlainTransfer(path, target->Size(), false);
    written = Seconds();
    s.write = static_cast<double>(target->Size()) / MiB / (flushed - probed);
  };
  const double start = Seconds();
  s.result = RunShredJob(*target, {pass}, keys, nullptr, hooks, settings);
  const double end = Seconds();
  const double size = static_cast<double>(target->Size()) / MiB;
  s.probeMs = (probed - start) * 1000.0;
  s.verify = size / (end - written);
  return s;
}

double GeneratorGBps(KeyStream::Backend backend, const EraseKey& key) {
  KeyStream keys(key, backend);
  PageBuffer buffer(kChunk);
  uint64_t bytes = 0;
  const double start = Seconds();
  double now = start;
  for (uint64_t offset = 0; now - start < 1.0; offset += kChunk, now = Seconds()) {
    keys.Fill(1, offset, buffer.p, kChunk);
    bytes += kChunk;
  }
  volatile uint8_t sink = buffer.p[kChunk - 1];
  (void)sink;
  return static_cast<double>(bytes) / 1e9 / (now - start);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::printf("usage: engine_bench IMAGE_PATH SIZE_MIB [CHUNK_KIB]\n");
    return 2;
  }
  const std::wstring path = argv[1];
  const uint64_t size = static_cast<uint64_t>(_wtoi64(argv[2])) << 20;
  JobSettings settings;
  if (argc > 3) settings.chunkBytes = static_cast<uint32_t>(_wtoi(argv[3])) * 1024;
  EraseKey key;
  if (!NewEraseKey(&key) || !CreateImage(path, size)) {
    std::printf("cannot prepare %ls\n", path.c_str());
    return 1;
  }
  KeyStream keys(key);
  std::printf("target: %ls, %.0f MiB, engine chunks of %u KiB, generator %s\n", path.c_str(),
              static_cast<double>(size) / MiB, settings.chunkBytes / 1024,
              keys.backend() == KeyStream::Backend::Aes128Ctr ? "AES-128-CTR (AES-NI)" : "ChaCha20");

  // The page cache and the host's write-back make single runs noisy: every figure is the best of three
  // rounds, the measurements interleaved.
  double baselineWrite = 0;
  PassSpeeds zero, random;
  auto best = [](PassSpeeds& b, const PassSpeeds& s) {
    b.write = std::max(b.write, s.write);
    b.verify = std::max(b.verify, s.verify);
    b.plainRead = std::max(b.plainRead, s.plainRead);
    b.probeMs = b.probeMs == 0 ? s.probeMs : std::min(b.probeMs, s.probeMs);
    if (b.result == 0 || b.result == 200) b.result = s.result;
  };
  for (int round = 0; round < 3; ++round) {
    baselineWrite = std::max(baselineWrite, PlainTransfer(path, size, true));
    best(zero, EnginePass(path, PassPattern{PassKind::Fixed, {0, 0, 0}, 1, 0}, keys, settings));
    best(random, EnginePass(path, PassPattern{PassKind::Random, {0, 0, 0}, 1, 1}, keys, settings));
  }

  std::printf("\n%-34s %10s %10s\n", "", "MB/s", "ratio");
  std::printf("%-34s %10.1f %10s\n", "baseline write (4 MiB, one buffer)", baselineWrite, "1.00");
  std::printf("%-34s %10.1f %10.2f\n", "engine zero pass", zero.write, zero.write / baselineWrite);
  std::printf("%-34s %10.1f %10.2f\n", "engine random pass", random.write, random.write / baselineWrite);
  std::printf("%-34s %10.1f %10s\n", "baseline read of the zero pass", zero.plainRead, "1.00");
  std::printf("%-34s %10.1f %10.2f\n", "engine verify of the zero pass", zero.verify, zero.verify / zero.plainRead);
  std::printf("%-34s %10.1f %10s\n", "baseline read of the random pass", random.plainRead, "1.00");
  std::printf("%-34s %10.1f %10.2f\n", "engine verify of the random pass", random.verify,
              random.verify / random.plainRead);
  std::printf("%-34s %10.1f ms\n", "capacity probe (once per erasure)", zero.probeMs);
  if (zero.result != 200 || random.result != 200) std::printf("engine results: %d %d\n", zero.result, random.result);

  std::printf("\nrandom generator in memory, one core:\n");
  if (KeyStream::ProcessorHasAes()) {
    std::printf("  AES-128-CTR (AES-NI): %6.2f GB/s\n", GeneratorGBps(KeyStream::Backend::Aes128Ctr, key));
  }
  std::printf("  ChaCha20 (portable):  %6.2f GB/s\n", GeneratorGBps(KeyStream::Backend::ChaCha20, key));
  DeleteFileW(path.c_str());
  return zero.result == 200 && random.result == 200 ? 0 : 1;
}
