// Splitting a command line into the words a command, script or image sees as its Argv.
//
// Words are separated by blanks, U+0020 only: a tab is part of a word. A word that begins with a
// double quote runs to the next double quote that is not written ^", which may be glued to the
// next word; inside it ^" is a double quote and every other caret stays. Two double quotes in a
// row are an empty word; a quote that is never closed makes the rest of the line, the quote
// included, one last word. In a word without quotes ^^ is one caret, every other caret stays and
// a double quote is an ordinary character.
#pragma once
#include "uefi/base.h"

// Copies the next word of the line at *Walker into Scratch (ScratchSize bytes, at least the size
// of the line; a longer word is cut) and moves *Walker past it. When no word is left, Scratch is
// emptied and *Walker becomes NULL.
VOID TakeArgument(const CHAR16** Walker, CHAR16* Scratch, UINTN ScratchSize);

// Fills *Argv with a pool array of the line's words, and *Argc with their count; a NULL, empty
// or blank line gives NULL and 0. The array has one more entry, NULL, after the last word. The
// words' texts live in the array's own block: a word may be changed in place or its entry
// pointed elsewhere, but no word is freed on its own. EFI_OUT_OF_RESOURCES leaves nothing
// allocated, *Argv NULL and *Argc 0.
EFI_STATUS SplitIntoArgv(const CHAR16* Line, CHAR16*** Argv, UINTN* Argc);

// Frees an Argv from SplitIntoArgv, the words' texts with it; Argc is not needed. NULL is
// ignored.
VOID FreeArgv(CHAR16** Argv, UINTN Argc);

// Where word Index (from 0) of the line begins as typed, opening quote included, or NULL when
// the line has fewer words. The rest of the line from there is the words as typed, for a
// command line that must keep its quotes and carets.
const CHAR16* FindTypedArgument(const CHAR16* Line, UINTN Index);
