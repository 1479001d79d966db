// Mappings, device paths and current directories. PATH words follow DevicePathFromWord: a
// mapping name, device-path text, a shell path, or @null.
//   getcurdir MAP|@null                        text
//   setcurdir MAP|@null DIR|@null              status
//   getdevicepathfrommap MAP|@null             device path as text
//   getmapfromdevicepath PATH                  text (the mapping names)
//   getdevicepathfromfilepath FILE|@null       device path as text
//   getfilepathfromdevicepath PATH             text: the path converted back
//   setmap MAP|@null PATH                      status
//   getdevicename PATH FLAGS LANGUAGE|@null    status and the name
//   openroot PATH                              status, then the root's entries
//   openrootbyhandle PATH                      status, then the root's entries
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "kit/string/text_conversion.h"
#include "tests/images/shell_client/client.h"

namespace {

// A path word that names nothing is reported instead of being passed on as NULL, which would
// mean something else to most members.
BOOLEAN TakePath(const CLIENT_CALL& Call, const CHAR16* Word, EFI_DEVICE_PATH_PROTOCOL** Path) {
  BOOLEAN found = FALSE;
  *Path = DevicePathFromWord(Word, &found);
  if (found || TextOrNull(Word) == nullptr) return TRUE;
  PrintCallHead(Call);
  PrintToConsole(u": no device path for %s\n", Word);
  return FALSE;
}

// The root's entries through FindFilesInDir, so what the open recorded for the root shows in the
// full names.
VOID ListRootAndClose(SHELL_FILE_HANDLE Root) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  EFI_STATUS status = Client.Shell->FindFilesInDir(Root, &list);
  PrintToConsole(u"  findfilesindir -> %r\n", status);
  PrintFileList(list, FALSE);
  if (list != nullptr) Client.Shell->FreeFileList(&list);
  EFI_STATUS closed = Client.Shell->CloseFile(Root);
  if (EFI_ERROR(closed)) PrintToConsole(u"  closefile -> %r\n", closed);
}

}  // namespace

VOID CallGetCurDir(const CLIENT_CALL& Call) {
  PrintCallText(Call, Client.Shell->GetCurDir(TextOrNull(Call.Words[0])));
}

VOID CallSetCurDir(const CLIENT_CALL& Call) {
  PrintCallStatus(Call,
                  Client.Shell->SetCurDir(TextOrNull(Call.Words[0]), TextOrNull(Call.Words[1])));
}

VOID CallGetDevicePathFromMap(const CLIENT_CALL& Call) {
  PrintCallHead(Call);
  PrintText(u" = ");
  PrintDevicePath(Client.Shell->GetDevicePathFromMap(TextOrNull(Call.Words[0])));
  PrintText(u"\n");
}

VOID CallGetMapFromDevicePath(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[0], &path)) return;
  // The member moves the pointer it is given; the copy is freed through the original pointer.
  EFI_DEVICE_PATH_PROTOCOL* moving = path;
  PrintCallText(Call, Client.Shell->GetMapFromDevicePath(path ? &moving : nullptr));
  PoolFree(path);
}

VOID CallGetDevicePathFromFilePath(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path =
      Client.Shell->GetDevicePathFromFilePath(TextOrNull(Call.Words[0]));
  PrintCallHead(Call);
  PrintText(u" = ");
  PrintDevicePath(path);
  PrintText(u"\n");
  PoolFree(path);
}

VOID CallGetFilePathFromDevicePath(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[0], &path)) return;
  CHAR16* text = Client.Shell->GetFilePathFromDevicePath(path);
  PrintCallText(Call, text);
  PoolFree(text);
  PoolFree(path);
}

VOID CallSetMap(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[1], &path)) return;
  PrintCallStatus(Call, Client.Shell->SetMap(path, TextOrNull(Call.Words[0])));
  PoolFree(path);
}

VOID CallGetDeviceName(const CLIENT_CALL& Call) {
  UINT64 flags = 0;
  if (!ParseNumber(Call.Words[1], &flags)) {
    PrintCallHead(Call);
    PrintText(u": flags must be a number\n");
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[0], &path)) return;
  EFI_HANDLE handle = HandleOfDevicePath(path, &EFI_DEVICE_PATH_PROTOCOL_GUID);
  PoolFree(path);
  const CHAR16* languageWord = TextOrNull(Call.Words[2]);
  CHAR8* language = languageWord ? DuplicateWideAsAscii(languageWord) : nullptr;
  CHAR16* name = nullptr;
  EFI_STATUS status =
      Client.Shell->GetDeviceName(handle, EFI_SHELL_DEVICE_NAME_FLAGS(flags), language, &name);
  PrintCallHead(Call);
  PrintToConsole(u" -> %r", status);
  if (name != nullptr) PrintToConsole(u" = %s", name);
  PrintText(u"\n");
  PoolFree(name);
  PoolFree(language);
}

VOID CallOpenRoot(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[0], &path)) return;
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = Client.Shell->OpenRoot(path, &root);
  PoolFree(path);
  PrintCallStatus(Call, status);
  if (!EFI_ERROR(status) && root != nullptr) ListRootAndClose(root);
}

VOID CallOpenRootByHandle(const CLIENT_CALL& Call) {
  EFI_DEVICE_PATH_PROTOCOL* path;
  if (!TakePath(Call, Call.Words[0], &path)) return;
  EFI_HANDLE handle = HandleOfDevicePath(path, &EFI_DEVICE_PATH_PROTOCOL_GUID);
  PoolFree(path);
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = Client.Shell->OpenRootByHandle(handle, &root);
  PrintCallStatus(Call, status);
  if (!EFI_ERROR(status) && root != nullptr) ListRootAndClose(root);
}
