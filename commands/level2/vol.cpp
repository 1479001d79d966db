/*
 * Shows a volume's label, access and sizes, after changing the label if asked. The handler reduces
 * the given name, or the current directory, to a root path, settles the option conflicts and
 * passes both on to ShowOrSetVolumeLabel. That one opens the root, reads the volume's information,
 * lets WriteLabel alter and send it back, and then reads it afresh for the summary. The
 * information buffer belongs to ShowOrSetVolumeLabel throughout, though WriteLabel may swap it for
 * a larger one.
 */
#include "commands/level2/vol.h"

#include "commands/level2/level2_set.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW VolOptionTable[] = {
    {u"-d", PARAM_FLAG},
    {u"-n", PARAM_VALUE},
    {nullptr, PARAM_END},
};

// The handler enforces this limit; ShowOrSetVolumeLabel checks the characters but not the length,
// so another caller has to keep to it itself.
constexpr UINTN LABEL_MAX_CHARS = 11;
constexpr CHAR16 LABEL_FORBIDDEN_CHARS[] = u"%^*+=[]|:;<>?/\" ";

// Compares each character of the label with the whole forbidden list, whose last entry is the
// blank. An empty label has nothing to find and passes.
BOOLEAN HasForbiddenChar(const CHAR16* Label) {
  for (const CHAR16* c = Label; *c != 0; ++c)
    for (const CHAR16* bad = LABEL_FORBIDDEN_CHARS; *bad != 0; ++bad)
      if (*c == *bad) return TRUE;
  return FALSE;
}

// Folds a to z only, so other letters must match exactly when labels are compared.
CHAR16 FoldCase(CHAR16 c) { return c >= u'a' && c <= u'z' ? CHAR16(c - u'a' + u'A') : c; }

// FAT keeps labels in upper case; a volume that does so has still kept the label.
BOOLEAN SameLabel(const CHAR16* Left, const CHAR16* Right) {
  // Stops at the first difference or at the end of Left. The comparison after the loop then
  // decides: "Data" against "DATA" ends with both at the terminator and matches, while against
  // "DATA1" it ends with the terminator facing "1" and does not.
  for (; *Left != 0 && FoldCase(*Left) == FoldCase(*Right); ++Left, ++Right) {
  }
  return FoldCase(*Left) == FoldCase(*Right);
}

// The volume's information in a new buffer the caller frees (*Room its size), or NULL. The
// buffer is never smaller than the record and holds a zeroed character past what the volume
// asked for, so the label ends inside it whatever the volume writes.
EFI_FILE_SYSTEM_INFO* ReadVolumeInfo(EFI_FILE_PROTOCOL* Root, UINTN* Room) {
  EFI_GUID id = EFI_FILE_SYSTEM_INFO_ID;
  UINTN size = 0;
  // A call with no room is meant to fail and report the size needed. Any other answer, even
  // success, leaves no usable size and counts as unreadable.
  if (Root->GetInfo(Root, &id, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
  const UINTN room =
      (size > SIZE_OF_EFI_FILE_SYSTEM_INFO ? size : SIZE_OF_EFI_FILE_SYSTEM_INFO) + sizeof(CHAR16);
  auto* info = static_cast<EFI_FILE_SYSTEM_INFO*>(PoolAllocateZeroed(room));
  if (info == nullptr) return nullptr;
  // The volume is told the size it asked for, not the larger room, so it has no claim on the extra
  // zeroed character at the end.
  if (EFI_ERROR(Root->GetInfo(Root, &id, &size, info))) {
    PoolFree(info);
    return nullptr;
  }
  *Room = room;
  return info;
}

// Writes Label into the volume's information *Info (of *Room bytes, grown when the label needs
// more) and reads back whether the volume kept it.
SHELL_STATUS WriteLabel(EFI_FILE_PROTOCOL* Root, EFI_FILE_SYSTEM_INFO** Info, UINTN* Room,
                        const CHAR16* Label, const CHAR16* RootPath) {
  const UINTN label_size = WideSizeBytes(Label);
  const UINTN needed = SIZE_OF_EFI_FILE_SYSTEM_INFO + label_size;
  // The buffer was sized for the old label, so a longer new one may not fit. If growing fails,
  // *Info and *Room are unchanged and the caller still frees the buffer it had.
  if (needed > *Room) {
    auto* grown = static_cast<EFI_FILE_SYSTEM_INFO*>(PoolResize(*Info, *Room, needed));
    if (grown == nullptr) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ALLOCATION_FAILED, BasicHiiHandle);
      return SHELL_OUT_OF_RESOURCES;
    }
    *Info = grown;
    *Room = needed;
  }
  // Only the label and the record's size change; the other fields go back as the volume reported
  // them. Size covers the record and the new label, so what remains of a longer old label lies
  // beyond it.
  CopyBytes((*Info)->VolumeLabel, Label, label_size);
  (*Info)->Size = needed;
  EFI_GUID id = EFI_FILE_SYSTEM_INFO_ID;
  EFI_STATUS status = Root->SetInfo(Root, &id, needed, *Info);
  if (!EFI_ERROR(status)) {
    // A volume that answers the change without keeping it has not made it.
    UINTN room = 0;
    PoolHolder<EFI_FILE_SYSTEM_INFO> after(ReadVolumeInfo(Root, &room));
    // An unreadable volume counts as a refusal too, as nothing then shows that the label was kept.
    // Setting the status here sends both cases through the same message as a failed SetInfo.
    if (!after || !SameLabel(after->VolumeLabel, Label)) status = EFI_ACCESS_DENIED;
  }
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ACCESS_DENIED, BasicHiiHandle, RootPath);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

