/*
 * Checks the freestanding helpers for byte copies, fills and comparisons, 64-bit arithmetic and
 * scope-exit actions. Most cases sit where a simple implementation goes wrong: overlapping copies,
 * zero divisors, shifts by 64 or more and signed overflow. Expected values are written out as
 * constants rather than computed with the operators under test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kit/memory/arithmetic64.h"
#include "kit/memory/bytes.h"
#include "kit/memory/scope_guard.h"

namespace {

TEST(Bytes, CopyHandlesOverlapInBothDirections) {
  struct Row {
    const char* name;
    int from, to, count;
    const char* result;
  };
  // In the first row "abcde" moves up by two. A copy from low to high would reread bytes it had
  // already overwritten and give "abababah".
  constexpr Row ROWS[] = {
      {"forward_overlap", 0, 2, 5, "ababcdeh"},
      {"backward_overlap", 2, 0, 5, "cdefgfgh"},
      {"disjoint", 0, 5, 3, "abcdeabc"},
      {"zero_count", 0, 3, 0, "abcdefgh"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    char buffer[9] = "abcdefgh";
    EXPECT_EQ(CopyBytes(buffer + row.to, buffer + row.from, row.count), buffer + row.to);
    EXPECT_STREQ(buffer, row.result);
  }
}

TEST(Bytes, FillZeroAndCompare) {
  UINT8 buffer[6] = {1, 2, 3, 4, 5, 6};
  // The count comes before the value, the reverse of memset. Bytes 1 and 2 are filled and their
  // neighbours must stay as they were.
  FillBytes(buffer + 1, 2, 0xAA);
  ZeroBytes(buffer + 4, 1);
  const UINT8 expected[6] = {1, 0xAA, 0xAA, 4, 0, 6};
  EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);

  // The second byte decides, before 3 and 9 are reached. As signed chars 0x80 would be negative
  // and the result would flip.
  const UINT8 a[3] = {1, 0x80, 3};
  const UINT8 b[3] = {1, 0x01, 9};
  EXPECT_GT(CompareBytes(a, b, 3), 0);  // bytes compare unsigned
  EXPECT_LT(CompareBytes(b, a, 3), 0);
  EXPECT_EQ(CompareBytes(a, b, 1), 0);
  EXPECT_EQ(CompareBytes(a, b, 0), 0);
}

TEST(Bytes, CompareGuid) {
  EFI_GUID a = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EFI_GUID b = a;
  EXPECT_TRUE(CompareGuid(&a, &b));
  // Changes just the last of the 16 bytes, so a comparison that stops early would fail here.
  b.Data4[7] = 0;
  EXPECT_FALSE(CompareGuid(&a, &b));
  EXPECT_FALSE(CompareGuid(&a, nullptr));
}

TEST(Arithmetic64, DivisionWithRemainder) {
  struct Row {
    const char* name;
    UINT64 dividend;
    UINT32 divisor;
    UINT64 quotient;
    UINT32 remainder;
  };
  constexpr Row ROWS[] = {
      {"exact", 100, 10, 10, 0},
      {"with_rest", 0xFFFFFFFFFFFFFFFFull, 10, 0x1999999999999999ull, 5},
      {"above_32_bits", 0x100000000ull, 3, 0x55555555ull, 1},
      {"divisor_larger", 7, 9, 0, 7},
      {"by_zero_is_zero", 1234, 0, 0, 0},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Starts with a value no row expects, so a remainder that is never written shows up, also for
    // a zero divisor.
    UINT32 rest = 0xDEAD;
    EXPECT_EQ(DivideU64x32(row.dividend, row.divisor, &rest), row.quotient);
    EXPECT_EQ(rest, row.remainder);
    UINT64 rest64 = 0xDEAD;
    EXPECT_EQ(DivideU64(row.dividend, row.divisor, &rest64), row.quotient);
    EXPECT_EQ(rest64, row.remainder);
  }
}

TEST(Arithmetic64, SignedDivisionTruncatesTowardZero) {
  struct Row {
    INT64 dividend, divisor, quotient, remainder;
  };
  // The remainder takes the dividend's sign: -7 / 2 is -3 rest -1, where rounding down would give
  // -4 rest 1. The last row divides the smallest INT64 by -1; the true quotient does not fit, so
  // it wraps to the same value with rest 0.
  constexpr Row ROWS[] = {
      {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {5, 0, 0, 0},
      {INT64(-0x7FFFFFFFFFFFFFFFll - 1), -1, INT64(-0x7FFFFFFFFFFFFFFFll - 1), 0},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.dividend);
    INT64 rest = 99;
    EXPECT_EQ(DivideS64(row.dividend, row.divisor, &rest), row.quotient);
    EXPECT_EQ(rest, row.remainder);
  }
}

TEST(Arithmetic64, ShiftsAndMultiplication) {
  EXPECT_EQ(ShiftLeftU64(1, 63), 0x8000000000000000ull);
  // C++ leaves a shift by the full width undefined, so the helpers define it: logical shifts give
  // 0, and an arithmetic right shift gives -1 for negative values and 0 for others.
  EXPECT_EQ(ShiftLeftU64(1, 64), 0u);
  EXPECT_EQ(ShiftRightU64(0x8000000000000000ull, 63), 1u);
  EXPECT_EQ(ShiftRightU64(~0ull, 64), 0u);
  EXPECT_EQ(ShiftRightS64(-8, 1), -4);
  EXPECT_EQ(ShiftRightS64(-8, 200), -1);
  EXPECT_EQ(ShiftRightS64(8, 64), 0);
  EXPECT_EQ(MultiplyU64x32(0x100000000ull, 0x10), 0x1000000000ull);
  EXPECT_EQ(MultiplyU64(0xFFFFFFFFull, 0xFFFFFFFFull), 0xFFFFFFFE00000001ull);
  EXPECT_EQ(MultiplyS64(-3, 4), -12);
  EXPECT_EQ(HighU32(0x1234567800000009ull), 0x12345678u);
  EXPECT_EQ(LowU32(0x1234567800000009ull), 9u);
}

TEST(ScopeGuard, RunsUnlessDismissed) {
  int runs = 0;
  {
    // The action runs when the inner block ends, so the counter is read after it.
    ScopeGuard guard{[&] { ++runs; }};
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeGuard guard{[&] { ++runs; }};
    guard.Dismiss();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
