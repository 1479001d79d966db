// A running script: the record the interpreter builds from a script file and keeps on the
// command library's script stack (support/command_registry/script_stack.h), where the flow
// commands find it and move its current line. From the push on, the record and everything it
// points to belong to the stack; popping frees it all (FreeScriptRecord).
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

// One non-empty line of a script file.
struct SCRIPT_LINE {
  LIST_ENTRY Link;  // in SCRIPT_RECORD::Lines
  // The line's number in the file, counting every line read from 1, empty lines included.
  UINT64 LineNumber;
  // The line as read, comment not removed. Owned.
  CHAR16* Text;
  // One pool block a flow command keeps on its line (a `for` line's loop state), or NULL.
  // Owned: freed with the record.
  VOID* FlowData;
  // Set when the interpreter reached the line by moving on from the line before, not by a jump;
  // `for` restarts its loop when it finds it set.
  BOOLEAN ResetLoop;
};

struct SCRIPT_RECORD {
  // The name the script was started under: its path, or "startup.nsh". Owned.
  CHAR16* ScriptName;
  // ScriptArgc pointers to (owned) copies of the arguments of the line that started the script,
  // the script's own word first; NULL when that line had none. Owned. "%0" to "%9" reach the
  // first ten; the others wait for `shift` to bring them down. An entry may be NULL (empty).
  CHAR16** ScriptArgv;
  UINTN ScriptArgc;
  LIST_ENTRY Lines;  // of SCRIPT_LINE, in file order
  // The link of the line to run next; &Lines itself once the script has run out. A link rather
  // than a SCRIPT_LINE pointer so that the head needs no cast.
  LIST_ENTRY* CurrentLine;
  LIST_ENTRY Variables;  // of SCRIPT_VARIABLE (support/command_registry/script_variables.h)
};
