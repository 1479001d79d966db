#include "commands/level2/cp.h"

#include "commands/level2/level2_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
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

constexpr PARAMETER_TABLE_ROW CpOptionTable[] = {
    {u"-r", PARAM_FLAG},
    {u"-q", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// A copy moves its data in blocks of COPY_BLOCK_BYTES, or of FILE_CHUNK_BYTES when the pool has
// no block that large. Firmware FAT drivers (U-Boot's among them) walk a file's cluster chain
// from its start on every read and write, so small blocks make a large copy cost time that grows
// with the square of its size: 1000-byte blocks took half a minute a MiB on U-Boot.
constexpr UINTN FILE_CHUNK_BYTES = 1000;
constexpr UINTN COPY_BLOCK_BYTES = 1024 * 1024;
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 READ_WRITE_CREATE = READ_WRITE | EFI_FILE_MODE_CREATE;
// Tried in turn for the name of the new copy that is written beside an existing target.
constexpr UINT32 STAGING_NAME_TRIES = 100;

// Set once a break was found; the test resets the break event, so the handler asks this.
BOOLEAN BreakSeen = FALSE;

BOOLEAN BreakRequested() {
  if (IsBreakRequested()) BreakSeen = TRUE;
  return BreakSeen;
}

UINTN CountEntries(const EFI_SHELL_FILE_INFO* List) {
  UINTN count = 0;
  if (List == nullptr) return 0;
  for (const EFI_LIST_ENTRY* link = List->Link.ForwardLink; link != &List->Link;
       link = link->ForwardLink)
    ++count;
  return count;
}

BOOLEAN IsDirectoryEntry(const EFI_SHELL_FILE_INFO* Entry) {
  if (Entry->Info != nullptr) return (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  return !EFI_ERROR(CheckPathIsDirectory(Entry->FullName));
}

BOOLEAN HasMappingName(const CHAR16* Path) { return WideFind(Path, u":") != nullptr; }

// The root of the mapping the directory Current lies on: its mapping name and one backslash.
CHAR16* MappingRoot(const CHAR16* Current) {
  CHAR16* root = WideDuplicate(Current);
  if (root == nullptr) return nullptr;
  while (DropLastPathElement(root)) {
  }
  return root;
}

// The target of one entry. Single is TRUE when one entry goes to a destination that is no
// existing directory, so that the destination names the copy itself. A destination with a
// mapping name is taken as it is; one that starts with a backslash from the root of the current
// mapping, in both forms, as every path of the shell is; any other below the current directory,
// Current (NULL when there is none). Were a new name after a backslash taken below the current
// directory, "\b.txt" would name the root's b.txt when it exists (the destination is looked up
// from the root) and a new file in the current directory when it does not.
CHAR16* BuildTarget(const CHAR16* Destination, const CHAR16* Current, BOOLEAN Single,
                    const CHAR16* Name) {
  PoolHolder<CHAR16> base;
  if (HasMappingName(Destination)) {
    base.Reset(WideDuplicate(Destination));
  } else if (Current == nullptr) {
    return nullptr;
  } else if (Destination[0] == u'\\') {
    PoolHolder<CHAR16> root(MappingRoot(Current));
    if (!root) return nullptr;
    base.Reset(JoinPath(root.Get(), Destination));
  } else {
    base.Reset(JoinPath(Current, Destination));
  }
  if (!base) return nullptr;
  if (Single) return base.Release();
  return JoinPath(base.Get(), Name);
}

// EFI_SUCCESS when every directory above the last element of Path exists.
EFI_STATUS VerifyParentDirectories(const CHAR16* Path) {
  PoolHolder<CHAR16> parent(WideDuplicate(Path));
  if (!parent) return EFI_OUT_OF_RESOURCES;
  CHAR16* text = parent.Get();
  UINTN length = WideLength(text);
  while (length > 0 && text[length - 1] != u'\\') --length;
  if (length > 0) --length;
  text[length] = 0;
  if (length == 0) return EFI_SUCCESS;
  const EFI_STATUS above = VerifyParentDirectories(text);
  if (EFI_ERROR(above) || text[length - 1] == u':') return above;
  SHELL_FILE_HANDLE handle = nullptr;
  const EFI_STATUS status = OpenFileAtPath(text, &handle, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(status)) CloseFileHandle(&handle);
  return status;
}

SHELL_STATUS ShellStatusOfFailure(EFI_STATUS Status) {
  return Status == EFI_VOLUME_FULL ? SHELL_VOLUME_FULL : SHELL_DEVICE_ERROR;
}

// Reports a failure on the target Target; Status is what the file system answered.
VOID ReportFileError(const CHAR16* Target, EFI_STATUS Status) {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ERROR, BasicHiiHandle, Target, Status);
}

// Creates the new file Path and fills it with the bytes of Source; a copy that fails half way
// is deleted again.
EFI_STATUS WriteNewCopy(const CHAR16* Source, const CHAR16* Path) {
  SHELL_FILE_HANDLE from = nullptr;
  EFI_STATUS status = OpenFileAtPath(Source, &from, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  SHELL_FILE_HANDLE to = nullptr;
  status = OpenFileAtPath(Path, &to, READ_WRITE_CREATE, 0);
  if (EFI_ERROR(status)) {
    CloseFileHandle(&from);
    return status;
  }
  UINT64 written = 0;
  status = CopyFileBytes(from, to, &written);
  CloseFileHandle(&from);
  if (EFI_ERROR(status)) {
    RemoveFile(&to);
    return status;
  }
  return CloseFileHandle(&to);
}

BOOLEAN PathOpens(const CHAR16* Path) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(OpenFileAtPath(Path, &handle, EFI_FILE_MODE_READ, 0))) return FALSE;
  CloseFileHandle(&handle);
  return TRUE;
}

// Gives the file Path the last element of Target as its name, within its directory.
EFI_STATUS RenameTo(const CHAR16* Path, const CHAR16* Target) {
  const CHAR16* leaf = Target;
  for (const CHAR16* at = Target; *at != 0; ++at)
    if (*at == u'\\' || *at == u':') leaf = at + 1;
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = OpenFileAtPath(Path, &handle, READ_WRITE, 0);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_FILE_INFO> old_info(FetchFileInfo(handle));
  const UINTN size = SIZE_OF_EFI_FILE_INFO + WideSizeBytes(leaf);
  PoolHolder<EFI_FILE_INFO> info(static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(size)));
  if (!old_info || !info) {
    CloseFileHandle(&handle);
    return EFI_OUT_OF_RESOURCES;
  }
  *info.Get() = *old_info.Get();
  info->Size = size;
  WideCopy(info->FileName, leaf);
  status = StoreFileInfo(handle, info.Get());
  const EFI_STATUS closed = CloseFileHandle(&handle);
  return EFI_ERROR(status) ? status : closed;
}

