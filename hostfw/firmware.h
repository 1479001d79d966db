// The host firmware's own interfaces between its service areas.
//
// Every area fills its members of the system table, the boot services and the runtime services
// from its Install function, and otherwise reaches the other areas through the UEFI services
// themselves (BootServices.InstallMultipleProtocolInterfaces, AllocatePool, CreateEvent...). The
// few host-only hooks below are what UEFI has no word for: the clock, waiting for input, the
// machine description and the end of the run.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "uefi/uefi.h"

namespace hostfw {

// ---- The tables handed to images (system_table.cpp) -----------------------------------------
extern EFI_SYSTEM_TABLE SystemTable;
extern EFI_BOOT_SERVICES BootServices;
extern EFI_RUNTIME_SERVICES RuntimeServices;
// Recomputes the CRC of the three table headers after an area changed members.
void UpdateTableChecksums();
// The IEEE 802.3 CRC-32 that table headers and CalculateCrc32 use.
uint32_t Crc32(const void* data, size_t size);

// ---- Values behind an image's pointers -------------------------------------------------------
// An IA32 image keeps its stack only 4-byte aligned, so the 64-bit variable whose address it hands
// a service (an EFI_PHYSICAL_ADDRESS, a UINT64 count) may sit at a 4-byte boundary, below the
// alignment the type has here: such values are read and written byte-wise.
template <typename T>
T ReadUnaligned(const void* where) {
  T value;
  std::memcpy(&value, where, sizeof value);
  return value;
}
template <typename T>
void WriteUnaligned(void* where, const T& value) {
  std::memcpy(where, &value, sizeof value);
}

// ---- The run (main.cpp) ---------------------------------------------------------------------
// The machine description: the parsed JSON file, or the embedded default. Each area reads its
// own section (see hostfw/README.md) and reports a malformed one with FailSetup.
using Machine = nlohmann::json;

struct RunOptions {
  std::string machine_file;          // --machine FILE, empty for the default machine
  std::vector<std::string> fs_dirs;  // --fs DIR..., the first is the boot volume
  bool virtual_clock = false;        // --virtual-clock, or implied by a headless run
  bool headless = false;             // standard input is not a terminal
  std::string image;                 // IMAGE, empty: the shell of the build
  std::vector<std::string> words;    // WORD... after IMAGE
};
const RunOptions& Options();
// A path named in the machine file, taken relative to the machine file's folder.
std::string MachineRelative(const std::string& path);

// Process exit codes of a run.
enum RunExitCode : int {
  EXIT_IMAGE_SUCCESS = 0,  // the image returned EFI_SUCCESS
  EXIT_IMAGE_ERROR = 1,    // the image returned an error or warning (named on stderr)
  EXIT_SETUP_FAILED = 2,   // bad option, machine file, folder or image: one line on stderr
  EXIT_INPUT_ENDED = 3,    // headless: input used up while the image waited for a key
  EXIT_IMAGE_FAULT = 4,    // the image crashed (signal caught)
  EXIT_RESET_BASE = 10,    // ResetSystem: 10 + EFI_RESET_TYPE
};

// A setup problem: prints "uefi-host: <message>" and exits with EXIT_SETUP_FAILED.
[[noreturn]] void FailSetup(const std::string& message);
// Ends the run at once with the given exit code, after the shutdown hooks.
[[noreturn]] void EndRun(int exit_code);
// Hooks run once when the run ends (any way), last registered first: flush the transcript,
// write the variable store, report leaks.
void AtShutdown(std::function<void()> hook);

// ---- Clock and waiting (events.cpp) ---------------------------------------------------------
// Nanoseconds since the run began. Real time when interactive; virtual in headless runs, where
// it moves only when the image stalls or waits for a timer.
uint64_t ClockNow();
bool ClockIsVirtual();
// The calendar time at which the run began, as seconds since 1970-01-01 00:00 of its fields taken
// without a time zone: the machine's clock.start, else 2025-01-01T00:00:00 on a virtual clock (so
// headless runs repeat exactly), else the host's UTC time.
int64_t ClockStartSeconds();
// The task priority level the image runs at now. File-system services call CheckFileCallTpl,
// which reports (once per service, on stderr) a call made above TPL_CALLBACK.
EFI_TPL CurrentTpl();
void CheckFileCallTpl(const char* service);
// A source of outside events (console keys, pointer moves). While an image waits in
// WaitForEvent, CheckEvent or Stall, the sources are polled; a source signals the events it
// feeds and returns true when it produced something. `may_block_ns` is how long the source may
// block waiting for input (0 means do not block). A source returns false for ever once its input
// has ended; when every source has ended and a wait can be satisfied by nothing else, the run
// ends with EXIT_INPUT_ENDED.
struct InputSource {
  std::function<bool(uint64_t may_block_ns)> poll;
  std::function<bool()> ended;
};
void AddInputSource(InputSource source);
// Polls every source once without blocking (the console calls it from ReadKeyStroke too).
void PollInputSources();

// ---- Install functions, called by main in this order ----------------------------------------
// Every area below in this order, then the unimplemented services (firmware_setup.cpp).
void InstallAllAreas(const Machine& machine);
void InstallMemoryServices(const Machine& machine);    // memory.cpp
void InstallHandleDatabase();                          // handle_database.cpp
void InstallEventServices(const Machine& machine);     // events.cpp
void InstallImageServices();                           // image_loader.cpp
void InstallVariableServices(const Machine& machine);  // variables.cpp
void InstallTimeServices(const Machine& machine);      // time.cpp
void InstallResetService();                            // reset.cpp
void InstallDevicePathProtocols();                     // device_path_*.cpp
void InstallCollation();                               // collation.cpp
void InstallHii();                                     // hii_database.cpp, hii_string.cpp
void InstallConsole(const Machine& machine);           // console_*.cpp
void InstallStorage(const Machine& machine);           // file_system.cpp, block_devices.cpp
void InstallTestControllers(const Machine& machine);   // test_controllers.cpp

// ---- Storage facts main needs (file_system.cpp) ---------------------------------------------
// The handle of the boot volume (the first volume): its device path and simple file system.
EFI_HANDLE BootVolumeHandle();
// Shows a host file inside the boot volume at `volume_path` (e.g. u"\\EFI\\BOOT\\Shell.efi"),
// read-only, unless the folder already holds a file by that name.
void AddBootVolumeOverlay(const std::u16string& volume_path, const std::string& host_file);

// ---- Text helpers (text_encoding.cpp) -------------------------------------------------------
std::u16string Utf8ToUcs2(const std::string& text);
std::string Ucs2ToUtf8(const std::u16string& text);
std::string Ucs2ToUtf8(const CHAR16* text);    // up to the terminating 0
std::string GuidToText(const EFI_GUID& guid);  // "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
bool TextToGuid(const std::string& text, EFI_GUID* guid);
// "EFI_NOT_FOUND" and the like; nullptr for a value UEFI does not name.
const char* StatusName(EFI_STATUS status);

}  // namespace hostfw
