// The engine as the program meets it: the real DLL loaded with LoadLibraryW, erasing real image files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/algorithms.h"
#include "framework/unique_resource.h"

namespace {

constexpr uint64_t MiB = 1048576;
constexpr uint64_t kChunk = 4 * MiB;  // the engine's chunk size

// Holds the loaded DLL and its entry points. Taking the pointer types from the header's
// declarations keeps the signatures in step with it, and decltype evaluates nothing, so these
// members need no import library.
struct Engine {
  framework::unique_hmodule dll;
  decltype(&TVRGetNrOfRounds) rounds = nullptr;
  decltype(&TVRRMShred) shredDisk = nullptr;
  decltype(&TVRShredTarget) shredTarget = nullptr;
  decltype(&TVRSetPassObserver) setObserver = nullptr;
  decltype(&TVRCreateFile) createFile = nullptr;

  Engine() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    // Keeps the backslash and swaps the program's name for the DLL's, so the DLL beside the test
    // program is loaded. The altered search path flag needs this absolute path and looks for the
    // DLL's own dependencies in its folder.
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"TVRVelmorad.dll";
    dll.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!dll) return;
    Resolve(rounds, "TVRGetNrOfRounds");
    Resolve(shredDisk, "TVRRMShred");
    Resolve(shredTarget, "TVRShredTarget");
    Resolve(setObserver, "TVRSetPassObserver");
    Resolve(createFile, "TVRCreateFile");
  }
  template <typename F>
  void Resolve(F& f, const char* name) {
    // A missing export leaves a null pointer, which SetUp turns into a failure before a test can
    // call it. The cast itself checks nothing about the signature.
    f = reinterpret_cast<F>(GetProcAddress(dll.get(), name));
  }
};

Engine& TheEngine() {
  // Loaded at first use and shared by all tests, so state set inside the DLL, such as the pass
  // observer, carries over from one test to the next unless it is cleared.
  static Engine engine;
  return engine;
}

