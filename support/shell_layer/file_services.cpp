/*
 * Serves file requests through whichever shell is bound: plain operations go through the
 * FileOperations table, while opens and file lists look at BoundShell first. Without a shell
 * protocol, a name becomes a device path, from which the volume is located and its root walked
 * node by node; with one, a device path becomes a name instead. Lists from the earlier environment
 * are converted into EFI_SHELL_FILE_INFO entries that take over the open handles, so a list must
 * be closed under the same binding that opened it.
 */
#include "support/shell_layer/file_services.h"

#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"

// ---- Through FILE_OPERATIONS_TABLE ---------------------------------------------------------

EFI_FILE_INFO* FetchFileInfo(SHELL_FILE_HANDLE FileHandle) {
  return FileOperations.GetFileInfo(FileHandle);
}

EFI_STATUS StoreFileInfo(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO* Info) {
  return FileOperations.SetFileInfo(FileHandle, Info);
}

EFI_STATUS ReadFromFile(SHELL_FILE_HANDLE FileHandle, UINTN* Size, VOID* Buffer) {
  return FileOperations.ReadFile(FileHandle, Size, Buffer);
}

EFI_STATUS WriteToFile(SHELL_FILE_HANDLE FileHandle, UINTN* Size, const VOID* Buffer) {
  return FileOperations.WriteFile(FileHandle, Size, Buffer);
}

EFI_STATUS CloseFileHandle(SHELL_FILE_HANDLE* FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  // The caller's variable is left as it is and names a closed file afterwards.
  return FileOperations.CloseFile(*FileHandle);
}

EFI_STATUS RemoveFile(SHELL_FILE_HANDLE* FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  // Deleting also closes the file, so no CloseFileHandle may follow, whatever the status.
  return FileOperations.DeleteFile(*FileHandle);
}

EFI_STATUS SeekFile(SHELL_FILE_HANDLE FileHandle, UINT64 Position) {
  return FileOperations.SetFilePosition(FileHandle, Position);
}

EFI_STATUS QueryFileSize(SHELL_FILE_HANDLE FileHandle, UINT64* Size) {
  return FileOperations.GetFileSize(FileHandle, Size);
}

// ---- Opening -------------------------------------------------------------------------------

namespace {

// A create is asked for together with read and write, as EFI_FILE_PROTOCOL.Open takes the create
// bit only in that combination.
constexpr UINT64 CREATE_MODE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

BOOLEAN IsFilePathNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return PathNodeType(Node) == MEDIA_DEVICE_PATH && PathNodeSubType(Node) == MEDIA_FILEPATH_DP;
}