// Replaces the existing file Target with a copy of Source. The copy is written in full beside
// the target first, so a source that cannot be read or a volume that fills up leaves the target
// as it was; only then does the copy take the target's place.
EFI_STATUS ReplaceWithCopy(const CHAR16* Source, const CHAR16* Target) {
  PoolHolder<CHAR16> staging;
  for (UINT32 attempt = 0; attempt < STAGING_NAME_TRIES; ++attempt) {
    staging.Reset(ConcatFormatted(nullptr, nullptr, u"%s.cp%d~", Target, attempt));
    if (!staging) return EFI_OUT_OF_RESOURCES;
    if (!PathOpens(staging.Get())) break;
    staging.Reset();
  }
  if (!staging) return EFI_ACCESS_DENIED;
  EFI_STATUS status = WriteNewCopy(Source, staging.Get());
  if (EFI_ERROR(status)) return status;
  SHELL_FILE_HANDLE old_file = nullptr;
  status = OpenFileAtPath(Target, &old_file, READ_WRITE, 0);
  if (!EFI_ERROR(status)) status = RemoveFile(&old_file);
  if (!EFI_ERROR(status)) {
    status = RenameTo(staging.Get(), Target);
    // A file system that cannot rename gets the staged copy written once more under the
    // target's name.
    if (EFI_ERROR(status)) status = WriteNewCopy(staging.Get(), Target);
    if (EFI_ERROR(status)) return status;
    if (!PathOpens(staging.Get())) return EFI_SUCCESS;
  }
  SHELL_FILE_HANDLE staged = nullptr;
  if (!EFI_ERROR(OpenFileAtPath(staging.Get(), &staged, READ_WRITE, 0))) RemoveFile(&staged);
  return status;
}