// A scratch image file in the temporary folder, removed afterwards.
class Image {
 public:
  Image(uint64_t size, uint8_t fill) {
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // Passing 0 makes Windows pick a unique name and create the file, so even an image of size 0
    // exists on disk.
    GetTempFileNameW(dir, L"vel", 0, name);
    path_ = name;
    std::vector<uint8_t> data(static_cast<size_t>(size), fill);
    Write(0, data);
  }
  ~Image() { DeleteFileW(path_.c_str()); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  const std::wstring& path() const { return path_; }

  std::vector<uint8_t> Read() const {
    // Sharing both reading and writing lets this open succeed while the engine still has the image
    // open for writing, as it may during the pass observer.
    framework::unique_hfile f(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    GetFileSizeEx(f.get(), &size);
    std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ReadFile(f.get(), data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    // Cutting the data to what was really read makes a failed read show up as a wrong size instead
    // of as zero bytes, which would look like an erased image.
    data.resize(got);
    return data;
  }
  void Write(uint64_t offset, const std::vector<uint8_t>& data) const {
    // OPEN_ALWAYS keeps existing content, so writing a single byte leaves the rest of the image as
    // it was.
    framework::unique_hfile f(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, 0, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(f.get(), at, nullptr, FILE_BEGIN);
    DWORD done = 0;
    WriteFile(f.get(), data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
  }

 private:
  std::wstring path_;
};

struct Progress {
  std::vector<int> codes;
  std::vector<unsigned long long> bytesLeft;
  std::vector<double> speeds;
  std::atomic<bool> abortAtFirst{false};
  volatile unsigned char abortFlag = 0;
  std::atomic<uint64_t> abortSetAt{0};
};

// Runs inside the shredTarget call and appends to plain vectors without a lock; the tests read
// them only after that call has returned. The id must come back as the 42 that was passed in.
void __stdcall OnProgress(void* context, unsigned id, int code, unsigned long long bytesLeft, unsigned long long,
                          double speed) {
  auto* p = static_cast<Progress*>(context);
  EXPECT_EQ(id, 42u);
  p->codes.push_back(code);
  p->bytesLeft.push_back(bytesLeft);
  p->speeds.push_back(speed);
}

// What each pass left in the image, checked while the engine waits before reading the pass back.
struct PassCheck {
  const Image* image = nullptr;
  // Carried from one pass to the next: a later random pass must differ from it, and a complement
  // pass is checked against it, so the passes have to be observed in order.
  std::vector<uint8_t> lastRandom;
  unsigned passes = 0;
  unsigned fixedPasses = 0;
  uint64_t flipAt = UINT64_MAX;  // flip one byte of the last pass before it is read back
  std::vector<std::string> failures;
};

// Called between the flush of a pass and its read-back. Kind 0 is a repeating pattern, kind 1 is
// random data, and any other kind is taken as the complement of the last random pass.
void __stdcall OnPassWritten(void* context, unsigned index, unsigned count, int kind, const unsigned char* pattern,
                             unsigned period) {
  auto* c = static_cast<PassCheck*>(context);
  std::vector<uint8_t> data = c->image->Read();
  ++c->passes;
  char where[64];
  std::snprintf(where, sizeof where, "pass %u of %u", index, count);
  if (kind == 0) {
    ++c->fixedPasses;
    for (size_t i = 0; i < data.size(); ++i) {
      // The pattern runs on from the start of the image and does not restart at a sector or chunk:
      // with a period of 3, byte 4 must equal pattern[1].
      if (data[i] != pattern[i % period]) {
        c->failures.push_back(std::string(where) + ": fixed pattern wrong at " + std::to_string(i));
        break;
      }
    }
  } else if (kind == 1) {
    size_t distinct = 0;
    bool seen[256] = {};
    for (uint8_t b : data) distinct += !seen[b], seen[b] = true;
    // An image of about 1 MiB holds each byte value some 4096 times on average if it is random, so
    // a missing value means it is not. The comparison catches a repeated random stream; on the
    // first random pass lastRandom is empty and cannot match.
    if (distinct < 256 || data == c->lastRandom)
      c->failures.push_back(std::string(where) + ": not a fresh random pass");
    c->lastRandom = data;
  } else {
    for (size_t i = 0; i < data.size(); ++i) {
      // The operand of ~ is widened to int, so the cast back to a byte is needed: ~0x0F gives
      // 0xFFFFFFF0, which becomes 0xF0.
      if (data[i] != static_cast<uint8_t>(~c->lastRandom[i])) {
        c->failures.push_back(std::string(where) + ": not the complement at " + std::to_string(i));
        break;
      }
    }
  }
  // The index counts from 0, so this is the last pass. Flipping a bit with XOR changes the byte
  // whatever it holds, and the write happens before the read-back that has to notice it.
  if (index + 1 == count && c->flipAt != UINT64_MAX) {
    std::vector<uint8_t> flipped{static_cast<uint8_t>(data[c->flipAt] ^ 0x10)};
    c->image->Write(c->flipAt, flipped);
  }
}

class EngineDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheEngine().dll) << "TVRVelmorad.dll did not load";
    ASSERT_TRUE(TheEngine().rounds && TheEngine().shredDisk && TheEngine().shredTarget && TheEngine().setObserver &&
                TheEngine().createFile);
  }
  // The observer's context points at a PassCheck on the test's stack; left registered, a later
  // test's erasure would call back into a dead object.
  void TearDown() override { TheEngine().setObserver(nullptr, nullptr); }

  int Shred(const Image& image, int algorithm, Progress& progress, PassCheck* check = nullptr) {
    if (check) {
      check->image = &image;
      // Registered only when a check is given, after its image has been set, because the observer
      // reads the image through that pointer.
      TheEngine().setObserver(&OnPassWritten, check);
    }
    return TheEngine().shredTarget(image.path().c_str(), 42, algorithm, &OnProgress, &progress, 0, &progress.abortFlag);
  }
};

TEST_F(EngineDllTest, RoundsComeFromTheMethodTable) {
  for (const velmorad::AlgorithmInfo& info : velmorad::kAlgorithms)
    EXPECT_EQ(TheEngine().rounds(info.number), info.rounds);
  for (int unknown : {-1, 8, 99, 103, 150}) EXPECT_EQ(TheEngine().rounds(unknown), 0) << unknown;
}

// Every method: each pass writes its pattern over the whole image, the image ends in the last one,
// and progress never falls and ends at 100 with nothing left.
TEST_F(EngineDllTest, EveryMethodWritesItsPassesAndEndsInItsFinalPattern) {
  for (const velmorad::AlgorithmInfo& info : velmorad::kAlgorithms) {
    // The image is smaller than one chunk and one sector longer than a full MiB, so each pass is a
    // single short chunk.
    Image image(1 * MiB + 512, 0xC3);
    Progress progress;
    PassCheck check;
    ASSERT_EQ(Shred(image, info.number, progress, &check), TVR_SHRED_OK) << info.number;
    EXPECT_EQ(check.passes, static_cast<unsigned>(info.rounds)) << info.number;
    for (const std::string& f : check.failures) ADD_FAILURE() << "method " << info.number << ": " << f;
    ASSERT_FALSE(progress.codes.empty());
    for (size_t i = 1; i < progress.codes.size(); ++i) {
      EXPECT_GE(progress.codes[i], progress.codes[i - 1]);
      EXPECT_LE(progress.bytesLeft[i], progress.bytesLeft[i - 1]);
    }
    EXPECT_EQ(progress.codes.back(), 100);
    EXPECT_EQ(progress.bytesLeft.back(), 0u);
    for (double s : progress.speeds) EXPECT_GE(s, 0.0);
  }
}

TEST_F(EngineDllTest, SizesBesideAChunkMultipleAreWrittenToTheirLastByte) {
  // The last: an image that ends in part of a sector.
  for (uint64_t size : {2 * kChunk - 512, 2 * kChunk + 512, 1 * MiB + 100}) {
    Image image(size, 0x77);
    Progress progress;
    ASSERT_EQ(Shred(image, 101, progress), TVR_SHRED_OK) << size;
    std::vector<uint8_t> data = image.Read();
    ASSERT_EQ(data.size(), size);
    // Method 101 leaves zeros, and the image began as 0x77, so a byte that was skipped lowers the
    // count.
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<std::ptrdiff_t>(size)) << size;
  }
}

TEST_F(EngineDllTest, VerificationCatchesOneFlippedByte) {
  for (int algorithm : {101, velmorad::kDefaultAlgorithm}) {
    Image image(1 * MiB, 0x00);
    Progress progress;
    PassCheck check;
    // This is byte 524291, in the middle of the image and off any sector boundary, and it is
    // flipped only in the last pass, so the passes before it verify normally.
    check.flipAt = 512 * 1024 + 3;
    EXPECT_EQ(Shred(image, algorithm, progress, &check), TVR_SHRED_MEDIA_FAILURE) << algorithm;
    EXPECT_NE(progress.codes.back(), 100);
  }
}

TEST_F(EngineDllTest, AbortReturnsPromptly) {
  // The image and method must keep the engine busy for more than the 150 ms before the abort; an
  // erasure that ended sooner would return TVR_SHRED_OK and fail the test.
  Image image(64 * MiB, 0x00);
  Progress progress;
  std::thread operatorClicks([&] {
    ::Sleep(150);
    // The time is taken before the flag is set, so the measured delay can come out slightly too
    // long but not too short.
    progress.abortSetAt = GetTickCount64();
    progress.abortFlag = 1;
  });
  int result = Shred(image, 6, progress);
  const uint64_t returnedAt = GetTickCount64();
  operatorClicks.join();
  EXPECT_EQ(result, TVR_SHRED_ABORTED);
  EXPECT_LT(returnedAt - progress.abortSetAt, 1000u);
}

TEST_F(EngineDllTest, BadRequestsFailWithTheirCodes) {
  Progress progress;
  Image image(1 * MiB, 0x11);
  EXPECT_EQ(Shred(image, 99, progress), TVR_SHRED_UNKNOWN_ALGORITHM);
  // An unknown method has to be rejected before the first write, so the original fill must still
  // be there.
  EXPECT_EQ(image.Read(), std::vector<uint8_t>(1 * MiB, 0x11));
  EXPECT_EQ(TheEngine().shredTarget(L"C:\\no\\such\\image.bin", 42, 100, &OnProgress, &progress, 0, nullptr),
            TVR_SHRED_DISK_NOT_FOUND);
  EXPECT_EQ(TheEngine().shredTarget(nullptr, 42, 100, &OnProgress, &progress, 0, nullptr), TVR_SHRED_INTERNAL_ERROR);
  // This names a real disk number. The unknown method is what makes the engine turn the call down
  // before it opens a disk, so the 99 must not become a valid method.
  EXPECT_EQ(TheEngine().shredDisk(L'E', 1, 99, &OnProgress, &progress, 0, nullptr), TVR_SHRED_UNKNOWN_ALGORITHM);
  // Devices that are no whole disk, and a disk this machine does not have, are never written.
  for (const wchar_t* device : {L"\\\\.\\C:", L"\\\\.\\PhysicalDrive0"}) {
    const int code = TheEngine().shredTarget(device, 42, 100, &OnProgress, &progress, 0, nullptr);
    EXPECT_TRUE(code == TVR_SHRED_REFUSED_DISK || code == TVR_SHRED_DISK_NOT_FOUND) << code;
  }
  int result = TheEngine().shredDisk(0, 97, 100, &OnProgress, &progress, 0, nullptr);
  // Only failure is required, since the exact code may depend on the machine and the rights the
  // test runs with.
  EXPECT_LT(result, 0);
}

// A folder is no disk, and an empty file has nothing to erase: both are refused, neither is "faulty".
TEST_F(EngineDllTest, AFolderOrAnEmptyFileIsRefused) {
  Progress progress;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps test programs running side by side from colliding on the folder's name.
  std::wstring folder = std::wstring(temp) + L"vel-folder-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(TheEngine().shredTarget(folder.c_str(), 42, 100, &OnProgress, &progress, 0, nullptr),
            TVR_SHRED_REFUSED_DISK);
  RemoveDirectoryW(folder.c_str());
  Image empty(0, 0);
  EXPECT_EQ(Shred(empty, 100, progress), TVR_SHRED_REFUSED_DISK);
  EXPECT_TRUE(empty.Read().empty());
}

