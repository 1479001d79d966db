// Files by shell path and file lists. MODE is letters of r, w and c.
//   openfilebyname FILE MODE       status; with r also what a read gives, then the close
//   createfile FILE                status (the file is closed again)
//   writefile FILE TEXT            CreateFile, then TEXT written as one byte per character
//   deletefilebyname FILE          status
//   getfilesize FILE               status and size
//   getfileinfo FILE               status, size, attributes and name
//   findfiles PATTERN              status, then the full names in list order
//   findfilesindir DIR             status, then the full names in list order
//   openfilelist PATH MODE         status, then the full names with each entry's open status
//   removedupinfilelist PAT1 PAT2  both patterns found into one list, then the duplicates
//                                  removed; status, then the names left
//   readstdin BYTES                one read of the standard input into a buffer of BYTES bytes;
//                                  status, size and the text read between brackets, and
//                                  "written past the buffer" when a byte after it changed
#include "kit/memory/pool.h"
#include "kit/print/console_print.h"
#include "kit/string/wide_string.h"
#include "tests/images/shell_client/client.h"

namespace {

constexpr UINTN READ_LIMIT = 4096;
// Bytes kept after a read buffer, to see that nothing is written past it.
constexpr UINTN GUARD_BYTES = 16;
constexpr UINT8 GUARD_BYTE = 0xA5;

// Opens for a call that reports a failed open in its own line.
BOOLEAN OpenForCall(const CLIENT_CALL& Call, UINT64 Mode, SHELL_FILE_HANDLE* Handle) {
  *Handle = nullptr;
  EFI_STATUS status = Client.Shell->OpenFileByName(TextOrNull(Call.Words[0]), Handle, Mode);
  if (!EFI_ERROR(status) && *Handle != nullptr) return TRUE;
  PrintCallHead(Call);
  PrintToConsole(u" -> openfilebyname %r\n", status);
  return FALSE;
}

VOID CloseQuietly(SHELL_FILE_HANDLE Handle) {
  EFI_STATUS status = Client.Shell->CloseFile(Handle);
  if (EFI_ERROR(status)) PrintToConsole(u"  closefile -> %r\n", status);
}

VOID FreeListQuietly(EFI_SHELL_FILE_INFO** List) {
  if (*List == nullptr) return;
  EFI_STATUS status = Client.Shell->FreeFileList(List);
  if (EFI_ERROR(status)) PrintToConsole(u"  freefilelist -> %r\n", status);
}

BOOLEAN ModeFromWord(const CLIENT_CALL& Call, const CHAR16* Word, UINT64* Mode) {
  if (ParseOpenMode(Word, Mode)) return TRUE;
  PrintCallHead(Call);
  PrintText(u": mode letters are r, w and c\n");
  return FALSE;
}

}  // namespace

VOID CallOpenFileByName(const CLIENT_CALL& Call) {
  UINT64 mode;
  if (!ModeFromWord(Call, Call.Words[1], &mode)) return;
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = Client.Shell->OpenFileByName(TextOrNull(Call.Words[0]), &handle, mode);
  PrintCallStatus(Call, status);
  if (EFI_ERROR(status) || handle == nullptr) return;
  if (mode & EFI_FILE_MODE_READ) {
    auto* buffer = static_cast<UINT8*>(PoolAllocateZeroed(READ_LIMIT));
    UINTN size = READ_LIMIT;
    status = buffer ? Client.Shell->ReadFile(handle, &size, buffer) : EFI_OUT_OF_RESOURCES;
    PrintToConsole(u"  readfile -> %r, %d bytes\n", status, EFI_ERROR(status) ? 0 : size);
    if (!EFI_ERROR(status)) PrintContent(buffer, size);
    PoolFree(buffer);
  }
  PrintToConsole(u"  closefile -> %r\n", Client.Shell->CloseFile(handle));
}

VOID CallCreateFile(const CLIENT_CALL& Call) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = Client.Shell->CreateFile(TextOrNull(Call.Words[0]), 0, &handle);
  PrintCallStatus(Call, status);
  if (!EFI_ERROR(status) && handle != nullptr) CloseQuietly(handle);
}

VOID CallWriteFile(const CLIENT_CALL& Call) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = Client.Shell->CreateFile(TextOrNull(Call.Words[0]), 0, &handle);
  if (EFI_ERROR(status) || handle == nullptr) {
    PrintCallHead(Call);
    PrintToConsole(u" -> createfile %r\n", status);
    return;
  }
  const CHAR16* text = Call.Words[1];
  const UINTN length = WideLength(text);
  auto* bytes = static_cast<UINT8*>(PoolAllocate(length + 1));
  UINTN size = length;
  if (bytes == nullptr) {
    status = EFI_OUT_OF_RESOURCES;
  } else {
    for (UINTN i = 0; i < length; ++i) bytes[i] = UINT8(text[i]);
    status = Client.Shell->WriteFile(handle, &size, bytes);
  }
  PrintCallHead(Call);
  PrintToConsole(u" -> %r, %d bytes\n", status, EFI_ERROR(status) ? 0 : size);
  PoolFree(bytes);
  CloseQuietly(handle);
}

VOID CallDeleteFileByName(const CLIENT_CALL& Call) {
  PrintCallStatus(Call, Client.Shell->DeleteFileByName(TextOrNull(Call.Words[0])));
}