SHELL_STATUS CopySourceList(EFI_SHELL_FILE_INFO* List, const CHAR16* Destination, BOOLEAN Quiet,
                            BOOLEAN Recursive, ASK_ANSWER** Answer);

// Copies the file or directory Source to Target.
SHELL_STATUS CopyOneItem(const CHAR16* Source, const CHAR16* Target, ASK_ANSWER** Answer,
                         BOOLEAN Quiet) {
  if (WideCompare(Source, Target) == 0) return SHELL_SUCCESS;
  SHELL_FILE_HANDLE probe = nullptr;
  const BOOLEAN exists = !EFI_ERROR(OpenFileAtPath(Target, &probe, READ_WRITE, 0));
  if (exists) CloseFileHandle(&probe);
  if (exists && !Quiet) {
    if (*Answer == nullptr) {
      VOID* response = nullptr;
      AskUserHii(ASK_YES_NO_ALL_CANCEL, STR_BASIC_OVERWRITE_QUESTION, BasicHiiHandle, &response);
      if (response == nullptr) return SHELL_ABORTED;
      const ASK_ANSWER given = *static_cast<ASK_ANSWER*>(response);
      if (given == ANSWER_ALL || given == ANSWER_CANCEL) {
        *Answer = static_cast<ASK_ANSWER*>(response);
      } else {
        PoolFree(response);
      }
      if (given == ANSWER_NO) return SHELL_SUCCESS;
      if (given != ANSWER_YES && given != ANSWER_ALL) return SHELL_ABORTED;
    } else if (**Answer != ANSWER_ALL) {
      return SHELL_ABORTED;
    }
  }
  const BOOLEAN source_is_directory = !EFI_ERROR(CheckPathIsDirectory(Source));
  const BOOLEAN target_is_directory = exists && !EFI_ERROR(CheckPathIsDirectory(Target));
  if (source_is_directory) {
    SHELL_FILE_HANDLE directory = nullptr;
    const EFI_STATUS made = MakeDirectory(Target, &directory);
    if (EFI_ERROR(made) || (exists && !target_is_directory)) {
      if (!EFI_ERROR(made)) CloseFileHandle(&directory);
      ReportFileError(Target, EFI_ERROR(made) ? made : EFI_ACCESS_DENIED);
      return SHELL_ACCESS_DENIED;
    }
    CloseFileHandle(&directory);
    PoolHolder<CHAR16> pattern(JoinPath(Source, u"*"));
    PoolHolder<CHAR16> inside(JoinPath(Target, u""));
    if (!pattern || !inside) return SHELL_OUT_OF_RESOURCES;
    EFI_SHELL_FILE_INFO* children = nullptr;
    OpenMatchingFiles(pattern.Get(), EFI_FILE_MODE_READ, &children);
    SHELL_STATUS result = SHELL_SUCCESS;
    if (children != nullptr) {
      result = CopySourceList(children, inside.Get(), Quiet, TRUE, Answer);
      CloseMatchingFiles(&children);
    }
    return result;
  }
  if (target_is_directory) {
    // A file never takes the place of a directory.
    ReportFileError(Target, EFI_ACCESS_DENIED);
    return SHELL_ACCESS_DENIED;
  }
  const EFI_STATUS status = exists ? ReplaceWithCopy(Source, Target) : WriteNewCopy(Source, Target);
  if (EFI_ERROR(status)) {
    ReportFileError(Target, status);
    return status == EFI_VOLUME_FULL ? SHELL_VOLUME_FULL
           : status == EFI_WRITE_PROTECTED || status == EFI_ACCESS_DENIED
               ? SHELL_ACCESS_DENIED
               : ShellStatusOfFailure(status);
  }
  return SHELL_SUCCESS;
}

