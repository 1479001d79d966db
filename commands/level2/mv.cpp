#include "commands/level2/mv.h"

#include "commands/level2/level2_set.h"
#include "commands/level2/rm.h"
#include "kit/list/list.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/path_identity.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/prompts.h"
#include "support/shell_layer/shell_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// How many spare names are tried for a target that is set aside.
constexpr UINTN SPARE_NAME_TRIES = 10;

struct RENAME_FAILURE_ROW {
  EFI_STATUS Firmware;
  SHELL_STATUS Shell;
};

// A rename the file system refused, as the command's status; any other failure is
// SHELL_INVALID_PARAMETER.
constexpr RENAME_FAILURE_ROW RENAME_FAILURES[] = {
    {EFI_DEVICE_ERROR, SHELL_DEVICE_ERROR},
    {EFI_WRITE_PROTECTED, SHELL_WRITE_PROTECTED},
    {EFI_OUT_OF_RESOURCES, SHELL_OUT_OF_RESOURCES},
    {EFI_ACCESS_DENIED, SHELL_ACCESS_DENIED},
    {EFI_SECURITY_VIOLATION, SHELL_SECURITY_VIOLATION},
};

SHELL_STATUS ShellStatusOfRenameFailure(EFI_STATUS Status) {
  for (const RENAME_FAILURE_ROW& row : RENAME_FAILURES)
    if (row.Firmware == Status) return row.Shell;
  return SHELL_INVALID_PARAMETER;
}

// A break seen by any loop of the command: the break test answers TRUE only once.
BOOLEAN MoveBreakSeen = FALSE;

BOOLEAN BreakWasRequested() {
  if (IsBreakRequested()) MoveBreakSeen = TRUE;
  return MoveBreakSeen;
}

// The length of the mapping name at the start of Path, its ":" included; 0 when it has none.
UINTN MappingNameLength(const CHAR16* Path) {
  for (UINTN index = 0; Path[index] != 0; ++index)
    if (Path[index] == u':') return index + 1;
  return 0;
}

BOOLEAN EndsWithBackslash(const CHAR16* Text) {
  const UINTN length = WideLength(Text);
  return length > 0 && Text[length - 1] == u'\\';
}

// The number of entries of List other than "." and "..".
UINTN CountMovableEntries(EFI_SHELL_FILE_INFO* List) {
  UINTN count = 0;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (!IsDotOrDotDot(entry->FileName)) ++count;
  }
  return count;
}

// Where one entry goes: the target as a shell path on the destination's volume (for opening
// and judging it), and as the path from that volume's root (the name SetInfo takes).
struct MOVE_TARGET {
  CHAR16* ShellPath;
  CHAR16* RootPath;
};

VOID ReleaseMoveTarget(MOVE_TARGET* Target) {
  PoolFree(Target->ShellPath);
  PoolFree(Target->RootPath);
  *Target = {};
}

