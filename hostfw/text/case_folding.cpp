// The case table: runs of lower-case letters and the distance to their upper-case partners.
#include "hostfw/text/case_folding.h"

#include <cstdint>

namespace hostfw {
namespace {

struct CASE_RUN {
  CHAR16 first_lower;
  CHAR16 last_lower;
  int16_t to_upper;  // upper = lower + to_upper
  uint8_t stride;    // 2: only every other code point from first_lower is a lower-case letter
  bool one_way;      // the upper-case letter lowers to another letter (final sigma)
};

// Dotless i, long s and the micro sign are left alone: mapping them would make "i" equal "I"
// through a letter that is not its own partner.
constexpr CASE_RUN CASE_RUNS[] = {
    {0x0061, 0x007A, -32, 1, false},     // a-z
    {0x00DF, 0x00DF, 0x1DBF, 1, false},  // sharp s, capital sharp s (U+1E9E)
    {0x00E0, 0x00F6, -32, 1, false},     // Latin-1 letters before the division sign
    {0x00F8, 0x00FE, -32, 1, false},     // Latin-1 letters after it
    {0x00FF, 0x00FF, 0x79, 1, false},    // y with diaeresis
    {0x0101, 0x012F, -1, 2, false},      // Latin Extended-A pairs, upper case first
    {0x0133, 0x0137, -1, 2, false},     {0x013A, 0x0148, -1, 2, false},
    {0x014B, 0x0177, -1, 2, false},     {0x017A, 0x017E, -1, 2, false},
    {0x03AC, 0x03AC, -38, 1, false},  // Greek letters with tonos
    {0x03AD, 0x03AF, -37, 1, false},    {0x03B1, 0x03C1, -32, 1, false},  // alpha-rho
    {0x03C3, 0x03CB, -32, 1, false},  // sigma-upsilon with dialytika
    {0x03C2, 0x03C2, -31, 1, true},   // final sigma
    {0x03CC, 0x03CC, -64, 1, false},    {0x03CD, 0x03CE, -63, 1, false},
    {0x0430, 0x044F, -32, 1, false},  // Cyrillic a-ya
    {0x0450, 0x045F, -80, 1, false},  // Cyrillic ie with grave-dzhe
};

bool InRun(const CASE_RUN& run, unsigned lower) {
  return lower >= run.first_lower && lower <= run.last_lower &&
         (lower - run.first_lower) % run.stride == 0;
}

}  // namespace

CHAR16 ToUpperCase(CHAR16 c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? CHAR16(c - 32) : c;
  for (const CASE_RUN& run : CASE_RUNS)
    if (InRun(run, c)) return CHAR16(c + run.to_upper);
  return c;
}

CHAR16 ToLowerCase(CHAR16 c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? CHAR16(c + 32) : c;
  for (const CASE_RUN& run : CASE_RUNS) {
    if (run.one_way) continue;
    int lower = int(c) - run.to_upper;
    if (lower > 0 && InRun(run, unsigned(lower))) return CHAR16(lower);
  }
  return c;
}

}  // namespace hostfw
