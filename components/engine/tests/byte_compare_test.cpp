#include "components/engine/byte_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorad {
namespace {

// A chunk read back passes only when every byte is right: one flipped bit fails it wherever it lies,
// in the vector loop, its four-block steps, or the tail, whatever the length.
TEST(ByteCompareTest, OneFlippedBitAnywhereIsFound) {
  for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(63), size_t(64), size_t(65), size_t(4096 + 7)}) {
    std::vector<uint8_t> a(length), b(length), uniform(length, 0xA5);
    for (size_t i = 0; i < length; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string where = "length " + std::to_string(length);
    EXPECT_TRUE(SameBytes(a.data(), b.data(), length)) << where;
    EXPECT_TRUE(AllBytesAre(uniform.data(), length, 0xA5)) << where;
    EXPECT_FALSE(AllBytesAre(uniform.data(), length, 0xA4)) << where;
    for (size_t at : {size_t(0), length / 2, length > 17 ? length - 17 : 0, length - 1}) {
      b[at] ^= 0x80;
      uniform[at] ^= 0x01;
      EXPECT_FALSE(SameBytes(a.data(), b.data(), length)) << where << " flip at " << at;
      EXPECT_FALSE(AllBytesAre(uniform.data(), length, 0xA5)) << where << " flip at " << at;
      b[at] ^= 0x80;
      uniform[at] ^= 0x01;
    }
  }
}

}  // namespace
}  // namespace velmorad
