// The loop variables of a running script (SCRIPT_VARIABLE, on its record's Variables list):
// `for` sets and removes them; the runner substitutes them into later lines. Names compare
// ordinally, so %a and %A are two variables.
#pragma once
#include "kit/list/list.h"
#include "support/command_registry/script_variables.h"
#include "uefi/base.h"

// Replaces the value of the first variable named Name with a copy of Value, or appends a new
// variable with copies of both. EFI_OUT_OF_RESOURCES when a node or a copy cannot be had (a
// variable being replaced keeps its old value); else EFI_SUCCESS.
EFI_STATUS PutScriptVariable(const CHAR16* Name, const CHAR16* Value, LIST_ENTRY* Variables);
// TRUE when a variable named Name is on the list.
BOOLEAN HasScriptVariable(const CHAR16* Name, LIST_ENTRY* Variables);
// Unlinks and frees the first variable named Name; FALSE when there is none.
BOOLEAN DropScriptVariable(const CHAR16* Name, LIST_ENTRY* Variables);
