// Finding the redirection tokens of a command line: which streams go to which file or variable,
// in which encoding, and where the line ends once the redirections are taken out. Nothing is
// opened here.
//
// A token is a fixed text with one blank on each side (" > ", " >>a ", " 2>v ", " < ", ...), so
// "a>b" is no redirection; tokens between double quotes are ordinary text. Its target follows it
// after one blank or more, up to the next blank, or between double quotes.
#pragma once
#include "uefi/base.h"

enum REDIRECTED_STREAM : UINT8 { REDIRECTED_STDIN, REDIRECTED_STDOUT, REDIRECTED_STDERR };
inline constexpr UINTN REDIRECTED_STREAM_COUNT = 3;

// Where one stream goes: a file, a variable, or neither (both NULL). The texts point into the
// working copy the caller handed to FindRedirectionTargets.
struct REDIRECTION_TARGET {
  const CHAR16* File;
  const CHAR16* Variable;
  BOOLEAN Append;   // ">>" forms; never set for standard input
  BOOLEAN Unicode;  // FALSE for the "a" forms: the file holds ASCII bytes
};

struct REDIRECTION_TARGETS {
  REDIRECTION_TARGET Stream[REDIRECTED_STREAM_COUNT];  // by REDIRECTED_STREAM
};

// Overwrites every character between an opening and a closing double quote with a blank; the
// quotes stay. A caret before a double quote makes the pair no quote.
VOID BlankOutQuotes(CHAR16* Text);

// The target that starts at Text (blanks before it skipped): up to the next double quote when it
// starts with one (the quotes dropped; without a closing quote, the rest of the text), else up to
// the next blank. Its end is overwritten with a NUL. NULL for an empty target.
CHAR16* CutRedirectTarget(CHAR16* Text);

// Finds the tokens of Line and their targets. Copy is the caller's buffer of at least the line's
// size (terminator included); the targets are cut out of it and point into it. Line is cut before
// its first token in every case, also on failure.
// EFI_NOT_FOUND: a token given twice. EFI_INVALID_PARAMETER: two targets of one kind for one
// stream (" > " with " 1> "), an empty target, or one stream with both a file and a variable.
EFI_STATUS FindRedirectionTargets(CHAR16* Line, CHAR16* Copy, REDIRECTION_TARGETS* Targets);