// The root path of the volume Name names: Name up to its first colon or backslash, then ":\".
CHAR16* RootPathOf(const CHAR16* Name) {
  // "fs0", "fs0:" and "fs0:\efi\boot" all stop at length 3 and give "fs0:\".
  UINTN length = 0;
  while (Name[length] != 0 && Name[length] != u':' && Name[length] != u'\\') ++length;
  // The shortened copy is released on return; the path built from it goes to the caller, who frees
  // it and must expect NULL when memory runs out.
  PoolHolder<CHAR16> cut(WideDuplicateN(Name, length));
  if (!cut) return nullptr;
  return ConcatFormatted(nullptr, nullptr, u"%s:\\", static_cast<const CHAR16*>(cut.Get()));
}

}  // namespace

SHELL_STATUS ShowOrSetVolumeLabel(const CHAR16* RootPath, BOOLEAN Clear, const CHAR16* NewLabel) {
  // Checked before the volume is opened, so a bad label leaves it untouched.
  if (NewLabel != nullptr && HasForbiddenChar(NewLabel)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, NewLabel);
    return SHELL_INVALID_PARAMETER;
  }
  if (BoundShell == nullptr) return SHELL_DEVICE_ERROR;
  SHELL_FILE_HANDLE handle = nullptr;
  const UINT64 mode =
      NewLabel != nullptr ? EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE : EFI_FILE_MODE_READ;
  EFI_FILE_PROTOCOL* root = nullptr;
  // The file object is fetched only if the open succeeded. It may still be missing then, which
  // leaves a handle that must be closed by hand, as the guard below is not yet in place.
  if (EFI_ERROR(BoundShell->OpenFileByName(RootPath, &handle, mode)) ||
      (root = FileObjectOfHandle(handle)) == nullptr) {
    if (handle != nullptr) BoundShell->CloseFile(handle);
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, RootPath);
    return SHELL_ACCESS_DENIED;
  }
  // From here on every return closes the handle, including those after a failed read.
  ScopeGuard close{[handle] { BoundShell->CloseFile(handle); }};
  UINTN room = 0;
  EFI_FILE_SYSTEM_INFO* info = ReadVolumeInfo(root, &room);
  if (info == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, RootPath);
    return SHELL_ACCESS_DENIED;
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  // Clearing is writing an empty label. WriteLabel gets the address of the pointer because it may
  // move the buffer, and the PoolFree below must release the current one.
  if (Clear || NewLabel != nullptr)
    result = WriteLabel(root, &info, &room, Clear ? u"" : NewLabel, RootPath);
  // The old buffer holds the label that was asked for, not necessarily the one the volume kept, so
  // it is dropped and the summary printed from a new read.
  PoolFree(info);
  info = ReadVolumeInfo(root, &room);
  if (info == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, RootPath);
    // A failed label change is the earlier and more telling error, so it outranks the failed read.
    return result != SHELL_SUCCESS ? result : SHELL_ACCESS_DENIED;
  }
  PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_VOL_SUMMARY, BasicHiiHandle,
                  static_cast<const CHAR16*>(info->VolumeLabel), info->ReadOnly ? u"r" : u"rw",
                  info->VolumeSize, info->FreeSpace, info->BlockSize);
  PoolFree(info);
  return result;
}

SHELL_STATUS VolCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(VolOptionTable, FALSE, &list, &result)) return result;
  ScopeGuard free_list{[list] { FreeParameterList(list); }};
  if (CountPositionalParameters(list) > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16* name = GetPositionalParameter(list, 1);
  // The current directory's text is not freed here. It may carry a path, which RootPathOf cuts off
  // as it does for a typed name.
  if (name == nullptr && BoundShell != nullptr) name = BoundShell->GetCurDir(nullptr);
  if (name == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
    return SHELL_NOT_FOUND;
  }
  PoolHolder<CHAR16> root_path(RootPathOf(name));
  if (!root_path) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ALLOCATION_FAILED, BasicHiiHandle);
    return SHELL_OUT_OF_RESOURCES;
  }
  const BOOLEAN clear = HasParameterFlag(list, u"-d");
  const BOOLEAN naming = HasParameterFlag(list, u"-n");
  const CHAR16* label = GetParameterValue(list, u"-n");
  // Tested before the missing value, so "vol -d -n" is reported as a conflict.
  if (clear && naming) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_PARAMETERS_CONFLICT, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // A null label means "no change" to ShowOrSetVolumeLabel, so without this test a bare "-n" would
  // pass for a plain request to show the volume.
  if (naming && label == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ARGUMENT_NEEDS_VALUE, BasicHiiHandle, u"-n");
    return SHELL_INVALID_PARAMETER;
  }
  // A label of 11 characters passes and one of 12 is refused.
  if (label != nullptr && WideLength(label) > LABEL_MAX_CHARS) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_VALUE, BasicHiiHandle, u"-n");
    return SHELL_INVALID_PARAMETER;
  }
  return ShowOrSetVolumeLabel(root_path.Get(), clear, label);
}
