// Growing texts: a pool text together with the size of its buffer in bytes (the tracked size),
// which the owner keeps beside it. A tracked size of 0 means there is no text yet.
#pragma once
#include "uefi/base.h"

// Appends the first Count characters of Source (0: all of it; the whole Source when it is
// shorter) to *Text and returns the new text, which is also stored in *Text.
//
// With TrackedSize, the buffer grows in steps of four bytes per appended character until it
// holds the old text, its terminator and Count characters, so a run of appends reallocates
// rarely; a tracked size of 0 first drops *Text (no text yet). Without TrackedSize the result is
// a new text of those characters and *Text must hold NULL.
//
// A NULL Source changes nothing. When memory runs out the old text is freed and both the result
// and *Text are NULL (the tracked size 0), so the caller is left with no half-built text.
CHAR16* AppendGrowingText(CHAR16** Text, UINTN* TrackedSize, const CHAR16* Source, UINTN Count);

// Puts the first Size bytes of Source (0: the whole text with its terminator; never past its
// end) in front of *Text and returns the new text, which is also stored in *Text. The old text
// moves behind the new one.
//
// With TrackedSize, the buffer grows in steps of twice Size until it holds both texts and the
// terminator; a tracked size of 0 first drops *Text (no text yet). Without TrackedSize, *Text is
// NULL or a pool text that is grown to fit. NULL Source and out of memory as AppendGrowingText.
CHAR16* PrependGrowingText(CHAR16** Text, UINTN* TrackedSize, const CHAR16* Source, UINTN Size);