// The node's name as a terminated pool text. Copied byte-wise: a node need not be aligned for
// its characters, and its text need not be terminated within the node.
CHAR16* FilePathNodeText(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  // The node's length must cover its header, or this unsigned subtraction wraps. With 10 bytes of
  // name the text has 5 characters and 12 bytes are allocated; an odd last byte is dropped.
  const UINTN bytes = PathNodeLength(Node) - SIZE_OF_FILEPATH_DEVICE_PATH;
  const UINTN characters = bytes / sizeof(CHAR16);
  auto* text = static_cast<CHAR16*>(PoolAllocateZeroed((characters + 1) * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  CopyBytes(text, reinterpret_cast<const UINT8*>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH,
            characters * sizeof(CHAR16));
  return text;
}

// A new file's attributes as asked, when the create made them different. An open of an existing
// file in create mode is also a success, and must not strip bits the file already had.
EFI_STATUS ApplyCreateAttributes(SHELL_FILE_HANDLE* FileHandle, UINT64 Attributes) {
  if (Attributes == 0) return EFI_SUCCESS;
  PoolHolder<EFI_FILE_INFO> info(FetchFileInfo(*FileHandle));
  // The file is open by now, so information that cannot be read leaves the result a success with
  // the attributes untouched.
  if (!info) return EFI_SUCCESS;
  // The directory bit is the file's kind, which no information write can change.
  const UINT64 wanted = Attributes | (info->Attribute & EFI_FILE_DIRECTORY);
  if (info->Attribute == wanted) return EFI_SUCCESS;
  info->Attribute = wanted;
  const EFI_STATUS status = StoreFileInfo(*FileHandle, info.Get());
  if (EFI_ERROR(status)) {
    // The caller sees a failure, so nothing may be left open in its handle.
    FileOperations.CloseFile(*FileHandle);
    *FileHandle = nullptr;
  }
  return status;
}

EFI_STATUS OpenThroughOlderEnvironment(const CHAR16* Path, SHELL_FILE_HANDLE* FileHandle,
                                       UINT64 OpenMode, UINT64 Attributes) {
  if (OlderEnvironment == nullptr || OlderEnvironment->NameToDevicePath == nullptr)
    return EFI_UNSUPPORTED;
  EFI_DEVICE_PATH_PROTOCOL* path = OlderEnvironment->NameToDevicePath(Path);
  if (path == nullptr) return EFI_DEVICE_ERROR;
  EFI_HANDLE device = nullptr;
  // BoundShell is NULL on this path, so the call locates the volume itself instead of turning back
  // to OpenFileAtPath.
  return OpenFileAtDevicePath(&path, &device, FileHandle, OpenMode, Attributes);
}

}  // namespace

// Start passes to this function: it is closed once a child is open or when the walk fails, and
// comes back as *Opened if Nodes is empty. A node that is not a file path ends the walk with
// NotFileNodeStatus; if that is a success, the directory reached so far is the result and *End
// points at the node.
EFI_STATUS OpenFilePathNodes(EFI_FILE_PROTOCOL* Start, const EFI_DEVICE_PATH_PROTOCOL* Nodes,
                             UINT64 OpenMode, UINT64 Attributes, EFI_SHELL_CLOSE_FILE CloseParent,
                             EFI_STATUS NotFileNodeStatus, EFI_FILE_PROTOCOL** Opened,
                             const EFI_DEVICE_PATH_PROTOCOL** End) {
  *Opened = nullptr;
  EFI_FILE_PROTOCOL* current = Start;
  // The nodes come from outside: the walk below only steps through a path checked whole.
  EFI_STATUS status = PathByteSize(Nodes) != 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  const EFI_DEVICE_PATH_PROTOCOL* node = Nodes;
  while (!EFI_ERROR(status) && !IsPathEnd(node)) {
    if (!IsFilePathNode(node)) {
      status = NotFileNodeStatus;
      break;
    }
    PoolHolder<CHAR16> name(FilePathNodeText(node));
    if (!name) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    const EFI_DEVICE_PATH_PROTOCOL* next = NextPathNode(node);
    EFI_FILE_PROTOCOL* child = nullptr;
    // The last node alone gets the caller's mode and attributes: for the nodes "a" and "b.txt", a
    // is entered as a directory and b.txt opened as asked.
    if (IsPathEnd(next)) {
      status = current->Open(current, &child, name.Get(), OpenMode, Attributes);
    } else {
      // Tried without the create bit first, so a directory that exists is entered as it is.
      status = current->Open(current, &child, name.Get(), OpenMode & ~EFI_FILE_MODE_CREATE, 0);
      // An element on the way to the last one can only be a directory: creating it as the last
      // one's kind would leave a stray file that the walk cannot enter.
      if (EFI_ERROR(status) && (OpenMode & EFI_FILE_MODE_CREATE) != 0)
        status =
            current->Open(current, &child, name.Get(), OpenMode, Attributes | EFI_FILE_DIRECTORY);
    }
    if (EFI_ERROR(status)) break;
    // The child was opened relative to current, so the parent may be closed only now.
    CloseParent(current);
    current = child;
    node = next;
  }
  if (EFI_ERROR(status)) {
    // Parents were closed on the way down, so current is the one file left open.
    CloseParent(current);
    return status;
  }
  *Opened = current;
  if (End != nullptr) *End = node;
  return EFI_SUCCESS;
}

EFI_STATUS OpenFileAtPath(const CHAR16* Path, SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode,
                          UINT64 Attributes) {
  if (Path == nullptr || FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr)
    return OpenThroughOlderEnvironment(Path, FileHandle, OpenMode, Attributes);
  const BOOLEAN creating = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  // OpenFileByName has no parameter for attributes, so directories go to the shell's CreateFile by
  // way of MakeDirectory. That calls back here only when BoundShell is NULL, so the two cannot
  // loop.
  if (creating && (Attributes & EFI_FILE_DIRECTORY) != 0) return MakeDirectory(Path, FileHandle);
  EFI_STATUS status = BoundShell->OpenFileByName(Path, FileHandle, OpenMode);
  // Attributes matter only to a create. The name "NUL", in exactly this spelling, is returned
  // without touching its information.
  if (EFI_ERROR(status) || !creating || WideCompare(Path, u"NUL") == 0) return status;
  return ApplyCreateAttributes(FileHandle, Attributes);
}

EFI_STATUS OpenFileAtDevicePath(EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* DeviceHandle,
                                SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode, UINT64 Attributes) {
  if (DevicePath == nullptr || DeviceHandle == nullptr || FileHandle == nullptr)
    return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (BoundShell != nullptr) {
    // On this branch *DevicePath and *DeviceHandle are left as they were; only *FileHandle is
    // filled.
    PoolHolder<CHAR16> path(BoundShell->GetFilePathFromDevicePath(*DevicePath));
    if (!path) return EFI_INVALID_PARAMETER;
    return OpenFileAtPath(path.Get(), FileHandle, OpenMode, Attributes);
  }
  if (gBS == nullptr) return EFI_UNSUPPORTED;
  // LocateDevicePath also moves *DevicePath to the part behind the volume's own path, which is
  // what the node walk needs. A later failure leaves it moved, so a caller that needs the start
  // keeps its own pointer.
  EFI_STATUS status =
      gBS->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, DevicePath, DeviceHandle);
  if (EFI_ERROR(status)) return status;
  VOID* interface = nullptr;
  status = gBS->OpenProtocol(*DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface,
                             gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto* volume = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
  EFI_FILE_PROTOCOL* root = nullptr;
  status = volume->OpenVolume(volume, &root);
  if (EFI_ERROR(status)) return status;
  EFI_FILE_PROTOCOL* opened = nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* end = nullptr;
  // The walk takes root over, so nothing below closes it. These handles come straight from the
  // volume, hence CloseFileObject as their close.
  status = OpenFilePathNodes(root, *DevicePath, OpenMode, Attributes, CloseFileObject,
                             EFI_INVALID_PARAMETER, &opened, &end);
  if (EFI_ERROR(status)) return status;
  *DevicePath = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(end);
  *FileHandle = opened;
  return EFI_SUCCESS;
}

EFI_STATUS MakeDirectory(const CHAR16* Path, SHELL_FILE_HANDLE* FileHandle) {
  if (BoundShell != nullptr) return BoundShell->CreateFile(Path, EFI_FILE_DIRECTORY, FileHandle);
  return OpenFileAtPath(Path, FileHandle, CREATE_MODE, EFI_FILE_DIRECTORY);
}

// ---- File lists ----------------------------------------------------------------------------

namespace {

EFI_SHELL_FILE_INFO* NewListHead() {
  auto* head = static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
  // The head carries no file; its zeroed link must point at itself before list calls can use it.
  if (head != nullptr) InitializeListHead(&head->Link);
  return head;
}

EFI_SHELL_FILE_INFO* EntryOfLink(LIST_ENTRY* Link) {
  return RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(Link);
}

// An entry this layer built (from an earlier shell's list): its file closed by its own Close.
VOID FreeConvertedEntry(EFI_SHELL_FILE_INFO* Entry) {
  if (Entry->Handle != nullptr) CloseFileObject(Entry->Handle);
  PoolFree(const_cast<CHAR16*>(Entry->FullName));
  PoolFree(const_cast<CHAR16*>(Entry->FileName));
  PoolFree(Entry->Info);
  PoolFree(Entry);
}

// A new entry with copies of Older's names and information and its handle taken over; NULL when
// memory runs out, with Older's handle still its own.
EFI_SHELL_FILE_INFO* ConvertOlderEntry(OLDER_FILE_LIST_ENTRY* Older) {
  auto* entry = static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
  if (entry == nullptr) return nullptr;
  InitializeListHead(&entry->Link);
  entry->Status = Older->Status;
  entry->FullName = WideDuplicate(Older->FullName);
  entry->FileName = WideDuplicate(Older->FileName);
  if (Older->Info != nullptr) {
    const UINTN size = Older->Info->Size < SIZE_OF_EFI_FILE_INFO
                           ? SIZE_OF_EFI_FILE_INFO
                           : static_cast<UINTN>(Older->Info->Size);
    entry->Info = static_cast<EFI_FILE_INFO*>(PoolDuplicate(Older->Info, size));
  }
  // A NULL copy is a failure only where Older had something to copy.
  if ((Older->FullName != nullptr && entry->FullName == nullptr) ||
      (Older->FileName != nullptr && entry->FileName == nullptr) ||
      (Older->Info != nullptr && entry->Info == nullptr)) {
    FreeConvertedEntry(entry);
    return nullptr;
  }
  // Taken over only now, so that a failed copy leaves the handle to the earlier shell's list.
  entry->Handle = Older->Handle;
  // Cleared so that one list alone refers to the open file and it is not closed twice.
  Older->Handle = nullptr;
  return entry;
}

EFI_STATUS OpenThroughShell(const CHAR16* Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO** List) {
  // A list the caller already has is kept, so several patterns can gather in one list.
  if (*List == nullptr) {
    *List = NewListHead();
    if (*List == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS status = BoundShell->OpenFileList(Pattern, OpenMode, List);
  // Runs after a failed open too, but its status counts only when the open succeeded.
  const EFI_STATUS removed = BoundShell->RemoveDupInFileList(List);
  return EFI_ERROR(status) ? status : removed;
}

EFI_STATUS OpenThroughOlderList(const CHAR16* Pattern, EFI_SHELL_FILE_INFO** List) {
  if (OlderEnvironment->FileListByPattern == nullptr || OlderEnvironment->FreeFileList == nullptr)
    return EFI_UNSUPPORTED;
  LIST_ENTRY older;
  InitializeListHead(&older);
  EFI_STATUS status = OlderEnvironment->FileListByPattern(Pattern, &older);
  // The caller's list stays as it was: setting it to NULL would lose the entries it holds.
  if (EFI_ERROR(status)) return status;
  if (*List == nullptr) *List = NewListHead();
  status = *List != nullptr ? ConvertOlderFileList(&older, *List) : EFI_OUT_OF_RESOURCES;
  // Runs after a failed conversion too; handles already taken over are NULL in this list by then.
  OlderEnvironment->FreeFileList(&older);
  return status;
}

}  // namespace

EFI_STATUS ConvertOlderFileList(LIST_ENTRY* OlderList, EFI_SHELL_FILE_INFO* List) {
  if (OlderList == nullptr || List == nullptr) return EFI_INVALID_PARAMETER;
  // New entries gather on a list of their own first, so List gets all of them or none. With A and
  // C successful and B failed in OlderList, List gains A, then C.
  LIST_ENTRY converted;
  InitializeListHead(&converted);
  for (LIST_ENTRY* link = GetFirstNode(OlderList); !IsListHead(OlderList, link);
       link = GetNextNode(OlderList, link)) {
    auto* older = RecordFromLink<OLDER_FILE_LIST_ENTRY, &OLDER_FILE_LIST_ENTRY::Link>(link);
    if (older->Status != EFI_SUCCESS) continue;
    EFI_SHELL_FILE_INFO* entry = ConvertOlderEntry(older);
    if (entry == nullptr) {
      // Entries converted so far own their files, so undoing them closes those files as well.
      while (!IsListEmpty(&converted)) {
        LIST_ENTRY* first = GetFirstNode(&converted);
        RemoveEntryList(first);
        FreeConvertedEntry(EntryOfLink(first));
      }
      return EFI_OUT_OF_RESOURCES;
    }
    InsertTailList(&converted, &entry->Link);
  }
  while (!IsListEmpty(&converted)) {
    LIST_ENTRY* first = GetFirstNode(&converted);
    RemoveEntryList(first);
    InsertTailList(&List->Link, first);
  }
  return EFI_SUCCESS;
}

EFI_STATUS OpenMatchingFiles(const CHAR16* Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO** List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  if (BoundShell != nullptr)
    status = OpenThroughShell(Pattern, OpenMode, List);
  else if (OlderEnvironment != nullptr)
    status = OpenThroughOlderList(Pattern, List);
  else
    return EFI_UNSUPPORTED;
  // An empty list is reported as EFI_NOT_FOUND even if status holds another error, for example
  // after a failed open into a new head. The head is freed, so nothing remains to close.
  if (*List != nullptr && IsListEmpty(&(*List)->Link)) {
    PoolFree(*List);
    *List = nullptr;
    return EFI_NOT_FOUND;
  }
  return status;
}

EFI_STATUS CloseMatchingFiles(EFI_SHELL_FILE_INFO** List) {
  // The shell frees what it built. The entries handled below were made by ConvertOlderEntry, with
  // pool copies and handles of their own.
  if (BoundShell != nullptr) return BoundShell->FreeFileList(List);
  if (OlderEnvironment == nullptr) return EFI_UNSUPPORTED;
  if (List == nullptr || *List == nullptr) return EFI_INVALID_PARAMETER;
  LIST_ENTRY* head = &(*List)->Link;
  while (!IsListEmpty(head)) {
    LIST_ENTRY* first = GetFirstNode(head);
    RemoveEntryList(first);
    FreeConvertedEntry(EntryOfLink(first));
  }
  PoolFree(*List);
  *List = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS FileExistsByPattern(const CHAR16* Pattern) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  // Existence is tested by really opening the matches for reading; no match comes back as
  // EFI_NOT_FOUND.
  const EFI_STATUS status = OpenMatchingFiles(Pattern, EFI_FILE_MODE_READ, &list);
  if (EFI_ERROR(status)) return status;
  if (list != nullptr) CloseMatchingFiles(&list);
  return EFI_SUCCESS;
}
