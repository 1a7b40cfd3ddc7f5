// The barrier behind every export: whatever the work throws, the caller gets the failure result.
#include "components/language/export_barrier.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using tvrlanguage::Guarded;
using tvrlanguage::GuardedVoid;

TEST(ExportBarrier, AnExceptionBecomesTheFailureResult) {
  EXPECT_EQ(7, Guarded(L"Test", -1, [] { return 7; }));
  EXPECT_EQ(-1, Guarded(L"Test", -1, []() -> int { throw std::bad_alloc(); }));
  EXPECT_EQ(-1, Guarded(L"Test", -1, []() -> int { throw std::runtime_error("lock failed"); }));
  EXPECT_EQ(nullptr, Guarded(L"Test", static_cast<wchar_t*>(nullptr), []() -> wchar_t* { throw 42; }));

  bool ran = false;
  GuardedVoid(L"Test", [&] {
    ran = true;
    throw std::length_error("too long");
  });
  EXPECT_TRUE(ran);
  static_assert(noexcept(Guarded(L"Test", 0, [] { return 0; })));
}

}  // namespace