// Refuses a target that is the entry itself or lies inside it, and for a directory an existing
// directory that is the entry or holds it; judged on the volume and path both name, never on
// the texts.
BOOLEAN TargetIsSound(const EFI_SHELL_FILE_INFO* Entry, const CHAR16* Target,
                      SHELL_STATUS* Result) {
  PATH_RELATION relation = PATH_OTHER_VOLUME;
  // What cannot be judged is not copied.
  const EFI_STATUS related = RelateShellPaths(Target, Entry->FullName, &relation);
  if (EFI_ERROR(related)) {
    ReportFileError(Target, related);
    *Result = SHELL_DEVICE_ERROR;
    return FALSE;
  }
  const BOOLEAN directory = IsDirectoryEntry(Entry);
  if (directory && (relation == PATH_SAME || relation == PATH_HOLDS) &&
      !EFI_ERROR(CheckPathIsDirectory(Target))) {
    PrintHiiMessage(-1, -1, nullptr, STR_CP_DESTINATION_IS_PARENT, BasicHiiHandle);
    *Result = SHELL_INVALID_PARAMETER;
    return FALSE;
  }
  if (relation == PATH_SAME || relation == PATH_INSIDE) {
    PrintHiiMessage(-1, -1, nullptr, STR_CP_SAME_SOURCE_AND_DESTINATION, BasicHiiHandle);
    *Result = SHELL_INVALID_PARAMETER;
    return FALSE;
  }
  return TRUE;
}

SHELL_STATUS CopySourceList(EFI_SHELL_FILE_INFO* List, const CHAR16* Destination, BOOLEAN Quiet,
                            BOOLEAN Recursive, ASK_ANSWER** Answer) {
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  const BOOLEAN destination_is_directory = !EFI_ERROR(CheckPathIsDirectory(Destination));
  const UINTN count = CountEntries(List);
  if (!destination_is_directory && count > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NOT_A_DIRECTORY, BasicHiiHandle, Destination);
    return SHELL_INVALID_PARAMETER;
  }
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    const auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(entry->FileName) || !IsDirectoryEntry(entry)) continue;
    if (!Recursive) {
      PrintHiiMessage(-1, -1, nullptr, STR_CP_DIRECTORY_NEEDS_R, BasicHiiHandle);
      return SHELL_INVALID_PARAMETER;
    }
    if (!destination_is_directory) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NOT_A_DIRECTORY, BasicHiiHandle, Destination);
      return SHELL_INVALID_PARAMETER;
    }
  }
  ASK_ANSWER* own_answer = Answer != nullptr ? *Answer : nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link);
       result == SHELL_SUCCESS && !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    if (BreakRequested()) break;
    const auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(entry->FileName)) continue;
    const BOOLEAN single = count == 1 && !destination_is_directory;
    PoolHolder<CHAR16> target(BuildTarget(Destination, current, single, entry->FileName));
    if (!target) {
      if (current == nullptr) {
        PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
        result = SHELL_INVALID_PARAMETER;
      } else {
        result = SHELL_OUT_OF_RESOURCES;
      }
      break;
    }
    if (EFI_ERROR(VerifyParentDirectories(target.Get()))) {
      PrintHiiMessage(-1, -1, nullptr, STR_CP_PATH_DOES_NOT_EXIST, BasicHiiHandle);
      result = SHELL_DEVICE_ERROR;
      break;
    }
    if (!TargetIsSound(entry, target.Get(), &result)) break;
    NormalizePath(target.Get());
    PrintHiiMessage(-1, -1, nullptr, STR_CP_COPYING, BasicHiiHandle, entry->FullName,
                    static_cast<const CHAR16*>(target.Get()));
    result = CopyOneItem(entry->FullName, target.Get(), &own_answer, Quiet);
  }
  if (Answer == nullptr) {
    if (result == SHELL_SUCCESS) PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DONE, BasicHiiHandle);
    PoolFree(own_answer);
  } else if (own_answer != *Answer) {
    // What this nested copy was told stays with it.
    PoolFree(own_answer);
  }
  return result;
}

SHELL_STATUS CopyToDestination(EFI_SHELL_FILE_INFO* List, const CHAR16* Destination, BOOLEAN Quiet,
                               BOOLEAN Recursive) {
  EFI_SHELL_FILE_INFO* matches = nullptr;
  OpenMatchingFiles(Destination, EFI_FILE_MODE_READ, &matches);
  if (matches == nullptr) return CopySourceList(List, Destination, Quiet, Recursive, nullptr);
  SHELL_STATUS result = SHELL_SUCCESS;
  EFI_LIST_ENTRY* first = GetFirstNode(&matches->Link);
  if (GetNextNode(&matches->Link, first) != &matches->Link) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DESTINATION_AMBIGUOUS, BasicHiiHandle, Destination);
    result = SHELL_INVALID_PARAMETER;
  } else {
    const auto* match = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(first);
    PoolHolder<EFI_FILE_INFO> info(FetchFileInfo(match->Handle));
    if (info && (info->Attribute & EFI_FILE_READ_ONLY) != 0) {
      PrintHiiMessage(-1, -1, nullptr, STR_CP_DESTINATION_READ_ONLY, BasicHiiHandle);
      result = SHELL_ACCESS_DENIED;
    } else {
      result = CopySourceList(List, match->FullName, Quiet, Recursive, nullptr);
    }
  }
  CloseMatchingFiles(&matches);
  return result;
}

