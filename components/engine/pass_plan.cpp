/*
 * Turns a method number into an ordered list of passes and computes the bytes of a pass at a given
 * offset. PlanPasses draws its random bytes and shuffle from the erasure's key stream, so the same
 * key and method give the same plan again. Random and complement passes carry only a stream id,
 * and FillPass needs the same KeyStream later to produce their data.
 */
#include "components/engine/pass_plan.h"

#include <cstring>
#include <utility>

namespace velmorad {

namespace {

PassPattern Fixed(uint8_t byte) { return PassPattern{PassKind::Fixed, {byte, byte, byte}, 1, 0}; }

PassPattern Fixed3(uint8_t a, uint8_t b, uint8_t c) { return PassPattern{PassKind::Fixed, {a, b, c}, 3, 0}; }

// Hands out the planner's random choices from the erasure's own keyed stream.
class PlanRandom {
 public:
  // Reads the whole pool once, from a stream id far above those of the random passes, so the
  // choices do not reuse pass data.
  explicit PlanRandom(const KeyStream& keys) { keys.Fill(kPlanStream, 0, pool_, sizeof pool_); }
  // The index wraps after 256 bytes and would then repeat. The largest user, the shuffle of 27
  // patterns, takes 26 words, or 104 bytes.
  uint8_t Byte() { return pool_[next_++ % sizeof pool_]; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
    return w;
  }

 private:
  uint8_t pool_[256];
  size_t next_ = 0;
};

// Builds a plan; random passes get their own stream ids in order.
class Plan {
 public:
  Plan& Add(PassPattern p) {
    passes_.push_back(p);
    return *this;
  }
  Plan& Random() {
    // Ids start at 1 and each random pass gets a new one, so no two random passes in a plan write
    // the same data.
    lastRandom_ = ++streams_;
    return Add(PassPattern{PassKind::Random, {0, 0, 0}, 1, lastRandom_});
  }
  // Shares the id of the preceding random pass, so every bit of that pass is flipped. Needs an
  // earlier Random(); before one, the id would be 0.
  Plan& ComplementOfLastRandom() { return Add(PassPattern{PassKind::Complement, {0, 0, 0}, 1, lastRandom_}); }
  std::vector<PassPattern> Take() { return std::move(passes_); }

 private:
  std::vector<PassPattern> passes_;
  uint32_t streams_ = 0;
  uint32_t lastRandom_ = 0;
};

void Invert(uint8_t* data, size_t length) {
  // Word-wise so the compiler can vectorise it; the tail byte-wise.
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    // Copying through a local word avoids unaligned access; a length of 20 is two words and four
    // single bytes.
    std::memcpy(&w, data + i, 8);
    w = ~w;
    std::memcpy(data + i, &w, 8);
  }
  for (; i < length; ++i) data[i] = static_cast<uint8_t>(~data[i]);
}

void FillRepeating(const PassPattern& pass, uint64_t offset, uint8_t* out, size_t length) {
  if (pass.period == 1) {
    std::memset(out, pass.bytes[0], length);
    return;
  }
  // A seed of 192 bytes (a multiple of 3) doubled by copies keeps the phase of the pattern.
  const unsigned phase = static_cast<unsigned>(offset % 3);
  size_t filled = length < 192 ? length : 192;
  for (size_t i = 0; i < filled; ++i) out[i] = pass.bytes[(phase + i) % 3];
  while (filled < length) {
    // Never copies more than is already filled, so source and destination do not overlap. A length
    // of 1000 grows 192, 384, 768, then 232 more.
    size_t n = filled <= length - filled ? filled : length - filled;
    std::memcpy(out + filled, out, n);
    filled += n;
  }
}

}  // namespace

std::vector<PassPattern> ThirtyFivePassFixedPatterns() {
  std::vector<PassPattern> p{Fixed(0x55), Fixed(0xAA), Fixed3(0x92, 0x49, 0x24), Fixed3(0x49, 0x24, 0x92),
                             Fixed3(0x24, 0x92, 0x49)};
  // Multiplying by 0x11 repeats the nibble, 0xA becoming 0xAA. 0x55 and 0xAA thus occur a second
  // time, which the count of 27 includes.
  for (int nibble = 0; nibble < 16; ++nibble) p.push_back(Fixed(static_cast<uint8_t>(nibble * 0x11)));
  for (const PassPattern& q : {Fixed3(0x92, 0x49, 0x24), Fixed3(0x49, 0x24, 0x92), Fixed3(0x24, 0x92, 0x49),
                               Fixed3(0x6D, 0xB6, 0xDB), Fixed3(0xB6, 0xDB, 0x6D), Fixed3(0xDB, 0x6D, 0xB6)}) {
    p.push_back(q);
  }
  return p;
}

std::vector<PassPattern> PlanPasses(int algorithm, const KeyStream& keys) {
  PlanRandom random(keys);
  Plan plan;
  switch (algorithm) {
    case 0:
    case 101:
      plan.Add(Fixed(0x00));
      break;
    case 1:
      plan.Random();
      break;
    case 2:
    case 7:
      plan.Add(Fixed(0x00)).Add(Fixed(0xFF)).Random();
      break;
    case 3: {
      // The draws happen in this order; changing it changes the plan a given key yields.
      const uint8_t x = random.Byte(), y = random.Byte(), z = random.Byte();
      plan.Add(Fixed(x)).Add(Fixed(static_cast<uint8_t>(~x))).Random();
      plan.Add(Fixed(y)).Add(Fixed(z)).Add(Fixed(static_cast<uint8_t>(~z))).Random();
      break;
    }
    case 4:
      for (int i = 0; i < 3; ++i) plan.Add(Fixed(0x00)).Add(Fixed(0xFF));
      plan.Add(Fixed(0xAA));
      break;
    case 5:
      plan.Add(Fixed(0xFF)).Add(Fixed(0x00));
      for (int i = 0; i < 5; ++i) plan.Random();
      break;
    case 6: {
      std::vector<PassPattern> fixed = ThirtyFivePassFixedPatterns();
      // Fisher-Yates shuffle from the end: each position swaps with one at or below it, starting
      // with index 26 and a pick from 0 to 26.
      for (size_t i = fixed.size() - 1; i > 0; --i) std::swap(fixed[i], fixed[random.Word() % (i + 1)]);
      // Four random passes on each side of the 27 fixed ones make 35, with stream ids 1 to 4
      // before and 5 to 8 after.
      for (int i = 0; i < 4; ++i) plan.Random();
      for (const PassPattern& p : fixed) plan.Add(p);
      for (int i = 0; i < 4; ++i) plan.Random();
      break;
    }
    case 100:
      plan.Random().ComplementOfLastRandom();
      break;
    case 102:
      plan.Random().ComplementOfLastRandom().Add(Fixed(0x00));
      break;
    // An unknown number leaves the plan empty, which RunShredJob reports as an unknown algorithm.
    default:
      break;
  }
  return plan.Take();
}

void FillPass(const PassPattern& pass, const KeyStream& keys, uint64_t offset, uint8_t* out, size_t length) {
  switch (pass.kind) {
    case PassKind::Fixed:
      FillRepeating(pass, offset, out, length);
      break;
    case PassKind::Random:
      keys.Fill(pass.stream, offset, out, length);
      break;
    case PassKind::Complement:
      keys.Fill(pass.stream, offset, out, length);
      // Inverts the stream in place, giving the bytes that KeyStream::Matches expects with
      // complement set.
      Invert(out, length);
      break;
  }
}

}  // namespace velmorad
