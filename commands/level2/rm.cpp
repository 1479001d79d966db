#include "commands/level2/rm.h"

#include "commands/level2/level2_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/path_identity.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/prompts.h"
#include "support/shell_layer/shell_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW RmOptionTable[] = {
    {u"-q", PARAM_FLAG},
    {nullptr, PARAM_END},
};

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

BOOLEAN HasAttribute(const EFI_SHELL_FILE_INFO* Entry, UINT64 Attribute) {
  return Entry->Info != nullptr && (Entry->Info->Attribute & Attribute) != 0;
}

// Asks whether the directory FullName and everything in it may go: TRUE only for a yes.
BOOLEAN UserAgreesToRemoveSubtree(const CHAR16* FullName) {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_REMOVE_SUBTREE, BasicHiiHandle, FullName);
  VOID* answer = nullptr;
  const EFI_STATUS status = AskUser(ASK_YES_NO, nullptr, &answer);
  const BOOLEAN agreed = !EFI_ERROR(status) && answer != nullptr &&
                         *static_cast<const ASK_ANSWER*>(answer) == ANSWER_YES;
  PoolFree(answer);
  return agreed;
}

// Deletes every entry of the open directory Entry describes, up to the first failure.
SHELL_STATUS DeleteChildren(EFI_SHELL_FILE_INFO* Entry, BOOLEAN Quiet) {
  if (BoundShell == nullptr) return SHELL_DEVICE_ERROR;
  EFI_SHELL_FILE_INFO* children = nullptr;
  if (EFI_ERROR(BoundShell->FindFilesInDir(Entry->Handle, &children))) {
    if (children != nullptr) BoundShell->FreeFileList(&children);
    return SHELL_DEVICE_ERROR;
  }
  if (children == nullptr) return SHELL_SUCCESS;
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&children->Link);
       result == SHELL_SUCCESS && !IsListHead(&children->Link, link);
       link = GetNextNode(&children->Link, link)) {
    auto* child = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(child->FileName)) continue;
    CHAR16* name = JoinPath(Entry->FullName, child->FileName);
    if (name == nullptr) {
      result = SHELL_OUT_OF_RESOURCES;
      break;
    }
    // The entry owns its full name; the one built here replaces it, so that the messages and
    // the children below it carry the mapping.
    PoolFree(const_cast<CHAR16*>(child->FullName));
    child->FullName = name;
    child->Status = BoundShell->OpenFileByName(child->FullName, &child->Handle, READ_WRITE);
    result = DeleteTreeWithPrompt(child, Quiet);
  }
  BoundShell->FreeFileList(&children);
  return result;
}

// Refuses an argument that names a volume's root, before anything is opened: the file lists
// never hold a root, so the guard on the entries cannot see one.
BOOLEAN WordNamesVolumeRoot(const CHAR16* Word) {
  PATH_IDENTITY identity{};
  if (EFI_ERROR(IdentifyShellPath(Word, &identity))) return FALSE;
  const BOOLEAN root = IsVolumeRootIdentity(&identity);
  ReleasePathIdentity(&identity);
  return root;
}

// Gathers the matches of every positional word into *Targets, in word order. SHELL_SUCCESS, or
// the first word's failure, after its message; nothing is deleted then.
SHELL_STATUS CollectTargets(const PARAMETER_LIST* List, EFI_SHELL_FILE_INFO** Targets) {
  for (UINT64 position = 1; position < CountPositionalParameters(List); ++position) {
    const CHAR16* word = GetPositionalParameter(List, position);
    if (WordNamesVolumeRoot(word)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_INVALID_TARGET, BasicHiiHandle, word);
      return SHELL_INVALID_PARAMETER;
    }
    if (EFI_ERROR(OpenMatchingFiles(word, READ_WRITE, Targets)) || *Targets == nullptr ||
        IsListEmpty(&(*Targets)->Link)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
      return SHELL_NOT_FOUND;
    }
  }
  return SHELL_SUCCESS;
}

