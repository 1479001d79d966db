// Fuzz target: the wildcard walk behind every command's file list (FindFiles and its matcher,
// Application/Shell/files/file_lists.cpp), on the whole host firmware over a real folder volume.
//
// The input is lines: the first is a pattern, each further one a path of the tree ("/" between
// names; a last "/" makes a folder). Names keep to a small alphabet so that a tree is often hit
// by a pattern of "*", "?" and "[...]"; a name met twice in one folder without regard to case is
// dropped, as a FAT volume cannot hold both (so is one that ends with a blank or a dot). The tree becomes host files under a folder volume
// mapped as FS0:, and the pattern, with "FS0:\" in front, goes to FindFiles. The answer must equal
// a plain walk of the same volume through the file protocol and the firmware's own MetaiMatch:
// every element but the last names directories to descend into (never "." or ".."), the last
// names the entries to list, and a pattern that ends with a backslash names the directories
// reached themselves. Each entry's full name, file name and directory flag must agree; nothing
// may be left allocated after the list is freed, and the memory services (in guard mode) must
// report no fault.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Application/Shell/files/file_info_entries.h"
#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/mappings/mappings.h"
#include "hostfw/firmware.h"
#include "hostfw/memory/memory.h"
#include "kit/device_path/handle_paths.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/sorting.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "test_support.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr size_t MAX_PATHS = 24;
constexpr size_t MAX_NAME = 12;
constexpr size_t MAX_PATTERN = 64;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "wildcard_walk: %s\n", what.c_str());
  std::abort();
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

std::string LowerText(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

// A name of the tree: letters, the digits 0 to 2, ".", "-" and a blank, never "." or ".." alone.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '2') || c == '.' ||
         c == '-' || c == ' ';
}

// A pattern keeps to the tree's alphabet, the wildcards and the backslash.
bool IsPatternCharacter(char c) {
  return IsNameCharacter(c) || c == '*' || c == '?' || c == '[' || c == ']' || c == '\\';
}

std::string TemporaryRoot() {
  static std::string root;
  if (root.empty()) {
    char pattern[] = "/tmp/fuzz-wildcard-walk-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Finding("no temporary folder");
    root = pattern;
  }
  return root;
}

// The tree of the input's lines under Folder: each line as far as its names are usable. A name
// met again in another case goes on in the folder made first.
void MakeTree(const std::vector<std::string>& Lines, const std::string& Folder) {
  std::map<std::string, std::string> folders;  // lower-case path: the path as made
  std::set<std::string> files;                 // lower-case paths
  for (const std::string& line : Lines) {
    std::string made;
    std::string made_lower;
    size_t at = 0;
    while (at < line.size()) {
      size_t slash = line.find('/', at);
      const bool is_folder = slash != std::string::npos;
      if (!is_folder) slash = line.size();
      const std::string name = line.substr(at, slash - at);
      at = slash + 1;
      if (name.empty() || name.size() > MAX_NAME || name == "." || name == "..") break;
      if (!std::all_of(name.begin(), name.end(), IsNameCharacter)) break;
      // The host's names end neither with a blank nor with a dot on a FAT volume.
      if (name.back() == ' ' || name.back() == '.') break;
      const std::string lower = made_lower + "/" + LowerText(name);
      if (files.count(lower)) break;
      auto folder = folders.find(lower);
      if (folder != folders.end()) {
        if (!is_folder) break;
        made = folder->second;
      } else if (is_folder) {
        made += "/" + name;
        std::filesystem::create_directory(Folder + made);
        folders[lower] = made;
      } else {
        std::ofstream(Folder + made + "/" + name) << name;
        files.insert(lower);
        break;
      }
      made_lower = lower;
    }
  }
}

struct FOUND {
  std::string full_name;
  std::string file_name;
  bool is_directory;
  bool operator<(const FOUND& other) const {
    return std::tie(full_name, file_name, is_directory) <
           std::tie(other.full_name, other.file_name, other.is_directory);
  }
  bool operator==(const FOUND& other) const {
    return full_name == other.full_name && file_name == other.file_name &&
           is_directory == other.is_directory;
  }
};

// Every entry of Directory, read through the file protocol.
std::vector<EFI_FILE_INFO*> ReadEntries(EFI_FILE_PROTOCOL* Directory) {
  std::vector<EFI_FILE_INFO*> entries;
  for (;;) {
    UINTN size = 1024;
    auto* info = static_cast<EFI_FILE_INFO*>(std::malloc(size));
    if (EFI_ERROR(Directory->Read(Directory, &size, info)) || size == 0) {
      std::free(info);
      return entries;
    }
    entries.push_back(info);
  }
}

// The plain walk: Elements[At] is matched against the entries of Directory, whose shell name
// is Name ("FS0:" for the root, "FS0:\a\b" below it).
void PlainWalk(EFI_UNICODE_COLLATION_PROTOCOL* Collation, EFI_FILE_PROTOCOL* Directory,
               const std::string& Name, const std::string& DirectoryFileName,
               const std::vector<std::u16string>& Elements, size_t At, bool EndsWithBackslash,
               std::vector<FOUND>* Found) {
  if (At == Elements.size()) {
    if (EndsWithBackslash) Found->push_back({Name, DirectoryFileName, true});
    return;
  }
  const bool last = At + 1 == Elements.size() && !EndsWithBackslash;
  for (EFI_FILE_INFO* info : ReadEntries(Directory)) {
    const std::u16string file_name = info->FileName;
    const bool is_directory = (info->Attribute & EFI_FILE_DIRECTORY) != 0;
    std::u16string element = Elements[At];
    const bool matched =
        Collation->MetaiMatch(Collation, const_cast<CHAR16*>(file_name.c_str()), element.data());
    const std::string full = Name + "\\" + Narrow(file_name);
    if (matched && last) {
      Found->push_back({full, Narrow(file_name), is_directory});
    } else if (matched && is_directory && file_name != u"." && file_name != u"..") {
      EFI_FILE_PROTOCOL* child = nullptr;
      if (EFI_ERROR(Directory->Open(Directory, &child, const_cast<CHAR16*>(file_name.c_str()),
                                    EFI_FILE_MODE_READ, 0)))
        Finding("the plain walk cannot open " + full);
      PlainWalk(Collation, child, full, Narrow(file_name), Elements, At + 1, EndsWithBackslash,
                Found);
      child->Close(child);
    }
    std::free(info);
  }
}

