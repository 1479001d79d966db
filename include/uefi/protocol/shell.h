// The shell protocol: the services a running shell offers to the commands and applications it
// starts (execution, environment, aliases, mappings, the current directory, files by name), and
// the status values shell commands return.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/simple_file_system.h"

// Gives programs run from the UEFI shell a table of calls back into that shell. The calls share
// the shell's state: environment, aliases, mappings and current directories. File work goes
// through opaque handles, which come from an open or create call and end with a close or delete.
// Searches yield linked lists of files that must be handed back to FreeFileList. The members after
// the version numbers depend on the shell's version, so check that first.
inline constexpr EFI_GUID EFI_SHELL_PROTOCOL_GUID = {
    0x6302d008, 0x7f9b, 0x4f30, {0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e}};

// ---- Shell status ----------------------------------------------------------------------------
// Each value equals the low bits of the EFI_STATUS of the same name.
enum SHELL_STATUS : UINT32 {
  // The values leave out the high error bit of EFI_STATUS, so EFI_ERROR does not see a failure in
  // them. Compare with SHELL_SUCCESS instead.
  SHELL_SUCCESS = 0,
  SHELL_LOAD_ERROR = 1,
  SHELL_INVALID_PARAMETER = 2,
  SHELL_UNSUPPORTED = 3,
  SHELL_BAD_BUFFER_SIZE = 4,
  SHELL_BUFFER_TOO_SMALL = 5,
  SHELL_NOT_READY = 6,
  SHELL_DEVICE_ERROR = 7,
  SHELL_WRITE_PROTECTED = 8,
  SHELL_OUT_OF_RESOURCES = 9,
  SHELL_VOLUME_CORRUPTED = 10,
  SHELL_VOLUME_FULL = 11,
  SHELL_NO_MEDIA = 12,
  SHELL_MEDIA_CHANGED = 13,
  SHELL_NOT_FOUND = 14,
  SHELL_ACCESS_DENIED = 15,
  // Numbered explicitly because 16 and 17 have no entry here; counting on from 15 would give the
  // wrong value.
  SHELL_TIMEOUT = 18,
  SHELL_NOT_STARTED = 19,
  SHELL_ALREADY_STARTED = 20,
  SHELL_ABORTED = 21,
  // Another gap: 22 to 24 are left out.
  SHELL_INCOMPATIBLE_VERSION = 25,
  SHELL_SECURITY_VIOLATION = 26,
  SHELL_NOT_EQUAL = 27
};

// ---- Types -----------------------------------------------------------------------------------
typedef VOID* SHELL_FILE_HANDLE;

// A node of a doubly linked, circular list.
struct EFI_LIST_ENTRY {
  // In an empty list both links of the head point back to the head, so neither is null.
  EFI_LIST_ENTRY* ForwardLink;
  EFI_LIST_ENTRY* BackLink;
};

// One file of a file list; the list head is itself an EFI_SHELL_FILE_INFO whose Link joins the
// entries.
struct EFI_SHELL_FILE_INFO {
  // As the first member it shares its address with the struct, so a link pointer can be cast to
  // the entry. Start at the head's ForwardLink and stop on reaching the head again, which
  // describes no file.
  EFI_LIST_ENTRY Link;
  EFI_STATUS Status;
  // The name with its path, whereas FileName is the last part alone.
  const CHAR16* FullName;
  const CHAR16* FileName;
  SHELL_FILE_HANDLE Handle;
  EFI_FILE_INFO* Info;
};

typedef UINT32 EFI_SHELL_DEVICE_NAME_FLAGS;
// The two flags are separate bits and can be given together.
inline constexpr EFI_SHELL_DEVICE_NAME_FLAGS EFI_DEVICE_NAME_USE_COMPONENT_NAME = 0x00000001;
inline constexpr EFI_SHELL_DEVICE_NAME_FLAGS EFI_DEVICE_NAME_USE_DEVICE_PATH = 0x00000002;