VOID CallGetFileSize(const CLIENT_CALL& Call) {
  SHELL_FILE_HANDLE handle;
  if (!OpenForCall(Call, EFI_FILE_MODE_READ, &handle)) return;
  UINT64 size = 0;
  EFI_STATUS status = Client.Shell->GetFileSize(handle, &size);
  PrintCallHead(Call);
  PrintToConsole(u" -> %r, %Ld bytes\n", status, size);
  CloseQuietly(handle);
}

VOID CallGetFileInfo(const CLIENT_CALL& Call) {
  SHELL_FILE_HANDLE handle;
  if (!OpenForCall(Call, EFI_FILE_MODE_READ, &handle)) return;
  EFI_FILE_INFO* info = Client.Shell->GetFileInfo(handle);
  PrintCallHead(Call);
  if (info == nullptr) {
    PrintText(u" = <null>\n");
  } else {
    PrintToConsole(u" = size %Ld, attributes 0x%Lx, name \"%s\"\n", info->FileSize, info->Attribute,
                   info->FileName);
  }
  PoolFree(info);
  CloseQuietly(handle);
}

VOID CallFindFiles(const CLIENT_CALL& Call) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  PrintCallStatus(Call, Client.Shell->FindFiles(TextOrNull(Call.Words[0]), &list));
  PrintFileList(list, FALSE);
  FreeListQuietly(&list);
}

VOID CallFindFilesInDir(const CLIENT_CALL& Call) {
  SHELL_FILE_HANDLE handle;
  if (!OpenForCall(Call, EFI_FILE_MODE_READ, &handle)) return;
  EFI_SHELL_FILE_INFO* list = nullptr;
  PrintCallStatus(Call, Client.Shell->FindFilesInDir(handle, &list));
  PrintFileList(list, FALSE);
  FreeListQuietly(&list);
  CloseQuietly(handle);
}

VOID CallOpenFileList(const CLIENT_CALL& Call) {
  UINT64 mode;
  if (!ModeFromWord(Call, Call.Words[1], &mode)) return;
  // The member fills a list whose head the caller provides; the shell frees it with the list.
  auto* head = static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
  if (head == nullptr) return PrintCallStatus(Call, EFI_OUT_OF_RESOURCES);
  head->Link.ForwardLink = head->Link.BackLink = &head->Link;
  // The member may rewrite the path it is given, so it gets a copy of the word.
  CHAR16* path = WideDuplicate(Call.Words[0]);
  EFI_SHELL_FILE_INFO* list = head;
  PrintCallStatus(Call, Client.Shell->OpenFileList(path, mode, &list));
  PrintFileList(list, TRUE);
  FreeListQuietly(&list);
  PoolFree(path);
}

VOID CallRemoveDupInFileList(const CLIENT_CALL& Call) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  for (UINTN i = 0; i < 2; ++i) {
    EFI_STATUS status = Client.Shell->FindFiles(Call.Words[i], &list);
    if (EFI_ERROR(status)) {
      PrintCallHead(Call);
      PrintToConsole(u" -> findfiles %s %r\n", Call.Words[i], status);
      FreeListQuietly(&list);
      return;
    }
  }
  PrintCallStatus(Call, Client.Shell->RemoveDupInFileList(&list));
  PrintFileList(list, FALSE);
  FreeListQuietly(&list);
}

VOID CallReadStdIn(const CLIENT_CALL& Call) {
  UINT64 bytes = 0;
  if (!ParseNumber(Call.Words[0], &bytes) || bytes > READ_LIMIT) {
    PrintCallHead(Call);
    PrintText(u": not a buffer size\n");
    return;
  }
  const UINTN buffer_bytes = static_cast<UINTN>(bytes);
  auto* block = static_cast<UINT8*>(PoolAllocate(buffer_bytes + GUARD_BYTES));
  auto* text = static_cast<CHAR16*>(PoolAllocateZeroed(buffer_bytes + sizeof(CHAR16)));
  if (block == nullptr || text == nullptr) {
    PoolFree(block);
    PoolFree(text);
    PrintCallHead(Call);
    PrintText(u": no memory\n");
    return;
  }
  for (UINTN i = 0; i < buffer_bytes + GUARD_BYTES; ++i) block[i] = GUARD_BYTE;
  UINTN size = buffer_bytes;
  const EFI_STATUS status = Client.Shell->ReadFile(Client.Parameters->StdIn, &size, block);
  BOOLEAN guard_kept = TRUE;
  for (UINTN i = buffer_bytes; i < buffer_bytes + GUARD_BYTES; ++i)
    if (block[i] != GUARD_BYTE) guard_kept = FALSE;
  const UINTN characters = (size < buffer_bytes ? size : buffer_bytes) / sizeof(CHAR16);
  for (UINTN i = 0; i < characters; ++i)
    text[i] = static_cast<CHAR16>(block[2 * i] | block[2 * i + 1] << 8);
  PrintCallHead(Call);
  PrintToConsole(u" -> %r, %d bytes [%s]\n", status, static_cast<UINT32>(size),
                 static_cast<const CHAR16*>(text));
  if (!guard_kept) PrintText(u"  written past the buffer\n");
  PoolFree(block);
  PoolFree(text);
}
