/*
 * Appends by measuring the formatted text first, then either writing behind the existing text or
 * moving it to a new block, so the formatting pass has room for everything. The old block outlives
 * that pass, because the format or an argument may point into it.
 */
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"

namespace {

bool Inside(const VOID* pointer, const CHAR16* block, UINTN size) {
  auto address = reinterpret_cast<UINTN>(pointer);
  auto start = reinterpret_cast<UINTN>(block);
  // Subtracting the start avoids the overflow that start + size could have; a size of 0 contains
  // nothing.
  return address >= start && address - start < size;
}

// Formatting in place would overwrite a text the format or an argument still reads.
bool ReadsFromBlock(const CHAR16* block, UINTN size, const CHAR16* format, const FORMAT_ARG* args,
                    UINTN count) {
  if (Inside(format, block, size)) return true;
  for (UINTN i = 0; i < count; ++i)
    if (FormatArgHoldsPointer(args[i].Kind) && Inside(args[i].Pointer, block, size)) return true;
  return false;
}

}  // namespace

CHAR16* ConcatFormattedV(UINTN* Size, CHAR16* Text, const CHAR16* Format, const FORMAT_ARG* Args,
                         UINTN ArgCount) {
  const UINTN block_size = (Text != nullptr && Size != nullptr) ? *Size : 0;
  const UINTN kept = Text == nullptr   ? 0
                     : Size != nullptr ? WideLengthN(Text, block_size / sizeof(CHAR16))
                                       : WideLength(Text);
  const UINTN added = FormattedWideLengthV(Format, Args, ArgCount);
  const UINTN needed = (kept + added + 1) * sizeof(CHAR16);

  // Text is taken over: it goes unless it is the result, and only once the format has read it.
  PoolHolder<CHAR16> taken(Text);
  CHAR16* result = Text;
  UINTN result_size = block_size;
  if (Text == nullptr || needed > block_size ||
      ReadsFromBlock(Text, block_size, Format, Args, ArgCount)) {
    // With a 64-byte block, needing 70 gives 128 and needing 200 gives exactly 200.
    result_size = (Size != nullptr && block_size * 2 > needed) ? block_size * 2 : needed;
    result = static_cast<CHAR16*>(PoolAllocate(result_size));
    if (result != nullptr) CopyBytes(result, Text, kept * sizeof(CHAR16));
  }
  if (result == nullptr) {
    if (Size != nullptr) *Size = 0;
    return nullptr;
  }
  FormatWideV(result + kept, result_size - kept * sizeof(CHAR16), Format, Args, ArgCount);
  // Written in place, the text is the result, so the holder must let go or it would free what is
  // returned. Otherwise it frees the old block on return.
  if (result == Text) taken.Release();
  if (Size != nullptr) *Size = result_size;
  return result;
}
