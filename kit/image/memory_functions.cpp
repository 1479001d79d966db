// The memory functions the compiler calls for copies and clears; a freestanding image has no C
// library to provide them. Copies and fills go a machine word at a time with the string
// instructions (the firmware calls us with the direction flag clear, as the calling convention
// says), the odd bytes after them one at a time; an overlapping copy downwards is a plain byte
// loop. Written so that this file, built without builtins, cannot be turned back into calls to
// itself.
#include "uefi/base.h"

namespace {

#if defined(__x86_64__) || defined(_M_X64)
#define WORD_COPY "rep movsq"
#define WORD_FILL "rep stosq"
#else
#define WORD_COPY "rep movsl"
#define WORD_FILL "rep stosl"
#endif

void CopyForward(void* dest, const void* src, UINTN count) {
  UINTN words = count / sizeof(UINTN);
  UINTN rest = count % sizeof(UINTN);
  __asm__ volatile(WORD_COPY : "+D"(dest), "+S"(src), "+c"(words) : : "memory");
  __asm__ volatile("rep movsb" : "+D"(dest), "+S"(src), "+c"(rest) : : "memory");
}

}  // namespace

extern "C" {

void* memcpy(void* dest, const void* src, UINTN count) {
  CopyForward(dest, src, count);
  return dest;
}

void* memmove(void* dest, const void* src, UINTN count) {
  auto* d = static_cast<volatile UINT8*>(dest);
  auto* s = static_cast<const UINT8*>(src);
  if (d <= s || d >= s + count) {
    CopyForward(dest, src, count);
  } else {
    d += count;
    s += count;
    while (count--) *--d = *--s;
  }
  return dest;
}

void* memset(void* dest, int value, UINTN count) {
  const UINTN pattern = static_cast<UINT8>(value) * (~static_cast<UINTN>(0) / 0xFF);
  void* d = dest;
  UINTN words = count / sizeof(UINTN);
  UINTN rest = count % sizeof(UINTN);
  __asm__ volatile(WORD_FILL : "+D"(d), "+c"(words) : "a"(pattern) : "memory");
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(rest) : "a"(pattern) : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, UINTN count) {
  auto* x = static_cast<const UINT8*>(a);
  auto* y = static_cast<const UINT8*>(b);
  for (; count--; ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

// Referenced by any object that uses floating point; the shell uses none, but the symbol keeps
// an accidental use a link error of the right kind rather than a missing-symbol puzzle.
int _fltused = 0;

}  // extern "C"
