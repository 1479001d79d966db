/*
 * Stamps the current time on files and, on request, on whole directory trees. The handler parses
 * the words and lets VisitFilesOfWords open their files; each resulting list goes to TouchEntries,
 * which calls TouchTree per entry. TouchTree stamps the item itself first, then passes a directory
 * to TouchChildren, which calls TouchTree again for each child, so the two recurse in turn.
 * Statuses travel back up that chain, and EFI_ACCESS_DENIED has a meaning of its own there:
 * already reported, not counted as a failure.
 */
#include "commands/level3/touch.h"

#include "commands/level3/level3_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/shell_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW TouchOptionTable[] = {
    {u"-r", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// Used for the words' files and for children alike: storing file information needs a handle opened
// for writing.
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// Stamps every entry of the open directory Directory (FullName names it) and what is below
// them, up to the first failure.
EFI_STATUS TouchChildren(const CHAR16* FullName, SHELL_FILE_HANDLE Directory) {
  if (BoundShell == nullptr) return EFI_INVALID_PARAMETER;
  EFI_SHELL_FILE_INFO* children = nullptr;
  // The listing's own status is dropped; the caller sees EFI_INVALID_PARAMETER whatever went
  // wrong. Nothing is printed here, so TouchEntries reports it under the name of the word's entry.
  if (EFI_ERROR(BoundShell->FindFilesInDir(Directory, &children))) return EFI_INVALID_PARAMETER;
  // An empty root lists nothing at all.
  if (children == nullptr) return EFI_SUCCESS;
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&children->Link);
       !EFI_ERROR(result) && !IsListHead(&children->Link, link);
       link = GetNextNode(&children->Link, link)) {
    const auto* child = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    // "." is the directory itself and ".." its parent; following either would make the recursion
    // run in circles.
    if (IsDotOrDotDot(child->FileName)) continue;
    PoolHolder<CHAR16> name(JoinPath(FullName, child->FileName));
    if (!name) {
      result = EFI_OUT_OF_RESOURCES;
      break;
    }
    SHELL_FILE_HANDLE handle = nullptr;
    const EFI_STATUS opened = BoundShell->OpenFileByName(name.Get(), &handle, READ_WRITE);
    if (EFI_ERROR(opened)) {
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_WOULD_NOT_OPEN, InteractiveHiiHandle,
                      static_cast<const CHAR16*>(name.Get()), opened);
      // The open's real status is in the message just printed. Returning EFI_ACCESS_DENIED instead
      // makes TouchEntries skip its own message and leave the command's result alone.
      result = EFI_ACCESS_DENIED;
      break;
    }
    result = TouchTree(name.Get(), handle, TRUE);
    // Closed before the next child is opened, so the handles opened here at one time grow with the
    // depth of the tree, not with its number of files.
    CloseFileHandle(&handle);
  }
  // Reached after a break out of the loop too, so the list is released on failure as well. A
  // failure to free replaces an earlier status.
  if (EFI_ERROR(BoundShell->FreeFileList(&children))) result = EFI_INVALID_PARAMETER;
  return result;
}

// Touches every entry of one word's list; *Result takes the failures, *Broken a break request,
// which ends the walk.
VOID TouchEntries(EFI_SHELL_FILE_INFO* List, BOOLEAN Recurse, SHELL_STATUS* Result,
                  BOOLEAN* Broken) {
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    if (IsBreakRequested()) {
      *Broken = TRUE;
      return;
    }
    const auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    // An entry that could not be opened carries the reason here, and its handle must not be used.
    EFI_STATUS status = entry->Status;
    if (!EFI_ERROR(status)) {
      status = TouchTree(entry->FullName, entry->Handle, Recurse);
      // A read-only item was reported with its full name already, and is no failure.
      if (status == EFI_ACCESS_DENIED) continue;
    }
    if (EFI_ERROR(status)) {
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_WOULD_NOT_OPEN, InteractiveHiiHandle,
                      entry->FileName, status);
      *Result = SHELL_NOT_FOUND;
    }
  }
}

}  // namespace

EFI_STATUS StampFileTimeNow(SHELL_FILE_HANDLE File) {
  PoolHolder<EFI_FILE_INFO> info(FetchFileInfo(File));
  if (!info) return EFI_DEVICE_ERROR;
  // Tested before the clock is read, so a read-only file gives EFI_ACCESS_DENIED even when there
  // is no working clock.
  if ((info->Attribute & EFI_FILE_READ_ONLY) != 0) return EFI_ACCESS_DENIED;
  // Into a record of its own first: a clock that fails must not leave half a time behind.
  EFI_TIME now{};
  if (gRT == nullptr || EFI_ERROR(gRT->GetTime(&now, nullptr))) return EFI_DEVICE_ERROR;
  // Only these two members of the fetched record change; the rest is stored back as it was read.
  info->ModificationTime = now;
  info->LastAccessTime = now;
  return StoreFileInfo(File, info.Get());
}

EFI_STATUS TouchTree(const CHAR16* FullName, SHELL_FILE_HANDLE File, BOOLEAN Recurse) {
  const EFI_STATUS status = StampFileTimeNow(File);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_WOULD_NOT_OPEN, InteractiveHiiHandle,
                    FullName, status);
    return status;
  }
  if (!Recurse || CheckFileObjectIsDirectory(File) != EFI_SUCCESS) return EFI_SUCCESS;
  return TouchChildren(FullName, File);
}

SHELL_STATUS TouchCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(TouchOptionTable, FALSE, &list, &result)) {
    // A parse that ended silently reports success; a pending break request turns that into
    // SHELL_ABORTED.
    if (result == SHELL_SUCCESS && IsBreakRequested()) return SHELL_ABORTED;
    return result;
  }
  BOOLEAN recurse = HasParameterFlag(list, u"-r");
  BOOLEAN broken = FALSE;
  // The count includes the command's own name: "touch" alone gives 1, "touch a.txt" gives 2.
  if (CountPositionalParameters(list) <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_FEW_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    // The visitor is a plain function pointer, so the lambda can capture nothing and the "-r" flag
    // reaches it through Context.
    VisitFilesOfWords(
        list, READ_WRITE, STR_INTERACTIVE_BAD_ARGUMENT,
        [](EFI_SHELL_FILE_INFO* Files, VOID* Context, SHELL_STATUS* Result, BOOLEAN* Broken) {
          TouchEntries(Files, *static_cast<const BOOLEAN*>(Context), Result, Broken);
        },
        &recurse, &result, &broken);
  }
  FreeParameterList(list);
  if (broken || IsBreakRequested()) return SHELL_ABORTED;
  return result;
}
