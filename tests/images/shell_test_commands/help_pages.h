// The test build's walk over every command's help: `helppages` takes the registered commands
// from the registry and checks what help prints for each against the command's own page.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// For every registered command of a command set (one with a string package): the page has the
// sections NAME, SYNOPSIS, DESCRIPTION, RETURNVALUES and EXAMPLES; "help NAME -verbose" prints
// the command's name, a dash and the whole page's text, and "help NAME -section S" the text of
// each section S of the page, as a plain reading of the page gives them; "NAME -?" prints what
// "help NAME" prints, the NAME section. "help" alone lists every registered command in
// registration order. Prints one line per fault ("helppages: ls: ...") and, when there is none,
// "helppages: every page checked"; SHELL_NOT_FOUND on a fault.
SHELL_STATUS HelpPages(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
