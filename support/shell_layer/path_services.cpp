#include "support/shell_layer/path_services.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/shell_services.h"

namespace {

// A candidate of the search: it opens for reading and is not a directory.
BOOLEAN IsReadableFile(const CHAR16* Path) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenFileAtPath(Path, &file, EFI_FILE_MODE_READ, 0))) return FALSE;
  const BOOLEAN directory = CheckFileObjectIsDirectory(file) == EFI_SUCCESS;
  CloseFileHandle(&file);
  return !directory;
}

// Prefix followed by Name as a new text, or NULL when memory runs out.
CHAR16* JoinTexts(const CHAR16* Prefix, UINTN PrefixLength, const CHAR16* Separator,
                  const CHAR16* Name) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  if (PrefixLength != 0 && AppendGrowingText(&text, &size, Prefix, PrefixLength) == nullptr)
    return nullptr;
  if (AppendGrowingText(&text, &size, Separator, 0) == nullptr) return nullptr;
  if (AppendGrowingText(&text, &size, Name, 0) == nullptr) return nullptr;
  return text;
}

// The hit of Candidate, which this takes over: Candidate itself, or NULL (freed).
CHAR16* KeepWhenFile(CHAR16* Candidate) {
  if (Candidate != nullptr && IsReadableFile(Candidate)) return Candidate;
  PoolFree(Candidate);
  return nullptr;
}

// Each ";"-separated element of SearchPath with a backslash (unless it ends in one) and Name
// without one leading backslash behind it; the first that is a file.
CHAR16* SearchAlongPath(const CHAR16* SearchPath, const CHAR16* Name) {
  const CHAR16* bare = Name[0] == u'\\' ? Name + 1 : Name;
  for (const CHAR16* element = SearchPath;;) {
    const CHAR16* end = element;
    while (*end != 0 && *end != u';') ++end;
    const UINTN length = static_cast<UINTN>(end - element);
    const BOOLEAN has_separator = length != 0 && element[length - 1] == u'\\';
    CHAR16* found = KeepWhenFile(JoinTexts(element, length, has_separator ? u"" : u"\\", bare));
    if (found != nullptr) return found;
    if (*end == 0) return nullptr;
    element = end + 1;
  }
}

}  // namespace

CHAR16* SearchFileOnPath(const CHAR16* FileName) {
  if (FileName == nullptr) return nullptr;
  if (IsReadableFile(FileName)) return WideDuplicate(FileName);
  const CHAR16* directory = ReadShellVariable(u"cwd");
  if (directory != nullptr) {
    CHAR16* found = KeepWhenFile(JoinTexts(directory, WideLength(directory), u"", FileName));
    if (found != nullptr) return found;
  }
  const CHAR16* search_path = ReadShellVariable(u"path");
  if (search_path == nullptr) return nullptr;
  return SearchAlongPath(search_path, FileName);
}

CHAR16* SearchFileWithExtensions(const CHAR16* FileName, const CHAR16* Extensions) {
  if (FileName == nullptr) return nullptr;
  CHAR16* found = SearchFileOnPath(FileName);
  if (found != nullptr || Extensions == nullptr) return found;
  for (const CHAR16* extension = Extensions;;) {
    const CHAR16* end = extension;
    while (*end != 0 && *end != u';') ++end;
    CHAR16* name = nullptr;
    UINTN size = 0;
    if (AppendGrowingText(&name, &size, FileName, 0) == nullptr) return nullptr;
    if (end != extension &&
        AppendGrowingText(&name, &size, extension, static_cast<UINTN>(end - extension)) == nullptr)
      return nullptr;
    found = SearchFileOnPath(name);
    PoolFree(name);
    if (found != nullptr || *end == 0) return found;
    extension = end + 1;
  }
}

