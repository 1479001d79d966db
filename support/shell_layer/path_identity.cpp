#include "support/shell_layer/path_identity.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

BOOLEAN IsSeparator(CHAR16 Character) { return Character == u'\\' || Character == u'/'; }

// Appends the elements of Source to Path, a buffer that holds a path of the normal form and has
// room for every character of Source and one more: empty and "." elements are dropped, ".."
// drops the last element (and stays at the root).
VOID AppendElements(CHAR16* Path, const CHAR16* Source) {
  UINTN length = WideLength(Path);
  for (const CHAR16* cursor = Source; *cursor != 0;) {
    while (IsSeparator(*cursor)) ++cursor;
    const CHAR16* start = cursor;
    while (*cursor != 0 && !IsSeparator(*cursor)) ++cursor;
    const UINTN element = static_cast<UINTN>(cursor - start);
    if (element == 0 || (element == 1 && start[0] == u'.')) continue;
    if (element == 2 && start[0] == u'.' && start[1] == u'.') {
      while (length > 1 && Path[length - 1] != u'\\') --length;
      if (length > 1) --length;
      Path[length] = 0;
      continue;
    }
    if (length > 1) Path[length++] = u'\\';
    for (UINTN index = 0; index < element; ++index) Path[length++] = start[index];
    Path[length] = 0;
  }
}

// The volume the mapping named by the first NameLength characters of Text (its ":" included)
// leads to, or NULL.
EFI_HANDLE VolumeOfMapping(const CHAR16* Text, UINTN NameLength) {
  PoolHolder<CHAR16> name(WideDuplicateN(Text, NameLength));
  if (!name) return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* path = BoundShell->GetDevicePathFromMap(name.Get());
  if (path == nullptr || gBS == nullptr) return nullptr;
  // LocateDevicePath moves the pointer it is given, never the nodes.
  EFI_DEVICE_PATH_PROTOCOL* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  EFI_HANDLE volume = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &cursor, &volume)))
    return nullptr;
  return volume;
}

// Index of the first ":" of Text, or the length of Text when it has none.
UINTN ColonIndex(const CHAR16* Text) {
  UINTN index = 0;
  while (Text[index] != 0 && Text[index] != u':') ++index;
  return index;
}

// Whether the first Length characters of both texts are the same without regard to case.
EFI_STATUS SameWithoutCase(const CHAR16* First, const CHAR16* Second, UINTN Length, BOOLEAN* Same) {
  PoolHolder<CHAR16> first(WideDuplicateN(First, Length));
  PoolHolder<CHAR16> second(WideDuplicateN(Second, Length));
  if (!first || !second) return EFI_OUT_OF_RESOURCES;
  const CHAR16* first_text = first.Get();
  const CHAR16* second_text = second.Get();
  *Same = CompareTextNoCase(&first_text, &second_text) == 0;
  return EFI_SUCCESS;
}

// Whether Outer holds Inner, a longer path: Inner begins with Outer and goes on below it.
EFI_STATUS PathHolds(const CHAR16* Outer, const CHAR16* Inner, BOOLEAN* Holds) {
  const UINTN outer_length = WideLength(Outer);
  *Holds = FALSE;
  // The root holds everything; else the next character must start an element of its own, so
  // that "\a" does not hold "\ab".
  if (outer_length == 1) {
    *Holds = TRUE;
    return EFI_SUCCESS;
  }
  if (Inner[outer_length] != u'\\') return EFI_SUCCESS;
  return SameWithoutCase(Outer, Inner, outer_length, Holds);
}

}  // namespace

