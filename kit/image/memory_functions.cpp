// The memory functions the compiler calls for copies and clears; a freestanding image has no C
// library to provide them. Written as plain byte loops: this file is built without builtins, so
// the loops cannot be turned back into calls to themselves.
#include "uefi/base.h"

extern "C" {

void* memcpy(void* dest, const void* src, UINTN count) {
  auto* d = static_cast<volatile UINT8*>(dest);
  auto* s = static_cast<const UINT8*>(src);
  while (count--) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, UINTN count) {
  auto* d = static_cast<volatile UINT8*>(dest);
  auto* s = static_cast<const UINT8*>(src);
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    d += count;
    s += count;
    while (count--) *--d = *--s;
  }
  return dest;
}

void* memset(void* dest, int value, UINTN count) {
  auto* d = static_cast<volatile UINT8*>(dest);
  while (count--) *d++ = static_cast<UINT8>(value);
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
