// The current directory of each mapping and the current mapping, mirrored in "cwd".
//
// A mapping's CurrentDirectory is always a directory from the volume's root with a backslash at
// each end (\ or \efi\boot\), so "cwd" always reads as a full shell path (FS0:\efi\boot\).
#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/mapping_list.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/path_services.h"

namespace {

BOOLEAN IsSeparator(CHAR16 Character) { return Character == u'\\' || Character == u'/'; }

// MapName followed by CurrentDirectory (just the name while it has none); a new text.
CHAR16* MappingWithDirectory(const MAPPING_RECORD* Record) {
  CHAR16* text = WideDuplicate(Record->MapName);
  UINTN tracked = WideSizeBytes(text);
  if (text != nullptr && Record->CurrentDirectory != nullptr)
    AppendGrowingText(&text, &tracked, Record->CurrentDirectory, 0);
  return text;
}

// The directory Text names, seen from Base (a directory with its trailing backslash) unless it
// starts at the root itself, as a normalized text with a backslash at each end; a new text.
CHAR16* DirectoryFrom(const CHAR16* Base, const CHAR16* Text) {
  CHAR16* directory = nullptr;
  UINTN tracked = 0;
  if (!IsSeparator(Text[0]) && AppendGrowingText(&directory, &tracked, Base, 0) == nullptr)
    return nullptr;
  if (AppendGrowingText(&directory, &tracked, Text, 0) == nullptr) return nullptr;
  NormalizePath(directory);
  if (directory[0] != u'\\' &&
      PrependGrowingText(&directory, &tracked, u"\\", sizeof(CHAR16)) == nullptr)
    return nullptr;
  const UINTN length = WideLength(directory);
  if (directory[length - 1] != u'\\' &&
      AppendGrowingText(&directory, &tracked, u"\\", 0) == nullptr)
    return nullptr;
  return directory;
}

// Dir names a full path, a bare mapping name or a path on the current mapping. *Directory is
// left NULL when the record keeps its directory.
EFI_STATUS ChooseFromPath(const CHAR16* Dir, MAPPING_RECORD** Record, CHAR16** Directory) {
  const CHAR16* colon = WideFind(Dir, u":");
  if (colon != nullptr) {
    PoolHolder<CHAR16> map_name(WideDuplicateN(Dir, static_cast<UINTN>(colon - Dir) + 1));
    if (!map_name) return EFI_OUT_OF_RESOURCES;
    *Record = FindMapping(map_name.Get());
    if (*Record == nullptr) return EFI_NOT_FOUND;
    // After a mapping name a path starts at the volume's root (FS0:efi is FS0:\efi), as
    // GetDevicePathFromFilePath reads it.
    if (colon[1] == 0) return EFI_SUCCESS;
    *Directory = DirectoryFrom(u"\\", colon + 1);
  } else {
    *Record = CurrentMapping;
    if (*Record == nullptr) return EFI_NOT_FOUND;
    // An empty text names the current directory itself.
    if (Dir[0] == 0) return EFI_SUCCESS;
    // Without a leading backslash the text goes on from the current directory, as a relative
    // path does everywhere else; stored as it stands it would leave "cwd" without its root.
    const CHAR16* base = (*Record)->CurrentDirectory;
    *Directory = DirectoryFrom(base != nullptr ? base : u"\\", Dir);
  }
  return *Directory != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// Dir is a directory from the root of the mapping FileSystem.
EFI_STATUS ChooseOnMapping(const CHAR16* FileSystem, const CHAR16* Dir, MAPPING_RECORD** Record,
                           CHAR16** Directory) {
  if (WideFind(Dir, u":") != nullptr) return EFI_INVALID_PARAMETER;
  *Record = FindMapping(FileSystem);
  if (*Record == nullptr) return EFI_INVALID_PARAMETER;
  *Directory = DirectoryFrom(u"\\", Dir);
  return *Directory != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

EFI_STATUS StoreCurrentDirectoryVariable() {
  if (CurrentMapping == nullptr) return StoreEnvVariable(u"cwd", nullptr, TRUE);
  PoolHolder<CHAR16> text(MappingWithDirectory(CurrentMapping));
  if (!text) return EFI_OUT_OF_RESOURCES;
  return StoreEnvVariable(u"cwd", text.Get(), TRUE);
}

const CHAR16* EFIAPI GetCurDir(const CHAR16* FileSystemMapping) {
  if (IsListEmpty(&MappingList)) return nullptr;
  if (FileSystemMapping == nullptr) return GetEnv(u"cwd");
  const MAPPING_RECORD* record = FindMapping(FileSystemMapping);
  if (record == nullptr) return nullptr;
  return FreeTextAtNextPrompt(MappingWithDirectory(record));
}

EFI_STATUS EFIAPI SetCurDir(const CHAR16* FileSystem, const CHAR16* Dir) {
  if (Dir == nullptr) return EFI_INVALID_PARAMETER;
  if (IsListEmpty(&MappingList)) return EFI_NOT_FOUND;
  MAPPING_RECORD* record = nullptr;
  CHAR16* directory = nullptr;
  EFI_STATUS status = FileSystem == nullptr ? ChooseFromPath(Dir, &record, &directory)
                                            : ChooseOnMapping(FileSystem, Dir, &record, &directory);
  if (EFI_ERROR(status)) return status;
  if (directory == nullptr && record->CurrentDirectory == nullptr) {
    directory = WideDuplicate(u"\\");
    if (directory == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  if (directory != nullptr) {
    PoolFree(record->CurrentDirectory);
    record->CurrentDirectory = directory;
  }
  if (FileSystem == nullptr) CurrentMapping = record;
  if (record != CurrentMapping) return EFI_SUCCESS;
  return StoreCurrentDirectoryVariable();
}