// ---- Members ---------------------------------------------------------------------------------
typedef BOOLEAN(EFIAPI* EFI_SHELL_BATCH_IS_ACTIVE)(VOID);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_CLOSE_FILE)(SHELL_FILE_HANDLE FileHandle);
// FileAttribs takes the attribute bits of the new file, not an open mode.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_CREATE_FILE)(const CHAR16* FileName, UINT64 FileAttribs,
                                                  SHELL_FILE_HANDLE* FileHandle);
// Closes the handle as well as deleting the file, so do not use or close it afterwards.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_DELETE_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_DELETE_FILE_BY_NAME)(const CHAR16* FileName);
typedef VOID(EFIAPI* EFI_SHELL_DISABLE_PAGE_BREAK)(VOID);
typedef VOID(EFIAPI* EFI_SHELL_ENABLE_PAGE_BREAK)(VOID);
// There are two results: the return value tells whether the command could be run, and StatusCode
// is what the command itself returned. A null Environment lets it use the current one.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_EXECUTE)(EFI_HANDLE* ParentImageHandle,
                                              const CHAR16* CommandLine, CHAR16** Environment,
                                              EFI_STATUS* StatusCode);
// On success the list belongs to the caller, who releases it with FreeFileList, not entry by
// entry.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FIND_FILES)(const CHAR16* FilePattern,
                                                 EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FIND_FILES_IN_DIR)(SHELL_FILE_HANDLE FileDirHandle,
                                                        EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FLUSH_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_FREE_FILE_LIST)(EFI_SHELL_FILE_INFO** FileList);
// The const result stays the shell's property and must not be freed. Volatile is an output that
// tells whether the alias is lost on reset.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ALIAS)(const CHAR16* Alias, BOOLEAN* Volatile);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_CUR_DIR)(const CHAR16* FileSystemMapping);
// BestDeviceName is allocated for the caller, who frees it.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_DEVICE_NAME)(EFI_HANDLE DeviceHandle,
                                                      EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                                      const CHAR8* Language,
                                                      CHAR16** BestDeviceName);
// The const path belongs to the shell: read it or duplicate it, but do not free it.
typedef const EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_MAP)(
    const CHAR16* Mapping);
// Returns a newly allocated path, which the caller frees, in contrast to the lookup by mapping.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH)(
    const CHAR16* Path);
// The value belongs to the shell. A null Name returns the names of the variables instead, one
// after another, with an empty string as the end.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV)(const CHAR16* Name);
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_ENV_EX)(const CHAR16* Name, UINT32* Attributes);
typedef EFI_FILE_INFO*(EFIAPI* EFI_SHELL_GET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle);
// The text is allocated for the caller to free.
typedef CHAR16*(EFIAPI* EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH)(
    const EFI_DEVICE_PATH_PROTOCOL* Path);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle,
                                                        UINT64* Position);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_FILE_SIZE)(SHELL_FILE_HANDLE FileHandle, UINT64* Size);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_GUID_FROM_NAME)(const CHAR16* GuidName, EFI_GUID* Guid);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_GUID_NAME)(const EFI_GUID* Guid, const CHAR16** GuidName);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_GET_HELP_TEXT)(const CHAR16* Command, const CHAR16* Sections,
                                                    CHAR16** HelpText);
// Moves the caller's pointer past the part the mapping covers, so pass a copy of the pointer if
// the start is still needed.
typedef const CHAR16*(EFIAPI* EFI_SHELL_GET_MAP_FROM_DEVICE_PATH)(
    EFI_DEVICE_PATH_PROTOCOL** DevicePath);