// The targets deleted so far. The list keeps each full name once, but one file may stand in it
// under two mapping names, or inside a directory deleted before it; deleting it again could
// only fail, so such a target is passed over.
struct DELETED_TARGETS {
  PATH_IDENTITY* Identities;  // Count of them, each owned here
  UINTN Count;
};

BOOLEAN WentWithDeletedTarget(const DELETED_TARGETS* Deleted, const CHAR16* FullName) {
  if (Deleted->Count == 0) return FALSE;
  PATH_IDENTITY identity{};
  if (EFI_ERROR(IdentifyShellPath(FullName, &identity))) return FALSE;
  BOOLEAN gone = FALSE;
  for (UINTN index = 0; index < Deleted->Count && !gone; ++index) {
    PATH_RELATION relation = PATH_APART;
    if (!EFI_ERROR(RelatePathIdentities(&identity, &Deleted->Identities[index], &relation)))
      gone = relation == PATH_SAME || relation == PATH_INSIDE;
  }
  ReleasePathIdentity(&identity);
  return gone;
}

// Without memory the target is not remembered, and a later name of it fails to delete.
VOID RememberDeletedTarget(DELETED_TARGETS* Deleted, const CHAR16* FullName) {
  PATH_IDENTITY identity{};
  if (EFI_ERROR(IdentifyShellPath(FullName, &identity))) return;
  const UINTN size = Deleted->Count * sizeof(PATH_IDENTITY);
  auto* grown = static_cast<PATH_IDENTITY*>(
      PoolResize(Deleted->Identities, size, size + sizeof(PATH_IDENTITY)));
  if (grown == nullptr) {
    ReleasePathIdentity(&identity);
    return;
  }
  grown[Deleted->Count++] = identity;
  Deleted->Identities = grown;
}

VOID ForgetDeletedTargets(DELETED_TARGETS* Deleted) {
  for (UINTN index = 0; index < Deleted->Count; ++index)
    ReleasePathIdentity(&Deleted->Identities[index]);
  PoolFree(Deleted->Identities);
  *Deleted = {};
}

