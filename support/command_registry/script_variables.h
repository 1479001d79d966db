// Loop variables of a running script: `for` sets them on the script record's Variables list and
// the command-line runner substitutes them into every later line of the script.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

// One loop variable. A variable lives until the loop that made it ends, or until its script
// record is freed.
struct SCRIPT_VARIABLE {
  LIST_ENTRY Link;  // in SCRIPT_RECORD::Variables, in order of creation
  CHAR16* Value;    // owned
  // The name as written on the `for` line, percent sign included ("%a"). Owned. Names compare
  // ordinally, so %a and %A are different variables.
  CHAR16* Name;
};
