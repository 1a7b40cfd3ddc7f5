#include "components/engine/key_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmorad {
namespace {

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  for (const char* p = text; p[0] && p[1]; p += 2) {
    unsigned v = 0;
    std::sscanf(p, "%2x", &v);
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

EraseKey CountingKey() {
  EraseKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  return key;
}

TEST(KeyStreamTest, AesMatchesThePublishedVector) {
  if (!KeyStream::ProcessorHasAes()) GTEST_SKIP() << "no AES-NI";
  // FIPS-197 appendix C.1.
  std::vector<uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
  alignas(16) uint8_t roundKeys[176];
  uint8_t out[16];
  detail::Aes128ExpandKey(key.data(), roundKeys);
  detail::Aes128EncryptBlock(roundKeys, plain.data(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(KeyStreamTest, ChaChaMatchesThePublishedVector) {
  // RFC 7539 section 2.3.2: its 32-bit counter 1 and 96-bit nonce 00000009 0000004a 00000000 are the
  // 64-bit counter 0x0900000000000001 and nonce 0x4a000000 of the original layout.
  uint8_t out[64];
  detail::ChaCha20Block(CountingKey().data(), 0x0900000000000001ull, 0x4a000000ull, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 64),
            Hex("10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"));
}

// Writer and verifier compute a chunk each from its own offset, so any piece of the stream must
// equal the same bytes of one long fill, at lane boundaries and with tails of any length.
TEST(KeyStreamTest, AnyPieceEqualsTheSameBytesOfOneLongFill) {
  std::vector<KeyStream::Backend> backends{KeyStream::Backend::ChaCha20};
  if (KeyStream::ProcessorHasAes()) backends.push_back(KeyStream::Backend::Aes128Ctr);
  for (KeyStream::Backend backend : backends) {
    KeyStream keys(CountingKey(), backend);
    std::vector<uint8_t> whole(8192);
    keys.Fill(7, 0, whole.data(), whole.size());
    const struct {
      uint64_t offset;
      size_t length;
    } pieces[] = {{0, 1},      {0, 15},      {64, 17},    {128, 127}, {192, 128},
                  {1024, 129}, {4032, 1000}, {512, 4096}, {8128, 64}};
    for (const auto& p : pieces) {
      std::vector<uint8_t> piece(p.length);
      keys.Fill(7, p.offset, piece.data(), piece.size());
      EXPECT_EQ(0, std::memcmp(piece.data(), whole.data() + p.offset, p.length))
          << "backend " << int(backend) << " offset " << p.offset << " length " << p.length;
    }
  }
}

// The verifier's check computes the stream against the data: it accepts exactly the bytes Fill gives
// (or their complement) and rejects one flipped bit anywhere, in a vector block or in the tail.
TEST(KeyStreamTest, MatchesAcceptsTheStreamAndRejectsAnyFlippedBit) {
  std::vector<KeyStream::Backend> backends{KeyStream::Backend::ChaCha20};
  if (KeyStream::ProcessorHasAes()) backends.push_back(KeyStream::Backend::Aes128Ctr);
  const struct {
    uint64_t offset;
    size_t length;
  } ranges[] = {{0, 7}, {64, 16}, {128, 300}, {4096, 4096 + 13}};
  for (KeyStream::Backend backend : backends) {
    KeyStream keys(CountingKey(), backend);
    for (const auto& r : ranges) {
      for (bool complement : {false, true}) {
        std::vector<uint8_t> data(r.length);
        keys.Fill(3, r.offset, data.data(), data.size());
        if (complement) {
          for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
        }
        const std::string where = "backend " + std::to_string(int(backend)) + " offset " + std::to_string(r.offset) +
                                  " length " + std::to_string(r.length) + (complement ? " complement" : "");
        EXPECT_TRUE(keys.Matches(3, r.offset, data.data(), data.size(), complement)) << where;
        EXPECT_FALSE(keys.Matches(3, r.offset, data.data(), data.size(), !complement)) << where;
        EXPECT_FALSE(keys.Matches(4, r.offset, data.data(), data.size(), complement)) << where << " other stream";
        for (size_t at : {size_t(0), r.length / 2, r.length - 1}) {
          data[at] ^= 0x10;
          EXPECT_FALSE(keys.Matches(3, r.offset, data.data(), data.size(), complement)) << where << " flip at " << at;
          data[at] ^= 0x10;
        }
      }
    }
  }
}

TEST(KeyStreamTest, StreamsAndKeysGiveDifferentData) {
  EraseKey other = CountingKey();
  other[31] ^= 1;
  for (KeyStream::Backend backend : {KeyStream::Backend::ChaCha20, KeyStream::Backend::Aes128Ctr}) {
    if (backend == KeyStream::Backend::Aes128Ctr && !KeyStream::ProcessorHasAes()) continue;
    // AES-128 keys on the first 16 bytes only.
    if (backend == KeyStream::Backend::Aes128Ctr) other[31] ^= 1, other[0] ^= 1;
    KeyStream a(CountingKey(), backend), b(other, backend);
    uint8_t s1[256], s2[256], s3[256];
    a.Fill(1, 0, s1, sizeof s1);
    a.Fill(2, 0, s2, sizeof s2);
    b.Fill(1, 0, s3, sizeof s3);
    EXPECT_NE(0, std::memcmp(s1, s2, sizeof s1));
    EXPECT_NE(0, std::memcmp(s1, s3, sizeof s1));
  }
}

TEST(KeyStreamTest, FreshKeysDiffer) {
  EraseKey a{}, b{};
  ASSERT_TRUE(NewEraseKey(&a));
  ASSERT_TRUE(NewEraseKey(&b));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace velmorad