// Deletes the targets in order. The command's status is the first failure: a later target that
// is deleted does not make an earlier failure a success. A break ends the walk with
// SHELL_ABORTED, since the targets left over make the command unfinished whatever the last
// deletion answered.
SHELL_STATUS DeleteTargets(EFI_SHELL_FILE_INFO* Targets, const PARAMETER_LIST* List,
                           BOOLEAN Quiet) {
  SHELL_STATUS result = SHELL_SUCCESS;
  DELETED_TARGETS deleted{};
  ScopeGuard forget{[&deleted] { ForgetDeletedTargets(&deleted); }};
  for (EFI_LIST_ENTRY* link = GetFirstNode(&Targets->Link); !IsListHead(&Targets->Link, link);
       link = GetNextNode(&Targets->Link, link)) {
    if (IsBreakRequested()) return SHELL_ABORTED;
    auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(entry->FileName) || WentWithDeletedTarget(&deleted, entry->FullName))
      continue;
    // A read-only target is reported and passed over, whether or not the volume let it open
    // for writing; one that did not open for another reason ends the walk.
    if (!HasAttribute(entry, EFI_FILE_READ_ONLY) && EFI_ERROR(entry->Status)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_OPEN_ERROR, BasicHiiHandle, entry->Status);
      return result != SHELL_SUCCESS ? result : SHELL_ACCESS_DENIED;
    }
    if (!TargetMayBeDeleted(Targets, entry, List)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_INVALID_TARGET, BasicHiiHandle,
                      entry->FullName != nullptr ? entry->FullName : u"");
      return result != SHELL_SUCCESS ? result : SHELL_INVALID_PARAMETER;
    }
    const SHELL_STATUS status = DeleteTreeWithPrompt(entry, Quiet);
    if (status == SHELL_SUCCESS) RememberDeletedTarget(&deleted, entry->FullName);
    if (result == SHELL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

BOOLEAN DirectoryLooksEmpty(SHELL_FILE_HANDLE Directory) {
  EFI_FILE_INFO* entry = nullptr;
  if (EFI_ERROR(ReadFirstDirectoryEntry(Directory, &entry))) return FALSE;
  BOOLEAN empty = TRUE;
  for (BOOLEAN no_more = FALSE; !no_more;) {
    // A directory that reads nothing gives one zeroed entry with an empty name: no entry.
    if (entry->FileName[0] != 0 && !IsDotOrDotDot(entry->FileName)) {
      empty = FALSE;
      break;
    }
    if (EFI_ERROR(ReadNextDirectoryEntry(Directory, entry, &no_more))) {
      empty = FALSE;
      break;
    }
  }
  if (entry != nullptr && !empty) PoolFree(entry);
  return empty;
}

BOOLEAN TargetMayBeDeleted(const EFI_SHELL_FILE_INFO*, const EFI_SHELL_FILE_INFO* Entry,
                           const PARAMETER_LIST*) {
  if (Entry == nullptr || Entry->FullName == nullptr) return FALSE;
  PATH_IDENTITY identity{};
  if (EFI_ERROR(IdentifyShellPath(Entry->FullName, &identity))) return FALSE;
  const BOOLEAN root = IsVolumeRootIdentity(&identity);
  ReleasePathIdentity(&identity);
  if (root) return FALSE;
  BOOLEAN holds = TRUE;
  if (EFI_ERROR(CheckPathHoldsCurrentDirectory(Entry->FullName, &holds))) return FALSE;
  return !holds;
}

SHELL_STATUS DeleteTreeWithPrompt(EFI_SHELL_FILE_INFO* Entry, BOOLEAN Quiet) {
  const CHAR16* full_name = Entry->FullName != nullptr ? Entry->FullName : u"";
  // Read-only first: a volume that refuses to open such a file for writing and one that opens
  // it give the same answer.
  if (HasAttribute(Entry, EFI_FILE_READ_ONLY)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_READ_ONLY, BasicHiiHandle, full_name);
    return SHELL_ACCESS_DENIED;
  }
  if (EFI_ERROR(Entry->Status) || Entry->Handle == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_OPEN_ERROR, BasicHiiHandle,
                    EFI_ERROR(Entry->Status) ? Entry->Status : EFI_NOT_FOUND);
    return SHELL_ACCESS_DENIED;
  }
  if (HasAttribute(Entry, EFI_FILE_DIRECTORY) && !DirectoryLooksEmpty(Entry->Handle)) {
    if (!Quiet && !UserAgreesToRemoveSubtree(full_name)) return SHELL_ABORTED;
    const SHELL_STATUS result = DeleteChildren(Entry, Quiet);
    if (result != SHELL_SUCCESS) return result;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETING, BasicHiiHandle, full_name);
  // The delete closes the handle whatever it answers. A warning means nothing was deleted.
  const EFI_STATUS status = RemoveFile(&Entry->Handle);
  Entry->Handle = nullptr;
  if (status != EFI_SUCCESS) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_ERROR, BasicHiiHandle, status);
    return SHELL_ACCESS_DENIED;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DELETE_SUCCESSFUL, BasicHiiHandle);
  return SHELL_SUCCESS;
}

SHELL_STATUS RmCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(RmOptionTable, FALSE, &list, &result)) return result;
  if (CountPositionalParameters(list) <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    FreeParameterList(list);
    return SHELL_INVALID_PARAMETER;
  }
  EFI_SHELL_FILE_INFO* targets = nullptr;
  result = CollectTargets(list, &targets);
  if (result == SHELL_SUCCESS) result = DeleteTargets(targets, list, HasParameterFlag(list, u"-q"));
  if (targets != nullptr) CloseMatchingFiles(&targets);
  FreeParameterList(list);
  return result;
}