typedef BOOLEAN(EFIAPI* EFI_SHELL_GET_PAGE_BREAK)(VOID);
typedef BOOLEAN(EFIAPI* EFI_SHELL_IS_ROOT_SHELL)(VOID);
// OpenMode is the last argument here, but comes before the output in OpenFileList.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_FILE_BY_NAME)(const CHAR16* FileName,
                                                        SHELL_FILE_HANDLE* FileHandle,
                                                        UINT64 OpenMode);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_FILE_LIST)(const CHAR16* Path, UINT64 OpenMode,
                                                     EFI_SHELL_FILE_INFO** FileList);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_ROOT)(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                SHELL_FILE_HANDLE* FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_ROOT_BY_HANDLE)(EFI_HANDLE DeviceHandle,
                                                          SHELL_FILE_HANDLE* FileHandle);
// ReadSize is in and out: bytes wanted, then bytes read. Zero with a success status means end of
// file, so a read loop must set it again before the next call.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_READ_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN* ReadSize,
                                                VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_REGISTER_GUID_NAME)(const EFI_GUID* Guid,
                                                         const CHAR16* GuidName);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_REMOVE_DUP_IN_FILE_LIST)(EFI_SHELL_FILE_INFO** FileList);
// With Replace false, an alias that already exists is kept and the call fails.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_ALIAS)(const CHAR16* Command, const CHAR16* Alias,
                                                BOOLEAN Replace, BOOLEAN Volatile);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_CUR_DIR)(const CHAR16* FileSystem, const CHAR16* Dir);
// An empty Value removes the variable. A volatile variable does not outlive a reset.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_ENV)(const CHAR16* Name, const CHAR16* Value,
                                              BOOLEAN Volatile);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle,
                                                    const EFI_FILE_INFO* FileInfo);
// The position is in bytes from the start; a value with all 64 bits set means the end of the file.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle,
                                                        UINT64 Position);
// A null DevicePath deletes the mapping.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_SET_MAP)(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                              const CHAR16* Mapping);
// BufferSize returns the number of bytes written, so it can differ from the request after a
// failure.
typedef EFI_STATUS(EFIAPI* EFI_SHELL_WRITE_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN* BufferSize,
                                                 const VOID* Buffer);

