// 64-bit division for IA32 images. clang targeting i686 Windows calls these helpers (Microsoft's
// names and calling convention: both operands on the stack, result in EDX:EAX, the callee pops
// the 16 bytes). Each entry forwards to a plain C routine; the routines use shifts and
// subtraction only, so they never call back into the helpers.
#include "uefi/base.h"

#if defined(UEFI_TARGET_IA32)

namespace {

UINT64 DivideUnsigned(UINT64 dividend, UINT64 divisor, UINT64* remainder) {
  if (divisor == 0) {  // the hardware would fault; a defined answer is kinder
    if (remainder) *remainder = 0;
    return 0;
  }
  UINT64 quotient = 0, rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= 1ULL << bit;
    }
  }
  if (remainder) *remainder = rest;
  return quotient;
}

}  // namespace

extern "C" {

UINT64 KitUDiv64(UINT64 a, UINT64 b) { return DivideUnsigned(a, b, nullptr); }

UINT64 KitURem64(UINT64 a, UINT64 b) {
  UINT64 rest;
  DivideUnsigned(a, b, &rest);
  return rest;
}

INT64 KitSDiv64(INT64 a, INT64 b) {
  bool negative = (a < 0) != (b < 0);
  UINT64 q =
      DivideUnsigned(a < 0 ? 0 - (UINT64)a : (UINT64)a, b < 0 ? 0 - (UINT64)b : (UINT64)b, nullptr);
  return negative ? (INT64)(0 - q) : (INT64)q;
}

INT64 KitSRem64(INT64 a, INT64 b) {
  UINT64 rest;
  DivideUnsigned(a < 0 ? 0 - (UINT64)a : (UINT64)a, b < 0 ? 0 - (UINT64)b : (UINT64)b, &rest);
  return a < 0 ? (INT64)(0 - rest) : (INT64)rest;  // the remainder takes the dividend's sign
}

}  // extern "C"

// Reorders the two operands for a cdecl call and pops them on return.
#define KIT_FORWARD_64(helper, routine) \
  asm(".globl " #helper "\n" #helper \
      ":\n" \
      "  pushl 16(%esp)\n" \
      "  pushl 16(%esp)\n" \
      "  pushl 16(%esp)\n" \
      "  pushl 16(%esp)\n" \
      "  calll " #routine \
      "\n" \
      "  addl $16, %esp\n" \
      "  retl $16\n");

KIT_FORWARD_64(__aulldiv, _KitUDiv64)
KIT_FORWARD_64(__aullrem, _KitURem64)
KIT_FORWARD_64(__alldiv, _KitSDiv64)
KIT_FORWARD_64(__allrem, _KitSRem64)

#endif
