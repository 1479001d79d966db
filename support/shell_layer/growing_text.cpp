/*
 * Joins text onto the end or the front of a pool buffer whose byte size the caller keeps beside
 * it. Both functions measure the old text, enlarge the buffer until the result fits, then write in
 * place. A failed enlargement frees the old text and zeroes the size, so pointer and size stay a
 * matching pair.
 */
#include "support/shell_layer/growing_text.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

CHAR16* AppendGrowingText(CHAR16** Text, UINTN* TrackedSize, const CHAR16* Source, UINTN Count) {
  if (Text == nullptr) return nullptr;
  if (Source == nullptr) return *Text;
  if (Count == 0) Count = WideLength(Source);
  const UINTN copied = WideLengthN(Source, Count);

  if (TrackedSize == nullptr) {
    *Text = static_cast<CHAR16*>(PoolAllocateZeroed((Count + 1) * sizeof(CHAR16)));
    if (*Text != nullptr) WideCopyN(*Text, Source, copied);
    return *Text;
  }

  if (*TrackedSize == 0) *Text = nullptr;
  const UINTN old_length = WideLength(*Text);
  // Room is reserved for Count characters even when Source is shorter. With "ab" in 6 bytes and
  // Count 3, needed is 12 and the step 12, so the buffer grows to 18.
  const UINTN needed = (old_length + 1 + Count) * sizeof(CHAR16);
  UINTN size = *TrackedSize;
  // An empty source has no step to grow by; it only needs room for the terminator.
  const UINTN step = Count != 0 ? 2 * Count * sizeof(CHAR16) : sizeof(CHAR16);
  while (size < needed) size += step;
  if (size != *TrackedSize || *Text == nullptr) {
    CHAR16* grown = static_cast<CHAR16*>(PoolResize(*Text, *TrackedSize, size));
    if (grown == nullptr) {
      PoolFree(*Text);
      *Text = nullptr;
      *TrackedSize = 0;
      return nullptr;
    }
    // A first buffer starts as an empty text; a grown one keeps the old text and its terminator.
    if (*Text == nullptr) grown[0] = u'\0';
    *Text = grown;
    *TrackedSize = size;
  }
  WideAppendN(*Text, Source, copied);
  return *Text;
}

CHAR16* PrependGrowingText(CHAR16** Text, UINTN* TrackedSize, const CHAR16* Source, UINTN Size) {
  if (Text == nullptr) return nullptr;
  if (Source == nullptr) return *Text;
  if (Size == 0) Size = WideSizeBytes(Source);
  // Stops before the terminator that a defaulted Size includes: "ab" gives Size 6 but added 2.
  const UINTN added = WideLengthN(Source, Size / sizeof(CHAR16));

  UINTN untracked_size = WideSizeBytes(*Text);
  UINTN* size_slot = TrackedSize != nullptr ? TrackedSize : &untracked_size;
  if (*size_slot == 0) *Text = nullptr;
  const UINTN old_length = WideLength(*Text);
  const UINTN needed = (old_length + added + 1) * sizeof(CHAR16);
  UINTN size = *size_slot;
  while (size < needed) size += 2 * Size;
  if (size != *size_slot || *Text == nullptr) {
    CHAR16* grown = static_cast<CHAR16*>(PoolResize(*Text, *size_slot, size));
    if (grown == nullptr) {
      PoolFree(*Text);
      *Text = nullptr;
      *size_slot = 0;
      return nullptr;
    }
    if (*Text == nullptr) grown[0] = u'\0';
    *Text = grown;
    *size_slot = size;
  }
  // The old text moves first, terminator included, because the next copy overwrites its front; the
  // two ranges can overlap.
  CopyBytes(*Text + added, *Text, (old_length + 1) * sizeof(CHAR16));
  CopyBytes(*Text, Source, added * sizeof(CHAR16));
  return *Text;
}
