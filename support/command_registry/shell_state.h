// The echo flag and the pending exit request: state that commands set and the script
// interpreter and prompt loop read.
//
// The exit request toggles: `exit` (and `pause` answered with quit) turn it on; the script
// interpreter turns a script-only request off again before it leaves the script; a request
// still on after a command ends the runner's work and the prompt loop, and the shell returns
// GetExitCode().
#pragma once
#include "uefi/base.h"

// Whether script lines are echoed before they run. TRUE at load.
BOOLEAN GetEchoState();
VOID SetEchoState(BOOLEAN On);
// How many times SetEchoState has been called since load. The script interpreter switches echo
// off around a line that begins with an at sign and puts the state back afterwards, unless the
// line set it itself ("@echo -off" must leave echo off), which only a count can tell when the
// line set the same state.
UINT64 EchoStateChanges();

// Inverts the exit request. ScriptOnly is kept while the request is on and becomes FALSE when
// the toggle turns it off; ExitCode is stored either way.
VOID ToggleExitRequest(BOOLEAN ScriptOnly, UINT64 ExitCode);
BOOLEAN ExitRequested();
// The code given with the last toggle; 0 until the first.
UINT64 GetExitCode();
// Whether the pending request ends only the running script (`exit /b`).
BOOLEAN ExitScriptOnly();

// The library constructor's reset: echo on, no exit request. The exit code is kept.
VOID ResetShellState();