// ---- The protocol ----------------------------------------------------------------------------
struct EFI_SHELL_PROTOCOL {
  // First of 39 function pointers in a fixed order. A slot inserted among them would shift the
  // event, the version and the calls after it.
  EFI_SHELL_EXECUTE Execute;
  EFI_SHELL_GET_ENV GetEnv;
  EFI_SHELL_SET_ENV SetEnv;
  EFI_SHELL_GET_ALIAS GetAlias;
  EFI_SHELL_SET_ALIAS SetAlias;
  EFI_SHELL_GET_HELP_TEXT GetHelpText;
  EFI_SHELL_GET_DEVICE_PATH_FROM_MAP GetDevicePathFromMap;
  EFI_SHELL_GET_MAP_FROM_DEVICE_PATH GetMapFromDevicePath;
  EFI_SHELL_GET_DEVICE_PATH_FROM_FILE_PATH GetDevicePathFromFilePath;
  EFI_SHELL_GET_FILE_PATH_FROM_DEVICE_PATH GetFilePathFromDevicePath;
  EFI_SHELL_SET_MAP SetMap;
  EFI_SHELL_GET_CUR_DIR GetCurDir;
  EFI_SHELL_SET_CUR_DIR SetCurDir;
  // Opens the files it lists, so the list holds open handles until FreeFileList closes them and
  // frees the entries.
  EFI_SHELL_OPEN_FILE_LIST OpenFileList;
  EFI_SHELL_FREE_FILE_LIST FreeFileList;
  EFI_SHELL_REMOVE_DUP_IN_FILE_LIST RemoveDupInFileList;
  EFI_SHELL_BATCH_IS_ACTIVE BatchIsActive;
  EFI_SHELL_IS_ROOT_SHELL IsRootShell;
  // Switches on a state kept in the shell; read it with GetPageBreak first if it has to be
  // restored afterwards.
  EFI_SHELL_ENABLE_PAGE_BREAK EnablePageBreak;
  EFI_SHELL_DISABLE_PAGE_BREAK DisablePageBreak;
  EFI_SHELL_GET_PAGE_BREAK GetPageBreak;
  EFI_SHELL_GET_DEVICE_NAME GetDeviceName;
  EFI_SHELL_GET_FILE_INFO GetFileInfo;
  EFI_SHELL_SET_FILE_INFO SetFileInfo;
  EFI_SHELL_OPEN_FILE_BY_NAME OpenFileByName;
  EFI_SHELL_CLOSE_FILE CloseFile;
  EFI_SHELL_CREATE_FILE CreateFile;
  EFI_SHELL_READ_FILE ReadFile;
  EFI_SHELL_WRITE_FILE WriteFile;
  EFI_SHELL_DELETE_FILE DeleteFile;
  EFI_SHELL_DELETE_FILE_BY_NAME DeleteFileByName;
  EFI_SHELL_GET_FILE_POSITION GetFilePosition;
  EFI_SHELL_SET_FILE_POSITION SetFilePosition;
  EFI_SHELL_FLUSH_FILE FlushFile;
  EFI_SHELL_FIND_FILES FindFiles;
  EFI_SHELL_FIND_FILES_IN_DIR FindFilesInDir;
  EFI_SHELL_GET_FILE_SIZE GetFileSize;
  EFI_SHELL_OPEN_ROOT OpenRoot;
  EFI_SHELL_OPEN_ROOT_BY_HANDLE OpenRootByHandle;
  // An event, not a function: the shell signals it when the user asks to stop, and a long-running
  // command should check it in its loop.
  EFI_EVENT ExecutionBreak;
  // Compare the major number first and the minor one only when the majors are equal; 2.1 is major
  // 2, minor 1.
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // Present from version 2.1
  EFI_SHELL_REGISTER_GUID_NAME RegisterGuidName;
  // The string returned through the const pointer belongs to the shell.
  EFI_SHELL_GET_GUID_NAME GetGuidName;
  EFI_SHELL_GET_GUID_FROM_NAME GetGuidFromName;
  // Does the work of GetEnv and also reports the variable's attributes, so fall back to GetEnv on
  // an older shell.
  EFI_SHELL_GET_ENV_EX GetEnvEx;
};

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(SHELL_STATUS) == 4, "SHELL_STATUS size");
// Two links and five further pointer-sized fields, EFI_STATUS among them, make 56 or 28 bytes.
static_assert(sizeof(EFI_SHELL_FILE_INFO) == 7 * sizeof(void*), "EFI_SHELL_FILE_INFO size");
static_assert(__builtin_offsetof(EFI_SHELL_FILE_INFO, Info) == 6 * sizeof(void*),
              "EFI_SHELL_FILE_INFO.Info");
// The last function has index 38, which shows that no slot before it is missing.
static_assert(__builtin_offsetof(EFI_SHELL_PROTOCOL, OpenRootByHandle) == 38 * sizeof(void*),
              "EFI_SHELL_PROTOCOL.OpenRootByHandle");
static_assert(__builtin_offsetof(EFI_SHELL_PROTOCOL, ExecutionBreak) == 39 * sizeof(void*),
              "EFI_SHELL_PROTOCOL.ExecutionBreak");
static_assert(__builtin_offsetof(EFI_SHELL_PROTOCOL, MajorVersion) == 40 * sizeof(void*),
              "EFI_SHELL_PROTOCOL.MajorVersion");
// 40 pointer-sized slots and two 32-bit versions: 320 + 8 = 328, or 160 + 8 = 168.
static_assert(__builtin_offsetof(EFI_SHELL_PROTOCOL, RegisterGuidName) ==
                  (sizeof(void*) == 8 ? 328 : 168),
              "EFI_SHELL_PROTOCOL.RegisterGuidName");
// The four later functions add 32 or 16 bytes. This is the size of the full table, so it says
// nothing about how much an older shell provides.
static_assert(sizeof(EFI_SHELL_PROTOCOL) == (sizeof(void*) == 8 ? 360 : 184),
              "EFI_SHELL_PROTOCOL size");
