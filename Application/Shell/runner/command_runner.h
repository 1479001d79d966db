// The command-line runner: the one road every command line takes, whether typed at the prompt,
// read from a script, named on the shell's own command line or one side of a pipe. It trims the
// line, applies an alias to its first word, expands variables, splits pipes, changes the
// current mapping for a line that is one word ending in ":", sets up its redirections, builds the
// argument vector, turns "-?" into a help request and runs a registered command, a script or an
// image.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// One pipe being run, on ShellAppState.PipeStack, innermost first. While the left side runs,
// Output is the pipe's memory file and Input the enclosing pipe's (or NULL); while the right
// side runs, Output is NULL and Input the memory file. Every command line that runs while the
// node is on the stack takes the set streams as its own.
struct PIPE_NODE {
  LIST_ENTRY Link;
  SHELL_FILE_HANDLE Output;
  SHELL_FILE_HANDLE Input;
};

// Runs one command line (copied, never changed). A registered command's status goes to
// "DebugLasterror", and to "Lasterror" when the command may set it, as "0x%08x"; it becomes the
// result only as EFI_ABORTED for a failing flow command, or as a plain value when the command
// requested exit. An image's status goes to both variables too, without its error bit. A word
// that names nothing prints STR_SHELL_NOT_RECOGNIZED and succeeds. Inside a script, every
// command that is not a flow keyword counts as successful. Blanks and tabs at the line's ends
// are no part of it. A line that would run nested deeper than MAX_NESTED_LINES (line_nesting.h)
// prints STR_SHELL_LINES_NESTED_TOO_DEEPLY and gives EFI_ABORTED, so the lines around it end too.
EFI_STATUS RunOneLine(const CHAR16* CommandLine);

// Runs the two sides of Line around its first unescaped bar through a memory file: the left
// side writes into it, the right side reads it. A right side that begins with "a " carries ASCII
// (the "a" is dropped), any other UCS-2. Input is the enclosing pipe's input (or NULL) and is
// the left side's input; Output is not used. The right side runs only when the left one did not
// fail, whose status is returned then.
EFI_STATUS RunPipeline(const CHAR16* Line, SHELL_FILE_HANDLE Input, SHELL_FILE_HANDLE Output);

// The first "|" of Line that does not follow a "^", or NULL.
const CHAR16* FindPipeBar(const CHAR16* Line);

// Replaces *Word (a pool text) by a pool copy of its alias's command text, when it is an alias;
// EFI_OUT_OF_RESOURCES when no copy can be made, else EFI_SUCCESS.
EFI_STATUS ApplyAliasToFirstWord(CHAR16** Word);

// A new line in which every "%name%" of an existing shell variable (names exact, case included)
// is replaced by its value, one name after the other in the store's order, so a value that
// brings in a pattern of a later name is expanded too; then every pattern still left whose name
// matches a variable without regard to case, in the same order; then each loop variable of the
// running script (names exact). A pattern after a caret stays, caret included. NULL when memory
// runs out.
CHAR16* ExpandLineVariables(const CHAR16* Line);
// The same on *Text, a pool text, which a new text replaces when something expands. FALSE when
// memory runs out; *Text may then hold some of the expansions.
BOOLEAN ExpandVariablesOf(CHAR16** Text);

// "for", "endfor", "if", "else", "endif" or "goto", without regard to case.
BOOLEAN IsFlowKeyword(const CHAR16* Word);
// Whether the two texts are equal without regard to case (the firmware's collation).
BOOLEAN EqualNoCase(const CHAR16* First, const CHAR16* Second);

// The pipe being run innermost, or NULL while no pipe runs.
PIPE_NODE* InnermostPipe();
