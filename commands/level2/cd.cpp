#include "commands/level2/cd.h"

#include "commands/level2/level2_set.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/shell_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

SHELL_STATUS NoMemory() {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MEMORY, BasicHiiHandle);
  return SHELL_OUT_OF_RESOURCES;
}

SHELL_STATUS NoCurrentDirectory() {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
  return SHELL_NOT_FOUND;
}

SHELL_STATUS NoMapping() {
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MAPPING, BasicHiiHandle);
  return SHELL_NOT_FOUND;
}

// Without a shell protocol there are no mappings whose directories could change.
EFI_STATUS StoreCurrentDirectory(const CHAR16* MappingName, const CHAR16* Directory) {
  if (BoundShell == nullptr) return EFI_NOT_FOUND;
  return BoundShell->SetCurDir(MappingName, Directory);
}

// Path, a full path, becomes the current directory and its mapping the current one. Only a
// missing mapping is reported: Path has been found to be a directory, or was cut from the
// current directory.
SHELL_STATUS MakeCurrent(const CHAR16* Path) {
  if (StoreCurrentDirectory(nullptr, Path) == EFI_NOT_FOUND) return NoMapping();
  return SHELL_SUCCESS;
}

// Whether Path, a full path, names a directory. When it does not, the message says so of the
// text Shown.
BOOLEAN IsExistingDirectory(const CHAR16* Path, const CHAR16* Shown) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenFileAtPath(Path, &file, EFI_FILE_MODE_READ, 0))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DIRECTORY_NOT_FOUND, BasicHiiHandle, Shown);
    return FALSE;
  }
  ScopeGuard close_file{[&file] { CloseFileHandle(&file); }};
  if (EFI_ERROR(CheckFileObjectIsDirectory(file))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NOT_A_DIRECTORY, BasicHiiHandle, Shown);
    return FALSE;
  }
  return TRUE;
}

// FS0:\a\b\ becomes FS0:\ .
VOID CutToRoot(CHAR16* Path) {
  while (DropLastPathElement(Path)) continue;
}

SHELL_STATUS ShowCurrentDirectory() {
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  if (current == nullptr) return NoCurrentDirectory();
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TEXT_LINE, BasicHiiHandle, current);
  return SHELL_SUCCESS;
}

// "..": one directory up; "\": up to the root of the current mapping. A root stays where it is.
SHELL_STATUS GoUp(BOOLEAN ToRoot) {
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  if (current == nullptr) return NoCurrentDirectory();
  PoolHolder<CHAR16> path(WideDuplicate(current));
  if (!path) return NoMemory();
  NormalizePath(path.Get());
  if (ToRoot) {
    CutToRoot(path.Get());
  } else {
    DropLastPathElement(path.Get());
  }
  return MakeCurrent(path.Get());
}

// Text (cleaned, with a ":") names a mapping and a directory from that mapping's root, with or
// without the backslash that starts it. The mapping's directory changes and is printed; the
// current mapping stays. The directory must exist, as for a path on the current mapping: the
// shell stores whatever directory it is given for a named mapping. A mapping the shell does not
// know is told as such, before any directory is looked for on it. Word, as typed, tells a
// mapping name alone (refused) from a path that cleans away to the mapping's root (fs1:efi\..).
SHELL_STATUS ChangeOnMapping(const CHAR16* Word, const CHAR16* Text) {
  if (WideFind(Word, u":")[1] == 0) return NoMapping();
  const CHAR16* colon = WideFind(Text, u":");
  PoolHolder<CHAR16> mapping_name(WideDuplicateN(Text, static_cast<UINTN>(colon - Text) + 1));
  if (!mapping_name) return NoMemory();
  if (BoundShell == nullptr || BoundShell->GetDevicePathFromMap(mapping_name.Get()) == nullptr)
    return NoMapping();
  const CHAR16* directory = colon[1] == u'\\' ? colon + 2 : colon + 1;
  PoolHolder<CHAR16> full_path;
  UINTN tracked = 0;
  if (AppendGrowingText(full_path.InOut(), &tracked, mapping_name.Get(), 0) == nullptr ||
      AppendGrowingText(full_path.InOut(), &tracked, u"\\", 0) == nullptr ||
      AppendGrowingText(full_path.InOut(), &tracked, directory, 0) == nullptr)
    return NoMemory();
  NormalizePath(full_path.Get());
  if (!IsExistingDirectory(full_path.Get(), Text)) return SHELL_NOT_FOUND;
  const EFI_STATUS status = StoreCurrentDirectory(mapping_name.Get(), directory);
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TEXT_LINE, BasicHiiHandle,
                  QueryCurrentDirectory(mapping_name.Get()));
  if (status == EFI_NOT_FOUND) return NoMapping();
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DIRECTORY_NOT_FOUND, BasicHiiHandle, Text);
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}

// Text (cleaned, without a ":") is relative to the current directory, or to the root of the
// current mapping when it starts with a backslash. The messages name the path as built; the
// path looked up is that path cleaned again, which resolves the ".." elements at its start that
// Text alone could not.
SHELL_STATUS ChangeToPath(const CHAR16* Text) {
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  if (current == nullptr) return NoCurrentDirectory();
  PoolHolder<CHAR16> built_path;
  UINTN tracked = 0;
  if (AppendGrowingText(built_path.InOut(), &tracked, current, 0) == nullptr) return NoMemory();
  const BOOLEAN from_root = Text[0] == u'\\';
  if (from_root) CutToRoot(built_path.Get());
  if (AppendGrowingText(built_path.InOut(), &tracked, from_root ? Text + 1 : Text, 0) == nullptr)
    return NoMemory();
  PoolHolder<CHAR16> full_path(WideDuplicate(built_path.Get()));
  if (!full_path) return NoMemory();
  NormalizePath(full_path.Get());
  if (!IsExistingDirectory(full_path.Get(), built_path.Get())) return SHELL_NOT_FOUND;
  return MakeCurrent(full_path.Get());
}

SHELL_STATUS ChangeAsAsked(const PARAMETER_LIST* List) {
  if (CountPositionalParameters(List) > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16* word = GetPositionalParameter(List, 1);
  if (word == nullptr) return ShowCurrentDirectory();
  PoolHolder<CHAR16> cleaned(WideDuplicate(word));
  if (!cleaned) return NoMemory();
  const CHAR16* text = NormalizePath(cleaned.Get());
  if (WideCompare(text, u".") == 0) return SHELL_SUCCESS;
  if (WideCompare(text, u"..") == 0) return GoUp(FALSE);
  if (WideCompare(text, u"\\") == 0) return GoUp(TRUE);
  if (WideFind(text, u":") != nullptr) return ChangeOnMapping(word, text);
  return ChangeToPath(text);
}

}  // namespace

SHELL_STATUS CdCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(NoOptionTable, FALSE, &list, &result)) return result;
  result = ChangeAsAsked(list);
  FreeParameterList(list);
  return result;
}
