// 64-bit arithmetic with results defined for every input, so that code shared by x64 and IA32
// images says what it means: shifts by 64 or more give 0 (the hardware would take the count
// modulo 32 or 64), and a division by zero gives a zero quotient and remainder instead of a
// fault. On IA32 the compiler's helpers (kit/image/ia32_arithmetic.cpp) do the work.
#pragma once
#include "uefi/base.h"

constexpr UINT64 MultiplyU64(UINT64 A, UINT64 B) { return A * B; }
constexpr UINT64 MultiplyU64x32(UINT64 A, UINT32 B) { return A * B; }
constexpr INT64 MultiplyS64(INT64 A, INT64 B) {
  return static_cast<INT64>(static_cast<UINT64>(A) * static_cast<UINT64>(B));
}

constexpr UINT64 DivideU64(UINT64 Dividend, UINT64 Divisor, UINT64* Remainder = nullptr) {
  if (Divisor == 0) {
    if (Remainder != nullptr) *Remainder = 0;
    return 0;
  }
  if (Remainder != nullptr) *Remainder = Dividend % Divisor;
  return Dividend / Divisor;
}

constexpr UINT64 DivideU64x32(UINT64 Dividend, UINT32 Divisor, UINT32* Remainder = nullptr) {
  UINT64 rest = 0;
  UINT64 quotient = DivideU64(Dividend, Divisor, &rest);
  if (Remainder != nullptr) *Remainder = static_cast<UINT32>(rest);
  return quotient;
}

// Truncates toward zero; the remainder takes the dividend's sign. INT64_MIN / -1 wraps to
// INT64_MIN rather than trapping.
constexpr INT64 DivideS64(INT64 Dividend, INT64 Divisor, INT64* Remainder = nullptr) {
  UINT64 magnitude =
      Dividend < 0 ? 0 - static_cast<UINT64>(Dividend) : static_cast<UINT64>(Dividend);
  UINT64 by = Divisor < 0 ? 0 - static_cast<UINT64>(Divisor) : static_cast<UINT64>(Divisor);
  UINT64 rest = 0;
  UINT64 quotient = DivideU64(magnitude, by, &rest);
  if (Remainder != nullptr) *Remainder = static_cast<INT64>(Dividend < 0 ? 0 - rest : rest);
  return static_cast<INT64>(((Dividend < 0) != (Divisor < 0)) ? 0 - quotient : quotient);
}

constexpr UINT64 ShiftLeftU64(UINT64 Value, UINTN Count) {
  return Count >= 64 ? 0 : Value << Count;
}
constexpr UINT64 ShiftRightU64(UINT64 Value, UINTN Count) {
  return Count >= 64 ? 0 : Value >> Count;
}
// Arithmetic shift: the sign fills from the left; counts of 64 or more give 0 or -1.
constexpr INT64 ShiftRightS64(INT64 Value, UINTN Count) {
  if (Count >= 64) return Value < 0 ? -1 : 0;
  return Value >> Count;
}

constexpr UINT32 LowU32(UINT64 Value) { return static_cast<UINT32>(Value); }
constexpr UINT32 HighU32(UINT64 Value) { return static_cast<UINT32>(Value >> 32); }
