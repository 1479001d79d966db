/*
 * Drives host-folder volumes through the UEFI file protocol on behalf of tests. A test prepares
 * entries with the folder helpers, opens a volume's root, reaches files from it and reads or edits
 * their info records. InfoBytes supplies the raw record behind both Info and SetAttributes, and an
 * empty result from it becomes EFI_DEVICE_ERROR in either. The free functions at the end find
 * handles by protocol or device path text and write a partitioned disk image. Storage is reset
 * before and after a test.
 */
#include "storage_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostfw/device_path/device_path_text.h"
#include "hostfw/storage/storage_devices.h"

namespace hostfw::testing_support {

TEMP_FOLDER::TEMP_FOLDER() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hostfw-storage-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable, 0-terminated copy of the
  // pattern; the final name is read back from that copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = buffer.data();
}

TEMP_FOLDER::~TEMP_FOLDER() {
  std::error_code ignored;
  // Tests make entries read-only on the host; removal needs them writable again.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

void TEMP_FOLDER::WriteFile(const std::string& relative, const std::string& content) const {
  std::ofstream out(HostPath(relative), std::ios::binary | std::ios::trunc);
  out << content;
}

void TEMP_FOLDER::MakeDirectory(const std::string& relative) const {
  std::filesystem::create_directories(HostPath(relative));
}

bool TEMP_FOLDER::Exists(const std::string& relative) const {
  struct stat status;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(HostPath(relative).c_str(), &status) == 0;
}

std::string TEMP_FOLDER::ReadFile(const std::string& relative) const {
  std::ifstream in(HostPath(relative), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void StorageTest::SetUp() {
  CoreServicesTest::SetUp();
  ResetStorage();
}

void StorageTest::TearDown() { ResetStorage(); }

EFI_FILE_PROTOCOL* StorageTest::OpenVolumeRoot(VOLUME_SETTINGS settings) {
  if (settings.folder.empty()) settings.folder = folder.Path();
  std::string error;
  volume = CreateHostVolume(settings, &error);
  EXPECT_NE(volume, nullptr) << error;
  // EXPECT_NE records the failure but carries on, so a null volume must be turned away before its
  // file system is used.
  if (volume == nullptr) return nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = HostVolumeFileSystem(volume);
  EFI_FILE_PROTOCOL* root = nullptr;
  EXPECT_EQ(file_system->OpenVolume(file_system, &root), EFI_SUCCESS);
  return root;
}

EFI_FILE_PROTOCOL* StorageTest::Open(EFI_FILE_PROTOCOL* from, const std::u16string& name,
                                     UINT64 mode, UINT64 attributes, EFI_STATUS* status) {
  EFI_FILE_PROTOCOL* file = nullptr;
  EFI_STATUS result = from->Open(from, &file, name.c_str(), mode, attributes);
  if (status != nullptr) *status = result;
  // EFI_ERROR is false for warning codes, so a warning still hands back the opened file.
  return EFI_ERROR(result) ? nullptr : file;
}

EFI_STATUS StorageTest::OpenStatus(EFI_FILE_PROTOCOL* from, const std::u16string& name, UINT64 mode,
                                   UINT64 attributes) {
  EFI_STATUS status;
  EFI_FILE_PROTOCOL* file = Open(from, name, mode, attributes, &status);
  if (file != nullptr) file->Close(file);
  return status;
}

std::vector<uint8_t> InfoBytes(EFI_FILE_PROTOCOL* file) {
  // The first call passes no buffer and must answer EFI_BUFFER_TOO_SMALL with the size needed; the
  // second fills a vector of that size. A five-character name takes 80 + 6 * 2 = 92 bytes,
  // terminator included.
  UINTN size = 0;
  if (file->GetInfo(file, &EFI_FILE_INFO_ID, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return {};
  std::vector<uint8_t> bytes(size);
  if (file->GetInfo(file, &EFI_FILE_INFO_ID, &size, bytes.data()) != EFI_SUCCESS) return {};
  return bytes;
}

INFO StorageTest::Info(EFI_FILE_PROTOCOL* file) {
  INFO result;
  std::vector<uint8_t> bytes = InfoBytes(file);
  if (bytes.empty()) {
    result.status = EFI_DEVICE_ERROR;
    return result;
  }
  EFI_FILE_INFO info;
  // Only the fixed part is copied, because a short name can leave the record smaller than
  // sizeof(EFI_FILE_INFO); the name is then read from the bytes behind it.
  std::memcpy(&info, bytes.data(), SIZE_OF_EFI_FILE_INFO);
  result.size = info.Size;
  result.file_size = info.FileSize;
  result.attributes = info.Attribute;
  result.modified = info.ModificationTime;
  result.created = info.CreateTime;
  result.accessed = info.LastAccessTime;
  const auto* name = reinterpret_cast<const CHAR16*>(bytes.data() + SIZE_OF_EFI_FILE_INFO);
  result.name = name;
  return result;
}

EFI_STATUS StorageTest::SetAttributes(EFI_FILE_PROTOCOL* file, UINT64 attributes) {
  return EditInfo(file, [&](EFI_FILE_INFO& info) { info.Attribute = attributes; });
}

std::vector<std::u16string> StorageTest::ReadNames(EFI_FILE_PROTOCOL* directory) {
  std::vector<std::u16string> names;
  for (int guard = 0; guard < 1000; ++guard) {
    alignas(8) uint8_t buffer[1024];
    // Read overwrites size with the record's length, so it is set anew for each entry. Size 0
    // marks the end of the directory, and an error also ends the list; the guard stops a directory
    // that never ends after 1000 names.
    UINTN size = sizeof buffer;
    if (directory->Read(directory, &size, buffer) != EFI_SUCCESS || size == 0) break;
    names.emplace_back(reinterpret_cast<const CHAR16*>(buffer + SIZE_OF_EFI_FILE_INFO));
  }
  return names;
}

std::string StorageTest::ReadAll(EFI_FILE_PROTOCOL* file) {
  std::string content;
  char buffer[256];
  for (;;) {
    // A 600-byte file arrives as 256, 256 and 88 bytes, then size 0 ends the loop. An error
    // returns what was read until then.
    UINTN size = sizeof buffer;
    if (file->Read(file, &size, buffer) != EFI_SUCCESS || size == 0) break;
    content.append(buffer, size);
  }
  return content;
}

EFI_STATUS StorageTest::WriteText(EFI_FILE_PROTOCOL* file, const std::string& text) {
  UINTN size = text.size();
  return file->Write(file, &size, text.data());
}

std::vector<EFI_HANDLE> HandlesCarrying(const EFI_GUID& protocol) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  std::vector<EFI_HANDLE> result;
  if (BootServices.LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, &handles) !=
      EFI_SUCCESS)
    return result;
  result.assign(handles, handles + count);
  // LocateHandleBuffer allocates the array from pool and leaves it to the caller, so it is freed
  // once copied.
  BootServices.FreePool(handles);
  return result;
}

std::string DevicePathText(EFI_HANDLE handle) {
  VOID* path = nullptr;
  if (BootServices.HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path) != EFI_SUCCESS)
    return "<no path>";
  std::u16string text;
  if (!PathToText(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path), 4096, false, &text)) return "<bad>";
  return Ucs2ToUtf8(text);
}

EFI_HANDLE HandleWithPath(const std::string& text) {
  for (EFI_HANDLE handle : HandlesCarrying(EFI_DEVICE_PATH_PROTOCOL_GUID))
    if (DevicePathText(handle) == text) return handle;
  return nullptr;
}

void WriteMbrImage(const TEMP_FOLDER& folder, const std::string& relative) {
  std::string bytes(4096 * 512, '\0');
  auto put = [&](size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
  };
  // Values are stored little-endian: the disk signature at 440, then the first partition entry at
  // 446 with its type, start and length. Start 2048 plus length 2048 is 4096, so the partition
  // ends exactly with the image.
  put(440, 0xCAFE0001);
  bytes[446 + 4] = 0x0C;
  put(446 + 8, 0x800);
  put(446 + 12, 0x800);
  bytes[510] = char(0x55);
  bytes[511] = char(0xAA);
  folder.WriteFile(relative, bytes);
}

}  // namespace hostfw::testing_support
