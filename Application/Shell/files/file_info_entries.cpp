/*
 * Builds, copies, frees and links the entries of shell file lists. Both ways of making an entry
 * start from a zeroed block and pass through FillOwnedFields, which sets the two names and the
 * information together or not at all. The block stays in a PoolHolder until the entry is complete,
 * so an early return frees it. FreeFileInfoEntry is the counterpart and relies on the same
 * ownership: names and information belong to the entry alone, and a handle has one owner.
 */
#include "Application/Shell/files/file_info_entries.h"

#include "Application/Shell/files/file_lists.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"

namespace {

// The information's own Size, never less than its fixed part, so that a copy can always be read
// as an EFI_FILE_INFO.
UINTN InfoCopySize(const EFI_FILE_INFO* Info) {
  // Info must have at least SIZE_OF_EFI_FILE_INFO readable bytes even when its Size is smaller,
  // since that many are copied.
  return Info->Size < SIZE_OF_EFI_FILE_INFO ? SIZE_OF_EFI_FILE_INFO
                                            : static_cast<UINTN>(Info->Size);
}

// Fills Entry's owned fields; on failure every one of them is freed again and NULL.
BOOLEAN FillOwnedFields(EFI_SHELL_FILE_INFO* Entry, CHAR16* FullName, const CHAR16* FileName,
                        const EFI_FILE_INFO* Info) {
  // FullName is owned from here on, so callers must not free it after a failure.
  PoolHolder<CHAR16> full(FullName);
  PoolHolder<CHAR16> name(FileName != nullptr ? WideDuplicate(FileName) : nullptr);
  PoolHolder<EFI_FILE_INFO> info(
      Info != nullptr ? static_cast<EFI_FILE_INFO*>(PoolDuplicate(Info, InfoCopySize(Info)))
                      : nullptr);
  // A NULL FileName or Info is a valid absence; only a duplicate that was asked for and not made
  // counts as failure.
  if (!full || (FileName != nullptr && !name) || (Info != nullptr && !info)) return FALSE;
  Entry->FullName = full.Release();
  Entry->FileName = name.Release();
  Entry->Info = info.Release();
  return TRUE;
}

}  // namespace

EFI_SHELL_FILE_INFO* NewFileInfoEntry(const CHAR16* BasePath, EFI_STATUS Status,
                                      const CHAR16* FileName, SHELL_FILE_HANDLE Handle,
                                      const EFI_FILE_INFO* Info) {
  PoolHolder<EFI_SHELL_FILE_INFO> entry(
      static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO))));
  if (!entry) return nullptr;
  const UINTN base_length = WideLength(BasePath);
  const UINTN name_length = WideLength(FileName);
  // The extra element is the terminator: "fs0:\" and "a.txt" need 5 + 5 + 1 = 11 characters, 22
  // bytes.
  auto* full =
      static_cast<CHAR16*>(PoolAllocateZeroed((base_length + name_length + 1) * sizeof(CHAR16)));
  if (full == nullptr) return nullptr;
  WideCopy(full, BasePath);
  WideAppend(full, FileName);
  if (!FillOwnedFields(entry.Get(), full, FileName, Info)) return nullptr;
  InitializeListHead(&entry->Link);
  entry->Status = Status;
  // Set after the last step that can fail, so a failed call leaves Handle with the caller.
  entry->Handle = Handle;
  return entry.Release();
}

EFI_SHELL_FILE_INFO* CopyFileInfoEntry(EFI_SHELL_FILE_INFO* Entry, BOOLEAN KeepHandle) {
  if (Entry == nullptr) return nullptr;
  PoolHolder<EFI_SHELL_FILE_INFO> copy(
      static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO))));
  if (!copy) return nullptr;
  // A missing full name becomes an empty string, because FillOwnedFields treats a NULL one as
  // failure.
  CHAR16* full = WideDuplicate(Entry->FullName != nullptr ? Entry->FullName : u"");
  if (full == nullptr) return nullptr;
  if (!FillOwnedFields(copy.Get(), full, Entry->FileName, Entry->Info)) return nullptr;
  InitializeListHead(&copy->Link);
  copy->Status = Entry->Status;
  if (!KeepHandle) {
    copy->Handle = Entry->Handle;
    Entry->Handle = nullptr;
  }
  return copy.Release();
}

VOID FreeFileInfoEntry(EFI_SHELL_FILE_INFO* Entry) {
  if (Entry == nullptr) return;
  PoolFree(Entry->Info);
  PoolFree(const_cast<CHAR16*>(Entry->FileName));
  PoolFree(const_cast<CHAR16*>(Entry->FullName));
  if (Entry->Handle != nullptr) CloseFile(Entry->Handle);
  PoolFree(Entry);
}

EFI_SHELL_FILE_INFO* NewFileListHead() {
  auto* head = static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
  if (head != nullptr) InitializeListHead(&head->Link);
  return head;
}

EFI_STATUS AppendFileInfoEntry(EFI_SHELL_FILE_INFO** List, EFI_SHELL_FILE_INFO* Entry) {
  if (*List == nullptr) {
    *List = NewFileListHead();
    if (*List == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  InsertTailList(&(*List)->Link, &Entry->Link);
  return EFI_SUCCESS;
}