EFI_STATUS CheckPathIsDirectory(const CHAR16* Path) {
  if (Path == nullptr) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE file = nullptr;
  const EFI_STATUS status = OpenFileAtPath(Path, &file, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(status)) {
    const BOOLEAN directory = CheckFileObjectIsDirectory(file) == EFI_SUCCESS;
    CloseFileHandle(&file);
    return directory ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // A mapping's root counts even when the volume cannot be opened. Only a separator after the
  // colon is cut: "fs0:b" names a file b, never the root of fs0.
  if (BoundShell != nullptr) {
    PoolHolder<CHAR16> mapping(WideDuplicate(Path));
    if (!mapping) return EFI_OUT_OF_RESOURCES;
    CHAR16* colon = mapping.Get();
    while (*colon != 0 && *colon != u':') ++colon;
    if (*colon == u':' && (colon[1] == u'\\' || colon[1] == u'/') && colon[2] == 0) colon[1] = 0;
    if (BoundShell->GetDevicePathFromMap(mapping.Get()) != nullptr) return EFI_SUCCESS;
    return status;
  }
  const CHAR16* backslash = Path;
  while (*backslash != 0 && *backslash != u'\\') ++backslash;
  if (*backslash == u'\\' && backslash[1] == 0 && backslash != Path && backslash[-1] == u':')
    return EFI_SUCCESS;
  return status;
}

EFI_STATUS CheckPathIsFile(const CHAR16* Path) {
  if (Path == nullptr) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE file = nullptr;
  const EFI_STATUS status = OpenFileAtPath(Path, &file, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  const BOOLEAN directory = CheckFileObjectIsDirectory(file) == EFI_SUCCESS;
  CloseFileHandle(&file);
  return directory ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS CheckFileOnSearchPath(const CHAR16* Path) {
  if (Path == nullptr) return EFI_INVALID_PARAMETER;
  if (CheckPathIsFile(Path) == EFI_SUCCESS) return EFI_SUCCESS;
  PoolHolder<CHAR16> found(SearchFileOnPath(Path));
  if (!found) return EFI_NOT_FOUND;
  return CheckPathIsFile(found.Get());
}

namespace {

BOOLEAN IsDotElement(const CHAR16* Start, UINTN Length) { return Length == 1 && Start[0] == u'.'; }

BOOLEAN IsDotDotElement(const CHAR16* Start, UINTN Length) {
  return Length == 2 && Start[0] == u'.' && Start[1] == u'.';
}

}  // namespace

BOOLEAN DropLastPathElement(CHAR16* Path) {
  if (Path == nullptr) return FALSE;
  CHAR16* cut = nullptr;
  for (CHAR16* at = Path; *at != 0; ++at)
    if (*at == u'\\' && at[1] != 0) cut = at + 1;
  if (cut == nullptr) return FALSE;
  *cut = 0;
  return TRUE;
}

// Works element by element rather than by repeated text replacement: "." goes before ".." is
// applied to what precedes it, and ".." at a volume's root stays at the root, so FS0:\..\c is
// FS0:\c and never the relative FS0:c. A relative path keeps the ".." it cannot resolve and a
// leading ".", which later joining with the current directory needs. The result is never longer
// than the text, so it is written over it.
CHAR16* NormalizePath(CHAR16* Path) {
  if (Path == nullptr) return nullptr;
  for (CHAR16* at = Path; *at != 0; ++at)
    if (*at == u'/') *at = u'\\';

  CHAR16* rest = Path;
  while (*rest != 0 && *rest != u':') ++rest;
  rest = *rest == u':' ? rest + 1 : Path;
  const BOOLEAN rooted = *rest == u'\\';
  CHAR16* const base = rooted ? rest + 1 : rest;

  CHAR16* read = base;
  CHAR16* write = base;
  UINTN kept = 0;
  BOOLEAN trailing = FALSE;  // the result names a directory: it ends with a backslash
  BOOLEAN consumed_any = FALSE;
  for (;;) {
    CHAR16* end = read;
    while (*end != 0 && *end != u'\\') ++end;
    const BOOLEAN last = *end == 0;
    const UINTN length = static_cast<UINTN>(end - read);
    if (last && length == 0) {
      trailing = read != base;
      break;
    }
    BOOLEAN keep = TRUE;
    if (IsDotElement(read, length)) {
      keep = kept == 0 && !rooted && read == base;
    } else if (IsDotDotElement(read, length)) {
      CHAR16* start = write;
      while (start > base && start[-1] != u'\\') --start;
      const UINTN previous = static_cast<UINTN>(write - start);
      if (kept != 0 && !IsDotElement(start, previous) && !IsDotDotElement(start, previous)) {
        write = kept == 1 ? base : start - 1;
        --kept;
        keep = FALSE;
      } else {
        keep = !rooted;
      }
    }
    if (keep) {
      if (kept != 0) *write++ = u'\\';
      // write never passes read, so a forward copy is safe in place
      for (UINTN i = 0; i < length; ++i) *write++ = read[i];
      ++kept;
    } else {
      consumed_any = TRUE;
    }
    if (last) {
      trailing = !keep;
      break;
    }
    read = end + 1;
  }
  if (kept == 0 && !rooted && base == Path && consumed_any) {
    // A relative path that resolved to nothing names the current directory.
    *write++ = u'.';
  } else if (trailing && kept != 0) {
    *write++ = u'\\';
  }
  *write = 0;
  return Path;
}

CHAR16* JoinPath(const CHAR16* First, const CHAR16* Second) {
  const UINTN length = WideLength(First);
  const BOOLEAN first_ends = length > 0 && First[length - 1] == u'\\';
  const BOOLEAN second_starts = Second[0] == u'\\';
  if (first_ends && second_starts) ++Second;
  const CHAR16* separator = (!first_ends && !second_starts) ? u"\\" : u"";
  return ConcatFormatted(nullptr, nullptr, u"%s%s%s", First, separator, Second);
}