// The target of the entry named FileName for the destination path Path (which carries its
// mapping name, and ends with a backslash when it is a directory). The path from the root is
// the normalized one, so "..", "." and a mapping's own current directory take part as they do
// in every other path. EFI_NOT_FOUND when the destination's mapping is not known.
EFI_STATUS BuildMoveTarget(const CHAR16* Path, const CHAR16* FileName, MOVE_TARGET* Target) {
  *Target = {};
  PATH_IDENTITY destination{};
  EFI_STATUS status = IdentifyShellPath(Path, &destination);
  if (EFI_ERROR(status)) return status;
  const BOOLEAN into_directory = EndsWithBackslash(Path);
  const BOOLEAN root = IsVolumeRootIdentity(&destination);
  Target->RootPath = into_directory ? ConcatFormatted(nullptr, nullptr, u"%s%s%s", destination.Path,
                                                      root ? u"" : u"\\", FileName)
                                    : WideDuplicate(destination.Path);
  ReleasePathIdentity(&destination);
  const UINTN mapping = MappingNameLength(Path);
  PoolHolder<CHAR16> mapping_name(WideDuplicateN(Path, mapping));
  if (Target->RootPath == nullptr || !mapping_name) {
    ReleaseMoveTarget(Target);
    return EFI_OUT_OF_RESOURCES;
  }
  Target->ShellPath =
      ConcatFormatted(nullptr, nullptr, u"%s%s", mapping_name.Get(), Target->RootPath);
  if (Target->ShellPath == nullptr) {
    ReleaseMoveTarget(Target);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Whether Entry may move to Target; on FALSE the reason is printed. Every question of place
// is put to the path identity, so mapping names, case, "." and ".." decide nothing.
BOOLEAN CheckMovePermitted(const EFI_SHELL_FILE_INFO* Entry, const MOVE_TARGET* Target) {
  const CHAR16* full_name = Entry->FullName != nullptr ? Entry->FullName : u"";
  BOOLEAN holds = TRUE;
  if (EFI_ERROR(CheckPathHoldsCurrentDirectory(full_name, &holds)) || holds) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_CURRENT_DIRECTORY, BasicHiiHandle);
    return FALSE;
  }
  PATH_RELATION relation = PATH_OTHER_VOLUME;
  if (EFI_ERROR(RelateShellPaths(Target->ShellPath, full_name, &relation)))
    relation = PATH_OTHER_VOLUME;
  const BOOLEAN directory =
      Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  // A directory moved onto itself moves into itself; a file onto itself would be replaced by
  // itself, that is deleted.
  if (relation == PATH_INSIDE || (relation == PATH_SAME && directory)) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_INTO_ITSELF, BasicHiiHandle);
    return FALSE;
  }
  if (Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_READ_ONLY) != 0) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_READ_ONLY, BasicHiiHandle);
    return FALSE;
  }
  if (relation == PATH_OTHER_VOLUME) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_OTHER_FILE_SYSTEM, BasicHiiHandle);
    return FALSE;
  }
  if (relation == PATH_SAME) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_DESTINATION_IS_FILE, BasicHiiHandle, full_name);
    return FALSE;
  }
  return TRUE;
}

// The rename record that gives the entry Info describes the path from the root NewName (a new
// block the caller frees, or NULL).
EFI_FILE_INFO* BuildRenameRecord(const EFI_FILE_INFO* Info, const CHAR16* NewName) {
  const UINTN size = SIZE_OF_EFI_FILE_INFO + WideSizeBytes(NewName);
  auto* record = static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(size));
  if (record == nullptr) return nullptr;
  CopyBytes(record, Info, SIZE_OF_EFI_FILE_INFO);
  record->Size = size;
  WideCopy(record->FileName, NewName);
  return record;
}

// Gives the open file Handle, described by Info, the path from the root NewName.
EFI_STATUS RenameOpenFile(SHELL_FILE_HANDLE Handle, const EFI_FILE_INFO* Info,
                          const CHAR16* NewName) {
  PoolHolder<EFI_FILE_INFO> record(BuildRenameRecord(Info, NewName));
  if (!record) return EFI_OUT_OF_RESOURCES;
  return StoreFileInfo(Handle, record.Get());
}

// A name beside RootPath that no entry has yet (a new text the caller frees), or NULL.
CHAR16* FindSpareName(const CHAR16* ShellPath, const CHAR16* RootPath) {
  for (UINTN number = 0; number < SPARE_NAME_TRIES; ++number) {
    PoolHolder<CHAR16> shell_path(
        ConcatFormatted(nullptr, nullptr, u"%s.mv%d", ShellPath, static_cast<UINT32>(number)));
    if (!shell_path) return nullptr;
    SHELL_FILE_HANDLE probe = nullptr;
    if (OpenFileAtPath(shell_path.Get(), &probe, EFI_FILE_MODE_READ, 0) == EFI_NOT_FOUND)
      return ConcatFormatted(nullptr, nullptr, u"%s.mv%d", RootPath, static_cast<UINT32>(number));
    if (probe != nullptr) CloseFileHandle(&probe);
  }
  return nullptr;
}

