// How deeply the line that runs now is nested: inside the other lines of this shell (pipe
// sides, script lines, the lines an alias brings in) and inside the shells that started this one.
#pragma once
#include "uefi/base.h"

// The deepest a line may run, counting the line typed or read at the outermost level as 1 and
// each shell (or image started from a shell) around this shell as LINES_PER_SHELL_AROUND more:
// a shell started inside another takes about five times the stack of a pipe's side (x64: 1.7
// KiB against 0.34 KiB), so at most 15 shells nest inside the first.
inline constexpr UINTN MAX_NESTED_LINES = 64;
inline constexpr UINTN LINES_PER_SHELL_AROUND = 4;

// Counts one more line as running; FALSE, counting nothing, when it would be nested deeper than
// MAX_NESTED_LINES. Each TRUE is matched by one LeaveNestedLine.
BOOLEAN EnterNestedLine();
VOID LeaveNestedLine();

// The shells around this one are counted once, at the first line; this makes the next line
// count them again (for tests that build a chain of images).
VOID ForgetShellAncestors();
