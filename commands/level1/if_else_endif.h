// `if`, `else` and `endif`: the conditional blocks of a script. A false `if` moves the script
// past its block (after its `else`, or after its `endif`); a true block that reaches its `else`
// moves on to the `endif`. The condition language is in if_condition.h.
#pragma once
#include "kit/list/list.h"
#include "support/command_registry/script_record.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS IfCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
SHELL_STATUS ElseCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
SHELL_STATUS EndifCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// TRUE: EFI_SUCCESS, nothing moves. FALSE: the running script skips the block
// (SkipToElseOrEndif); EFI_NOT_FOUND when it could not.
EFI_STATUS SkipFalseIfBlock(BOOLEAN Result);

// Moves Script's CurrentLine to the line after the `else` or the `endif` that ends the block of
// the `if` on CurrentLine: nested `if` blocks count, their `else` lines are passed over, and every
// `endif` closes one block. FALSE, nothing moved, when the lines run out first or Script is NULL.
BOOLEAN SkipToElseOrEndif(SCRIPT_RECORD* Script);