// The overwrite question for an existing target, unless an earlier answer of the command
// holds. ANSWER_YES or ANSWER_ALL to go on, ANSWER_NO to pass the entry over, ANSWER_CANCEL to
// end the list; a question that gives no answer counts as Cancel, so nothing moves on it.
ASK_ANSWER AskAboutExistingTarget(VOID** Answer) {
  if (*Answer != nullptr) return *static_cast<const ASK_ANSWER*>(*Answer);
  VOID* response = nullptr;
  if (EFI_ERROR(AskUserHii(ASK_YES_NO_ALL_CANCEL, STR_BASIC_OVERWRITE_QUESTION, BasicHiiHandle,
                           &response)) ||
      response == nullptr) {
    PoolFree(response);
    return ANSWER_CANCEL;
  }
  const ASK_ANSWER answer = *static_cast<const ASK_ANSWER*>(response);
  if (answer == ANSWER_ALL || answer == ANSWER_CANCEL)
    *Answer = response;
  else
    PoolFree(response);
  if (answer != ANSWER_YES && answer != ANSWER_NO && answer != ANSWER_ALL) return ANSWER_CANCEL;
  return answer;
}

// Reports a rename the file system refused and gives its status.
SHELL_STATUS ReportRenameFailure(EFI_STATUS Status) {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle, Status);
  return ShellStatusOfRenameFailure(Status);
}

// RenameOpenFile, reporting a failure: a record that could not be built as no memory, a rename
// the file system refused with its answer.
SHELL_STATUS RenameOrReport(SHELL_FILE_HANDLE Handle, const EFI_FILE_INFO* Info,
                            const CHAR16* NewName) {
  PoolHolder<EFI_FILE_INFO> record(BuildRenameRecord(Info, NewName));
  if (!record) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MEMORY, BasicHiiHandle);
    return SHELL_OUT_OF_RESOURCES;
  }
  const EFI_STATUS status = StoreFileInfo(Handle, record.Get());
  return EFI_ERROR(status) ? ReportRenameFailure(status) : SHELL_SUCCESS;
}

// Moves Entry to Target in place of the entry Existing (open for reading and writing) that
// stands there. The old entry is first renamed to a spare name, so that a move the file system
// then refuses can put it back; it is deleted only once the move is done. A directory that
// holds entries is never replaced.
SHELL_STATUS ReplaceExistingTarget(EFI_SHELL_FILE_INFO* Entry, const EFI_FILE_INFO* Info,
                                   const MOVE_TARGET* Target, SHELL_FILE_HANDLE* Existing) {
  PoolHolder<EFI_FILE_INFO> existing_info(FetchFileInfo(*Existing));
  if (!existing_info) return ReportRenameFailure(EFI_DEVICE_ERROR);
  if ((existing_info.Get()->Attribute & EFI_FILE_DIRECTORY) != 0 && !DirectoryLooksEmpty(*Existing))
    return ReportRenameFailure(EFI_ACCESS_DENIED);
  PoolHolder<CHAR16> spare(FindSpareName(Target->ShellPath, Target->RootPath));
  if (!spare) return ReportRenameFailure(EFI_ACCESS_DENIED);
  SHELL_STATUS result = RenameOrReport(*Existing, existing_info.Get(), spare.Get());
  if (result != SHELL_SUCCESS) return result;
  result = RenameOrReport(Entry->Handle, Info, Target->RootPath);
  if (result != SHELL_SUCCESS) {
    // Without the way back the old entry stays under its spare name: still there.
    RenameOpenFile(*Existing, existing_info.Get(), Target->RootPath);
    return result;
  }
  // The delete closes the handle whatever it answers. The move is done; an old entry that was
  // not deleted stays under its spare name, and the failure is reported.
  const EFI_STATUS status = RemoveFile(Existing);
  *Existing = nullptr;
  if (status != EFI_SUCCESS)
    return ReportRenameFailure(EFI_ERROR(status) ? status : EFI_ACCESS_DENIED);
  return SHELL_SUCCESS;
}

