// The two protocols of the earlier EFI shell (the one that came before the UEFI Shell protocols):
// its shell environment, installed once by that shell, and its shell interface, installed on every
// image it starts. They are not UEFI definitions, so they live here rather than in include/uefi.
//
// Only the members the library layer and the file services call are named; every other slot is
// reserved and never touched. The records are laid out as structures of pointers, so the named
// members sit at their documented 64-bit positions on x64 and move with the pointer size on IA32,
// as the earlier shell's own IA32 build laid them out.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/simple_file_system.h"

inline constexpr EFI_GUID OLDER_SHELL_ENVIRONMENT_GUID = {
    0x47c7b221, 0xc42a, 0x11d2, {0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
inline constexpr EFI_GUID OLDER_SHELL_INTERFACE_GUID = {
    0x47c7b223, 0xc42a, 0x11d2, {0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
// Only an environment that carries this value in its extension slot offers the members below;
// earlier environments under the same GUID stop before them.
inline constexpr EFI_GUID ENVIRONMENT_EXTENSION_SIGNATURE = {
    0xd2c18636, 0x40e5, 0x4eb5, {0xa3, 0x1b, 0x36, 0x69, 0x5f, 0xd4, 0x2c, 0x87}};

// The value text belongs to the older shell; NULL when the variable does not exist.
typedef CHAR16*(EFIAPI* OLDER_GET_VARIABLE)(const CHAR16* Name);
// The current directory of a mapping (NULL: the current mapping), or NULL.
typedef CHAR16*(EFIAPI* OLDER_CURRENT_DIRECTORY)(const CHAR16* MappingName);
// Fills ListHead (an initialised list head) with OLDER_FILE_LIST_ENTRY records.
typedef EFI_STATUS(EFIAPI* OLDER_FILE_LIST_BY_PATTERN)(const CHAR16* Pattern, LIST_ENTRY* ListHead);
typedef EFI_STATUS(EFIAPI* OLDER_FREE_FILE_LIST)(LIST_ENTRY* ListHead);
typedef VOID(EFIAPI* OLDER_ENABLE_PAGE_BREAK)(INT32 StartRow, BOOLEAN AutoWrap);
typedef VOID(EFIAPI* OLDER_DISABLE_PAGE_BREAK)(VOID);
typedef BOOLEAN(EFIAPI* OLDER_BREAK_REQUESTED)(VOID);
// The device path belongs to the older shell.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* OLDER_NAME_TO_PATH)(const CHAR16* Path);

struct OLDER_SHELL_ENVIRONMENT {
  VOID* Reserved0;
  OLDER_GET_VARIABLE GetVariable;
  VOID* Reserved1[4];
  OLDER_CURRENT_DIRECTORY CurrentDirectory;
  OLDER_FILE_LIST_BY_PATTERN FileListByPattern;
  OLDER_FREE_FILE_LIST FreeFileList;
  VOID* Reserved2[3];
  EFI_GUID ExtensionSignature;
  UINT32 Reserved3[2];
  OLDER_ENABLE_PAGE_BREAK EnablePageBreak;
  OLDER_DISABLE_PAGE_BREAK DisablePageBreak;
  VOID* Reserved4[3];
  OLDER_BREAK_REQUESTED IsBreakRequested;
  VOID* Reserved5[17];
  OLDER_NAME_TO_PATH NameToDevicePath;
};

struct OLDER_SHELL_INTERFACE {
  VOID* Reserved0[2];
  CHAR16** Argv;
  UINTN Argc;
  VOID* Reserved1[3];
  // Its Write takes the length in characters, not bytes.
  EFI_FILE_PROTOCOL* StdOut;
};

// One entry of a list built by FileListByPattern. The list head and the links of the entries
// point at Link, not at the start of the record.
struct OLDER_FILE_LIST_ENTRY {
  UINTN Reserved0;
  LIST_ENTRY Link;
  EFI_STATUS Status;  // nonzero: skip the entry
  VOID* Reserved1[4];
  CHAR16* FullName;
  CHAR16* FileName;
  EFI_FILE_PROTOCOL* Handle;
  EFI_FILE_INFO* Info;
};

#if defined(__x86_64__) || defined(_M_X64)
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, GetVariable) == 8, "GetVariable");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, CurrentDirectory) == 48,
              "CurrentDirectory");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, FileListByPattern) == 56,
              "FileListByPattern");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, FreeFileList) == 64, "FreeFileList");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, ExtensionSignature) == 96,
              "ExtensionSignature");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, EnablePageBreak) == 120,
              "EnablePageBreak");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, DisablePageBreak) == 128,
              "DisablePageBreak");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, IsBreakRequested) == 160,
              "IsBreakRequested");
static_assert(__builtin_offsetof(OLDER_SHELL_ENVIRONMENT, NameToDevicePath) == 304,
              "NameToDevicePath");
static_assert(__builtin_offsetof(OLDER_SHELL_INTERFACE, Argv) == 16, "Argv");
static_assert(__builtin_offsetof(OLDER_SHELL_INTERFACE, Argc) == 24, "Argc");
static_assert(__builtin_offsetof(OLDER_SHELL_INTERFACE, StdOut) == 56, "StdOut");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, Link) == 8, "Link");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, Status) == 24, "Status");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, FullName) == 64, "FullName");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, FileName) == 72, "FileName");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, Handle) == 80, "Handle");
static_assert(__builtin_offsetof(OLDER_FILE_LIST_ENTRY, Info) == 88, "Info");
#endif
