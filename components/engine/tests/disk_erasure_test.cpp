/*
 * Runs EraseDisk against a simulated machine held in memory and checks the result it returns, what
 * it opened, locked and logged, and how long it slept. FakeDiskSystem answers questions about
 * disks, volumes and paths from plain fields that a test edits before the call, and its log,
 * opened and slept fields are read afterwards as evidence. The order of log entries matters,
 * because the tests use it to show that locks outlast the work. The fakes share no state with one
 * another, so a refusal that crosses from one to another comes from the claim on the disk number.
 */
#include "components/engine/disk_erasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/tests/faulty_target.h"
#include "framework/unique_resource.h"

namespace velmorad {
namespace {

// A simulated machine: disk 0 holds C: (Windows, the page file, the program), disk 1 a stick with two
// volumes (E: and one without a letter), disk 2 holds D:.
class FakeDiskSystem final : public DiskSystem {
 public:
  struct Volume {
    std::wstring path;
    wchar_t letter;
    std::vector<DWORD> disks;
    int lockRefusals = 0;  // -1: another program holds it for good
  };

  std::map<unsigned, uint64_t> disks{{0, 1 << 20}, {1, 1 << 20}, {2, 1 << 20}};
  std::vector<Volume> volumes{{L"\\\\?\\Volume{c}\\", L'C', {0}},
                              {L"\\\\?\\Volume{e}\\", L'E', {1}},
                              {L"\\\\?\\Volume{hidden}\\", 0, {1}},
                              {L"\\\\?\\Volume{d}\\", L'D', {2}}};
  std::vector<std::wstring> protectedPaths{L"C:\\Windows", L"C:\\pagefile.sys", L"C:\\Perimo\\TVRVelmorad.dll",
                                           L"C:\\Perimo\\Perimo.exe"};
  DWORD openError = ERROR_SUCCESS;
  DWORD writable = ERROR_SUCCESS;
  std::vector<std::wstring> log;
  std::vector<unsigned> opened;
  // Sleeps are added up instead of waited out, so a test of a five-second wait finishes at once.
  DWORD slept = 0;