EFI_STATUS IdentifyShellPath(const CHAR16* ShellPath, PATH_IDENTITY* Identity) {
  if (Identity == nullptr) return EFI_INVALID_PARAMETER;
  *Identity = {};
  if (ShellPath == nullptr) return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;

  // Where the path starts: a mapping name of its own, else the current directory's.
  const CHAR16* base = nullptr;
  const CHAR16* rest = ShellPath;
  UINTN colon = ColonIndex(ShellPath);
  const CHAR16* mapping_text = ShellPath;
  if (ShellPath[colon] == u':') {
    rest = ShellPath + colon + 1;
    if (!IsSeparator(rest[0])) {
      PoolHolder<CHAR16> name(WideDuplicateN(ShellPath, colon + 1));
      if (!name) return EFI_OUT_OF_RESOURCES;
      base = QueryCurrentDirectory(name.Get());
    }
  } else {
    base = QueryCurrentDirectory(nullptr);
    if (base == nullptr) return EFI_NOT_FOUND;
    mapping_text = base;
    colon = ColonIndex(base);
    if (base[colon] != u':') return EFI_NOT_FOUND;
    if (IsSeparator(rest[0])) base = nullptr;
  }

  const EFI_HANDLE volume = VolumeOfMapping(mapping_text, colon + 1);
  if (volume == nullptr) return EFI_NOT_FOUND;

  const CHAR16* base_rest = u"";
  if (base != nullptr && base[ColonIndex(base)] == u':') base_rest = base + ColonIndex(base) + 1;
  const UINTN room = WideLength(base_rest) + WideLength(rest) + 3;
  PoolHolder<CHAR16> path(static_cast<CHAR16*>(PoolAllocateZeroed(room * sizeof(CHAR16))));
  if (!path) return EFI_OUT_OF_RESOURCES;
  path.Get()[0] = u'\\';
  AppendElements(path.Get(), base_rest);
  AppendElements(path.Get(), rest);
  Identity->Volume = volume;
  Identity->Path = path.Release();
  return EFI_SUCCESS;
}

VOID ReleasePathIdentity(PATH_IDENTITY* Identity) {
  if (Identity == nullptr) return;
  PoolFree(Identity->Path);
  *Identity = {};
}

BOOLEAN IsVolumeRootIdentity(const PATH_IDENTITY* Identity) {
  return Identity != nullptr && Identity->Path != nullptr && Identity->Path[0] == u'\\' &&
         Identity->Path[1] == 0;
}

EFI_STATUS RelatePathIdentities(const PATH_IDENTITY* First, const PATH_IDENTITY* Second,
                                PATH_RELATION* Relation) {
  if (First == nullptr || Second == nullptr || Relation == nullptr || First->Path == nullptr ||
      Second->Path == nullptr)
    return EFI_INVALID_PARAMETER;
  if (First->Volume != Second->Volume) {
    *Relation = PATH_OTHER_VOLUME;
    return EFI_SUCCESS;
  }
  const UINTN first_length = WideLength(First->Path);
  const UINTN second_length = WideLength(Second->Path);
  BOOLEAN related = FALSE;
  EFI_STATUS status = EFI_SUCCESS;
  PATH_RELATION relation = PATH_APART;
  if (first_length == second_length) {
    status = SameWithoutCase(First->Path, Second->Path, first_length, &related);
    relation = PATH_SAME;
  } else if (first_length < second_length) {
    status = PathHolds(First->Path, Second->Path, &related);
    relation = PATH_HOLDS;
  } else {
    status = PathHolds(Second->Path, First->Path, &related);
    relation = PATH_INSIDE;
  }
  if (EFI_ERROR(status)) return status;
  *Relation = related ? relation : PATH_APART;
  return EFI_SUCCESS;
}

EFI_STATUS RelateShellPaths(const CHAR16* First, const CHAR16* Second, PATH_RELATION* Relation) {
  PATH_IDENTITY first{};
  PATH_IDENTITY second{};
  EFI_STATUS status = IdentifyShellPath(First, &first);
  if (!EFI_ERROR(status)) status = IdentifyShellPath(Second, &second);
  if (!EFI_ERROR(status)) status = RelatePathIdentities(&first, &second, Relation);
  ReleasePathIdentity(&first);
  ReleasePathIdentity(&second);
  return status;
}

EFI_STATUS CheckPathHoldsCurrentDirectory(const CHAR16* ShellPath, BOOLEAN* Holds) {
  if (Holds == nullptr) return EFI_INVALID_PARAMETER;
  *Holds = TRUE;
  const CHAR16* current = QueryCurrentDirectory(nullptr);
  if (current == nullptr) {
    *Holds = FALSE;
    return EFI_SUCCESS;
  }
  PATH_RELATION relation = PATH_APART;
  const EFI_STATUS status = RelateShellPaths(ShellPath, current, &relation);
  if (EFI_ERROR(status)) return status;
  *Holds = relation == PATH_SAME || relation == PATH_HOLDS;
  return EFI_SUCCESS;
}