// Moves one entry that passed the checks. *Cancelled is set when the question was cancelled.
SHELL_STATUS MoveOneEntry(EFI_SHELL_FILE_INFO* Entry, const MOVE_TARGET* Target, VOID** Answer,
                          BOOLEAN* Cancelled) {
  PoolHolder<EFI_FILE_INFO> fetched;
  const EFI_FILE_INFO* info = Entry->Info;
  if (info == nullptr) {
    fetched.Reset(FetchFileInfo(Entry->Handle));
    info = fetched.Get();
  }
  if (info == nullptr) return ReportRenameFailure(EFI_DEVICE_ERROR);
  PrintHiiMessage(-1, -1, nullptr, STR_MV_MOVING, BasicHiiHandle, Entry->FullName,
                  Target->RootPath);
  SHELL_FILE_HANDLE existing = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (OpenFileAtPath(Target->ShellPath, &existing, EFI_FILE_MODE_READ, 0) == EFI_SUCCESS) {
    CloseFileHandle(&existing);
    const ASK_ANSWER answer = AskAboutExistingTarget(Answer);
    if (answer == ANSWER_NO) return SHELL_SUCCESS;
    if (answer == ANSWER_CANCEL) {
      *Cancelled = TRUE;
      return SHELL_ABORTED;
    }
    existing = nullptr;
    const EFI_STATUS status = OpenFileAtPath(Target->ShellPath, &existing, READ_WRITE, 0);
    if (EFI_ERROR(status)) return ReportRenameFailure(status);
    result = ReplaceExistingTarget(Entry, info, Target, &existing);
    if (existing != nullptr) CloseFileHandle(&existing);
  } else {
    result = RenameOrReport(Entry->Handle, info, Target->RootPath);
  }
  if (result == SHELL_SUCCESS) PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DONE, BasicHiiHandle);
  return result;
}

}  // namespace

SHELL_STATUS ResolveMoveDestination(const CHAR16* Destination, CHAR16** Path,
                                    const CHAR16* CurrentDirectory) {
  *Path = nullptr;
  // A word that begins with a backslash is taken from the root of the current mapping, and
  // then resolved like any other: "\b.txt" names b.txt there.
  PoolHolder<CHAR16> rooted;
  if (Destination[0] == u'\\') {
    if (CurrentDirectory == nullptr || MappingNameLength(CurrentDirectory) == 0)
      return SHELL_INVALID_PARAMETER;
    PoolHolder<CHAR16> mapping(
        WideDuplicateN(CurrentDirectory, MappingNameLength(CurrentDirectory)));
    if (!mapping) return SHELL_OUT_OF_RESOURCES;
    rooted.Reset(ConcatFormatted(nullptr, nullptr, u"%s%s", mapping.Get(), Destination));
    if (!rooted) return SHELL_OUT_OF_RESOURCES;
    Destination = rooted.Get();
  }
  // Opened for reading only: the match gives no more than its full name and its kind.
  EFI_SHELL_FILE_INFO* matches = nullptr;
  OpenMatchingFiles(Destination, EFI_FILE_MODE_READ, &matches);
  if (matches == nullptr || IsListEmpty(&matches->Link)) {
    if (matches != nullptr) CloseMatchingFiles(&matches);
    if (MappingNameLength(Destination) != 0) {
      *Path = WideDuplicate(Destination);
    } else {
      if (CurrentDirectory == nullptr) return SHELL_INVALID_PARAMETER;
      *Path = ConcatFormatted(nullptr, nullptr, u"%s%s%s", CurrentDirectory,
                              EndsWithBackslash(CurrentDirectory) ? u"" : u"\\", Destination);
    }
    return *Path == nullptr ? SHELL_OUT_OF_RESOURCES : SHELL_SUCCESS;
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  auto* match =
      RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(GetFirstNode(&matches->Link));
  if (!IsListHead(&matches->Link, GetNextNode(&matches->Link, &match->Link))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DESTINATION_AMBIGUOUS, BasicHiiHandle, Destination);
    result = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(CheckPathIsDirectory(match->FullName))) {
    PrintHiiMessage(-1, -1, nullptr, STR_MV_DESTINATION_IS_FILE, BasicHiiHandle, Destination);
    result = SHELL_INVALID_PARAMETER;
  } else {
    *Path = ConcatFormatted(nullptr, nullptr, u"%s%s", match->FullName,
                            EndsWithBackslash(match->FullName) ? u"" : u"\\");
    if (*Path == nullptr) result = SHELL_OUT_OF_RESOURCES;
  }
  CloseMatchingFiles(&matches);
  return result;
}