  // A preset openError wins over the lookup, and only successful opens reach opened; an empty
  // opened therefore shows that no disk was handed out.
  DWORD OpenDisk(unsigned deviceNumber, std::unique_ptr<BlockTarget>* disk) override {
    if (openError) return openError;
    auto it = disks.find(deviceNumber);
    if (it == disks.end()) return ERROR_FILE_NOT_FOUND;
    opened.push_back(deviceNumber);
    *disk = std::make_unique<testing::FaultyTarget>(it->second);
    return ERROR_SUCCESS;
  }
  DWORD CheckWritable(BlockTarget&) override { return writable; }
  void UpdateProperties(BlockTarget&) override { log.push_back(L"update"); }
  std::vector<std::wstring> Volumes() override {
    std::vector<std::wstring> out;
    for (const Volume& v : volumes) out.push_back(v.path);
    return out;
  }
  DWORD DisksOfVolume(const std::wstring& volume, std::vector<DWORD>* out) override {
    for (const Volume& v : volumes) {
      // Matches the volume's own path or a drive root such as "E:\". The check for letter 0 keeps
      // the volume without a letter from matching a root, and the comparison is exact, so "e:\"
      // finds nothing.
      if (v.path == volume || (v.letter && volume == std::wstring{v.letter, L':', L'\\'})) {
        *out = v.disks;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  }
  // A share succeeds with an empty list, meaning no local disk is involved, while an unknown drive
  // fails. For "C:\Windows" the first three characters, "C:\", are looked up as a volume root.
  DWORD DisksOfPath(const std::wstring& path, std::vector<DWORD>* out) override {
    if (path.rfind(L"\\\\", 0) == 0) {
      out->clear();  // a network share
      return ERROR_SUCCESS;
    }
    return DisksOfVolume(path.substr(0, 3), out) == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  }
  std::vector<std::wstring> ProtectedPaths() override { return protectedPaths; }
  DWORD OpenVolume(const std::wstring& volume, std::unique_ptr<VolumeLock>* lock) override {
    for (Volume& v : volumes) {
      // The lock keeps a reference into volumes, so that vector must not grow or shrink while a
      // lock is alive. With no match, *lock stays untouched and the result relies on the caller
      // having passed an empty pointer.
      if (v.path == volume) *lock = std::make_unique<Lock>(*this, v);
    }
    return *lock ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  void Sleep(DWORD ms) override { slept += ms; }

  bool Logged(const std::wstring& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
  // An entry that was never logged yields log.size(), which is past the position of every real
  // entry.
  size_t Position(const std::wstring& entry) const { return std::find(log.begin(), log.end(), entry) - log.begin(); }

 private:
  class Lock final : public VolumeLock {
   public:
    Lock(FakeDiskSystem& system, Volume& volume) : system_(system), volume_(volume) {}
    ~Lock() override {
      // Logged only after a successful TryLock, so an unlock entry shows that the lock was both
      // gained and given up.
      if (locked_) system_.log.push_back(L"unlock " + volume_.path);
    }
    DWORD TryLock() override {
      if (volume_.lockRefusals != 0) {
        // A positive count is used up one attempt at a time: with 3, three attempts fail and the
        // fourth succeeds. A value of -1 is left alone and so never reaches zero.
        if (volume_.lockRefusals > 0) --volume_.lockRefusals;
        return ERROR_ACCESS_DENIED;
      }
      locked_ = true;
      system_.log.push_back(L"lock " + volume_.path);
      return ERROR_SUCCESS;
    }
    DWORD Dismount() override {
      system_.log.push_back(L"dismount " + volume_.path);
      return ERROR_SUCCESS;
    }

   private:
    FakeDiskSystem& system_;
    Volume& volume_;
    bool locked_ = false;
  };
};

int Erase(FakeDiskSystem& system, wchar_t letter, unsigned disk, int algorithm = 101,
          std::vector<ProgressReport>* reports = nullptr) {
  DiskErasureSettings settings;
  settings.job.chunkBytes = 64 * 1024;
  JobHooks hooks;
  if (reports) hooks.progress = [reports](const ProgressReport& r) { reports->push_back(r); };
  return EraseDisk(system, letter, disk, algorithm, nullptr, hooks, settings);
}

TEST(DiskErasureTest, LocksEveryVolumeOfTheDiskForTheWholeJob) {
  FakeDiskSystem system;
  ASSERT_EQ(Erase(system, L'e', 1), TVR_SHRED_OK);
  for (const wchar_t* v : {L"\\\\?\\Volume{e}\\", L"\\\\?\\Volume{hidden}\\"}) {
    EXPECT_TRUE(system.Logged(std::wstring(L"lock ") + v)) << v;
    EXPECT_TRUE(system.Logged(std::wstring(L"dismount ") + v)) << v;
    // UpdateProperties stands for the end of the work here: an unlock logged before it would mean
    // the volume was let go too early.
    EXPECT_LT(system.Position(L"update"), system.Position(std::wstring(L"unlock ") + v)) << v;
  }
  EXPECT_FALSE(system.Logged(L"lock \\\\?\\Volume{c}\\"));
  EXPECT_FALSE(system.Logged(L"lock \\\\?\\Volume{d}\\"));
}

TEST(DiskErasureTest, RefusesDisksThatMustNotBeErased) {
  const struct {
    const char* name;
    wchar_t letter;
    unsigned disk;
    std::vector<std::wstring> protectedPaths;
  } kCases[] = {
      {"the Windows disk", 0, 0, {L"C:\\Windows"}},
      {"a page file's disk", L'D', 2, {L"C:\\Windows", L"D:\\pagefile.sys"}},
      {"the engine's disk", L'E', 1, {L"C:\\Windows", L"E:\\Perimo\\TVRVelmorad.dll"}},
      {"a letter of another disk", L'C', 1, {L"C:\\Windows"}},
      {"a letter of no volume", L'Q', 1, {L"C:\\Windows"}},
      {"a protected file on no known disk", L'E', 1, {L"Z:\\Windows"}},
  };
  for (const auto& c : kCases) {
    FakeDiskSystem system;
    system.protectedPaths = c.protectedPaths;
    EXPECT_EQ(Erase(system, c.letter, c.disk), TVR_SHRED_REFUSED_DISK) << c.name;
    // Refusal has to come before the disk is opened or a volume locked, so both records must still
    // be empty.
    EXPECT_TRUE(system.opened.empty()) << c.name;
    EXPECT_TRUE(system.log.empty()) << c.name;
  }
}

TEST(DiskErasureTest, ProgramOnANetworkShareDoesNotBlockErasure) {
  FakeDiskSystem system;
  system.protectedPaths = {L"C:\\Windows", L"\\\\server\\tools\\TVRVelmorad.dll"};
  EXPECT_EQ(Erase(system, 0, 1), TVR_SHRED_OK);
}

TEST(DiskErasureTest, RetriesALockAnotherProgramHoldsThenGivesUp) {
  FakeDiskSystem system;
  // Index 2 is the volume without a letter, the second one on disk 1. Volume E is therefore
  // already locked when the refusals begin, which lets the second half check that it is released.
  system.volumes[2].lockRefusals = 3;
  EXPECT_EQ(Erase(system, L'E', 1), TVR_SHRED_OK);
  EXPECT_EQ(system.slept, 3 * 200u);

  FakeDiskSystem held;
  held.volumes[2].lockRefusals = -1;
  std::vector<ProgressReport> reports;
  EXPECT_EQ(Erase(held, L'E', 1, 101, &reports), TVR_SHRED_VOLUME_IN_USE);
  // With 200 ms a retry, the two bounds allow 25 to 29 retries: 5000 to 5800 ms.
  EXPECT_GE(held.slept, 5000u);
  EXPECT_LT(held.slept, 6000u);
  // The caller keeps hearing from the job while it waits: one report per retry, at 0 percent.
  EXPECT_EQ(reports.size(), held.slept / 200);
  for (const ProgressReport& r : reports) EXPECT_EQ(r.percent, 0);
  // The volume it did lock is released again, and nothing was written.
  EXPECT_TRUE(held.Logged(L"unlock \\\\?\\Volume{e}\\"));
  EXPECT_FALSE(held.Logged(L"update"));
}

TEST(DiskErasureTest, FailuresBeforeWritingHaveTheirCodes) {
  FakeDiskSystem notFound, denied, protectedMedium, unknownMethod;
  denied.openError = ERROR_ACCESS_DENIED;
  protectedMedium.writable = ERROR_WRITE_PROTECT;
  // Disk 7 is not in the map. Letter 0 leaves no letter to disagree with the number, so the
  // missing disk itself decides the result.
  EXPECT_EQ(Erase(notFound, 0, 7), TVR_SHRED_DISK_NOT_FOUND);
  EXPECT_EQ(Erase(denied, L'E', 1), TVR_SHRED_ACCESS_DENIED);
  EXPECT_EQ(Erase(protectedMedium, L'E', 1), TVR_SHRED_WRITE_PROTECTED);
  EXPECT_EQ(Erase(unknownMethod, L'E', 1, 99), TVR_SHRED_UNKNOWN_ALGORITHM);
  EXPECT_TRUE(unknownMethod.opened.empty());
}

// Two erasures of one disk would overwrite each other's passes and both end as a media failure; the
// second is refused at once, before it opens or locks anything, and the first goes on. Another disk is
// not held up.
TEST(DiskErasureTest, ASecondErasureOfADiskIsRefusedWhileTheFirstRuns) {
  FakeDiskSystem first, second, other;
  // Manual-reset events stay set: once secondDone is signalled, later progress reports pass
  // through the wait without stopping. The ten-second limits bound each wait if the other side
  // never signals.
  framework::unique_handle firstRunning(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  framework::unique_handle secondDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> firstResult{0};
  // The first job needs its own thread because the claim is a mutex owned by a thread, and Windows
  // grants a mutex again to the thread that already owns it.
  std::thread firstJob([&] {
    DiskErasureSettings settings;
    settings.job.chunkBytes = 64 * 1024;
    JobHooks hooks;
    hooks.progress = [&](const ProgressReport&) {
      SetEvent(firstRunning.get());
      WaitForSingleObject(secondDone.get(), 10000);
    };
    firstResult = EraseDisk(first, L'E', 1, 101, nullptr, hooks, settings);
  });
  ASSERT_EQ(WaitForSingleObject(firstRunning.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Erase(second, L'E', 1), TVR_SHRED_TARGET_IN_USE);
  EXPECT_TRUE(second.opened.empty());
  EXPECT_TRUE(second.log.empty()) << "no volume locked";
  // The claim's name contains the disk number, ending in "disk-1-0" for the first job and
  // "disk-2-0" here, so the two never meet.
  EXPECT_EQ(Erase(other, L'D', 2), TVR_SHRED_OK);
  SetEvent(secondDone.get());
  firstJob.join();
  EXPECT_EQ(firstResult, TVR_SHRED_OK);
  EXPECT_EQ(Erase(second, L'E', 1), TVR_SHRED_OK) << "free again once the first has ended";
}

}  // namespace
}  // namespace velmorad
