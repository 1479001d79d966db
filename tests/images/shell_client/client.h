// shellclient.efi: a test image that calls the members of the shell protocol the way another
// image would, and prints each result on lines of a fixed form for scenario tests to compare.
//
// Its words are calls separated by the word ";":
//   shellclient.efi getenv path ; setcurdir @null FS0:\efi ; findfiles FS0:\*.txt
// Each call prints its own words, then " = TEXT" for a text result, " -> STATUS" for a status
// (with ", ..." for values that come with it), and list entries or file lines indented by two
// blanks below. The word "@null" passes a NULL pointer where a text or device path is expected.
#pragma once
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"
#include "uefi/uefi.h"

inline constexpr const CHAR16* CLIENT_NULL_WORD = u"@null";

// What every call can reach.
struct CLIENT_CONTEXT {
  EFI_HANDLE ImageHandle;
  EFI_SHELL_PROTOCOL* Shell;
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters;
  EFI_STATUS ReturnStatus;  // what the image returns when its calls are done
};
extern CLIENT_CONTEXT Client;

// One call: its name and the words after it, up to the next ";".
struct CLIENT_CALL {
  const CHAR16* Name;
  CHAR16** Words;
  UINTN Count;
};

typedef VOID (*CLIENT_CALL_FUNCTION)(const CLIENT_CALL& Call);

// ---- Printing (client_output.cpp) -------------------------------------------------------------
// The call's own words, joined by blanks, with no line end: the start of every result line.
VOID PrintCallHead(const CLIENT_CALL& Call);
VOID PrintCallStatus(const CLIENT_CALL& Call, EFI_STATUS Status);
// Text may be NULL (printed as "<null>").
VOID PrintCallText(const CLIENT_CALL& Call, const CHAR16* Text);
VOID PrintText(const CHAR16* Text);
VOID PrintLine(const CHAR16* Text);
VOID PrintStatus(EFI_STATUS Status);
VOID PrintNumber(UINT64 Value);
// A device path in its full text form, "<null>" for NULL.
VOID PrintDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path);
// A double-NUL-ended list of texts (GetEnv and GetAlias of NULL), one per line, indented.
VOID PrintTextList(const CHAR16* List);
// Every entry of a file list, one per line, indented; WithStatus adds each entry's Status.
VOID PrintFileList(EFI_SHELL_FILE_INFO* List, BOOLEAN WithStatus);
// File content, one line per line of text, indented and marked "| ".
VOID PrintContent(const UINT8* Bytes, UINTN Size);
VOID PrintTextLines(const CHAR16* Text);

// ---- Words (client_words.cpp) -----------------------------------------------------------------
BOOLEAN WordIs(const CHAR16* Word, const CHAR16* Expected);
// NULL for the word "@null", else the word itself.
const CHAR16* TextOrNull(const CHAR16* Word);
// Decimal or 0x-prefixed hexadecimal; FALSE when the word is neither.
BOOLEAN ParseNumber(const CHAR16* Word, UINT64* Value);
// Letters r, w and c make EFI_FILE_MODE_READ, _WRITE and _CREATE; FALSE for any other letter.
BOOLEAN ParseOpenMode(const CHAR16* Word, UINT64* Mode);
// A device path named by a word, as a new pool copy (NULL for "@null" or when none is found):
// a mapping name (ending in ":") gives the mapping's path, a word with "(" is device-path text,
// any other word is a shell path converted by GetDevicePathFromFilePath. Found tells the caller
// whether the word named a path at all.
EFI_DEVICE_PATH_PROTOCOL* DevicePathFromWord(const CHAR16* Word, BOOLEAN* Found);
// The handle that carries exactly the path's device (the longest match with a device path).
EFI_HANDLE HandleOfDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path, const EFI_GUID* Protocol);

// ---- Calls, one file per service area ----------------------------------------------------------
VOID CallGetEnv(const CLIENT_CALL& Call);
VOID CallSetEnv(const CLIENT_CALL& Call);
VOID CallGetAlias(const CLIENT_CALL& Call);
VOID CallSetAlias(const CLIENT_CALL& Call);

VOID CallGetCurDir(const CLIENT_CALL& Call);
VOID CallSetCurDir(const CLIENT_CALL& Call);
VOID CallGetDevicePathFromMap(const CLIENT_CALL& Call);
VOID CallGetMapFromDevicePath(const CLIENT_CALL& Call);
VOID CallGetDevicePathFromFilePath(const CLIENT_CALL& Call);
VOID CallGetFilePathFromDevicePath(const CLIENT_CALL& Call);
VOID CallSetMap(const CLIENT_CALL& Call);
VOID CallGetDeviceName(const CLIENT_CALL& Call);
VOID CallOpenRoot(const CLIENT_CALL& Call);
VOID CallOpenRootByHandle(const CLIENT_CALL& Call);

VOID CallOpenFileByName(const CLIENT_CALL& Call);
VOID CallCreateFile(const CLIENT_CALL& Call);
VOID CallWriteFile(const CLIENT_CALL& Call);
VOID CallDeleteFileByName(const CLIENT_CALL& Call);
VOID CallGetFileSize(const CLIENT_CALL& Call);
VOID CallGetFileInfo(const CLIENT_CALL& Call);
VOID CallFindFiles(const CLIENT_CALL& Call);
VOID CallReadStdIn(const CLIENT_CALL& Call);
VOID CallFindFilesInDir(const CLIENT_CALL& Call);
VOID CallOpenFileList(const CLIENT_CALL& Call);
VOID CallRemoveDupInFileList(const CLIENT_CALL& Call);

VOID CallIsRootShell(const CLIENT_CALL& Call);
VOID CallBatchIsActive(const CLIENT_CALL& Call);
VOID CallGetPageBreak(const CLIENT_CALL& Call);
VOID CallEnablePageBreak(const CLIENT_CALL& Call);
VOID CallDisablePageBreak(const CLIENT_CALL& Call);
VOID CallGetHelpText(const CLIENT_CALL& Call);
VOID CallExecute(const CLIENT_CALL& Call);
VOID CallExecuteWithEnvironment(const CLIENT_CALL& Call);
VOID CallReturn(const CLIENT_CALL& Call);