SHELL_STATUS CopyArguments(const PARAMETER_LIST* List, BOOLEAN Quiet, BOOLEAN Recursive) {
  const UINT64 count = CountPositionalParameters(List);
  if (count < 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // Sources are opened for reading and writing. One that opens for reading only (a read-only
  // file, a write-protected volume) stays in the list with its failure and is copied from a
  // read-only open of its own: the file is there, and is not reported as not found.
  EFI_SHELL_FILE_INFO* sources = nullptr;
  if (count == 2) {
    const CHAR16* current = QueryCurrentDirectory(nullptr);
    if (current == nullptr) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
      return SHELL_INVALID_PARAMETER;
    }
    const CHAR16* word = GetPositionalParameter(List, 1);
    if (EFI_ERROR(OpenMatchingFiles(word, READ_WRITE, &sources)) || sources == nullptr) {
      if (sources != nullptr) CloseMatchingFiles(&sources);
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
      return SHELL_NOT_FOUND;
    }
    const SHELL_STATUS result = CopyToDestination(sources, current, Quiet, Recursive);
    CloseMatchingFiles(&sources);
    return result;
  }
  for (UINT64 position = 1; position + 1 < count; ++position) {
    const CHAR16* word = GetPositionalParameter(List, position);
    if (BreakRequested()) break;
    const UINTN before = CountEntries(sources);
    OpenMatchingFiles(word, READ_WRITE, &sources);
    if (CountEntries(sources) == before) {
      if (sources != nullptr) CloseMatchingFiles(&sources);
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
      return SHELL_NOT_FOUND;
    }
  }
  if (sources == nullptr) return SHELL_SUCCESS;
  const CHAR16* last = GetPositionalParameter(List, count - 1);
  PoolHolder<CHAR16> destination(WideDuplicate(last));
  SHELL_STATUS result = SHELL_OUT_OF_RESOURCES;
  if (destination) {
    NormalizePath(destination.Get());
    result = CopyToDestination(sources, destination.Get(), Quiet, Recursive);
  }
  if (EFI_ERROR(CloseMatchingFiles(&sources)) && result == SHELL_SUCCESS) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ERROR, BasicHiiHandle, last, EFI_ACCESS_DENIED);
    result = SHELL_ACCESS_DENIED;
  }
  return result;
}

}  // namespace

EFI_STATUS CopyFileBytes(SHELL_FILE_HANDLE From, SHELL_FILE_HANDLE To, UINT64* Written) {
  *Written = 0;
  UINTN block_bytes = COPY_BLOCK_BYTES;
  PoolHolder<UINT8> chunk(static_cast<UINT8*>(PoolAllocate(block_bytes)));
  if (!chunk) {
    block_bytes = FILE_CHUNK_BYTES;
    chunk.Reset(static_cast<UINT8*>(PoolAllocate(block_bytes)));
  }
  if (!chunk) return EFI_OUT_OF_RESOURCES;
  for (;;) {
    UINTN read = block_bytes;
    EFI_STATUS status = ReadFromFile(From, &read, chunk.Get());
    if (EFI_ERROR(status)) return status;
    if (read == 0) return EFI_SUCCESS;
    UINTN wrote = read;
    status = WriteToFile(To, &wrote, chunk.Get());
    if (EFI_ERROR(status)) return status;
    *Written += wrote;
    if (wrote != read) return EFI_VOLUME_FULL;
    if (read < block_bytes) return EFI_SUCCESS;
  }
}

SHELL_STATUS CpCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  BreakSeen = FALSE;
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(CpOptionTable, FALSE, &list, &result)) return result;
  const BOOLEAN in_script = BoundShell != nullptr && BoundShell->BatchIsActive();
  const BOOLEAN quiet = in_script || HasParameterFlag(list, u"-q");
  result = CopyArguments(list, quiet, HasParameterFlag(list, u"-r"));
  FreeParameterList(list);
  if (BreakRequested()) result = SHELL_ABORTED;
  return result;
}
