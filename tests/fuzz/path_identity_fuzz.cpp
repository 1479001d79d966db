// Fuzz target: the one path identity behind "same file", "inside", "same volume" and "holds the
// current directory" (support/shell_layer/path_identity.cpp).
//
// The input is three lines: the shell's current directory (empty: none) and two shell paths.
// FS0: and HD0a1: name one volume, FS1: another; FS0: has the current directory when the first
// line names it, the others have none. Each path's identity must equal a plain resolution of it
// (the mapping's volume, then "\" and the elements of the base and of the path, "." dropped and
// ".." taking one element off but never the root), and be in normal form; the relation of the two
// must agree with a plain comparison of those identities without regard to case, and with the
// relation the other way round; whether a path holds the current directory must agree with its
// relation to it. An input that starts with 0xFF fails the Nth allocation: the answers may then
// be "no memory", never a wrong one, and nothing may leak.
#include <cstdint>
#include <string>
#include <vector>

#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/path_identity.h"
#include "tests/fuzz/shell_fuzz_firmware.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"

namespace {

using shell_fuzz::Finding;

// Two volumes; any distinct addresses serve as their handles and as their device paths.
EFI_DEVICE_PATH_PROTOCOL VolumePaths[2];
int VolumeHandles[2];

std::u16string Current;  // "FS0:\..." or empty

std::u16string Upper(std::u16string Text) {
  for (char16_t& c : Text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  return Text;
}

// The volume of a mapping name with its ":", or -1.
int VolumeOfName(const std::u16string& Name) {
  const std::u16string name = Upper(Name);
  if (name == u"FS0:" || name == u"HD0A1:") return 0;
  if (name == u"FS1:") return 1;
  return -1;
}

const EFI_DEVICE_PATH_PROTOCOL* EFIAPI FakeDevicePathFromMap(const CHAR16* Name) {
  const int volume = VolumeOfName(Name);
  return volume < 0 ? nullptr : &VolumePaths[volume];
}

// The current directory of a mapping (of the current one with NULL): only FS0: has one.
const CHAR16* EFIAPI FakeCurDir(const CHAR16* Name) {
  if (Current.empty()) return nullptr;
  if (Name == nullptr || Upper(Name) == u"FS0:") return Current.c_str();
  return nullptr;
}

EFI_STATUS EFIAPI FakeLocateDevicePath(const EFI_GUID*, EFI_DEVICE_PATH_PROTOCOL** Path,
                                       EFI_HANDLE* Device) {
  for (int i = 0; i < 2; ++i) {
    if (*Path == &VolumePaths[i]) {
      *Device = &VolumeHandles[i];
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_SHELL_PROTOCOL FakeShell{};

struct PLAIN_IDENTITY {
  bool found = false;
  int volume = -1;
  std::u16string path;
};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

void AppendPlain(std::vector<std::u16string>* Elements, const std::u16string& Text) {
  std::u16string element;
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && !IsSeparator(Text[i])) {
      element += Text[i];
      continue;
    }
    if (element == u"..") {
      if (!Elements->empty()) Elements->pop_back();
    } else if (!element.empty() && element != u".") {
      Elements->push_back(element);
    }
    element.clear();
  }
}

PLAIN_IDENTITY PlainIdentity(const std::u16string& Path) {
  PLAIN_IDENTITY identity;
  const size_t colon = Path.find(u':');
  std::u16string mapping, base, rest;
  if (colon != std::u16string::npos) {
    mapping = Path.substr(0, colon + 1);
    rest = Path.substr(colon + 1);
    if (rest.empty() || !IsSeparator(rest[0])) {
      const CHAR16* directory = FakeCurDir(mapping.c_str());
      if (directory != nullptr) base = directory;
    }
  } else {
    if (Current.empty()) return identity;
    const size_t base_colon = Current.find(u':');
    if (base_colon == std::u16string::npos) return identity;
    mapping = Current.substr(0, base_colon + 1);
    rest = Path;
    if (rest.empty() || !IsSeparator(rest[0])) base = Current;
  }
  identity.volume = VolumeOfName(mapping);
  if (identity.volume < 0) return identity;
  std::vector<std::u16string> elements;
  if (!base.empty()) {
    const size_t base_colon = base.find(u':');
    AppendPlain(&elements, base_colon == std::u16string::npos ? u"" : base.substr(base_colon + 1));
  }
  AppendPlain(&elements, rest);
  identity.path = u"\\";
  for (size_t i = 0; i < elements.size(); ++i)
    identity.path += (i == 0 ? u"" : u"\\") + elements[i];
  identity.found = true;
  return identity;
}

PATH_RELATION PlainRelation(const PLAIN_IDENTITY& First, const PLAIN_IDENTITY& Second) {
  if (First.volume != Second.volume) return PATH_OTHER_VOLUME;
  const std::u16string first = Upper(First.path);
  const std::u16string second = Upper(Second.path);
  if (first == second) return PATH_SAME;
  const auto holds = [](const std::u16string& Outer, const std::u16string& Inner) {
    if (Outer == u"\\") return true;
    return Inner.size() > Outer.size() && Inner.compare(0, Outer.size(), Outer) == 0 &&
           Inner[Outer.size()] == u'\\';
  };
  if (holds(first, second)) return PATH_HOLDS;
  if (holds(second, first)) return PATH_INSIDE;
  return PATH_APART;
}

PATH_RELATION Reversed(PATH_RELATION Relation) {
  if (Relation == PATH_HOLDS) return PATH_INSIDE;
  if (Relation == PATH_INSIDE) return PATH_HOLDS;
  return Relation;
}

void CheckIdentity(const std::u16string& Path, bool MayFail) {
  PATH_IDENTITY identity{};
  const EFI_STATUS status = IdentifyShellPath(Path.c_str(), &identity);
  const PLAIN_IDENTITY plain = PlainIdentity(Path);
  if (status == EFI_OUT_OF_RESOURCES && MayFail) return;
  if (EFI_ERROR(status)) {
    if (identity.Path != nullptr) Finding("a failed identity that holds a path");
    if (status != EFI_NOT_FOUND) Finding("a failure other than not found");
    if (plain.found) Finding("a path that resolves was refused");
    return;
  }
  if (!plain.found) Finding("a path that names no volume has an identity");
  if (identity.Volume != &VolumeHandles[plain.volume]) Finding("the wrong volume");
  if (std::u16string(identity.Path) != plain.path) Finding("a path other than the plain one");
  if (IsVolumeRootIdentity(&identity) != (plain.path == u"\\")) Finding("root not told");
  ReleasePathIdentity(&identity);
  if (identity.Path != nullptr) Finding("a released identity keeps its path");
}

int FuzzPathIdentity(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  const long fail_at = shell_fuzz::TakeFailurePrefix(&Data, &Size);
  FakeShell.GetDevicePathFromMap = FakeDevicePathFromMap;
  FakeShell.GetCurDir = FakeCurDir;
  shell_fuzz::BootServices.LocateDevicePath = FakeLocateDevicePath;
  BoundShell = &FakeShell;

  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == '\n') {
      if (lines.size() == 3) break;
      lines.emplace_back();
    } else if (Data[i] != 0) {
      lines.back() += static_cast<char16_t>(Data[i]);
    }
  }
  lines.resize(3);
  // A current directory always has its mapping and a root: "FS0:" plus a path.
  Current = lines[0].empty() ? u"" : u"FS0:\\" + lines[0];

  const bool may_fail = fail_at >= 0;
  shell_fuzz::AllocationsLeft = fail_at;
  CheckIdentity(lines[1], may_fail);
  CheckIdentity(lines[2], may_fail);

  PATH_RELATION forward = PATH_APART, backward = PATH_APART;
  const EFI_STATUS forward_status = RelateShellPaths(lines[1].c_str(), lines[2].c_str(), &forward);
  const EFI_STATUS backward_status =
      RelateShellPaths(lines[2].c_str(), lines[1].c_str(), &backward);
  BOOLEAN holds = FALSE;
  const EFI_STATUS holds_status = CheckPathHoldsCurrentDirectory(lines[1].c_str(), &holds);
  shell_fuzz::AllocationsLeft = -1;

  const PLAIN_IDENTITY first = PlainIdentity(lines[1]);
  const PLAIN_IDENTITY second = PlainIdentity(lines[2]);
  const auto check_relation = [&](EFI_STATUS Status, PATH_RELATION Got, PATH_RELATION Want) {
    if (Status == EFI_OUT_OF_RESOURCES && may_fail) return;
    if (EFI_ERROR(Status) != !(first.found && second.found)) Finding("a relation failed wrongly");
    if (!EFI_ERROR(Status) && Got != Want) Finding("a relation other than the plain one");
  };
  if (first.found && second.found) {
    const PATH_RELATION want = PlainRelation(first, second);
    check_relation(forward_status, forward, want);
    check_relation(backward_status, backward, Reversed(want));
  } else {
    check_relation(forward_status, forward, PATH_APART);
    check_relation(backward_status, backward, PATH_APART);
  }
  if (!(holds_status == EFI_OUT_OF_RESOURCES && may_fail)) {
    if (Current.empty()) {
      if (EFI_ERROR(holds_status) || holds) Finding("no current directory, yet held");
    } else if (EFI_ERROR(holds_status)) {
      if (!holds) Finding("a path that cannot be judged is not taken as holding");
    } else {
      const PATH_RELATION relation = PlainRelation(first, PlainIdentity(Current));
      if (holds != (relation == PATH_SAME || relation == PATH_HOLDS))
        Finding("holding the current directory told wrongly");
    }
  }
  BoundShell = nullptr;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzPathIdentity(Data, Size);
}
