// Formatting throughput: every message of the shell goes through the engine.
#include <benchmark/benchmark.h>

#include "kit/print/format.h"

// Times one short message that mixes a padded string, a grouped number, hexadecimal, a GUID and a
// status.
static void FormatTypicalMessage(benchmark::State& state) {
  CHAR16 buffer[256];
  EFI_GUID guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  for (auto _ : state) {
    UINTN n = FormatWide(buffer, sizeof(buffer), u"%-12s %,10ld 0x%08x %g %r\n", u"Shell.efi",
                         (UINT64)1234567, (UINT32)0xBEEF, (const EFI_GUID*)&guid, EFI_NOT_FOUND);
    // Keeps the result in use so that the optimizer cannot discard it.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(FormatTypicalMessage);

static void FormatLongText(benchmark::State& state) {
  static CHAR16 text[4001];
  // Repeats a to z; element 4000 stays zero from static storage and terminates the text.
  for (int i = 0; i < 4000; ++i) text[i] = u'a' + i % 26;
  static CHAR16 buffer[8192];
  for (auto _ : state) {
    UINTN n = FormatWide(buffer, sizeof(buffer), u"%s\n", (const CHAR16*)text);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(FormatLongText);
