/*
 * Checks the pass lists PlanPasses builds for the method numbers and the bytes FillPass produces
 * from single patterns. Describe turns a plan into a short string so that a whole sequence
 * compares at once; stream numbers do not appear in it and are checked on the patterns themselves.
 * Keys come from fixed seeds, which makes the plans repeatable, and two different seeds play the
 * part of two erasures.
 */
#include "components/engine/pass_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "components/engine/algorithms.h"

namespace velmorad {
namespace {

// The backend is named outright so that the results do not depend on whether the processor has AES
// instructions.
KeyStream KeysFrom(uint8_t seed) {
  EraseKey key{};
  key.fill(seed);
  return KeyStream(key, KeyStream::Backend::ChaCha20);
}

// "00 FF R C 924924" style: fixed bytes in hex, R random, C complement, X/x a per-erasure byte.
std::string Describe(const std::vector<PassPattern>& passes) {
  std::string out;
  char buf[8];
  for (const PassPattern& p : passes) {
    if (!out.empty()) out += ' ';
    if (p.kind == PassKind::Random) {
      out += 'R';
    } else if (p.kind == PassKind::Complement) {
      out += 'C';
    } else {
      for (int i = 0; i < p.period; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p.bytes[i]);
        out += buf;
      }
    }
  }
  return out;
}

TEST(PassPlanTest, EveryMethodHasItsPassesAndRounds) {
  // Methods 3 and 6 are left out because their plans change with the key; they have tests of their
  // own below.
  const struct {
    int algorithm;
    const char* passes;
  } kExpected[] = {
      {0, "00"},    {1, "R"},    {2, "00 FF R"},  {4, "00 FF 00 FF 00 FF AA"}, {5, "FF 00 R R R R R"}, {7, "00 FF R"},
      {100, "R C"}, {101, "00"}, {102, "R C 00"},
  };
  KeyStream keys = KeysFrom(1);
  for (const auto& e : kExpected) {
    EXPECT_EQ(Describe(PlanPasses(e.algorithm, keys)), e.passes) << e.algorithm;
  }
  // Ties the advertised round count to the real plan, so a pass added on one side only fails here.
  for (const AlgorithmInfo& info : kAlgorithms) {
    EXPECT_EQ(PlanPasses(info.number, keys).size(), static_cast<size_t>(info.rounds)) << info.number;
  }
  // Unknown numbers must give an empty plan, not fall back to some default method.
  EXPECT_TRUE(PlanPasses(8, keys).empty());
  EXPECT_TRUE(PlanPasses(-1, keys).empty());
}

TEST(PassPlanTest, RandomPassesHaveTheirOwnStreamsAndComplementsFollowTheirs) {
  for (int algorithm : {5, 6, 100, 102}) {
    std::vector<PassPattern> passes = PlanPasses(algorithm, KeysFrom(2));
    std::vector<uint32_t> streams;
    uint32_t lastRandom = 0;
    for (const PassPattern& p : passes) {
      if (p.kind == PassKind::Random) {
        streams.push_back(p.stream);
        lastRandom = p.stream;
      }
      if (p.kind == PassKind::Complement) {
        // A complement can only invert the random pass before it if both use the same stream.
        EXPECT_EQ(p.stream, lastRandom);
      }
    }
    // Sorting puts equal stream numbers side by side, where adjacent_find detects them.
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(std::adjacent_find(streams.begin(), streams.end()), streams.end()) << algorithm;
    EXPECT_TRUE(std::find(streams.begin(), streams.end(), kProbeStream) == streams.end());
  }
}

TEST(PassPlanTest, SevenPassMethodDrawsItsBytesPerErasure) {
  std::vector<PassPattern> p = PlanPasses(3, KeysFrom(3));
  // The bytes vary with the key, so only the length of the description is compared; the checks
  // below pin the layout further.
  ASSERT_EQ(Describe(p).size(), std::string("XX XX R XX XX XX R").size());
  // A first byte of 0x3A needs 0xC5 here. The cast is required because ~ works on int and would
  // give a negative value.
  EXPECT_EQ(p[1].bytes[0], static_cast<uint8_t>(~p[0].bytes[0]));
  EXPECT_EQ(p[5].bytes[0], static_cast<uint8_t>(~p[4].bytes[0]));
  EXPECT_EQ(p[2].kind, PassKind::Random);
  EXPECT_EQ(p[6].kind, PassKind::Random);
  EXPECT_NE(Describe(PlanPasses(3, KeysFrom(4))), Describe(p));
}

TEST(PassPlanTest, ThirtyFivePassMethodShufflesItsFixedPatternsPerErasure) {
  std::vector<PassPattern> a = PlanPasses(6, KeysFrom(5)), b = PlanPasses(6, KeysFrom(6));
  ASSERT_EQ(a.size(), 35u);
  // Drops the four random passes at each end, leaving 35 - 8 = 27 fixed ones.
  auto middle = [](const std::vector<PassPattern>& p) { return std::vector<PassPattern>(p.begin() + 4, p.end() - 4); };
  for (int i : {0, 1, 2, 3, 31, 32, 33, 34}) EXPECT_EQ(a[i].kind, PassKind::Random) << i;
  std::vector<std::string> expected, got;
  for (const PassPattern& p : ThirtyFivePassFixedPatterns()) expected.push_back(Describe({p}));
  for (const PassPattern& p : middle(a)) got.push_back(Describe({p}));
  // Must come before the sorting below, which destroys the order being tested.
  EXPECT_NE(got, expected) << "not shuffled";
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  // Equal after sorting means the shuffle neither lost, repeated nor altered a pattern.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(expected.size(), 27u);
  EXPECT_NE(Describe(middle(a)), Describe(middle(b)));
}

TEST(PassPlanTest, FilledBytesFollowTheOffset) {
  KeyStream keys = KeysFrom(7);
  const PassPattern three{PassKind::Fixed, {0x92, 0x49, 0x24}, 3, 0};
  const PassPattern random{PassKind::Random, {0, 0, 0}, 1, 4};
  const PassPattern complement{PassKind::Complement, {0, 0, 0}, 1, 4};
  std::vector<uint8_t> whole(3000), piece(1000), inverted(3000);
  FillPass(three, keys, 0, whole.data(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], three.bytes[i % 3]) << i;
  // 1024 is 3 * 341 + 1, so this piece must begin with 0x49; a fill that restarted the pattern at
  // each call would begin with 0x92.
  FillPass(three, keys, 1024, piece.data(), piece.size());
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + 1024));
  FillPass(random, keys, 0, whole.data(), whole.size());
  // Both patterns name stream 4, so each byte must be the exact inverse of its counterpart.
  FillPass(complement, keys, 0, inverted.data(), inverted.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(inverted[i], static_cast<uint8_t>(~whole[i])) << i;
}

}  // namespace
}  // namespace velmorad
