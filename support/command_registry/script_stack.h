// The stack of running scripts, the newest (the one running) on top. The interpreter pushes a
// script's record before its first line and pops it after the last; the runner, variable
// expansion and the flow commands find the running script here. The stack owns the records it
// holds: popping frees the record with everything it points to.
#pragma once
#include "support/command_registry/script_record.h"
#include "kit/list/list.h"
#include "uefi/base.h"

struct SCRIPT_STACK_NODE {
  LIST_ENTRY Link;  // in ScriptStack, newest first
  SCRIPT_RECORD* Script;
};

// Script non-NULL pushes it and returns it; when no node can be had the result is NULL, nothing
// is pushed and the record stays the caller's. NULL pops: the top record is freed, and the new
// top (NULL when the stack is now empty, or was empty already) is returned.
SCRIPT_RECORD* PushOrPopScript(SCRIPT_RECORD* Script);

// The running script's record, or NULL when no script runs.
SCRIPT_RECORD* GetCurrentScript();

// Frees the record and everything it owns: its argument copies and their array, every line
// (text, flow data, node), every loop variable (name, value, node), its name. NULL does nothing.
VOID FreeScriptRecord(SCRIPT_RECORD* Script);

// The library's lifetime: empty at load, every record freed at unload.
VOID ResetScriptStack();
VOID FreeScriptStack();