SHELL_STATUS MoveSourceList(EFI_SHELL_FILE_INFO* List, VOID** Answer, const CHAR16* Destination) {
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  CHAR16* path_text = nullptr;
  SHELL_STATUS result = ResolveMoveDestination(Destination, &path_text, current);
  if (result != SHELL_SUCCESS) return result;
  PoolHolder<CHAR16> path(NormalizePath(path_text));
  // Several entries under one new name would each replace the one before.
  if (!EndsWithBackslash(path.Get()) && CountMovableEntries(List) > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NOT_A_DIRECTORY, BasicHiiHandle, Destination);
    return SHELL_INVALID_PARAMETER;
  }
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link);
       !IsListHead(&List->Link, link) && !BreakWasRequested();
       link = GetNextNode(&List->Link, link)) {
    auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(entry->FileName)) continue;
    MOVE_TARGET target{};
    const EFI_STATUS built = BuildMoveTarget(path.Get(), entry->FileName, &target);
    if (built == EFI_OUT_OF_RESOURCES) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MEMORY, BasicHiiHandle);
      result = SHELL_OUT_OF_RESOURCES;
      continue;
    }
    if (EFI_ERROR(built)) {
      PrintHiiMessage(-1, -1, nullptr, STR_MV_OTHER_FILE_SYSTEM, BasicHiiHandle);
      result = SHELL_INVALID_PARAMETER;
      continue;
    }
    BOOLEAN cancelled = FALSE;
    SHELL_STATUS status = SHELL_SUCCESS;
    if (!CheckMovePermitted(entry, &target)) {
      status = SHELL_INVALID_PARAMETER;
    } else if (EFI_ERROR(entry->Status) || entry->Handle == nullptr) {
      // The entry did not open for writing (a write-protected volume, a device error).
      const EFI_STATUS why = EFI_ERROR(entry->Status) ? entry->Status : EFI_NOT_FOUND;
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ERROR, BasicHiiHandle, entry->FullName, why);
      status = ShellStatusOfRenameFailure(why);
    } else {
      status = MoveOneEntry(entry, &target, Answer, &cancelled);
    }
    ReleaseMoveTarget(&target);
    if (status != SHELL_SUCCESS) result = status;
    if (cancelled) return SHELL_ABORTED;
  }
  return result;
}

SHELL_STATUS MvCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  MoveBreakSeen = FALSE;
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(NoOptionTable, FALSE, &list, &result)) return result;
  const UINT64 count = CountPositionalParameters(list);
  VOID* answer = nullptr;
  if (count <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else if (count == 2) {
    const CHAR16* current = QueryCurrentDirectory(nullptr);
    const CHAR16* word = GetPositionalParameter(list, 1);
    EFI_SHELL_FILE_INFO* sources = nullptr;
    if (current == nullptr) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
      result = SHELL_INVALID_PARAMETER;
    } else if (EFI_ERROR(OpenMatchingFiles(word, READ_WRITE, &sources)) || sources == nullptr ||
               IsListEmpty(&sources->Link)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
      result = SHELL_NOT_FOUND;
    } else {
      result = MoveSourceList(sources, &answer, current);
    }
    if (sources != nullptr) CloseMatchingFiles(&sources);
  } else {
    const CHAR16* destination = GetPositionalParameter(list, count - 1);
    for (UINT64 position = 1; position + 1 < count && !BreakWasRequested(); ++position) {
      const CHAR16* word = GetPositionalParameter(list, position);
      EFI_SHELL_FILE_INFO* sources = nullptr;
      if (EFI_ERROR(OpenMatchingFiles(word, READ_WRITE, &sources)) || sources == nullptr ||
          IsListEmpty(&sources->Link)) {
        PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
        result = SHELL_NOT_FOUND;
      } else {
        const SHELL_STATUS status = MoveSourceList(sources, &answer, destination);
        if (result == SHELL_SUCCESS) result = status;
      }
      if (sources != nullptr && EFI_ERROR(CloseMatchingFiles(&sources)) &&
          result == SHELL_SUCCESS) {
        result = SHELL_ACCESS_DENIED;
        PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ERROR, BasicHiiHandle,
                        GetPositionalParameter(list, 1), EFI_ACCESS_DENIED);
      }
    }
  }
  PoolFree(answer);
  FreeParameterList(list);
  if (BreakWasRequested()) result = SHELL_ABORTED;
  return result;
}
