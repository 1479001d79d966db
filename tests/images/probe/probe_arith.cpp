// 64-bit arithmetic as compiled code does it: division, remainder, multiplication and shifts of
// operands the compiler cannot see, which on IA32 go through the image's helper routines.
#include "tests/images/probe/probe.h"

namespace {

// Feeds fixed operands through the language's own operators and prints each result as a fact,
// without judging it. The operands come from the tables below and pass through Opaque first.
// Division facts are numbered by table position, so a row inserted in the middle renames the facts
// after it.
constexpr const CHAR16* AREA = u"arith";

struct SIGNED_CASE {
  INT64 Dividend;
  INT64 Divisor;
};

// Division truncates toward zero and the remainder takes the dividend's sign: -100 / 7 is -14 rem
// -2, and 100 / -7 is -14 rem 2. The minimum is written as -max - 1 because its magnitude does not
// fit INT64. Dividing it by -1 would overflow, so that pair cannot be a row.
constexpr SIGNED_CASE SignedCases[] = {
    {100, 7},
    {-100, 7},
    {100, -7},
    {-100, -7},
    {0x7FFFFFFFFFFFFFFFll, 3},
    {-0x7FFFFFFFFFFFFFFFll - 1, 10},
    {-0x7FFFFFFFFFFFFFFFll - 1, 0x100000000ll},
    {0x123456789ABCDEFll, -0x10000000ll},
    {-5, 0x7FFFFFFFFFFFFFFFll},
};

struct UNSIGNED_CASE {
  UINT64 Dividend;
  UINT64 Divisor;
};

// Divisors lie on both sides of 32 bits. The fourth row divides without remainder, giving
// 0xFFFFFFFF; in the fifth the divisor is larger, so the quotient is 0.
constexpr UNSIGNED_CASE UnsignedCases[] = {
    {100, 7},
    {0xFFFFFFFFFFFFFFFFull, 10},
    {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFull},
    {0xFFFFFFFFFFFFFFFFull, 0x100000001ull},
    {0x8000000000000000ull, 0x8000000000000001ull},
    {0x123456789ABCDEF0ull, 0x1000ull},
    {1000000000000ull, 1000000ull},
};

// Counts surround the 32-bit half boundary and must stay below 64, the width of the operands.
constexpr UINTN ShiftCounts[] = {0, 1, 31, 32, 33, 63};

// The compiler must not fold the operations: every operand is read back through a volatile.
template <typename T>
T Opaque(T Value) {
  volatile T kept = Value;
  return kept;
}

}  // namespace

VOID ProbeArithmetic() {
  UINTN index = 0;
  for (const SIGNED_CASE& test : SignedCases) {
    const INT64 a = Opaque(test.Dividend), b = Opaque(test.Divisor);
    CHAR16 name[32];
    FormatWide(name, sizeof(name), u"signed_%02u", index++);
    Fact(AREA, name, u"%ld / %ld = %ld rem %ld", a, b, a / b, a % b);
  }
  index = 0;
  for (const UNSIGNED_CASE& test : UnsignedCases) {
    const UINT64 a = Opaque(test.Dividend), b = Opaque(test.Divisor);
    CHAR16 name[32];
    FormatWide(name, sizeof(name), u"unsigned_%02u", index++);
    Fact(AREA, name, u"0x%lX / 0x%lX = 0x%lX rem 0x%lX", a, b, a / b, a % b);
  }
  // The unsigned product wraps and keeps its low 64 bits; the signed operands are small enough not
  // to overflow.
  const UINT64 a = Opaque(0x123456789ABCDEF1ull), b = Opaque(0xFEDCBA9876543211ull);
  Fact(AREA, u"multiply", u"0x%lX", a * b);
  Fact(AREA, u"multiply_signed", u"%ld", Opaque(-123456789012ll) * Opaque(987654ll));
  for (UINTN count : ShiftCounts) {
    const UINTN n = Opaque(count);
    const UINT64 value = Opaque(0x8123456789ABCDEFull);
    // The same bits as a signed value, so the right shift copies the sign: at 63, shr gives 1 and
    // sar gives all ones.
    const INT64 negative = Opaque(static_cast<INT64>(0x8123456789ABCDEFull));
    CHAR16 name[32];
    FormatWide(name, sizeof(name), u"shift_%02u", count);
    Fact(AREA, name, u"shl=0x%lX shr=0x%lX sar=0x%lX", value << n, value >> n,
         static_cast<UINT64>(negative >> n));
  }
}