std::vector<FOUND> ListOf(EFI_SHELL_FILE_INFO* List) {
  std::vector<FOUND> found;
  if (List == nullptr) return found;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    const EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (entry->Info == nullptr) Finding("an entry without file information");
    found.push_back({Narrow(entry->FullName), Narrow(entry->FileName),
                     (entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0});
  }
  return found;
}

std::string Show(const std::vector<FOUND>& Found) {
  std::string text;
  for (const FOUND& f : Found)
    text += "\n  " + f.full_name + " (" + f.file_name + (f.is_directory ? ", dir)" : ")");
  return text;
}

void ForgetShellState() {
  BoundShell = nullptr;
  FreeDeferredBuffers();
  FillFileOperations(nullptr);
  FreeAllMappings();
  ResetMappingCounters();
  FreeOpenFileRegistry();
  ResetOpenFileRegistry();
  ForgetSortCollation();
  SharedUnicodeCollation = nullptr;
  SharedDevicePathToText = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == '\n') {
      if (lines.size() > MAX_PATHS) break;
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(Data[i]);
    }
  }
  const std::string pattern = lines[0];
  if (pattern.size() > MAX_PATTERN ||
      !std::all_of(pattern.begin(), pattern.end(), IsPatternCharacter))
    return -1;
  // The walk's own forms: elements between single backslashes, none of them "." or "..", which
  // the path services resolve before the walk sees the pattern; one backslash may end it.
  std::vector<std::u16string> elements;
  bool ends_with_backslash = false;
  {
    size_t at = 0;
    while (at <= pattern.size()) {
      size_t slash = pattern.find('\\', at);
      if (slash == std::string::npos) slash = pattern.size();
      const std::string element = pattern.substr(at, slash - at);
      if (element.empty()) {
        if (slash != pattern.size() || elements.empty()) return -1;
        ends_with_backslash = true;
        break;
      }
      if (element == "." || element == "..") return -1;
      elements.emplace_back(element.begin(), element.end());
      at = slash + 1;
      if (slash == pattern.size()) break;
    }
  }
  if (elements.empty()) return -1;

  const std::string folder = TemporaryRoot() + "/volume";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  MakeTree(std::vector<std::string>(lines.begin() + 1, lines.end()), folder);

  hostfw::testing_support::TestOptions() = {};
  hostfw::testing_support::TestOptions().headless = true;
  hostfw::testing_support::TestOptions().virtual_clock = true;
  nlohmann::json machine;
  machine["volumes"] = nlohmann::json::array({{{"folder", folder}}});
  machine["memory"]["guard"] = true;
  hostfw::InstallAllAreas(machine);
  SetPlatformHolders(hostfw::BootVolumeHandle(),
                     reinterpret_cast<EFI_SYSTEM_TABLE*>(&hostfw::SystemTable));
  if (EFI_ERROR(PrepareCommandServices())) Finding("no collation");
  BoundShell = &ShellProtocolInstance;
  FillFileOperations(&ShellProtocolInstance);
  if (EFI_ERROR(AddMapping(u"FS0:", PathOfHandle(hostfw::BootVolumeHandle()), 0, FALSE)))
    Finding("no mapping");
  hostfw::BeginImageAccounting();

  std::u16string shell_pattern = u"FS0:\\" + std::u16string(pattern.begin(), pattern.end());
  EFI_SHELL_FILE_INFO* list = nullptr;
  const EFI_STATUS status = FindFiles(shell_pattern.c_str(), &list);
  if (EFI_ERROR(status)) Finding("FindFiles failed for FS0:\\" + pattern);
  std::vector<FOUND> walked = ListOf(list);
  FreeFileList(&list);
  if (list != nullptr) Finding("FreeFileList left the list");
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(hostfw::BootVolumeHandle(),
                                    const_cast<EFI_GUID*>(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
                                    reinterpret_cast<VOID**>(&file_system))))
    Finding("no file system");
  EFI_FILE_PROTOCOL* root = nullptr;
  if (EFI_ERROR(file_system->OpenVolume(file_system, &root))) Finding("no root");
  std::vector<FOUND> plain;
  PlainWalk(SharedUnicodeCollation, root, "FS0:", "", elements, 0, ends_with_backslash, &plain);
  root->Close(root);

  std::sort(walked.begin(), walked.end());
  std::sort(plain.begin(), plain.end());
  if (walked != plain)
    Finding("FS0:\\" + pattern + " found" + Show(walked) + "\nbut the volume holds" + Show(plain));

  // The names the walk handed out until the next prompt go with the shell's state; after that
  // nothing of it may be left.
  ForgetShellState();
  const std::vector<hostfw::UNFREED_BLOCK> left = hostfw::UnfreedPoolBlocks();
  if (!left.empty())
    Finding("the walk left " + std::to_string(left.size()) + " pool blocks, the first of " +
            std::to_string(left.front().size) + " bytes");
  hostfw::testing_support::RunShutdownHooks();
  for (const std::string& report : hostfw::MemoryFaultReports()) Finding(report);
  SetPlatformHolders(nullptr, nullptr);
  return 0;
}
