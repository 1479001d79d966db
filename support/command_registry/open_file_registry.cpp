/*
 * Remembers the path behind a shell file handle and tests whether a handle stands at the end of
 * its file. RememberFileHandle puts new records at the head of one list, and NewestNodeOf searches
 * from there, so PathOfFileHandle and ForgetFileHandle agree on the newest. The registry owns its
 * nodes, entries and path copies but never closes a handle.
 */
#include "support/command_registry/open_file_registry.h"

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

LIST_ENTRY OpenFilePaths = {&OpenFilePaths, &OpenFilePaths};

OPEN_FILE_NODE* NewestNodeOf(SHELL_FILE_HANDLE FileHandle) {
  for (LIST_ENTRY* node = GetFirstNode(&OpenFilePaths); !IsListHead(&OpenFilePaths, node);
       node = GetNextNode(&OpenFilePaths, node)) {
    OPEN_FILE_NODE* entry = RecordFromLink<OPEN_FILE_NODE, &OPEN_FILE_NODE::Link>(node);
    if (entry->Entry->FileHandle == FileHandle) return entry;
  }
  return nullptr;
}

VOID FreeNode(OPEN_FILE_NODE* Node) {
  RemoveEntryList(&Node->Link);
  PoolFree(Node->Entry->Path);
  PoolFree(Node->Entry);
  PoolFree(Node);
}

}  // namespace

EFI_FILE_PROTOCOL* FileObjectOfHandle(SHELL_FILE_HANDLE FileHandle) {
  return static_cast<EFI_FILE_PROTOCOL*>(FileHandle);
}

SHELL_FILE_HANDLE RememberFileHandle(SHELL_FILE_HANDLE FileHandle, const CHAR16* Path) {
  if (Path == nullptr) return FileHandle;
  auto* node = static_cast<OPEN_FILE_NODE*>(PoolAllocateZeroed(sizeof(OPEN_FILE_NODE)));
  auto* entry = static_cast<OPEN_FILE_PATH*>(PoolAllocateZeroed(sizeof(OPEN_FILE_PATH)));
  CHAR16* copy = WideDuplicate(Path);
  // All three pieces must exist before anything is linked. On NULL the handle is still open, and
  // closing it is left to the caller.
  if (node == nullptr || entry == nullptr || copy == nullptr) {
    PoolFree(copy);
    PoolFree(entry);
    PoolFree(node);
    return nullptr;
  }
  entry->FileHandle = FileHandle;
  entry->Path = copy;
  node->Entry = entry;
  InsertHeadList(&OpenFilePaths, &node->Link);
  return FileHandle;
}

// The text lasts only until its record is removed. A handle remembered as A and then B gives B,
// and A again after one ForgetFileHandle.
const CHAR16* PathOfFileHandle(SHELL_FILE_HANDLE FileHandle) {
  const OPEN_FILE_NODE* node = NewestNodeOf(FileHandle);
  return node != nullptr ? node->Entry->Path : nullptr;
}

BOOLEAN ForgetFileHandle(SHELL_FILE_HANDLE FileHandle) {
  OPEN_FILE_NODE* node = NewestNodeOf(FileHandle);
  if (node == nullptr) return FALSE;
  FreeNode(node);
  return TRUE;
}

BOOLEAN AtEndOfFile(SHELL_FILE_HANDLE FileHandle) {
  EFI_SHELL_PROTOCOL* shell = BoundShell;
  if (shell == nullptr) return FALSE;
  UINT64 position = 0;
  // Without a known position, setting "back" would move a reader to the start of its file
  // (and a script reader round again), so nothing is touched.
  if (EFI_ERROR(shell->GetFilePosition(FileHandle, &position))) return FALSE;
  EFI_FILE_INFO* info = shell->GetFileInfo(FileHandle);
  // Restored before info is tested, so the position is also put back when the information could
  // not be read.
  shell->SetFilePosition(FileHandle, position);
  if (info == nullptr) return FALSE;
  // An empty file is at its end at once (0 equals 0), while a position beyond the size does not
  // count as the end.
  const BOOLEAN at_end = info->FileSize == position ? TRUE : FALSE;
  PoolFree(info);
  return at_end;
}

// Frees nothing: records still linked would be lost, so this belongs before the first
// RememberFileHandle.
VOID ResetOpenFileRegistry() { InitializeListHead(&OpenFilePaths); }

VOID FreeOpenFileRegistry() {
  while (!IsListEmpty(&OpenFilePaths))
    FreeNode(RecordFromLink<OPEN_FILE_NODE, &OPEN_FILE_NODE::Link>(GetFirstNode(&OpenFilePaths)));
}