// Takes the command by value because CreateProcessW may write into the buffer it is given. Returns
// the exit code, or the system error if the program did not start; after a 60-second timeout the
// code is STILL_ACTIVE, 259. Callers cast it to int so that negative results compare correctly.
DWORD RunProgram(std::wstring command) {
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return GetLastError();
  }
  framework::unique_handle processHandle(process.hProcess), thread(process.hThread);
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

// Holds an erasure at its first progress report until the test lets it go on.
struct HeldJob {
  framework::unique_handle running{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  framework::unique_handle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  volatile unsigned char abortFlag = 0;
};

// Waits at every report, but release is a manual-reset event, so once it is set the later waits
// return at once. Until then the job cannot finish and keeps its claim on the file.
void __stdcall HoldAtFirstReport(void* context, unsigned, int, unsigned long long, unsigned long long, double) {
  auto* job = static_cast<HeldJob*>(context);
  SetEvent(job->running.get());
  WaitForSingleObject(job->release.get(), 20000);
}

// Two erasures of one file (by another name of it, from this program and from another) would overwrite
// each other's passes and both fail as "media failure"; the second is refused at once and the first
// goes on to a verified end.
TEST_F(EngineDllTest, ASecondErasureOfTheSameTargetIsRefusedAndTheFirstGoesOn) {
  Image image(8 * MiB, 0x5A);
  const std::wstring link = image.path() + L".link";
  // A hard link has the same volume serial number and file index as the image, so both paths lead
  // to the same claim.
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), image.path().c_str(), nullptr));
  HeldJob held;
  std::atomic<int> firstResult{0};
  // A separate thread is needed here because a second request from the owning thread would be
  // granted the same mutex again.
  std::thread first([&] {
    firstResult = TheEngine().shredTarget(image.path().c_str(), 1, 102, &HoldAtFirstReport, &held, 0, &held.abortFlag);
  });
  ASSERT_EQ(WaitForSingleObject(held.running.get(), 20000), WAIT_OBJECT_0);

  Progress progress;
  EXPECT_EQ(TheEngine().shredTarget(link.c_str(), 42, 101, &OnProgress, &progress, 0, nullptr),
            TVR_SHRED_TARGET_IN_USE);
  std::wstring exe(MAX_PATH, L'\0');
  // Drops the unused null characters after the path, which would otherwise stay part of the
  // string.
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), MAX_PATH));
  const std::wstring probe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"engine_shred_probe.exe";
  // The other process shares no memory with this one, so its refusal shows that the claim holds
  // across the system. The quotes keep paths with spaces in one argument.
  EXPECT_EQ(static_cast<int>(RunProgram(L"\"" + probe + L"\" \"" + image.path() + L"\" 101")), TVR_SHRED_TARGET_IN_USE);

  SetEvent(held.release.get());
  first.join();
  EXPECT_EQ(firstResult, TVR_SHRED_OK);
  EXPECT_EQ(image.Read(), std::vector<uint8_t>(8 * MiB, 0x00)) << "the first erasure's last pass, verified";
  EXPECT_EQ(static_cast<int>(RunProgram(L"\"" + probe + L"\" \"" + link + L"\" 101")), TVR_SHRED_OK)
      << "free again once the first has ended";
  // Image deletes only its own name, and the file's data stays on disk until the last link is
  // gone.
  DeleteFileW(link.c_str());
}

TEST_F(EngineDllTest, CreateFileHandsBackARealHandle) {
  Image image(4096, 0x00);
  HANDLE h = TheEngine().createFile(image.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(TheEngine().createFile(L"C:\\no\\such\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // The folder is missing, not just the file, hence this error. It must be read before another
  // system call replaces it, and the DLL has to leave it intact on its way out.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
