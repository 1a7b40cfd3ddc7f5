#include "components/engine/shred_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/algorithms.h"
#include "components/engine/tests/faulty_target.h"

namespace velmorad {
namespace {

using testing::Faults;
using testing::FaultyTarget;

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;
constexpr uint32_t kChunk = 64 * KiB;

EraseKey FixedKey() {
  EraseKey key{};
  key.fill(0x5A);
  return key;
}

struct JobRun {
  int result = 0;
  std::vector<ProgressReport> reports;
  std::vector<std::vector<uint8_t>> passImages;  // the target after each pass was written
};

JobRun Shred(FaultyTarget& target, int algorithm, const KeyStream& keys, const JobHooks& extra = {},
             const volatile unsigned char* abortFlag = nullptr, unsigned laneThreads = ~0u, IoPool* ioPool = nullptr) {
  JobRun run;
  JobHooks hooks = extra;
  hooks.progress = [&](const ProgressReport& r) {
    run.reports.push_back(r);
    if (extra.progress) extra.progress(r);
  };
  hooks.passWritten = [&](unsigned index, unsigned count, const PassPattern& p) {
    run.passImages.push_back(target.Contents());
    if (extra.passWritten) extra.passWritten(index, count, p);
  };
  JobSettings settings;
  settings.chunkBytes = kChunk;
  settings.reportIntervalMs = 0;
  settings.pollMs = 1;
  settings.laneThreads = laneThreads;
  settings.ioPool = ioPool;
  run.result = RunShredJob(target, PlanPasses(algorithm, keys), keys, abortFlag, hooks, settings);
  return run;
}

std::vector<uint8_t> Expected(const PassPattern& pass, const KeyStream& keys, uint64_t size) {
  std::vector<uint8_t> out(static_cast<size_t>(size));
  FillPass(pass, keys, 0, out.data(), out.size());
  return out;
}

// Every method writes each of its passes over the whole disk, the last byte included, ends in its final
// pattern, and reports progress that never falls and ends at 100; with lane threads and without
// (a single-processor machine).
TEST(ShredJobTest, EveryMethodWritesEveryPassToTheLastByte) {
  KeyStream keys(FixedKey());
  for (const AlgorithmInfo& info : kAlgorithms) {
    for (uint64_t size : {2 * kChunk - 512, 2 * kChunk + 512, 12 * kChunk}) {
      FaultyTarget target(size);
      const unsigned lanes = size > 4 * kChunk ? 0 : 3;
      JobRun run = Shred(target, info.number, keys, {}, nullptr, lanes);
      ASSERT_EQ(run.result, TVR_SHRED_OK) << info.number;
      std::vector<PassPattern> passes = PlanPasses(info.number, keys);
      ASSERT_EQ(run.passImages.size(), passes.size());
      for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_TRUE(run.passImages[i] == Expected(passes[i], keys, size)) << info.number << " pass " << i;
      }
      EXPECT_TRUE(target.Contents() == Expected(passes.back(), keys, size)) << info.number;
      EXPECT_EQ(target.Verifications(), passes.size() + 1) << "probe and one read-back per pass";
      EXPECT_FALSE(target.ReadOutsideVerify());
      ASSERT_FALSE(run.reports.empty());
      for (size_t i = 1; i < run.reports.size(); ++i) {
        EXPECT_GE(run.reports[i].percent, run.reports[i - 1].percent);
        EXPECT_LE(run.reports[i].bytesLeft, run.reports[i - 1].bytesLeft);
      }
      EXPECT_EQ(run.reports.back().percent, 100);
      EXPECT_EQ(run.reports.back().bytesLeft, 0u);
    }
  }
}

TEST(ShredJobTest, KeepsSeveralWritesInFlight) {
  FaultyTarget target(1 * MiB, Faults{.holdUntilInFlight = 4});
  ASSERT_EQ(Shred(target, 0, KeyStream(FixedKey())).result, TVR_SHRED_OK);
  EXPECT_EQ(target.MostInFlight(), 4u);
}

TEST(ShredJobTest, VerificationCatchesOneFlippedByte) {
  KeyStream keys(FixedKey());
  const struct {
    int algorithm;
    uint64_t at;
  } kCases[] = {{0, 0}, {101, 2 * kChunk - 1}, {100, kChunk + 17}, {1, 3}};
  for (const auto& c : kCases) {
    FaultyTarget target(2 * kChunk);
    JobHooks flip;
    flip.passWritten = [&](unsigned index, unsigned count, const PassPattern&) {
      if (index == count - 1) target.Flash()[c.at] ^= 0x01;
    };
    EXPECT_EQ(Shred(target, c.algorithm, keys, flip).result, TVR_SHRED_MEDIA_FAILURE) << c.algorithm << " at " << c.at;
  }
}

// What real sticks do wrong: each ends as a failure with its own code, whatever the method.
TEST(ShredJobTest, FaultyDevicesFailWithTheirCodes) {
  const struct {
    const char* name;
    uint64_t claimed;
    Faults faults;
    int expected;
  } kCases[] = {
      {"wrap-around", 4 * MiB, Faults{.realBytes = 1 * MiB, .wrapsAround = true}, TVR_SHRED_MEDIA_FAILURE},
      {"limbo", 4 * MiB, Faults{.realBytes = 1 * MiB, .wrapsAround = false}, TVR_SHRED_MEDIA_FAILURE},
      {"write-protected", 1 * MiB, Faults{.writeError = ERROR_WRITE_PROTECT}, TVR_SHRED_WRITE_PROTECTED},
      {"access denied", 1 * MiB, Faults{.writeError = ERROR_ACCESS_DENIED}, TVR_SHRED_ACCESS_DENIED},
      {"removed", 2 * MiB, Faults{.removedAfterBytes = 1 * MiB}, TVR_SHRED_WRITE_ERROR},
      {"short writes", 1 * MiB, Faults{.shortWrites = true}, TVR_SHRED_WRITE_ERROR},
      {"read errors", 1 * MiB, Faults{.readError = ERROR_CRC}, TVR_SHRED_MEDIA_FAILURE},
      {"removed while verifying", 1 * MiB, Faults{.readError = ERROR_DEVICE_NOT_CONNECTED}, TVR_SHRED_WRITE_ERROR},
  };
  KeyStream keys(FixedKey());
  for (const auto& c : kCases) {
    for (int algorithm : {kDefaultAlgorithm, 0, 4}) {
      FaultyTarget target(c.claimed, c.faults);
      EXPECT_EQ(Shred(target, algorithm, keys).result, c.expected) << c.name << ", method " << algorithm;
      EXPECT_EQ(target.InFlight(), 0u) << c.name;
    }
  }
}

// A device that never finishes its requests: the abort cancels them and waits for them to end, whether
// the one request of the capacity probe hangs or those of every lane during a pass.
TEST(ShredJobTest, AbortCancelsRequestsThatHang) {
  const struct {
    const char* name;
    Faults faults;
  } kCases[] = {{"probe", Faults{.waitsPerRequest = 100000000}}, {"pass", Faults{.hangsAfterBytes = 2 * MiB}}};
  for (const auto& c : kCases) {
    FaultyTarget target(8 * MiB, c.faults);
    volatile unsigned char abortFlag = 0;
    std::atomic<uint64_t> setAt{0};
    std::thread operatorClicks([&] {
      ::Sleep(100);
      setAt = GetTickCount64();
      abortFlag = 1;
    });
    JobRun run = Shred(target, kDefaultAlgorithm, KeyStream(FixedKey()), {}, &abortFlag);
    const uint64_t returnedAt = GetTickCount64();
    operatorClicks.join();
    EXPECT_EQ(run.result, TVR_SHRED_ABORTED) << c.name;
    EXPECT_EQ(target.InFlight(), 0u) << c.name;
    EXPECT_LT(returnedAt - setAt, 1000u) << c.name;
    if (c.faults.hangsAfterBytes < 8 * MiB) {
      EXPECT_EQ(target.MostInFlight(), 4u) << "every lane hangs";
    }
  }
}

// The I/O workers are shared: a stick whose requests never end holds only the workers waiting for it,
// and another erasure beside it still runs to its end, even in a pool that keeps a single worker.
TEST(ShredJobTest, AStalledStickNeverHoldsUpAnotherErasure) {
  IoPool pool(1, 50);
  FaultyTarget stalled(8 * MiB, Faults{.hangsAfterBytes = 1 * MiB});
  volatile unsigned char abortFlag = 0;
  JobRun stalledRun;
  std::thread stalledJob(
      [&] { stalledRun = Shred(stalled, kDefaultAlgorithm, KeyStream(FixedKey()), {}, &abortFlag, ~0u, &pool); });
  const uint64_t giveUpAt = GetTickCount64() + 5000;
  while (stalled.InFlight() < 4 && GetTickCount64() < giveUpAt) ::Sleep(1);
  EXPECT_EQ(stalled.InFlight(), 4u) << "every lane of the stalled stick waits";
  FaultyTarget healthy(1 * MiB);
  EXPECT_EQ(Shred(healthy, 100, KeyStream(FixedKey()), {}, nullptr, ~0u, &pool).result, TVR_SHRED_OK);
  abortFlag = 1;
  stalledJob.join();
  EXPECT_EQ(stalledRun.result, TVR_SHRED_ABORTED);
  EXPECT_EQ(stalled.InFlight(), 0u);
}

TEST(ShredJobTest, AbortDuringThePassesStopsWithinAChunk) {
  FaultyTarget target(4 * MiB, Faults{.waitsPerRequest = 1});
  volatile unsigned char abortFlag = 0;
  JobHooks hooks;
  hooks.progress = [&](const ProgressReport& r) {
    if (r.percent >= 10) abortFlag = 1;
  };
  JobRun run = Shred(target, kDefaultAlgorithm, KeyStream(FixedKey()), hooks, &abortFlag);
  EXPECT_EQ(run.result, TVR_SHRED_ABORTED);
  EXPECT_EQ(target.InFlight(), 0u);
  EXPECT_LT(run.reports.back().percent, 20);
}

// The capacity probe issues one sector request at a time; a callback that takes its time (the program's
// waits for its lock) must not stand between them. Here the callback waits for the probe to finish.
TEST(ShredJobTest, ASlowProgressCallbackNeverHoldsUpTheCapacityProbe) {
  FaultyTarget target(4 * MiB);
  const unsigned probeRequests = static_cast<unsigned>(2 * ProbeOffsets(4 * MiB, 512).size());
  int calls = 0;
  bool probeWaitedForTheCallback = false;
  JobHooks hooks;
  hooks.progress = [&](const ProgressReport&) {
    // The first report comes before the probe starts.
    if (++calls != 2) return;
    const uint64_t giveUpAt = GetTickCount64() + 5000;
    while (target.SectorRequestsDone() < probeRequests && GetTickCount64() < giveUpAt) ::Sleep(1);
    probeWaitedForTheCallback = target.SectorRequestsDone() < probeRequests;
  };
  EXPECT_EQ(Shred(target, kDefaultAlgorithm, KeyStream(FixedKey()), hooks).result, TVR_SHRED_OK);
  EXPECT_FALSE(probeWaitedForTheCallback);
}

// A stick whose cache takes long to flush: the job keeps reporting (the same percent, the same bytes
// left) and watching the abort flag while it flushes, and flushes in steps behind the writes, so that no
// flush has a whole pass to write and an abort never waits for one.
TEST(ShredJobTest, ProgressAndAbortGoOnWhileTheDeviceFlushes) {
  constexpr unsigned kFlushMsPerMiB = 20;
  constexpr uint64_t kSize = 64 * MiB;
  for (bool abortWhileFlushing : {false, true}) {
    SCOPED_TRACE(abortWhileFlushing ? "abort" : "to the end");
    FaultyTarget target(kSize, Faults{.flushMsPerMiB = kFlushMsPerMiB});
    volatile unsigned char abortFlag = 0;
    bool probed = false;
    int reportsWhileFlushing = 0;
    JobHooks hooks;
    hooks.probed = [&] { probed = true; };
    hooks.progress = [&](const ProgressReport&) {
      if (!probed || !target.Flushing()) return;
      ++reportsWhileFlushing;
      if (abortWhileFlushing) abortFlag = 1;
    };
    JobRun run = Shred(target, 101, KeyStream(FixedKey()), hooks, &abortFlag);
    EXPECT_GT(reportsWhileFlushing, 0);
    EXPECT_LE(target.MostFlushedAtOnce() * kFlushMsPerMiB / MiB, 1000u) << "ms of one flush";
    if (abortWhileFlushing) {
      EXPECT_EQ(run.result, TVR_SHRED_ABORTED);
      EXPECT_EQ(target.Verifications(), 1u) << "only the probe read back";
    } else {
      EXPECT_EQ(run.result, TVR_SHRED_OK);
    }
  }
}

TEST(ShredJobTest, ProbeStampsTheWholeRange) {
  std::vector<uint64_t> offsets = ProbeOffsets(4 * MiB, 512);
  EXPECT_EQ(offsets.front(), 0u);
  EXPECT_EQ(offsets.back(), 4 * MiB - 512);
  for (uint64_t power : {512 * KiB, 1 * MiB, 2 * MiB}) {
    EXPECT_NE(std::find(offsets.begin(), offsets.end(), power), offsets.end()) << power;
  }
  for (uint64_t o : offsets) EXPECT_EQ(o % 512, 0u);
  EXPECT_TRUE(ProbeOffsets(100, 512).empty());
}

}  // namespace
}  // namespace velmorad
