#include "components/engine/buffer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/shred_job.h"
#include "components/engine/tests/faulty_target.h"

namespace velmorad {
namespace {

constexpr uint32_t kChunk = 64 * 1024;

BufferLease AcquireOrGiveUp(BufferPool& pool, unsigned wanted) {
  return pool.Acquire(kChunk, wanted, 1, [] { return false; });
}

// One job gets all the lanes it asks for within the soft limit; every further job shrinks the share,
// and none gets less than one buffer while the memory limit has room.
TEST(BufferPoolTest, SharesTheFurtherLanesAmongTheJobsThatRun) {
  BufferPool pool(PoolLimits{8 * kChunk, 4 * kChunk});
  {
    BufferPool::Member one(pool);
    EXPECT_EQ(AcquireOrGiveUp(pool, 4).Count(), 4u);
    EXPECT_EQ(AcquireOrGiveUp(pool, 9).Count(), 4u) << "the whole soft limit";
  }
  BufferPool::Member a(pool), b(pool), c(pool), d(pool);
  std::vector<BufferLease> leases;
  for (int i = 0; i < 4; ++i) leases.push_back(AcquireOrGiveUp(pool, 4));
  for (const BufferLease& lease : leases) EXPECT_EQ(lease.Count(), 1u);
  leases.clear();
  EXPECT_EQ(pool.LentBytes(), 0u);
}

// Without room for a buffer a job waits for one to come back rather than failing, and gives up only
// when its caller says so.
TEST(BufferPoolTest, WaitsForRoomAndGivesUpWhenTold) {
  BufferPool pool(PoolLimits{2 * kChunk, kChunk});
  BufferPool::Member a(pool), b(pool);
  BufferLease held = AcquireOrGiveUp(pool, 2);
  BufferLease kept = AcquireOrGiveUp(pool, 2);
  ASSERT_EQ(held.Count() + kept.Count(), 2u);
  EXPECT_EQ(AcquireOrGiveUp(pool, 1).Count(), 0u);
  std::atomic<int> waits{0};
  std::thread giver([&] {
    while (waits < 3) std::this_thread::yield();
    held.Release();
  });
  BufferLease got = pool.Acquire(kChunk, 1, 1, [&] {
    ++waits;
    return true;
  });
  giver.join();
  EXPECT_EQ(got.Count(), 1u);
  EXPECT_GE(waits.load(), 3);
  EXPECT_LE(pool.MostLentBytes(), 2u * kChunk);
}

// Erasures that together want more buffers than the pool may lend take turns and all succeed, each
// verified; one aborted while it waits ends as aborted.
TEST(BufferPoolTest, ErasuresWaitForTheirShareAndSucceed) {
  BufferPool pool(PoolLimits{kChunk, kChunk});
  EraseKey key{};
  key.fill(0x21);
  KeyStream keys(key);
  JobSettings settings;
  settings.chunkBytes = kChunk;
  settings.pollMs = 1;
  settings.pool = &pool;
  std::vector<std::unique_ptr<testing::FaultyTarget>> targets;
  for (int i = 0; i < 4; ++i) targets.push_back(std::make_unique<testing::FaultyTarget>(6 * kChunk + 512));
  std::vector<int> results(targets.size());
  {
    std::vector<std::thread> jobs;
    for (size_t i = 0; i < targets.size(); ++i) {
      jobs.emplace_back(
          [&, i] { results[i] = RunShredJob(*targets[i], PlanPasses(100, keys), keys, nullptr, {}, settings); });
    }
    for (std::thread& t : jobs) t.join();
  }
  for (int r : results) EXPECT_EQ(r, TVR_SHRED_OK);
  EXPECT_EQ(pool.MostLentBytes(), kChunk);

  BufferPool::Member other(pool);
  BufferLease held = AcquireOrGiveUp(pool, 1);
  ASSERT_EQ(held.Count(), 1u);
  volatile unsigned char abortFlag = 0;
  std::atomic<bool> probed{false};
  JobHooks hooks;
  hooks.probed = [&] { probed = true; };
  std::thread aborter([&] {
    while (!probed) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    abortFlag = 1;
  });
  testing::FaultyTarget waiting(4 * kChunk);
  EXPECT_EQ(RunShredJob(waiting, PlanPasses(101, keys), keys, &abortFlag, hooks, settings), TVR_SHRED_ABORTED);
  aborter.join();
}

}  // namespace
}  // namespace velmorad
