// The few fields of the shell's state record (shell_app_state.h) that pieces outside start-up
// read, without taking in the whole record: for now the shell's own start options.
#pragma once
#include "uefi/base.h"

// SHELL_START_OPTIONS: one bit per option of the shell's own command line.
typedef UINT8 SHELL_START_OPTIONS;
inline constexpr SHELL_START_OPTIONS StartOptStartup = 0x01;       // "-startup"
inline constexpr SHELL_START_OPTIONS StartOptNoStartup = 0x02;     // "-nostartup"
inline constexpr SHELL_START_OPTIONS StartOptNoConsoleOut = 0x04;  // "-noconsoleout"
inline constexpr SHELL_START_OPTIONS StartOptNoConsoleIn = 0x08;   // "-noconsolein"
inline constexpr SHELL_START_OPTIONS StartOptNoInterrupt = 0x10;   // "-nointerrupt"
inline constexpr SHELL_START_OPTIONS StartOptNoMap = 0x20;         // "-nomap"
inline constexpr SHELL_START_OPTIONS StartOptNoVersion = 0x40;     // "-noversion"
inline constexpr SHELL_START_OPTIONS StartOptDelay = 0x80;         // "-delay"

// TRUE when every bit of Options (at least one) was given on the shell's command line.
BOOLEAN HasStartOption(SHELL_START_OPTIONS Options);
// Replaces the recorded start options (ShellAppState.StartupOptions): start-up after parsing
// its command line, and tests.
VOID SetStartOptions(SHELL_START_OPTIONS Options);
