// What the storage tests share: a temporary host folder per test, a folder volume over it, and
// small wrappers over the file protocol that keep the tests to their point.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_services_fixture.h"
#include "hostfw/storage/file_system.h"

namespace hostfw::testing_support {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TEMP_FOLDER {
 public:
  TEMP_FOLDER();
  ~TEMP_FOLDER();
  TEMP_FOLDER(const TEMP_FOLDER&) = delete;
  TEMP_FOLDER& operator=(const TEMP_FOLDER&) = delete;
  const std::string& Path() const { return path; }
  std::string HostPath(const std::string& relative) const { return path + "/" + relative; }
  void WriteFile(const std::string& relative, const std::string& content) const;
  void MakeDirectory(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  std::string ReadFile(const std::string& relative) const;

 private:
  std::string path;
};

// The info record of an open handle, decoded.
struct INFO {
  EFI_STATUS status = EFI_SUCCESS;
  UINT64 size = 0;
  UINT64 file_size = 0;
  UINT64 attributes = 0;
  std::u16string name;
  EFI_TIME modified{};
  EFI_TIME created{};
  EFI_TIME accessed{};
};

class StorageTest : public CoreServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens a volume over settings.folder (folder when empty) and returns its root.
  EFI_FILE_PROTOCOL* OpenVolumeRoot(VOLUME_SETTINGS settings = {});
  // Open with the status kept in *status (nullptr handle on failure).
  EFI_FILE_PROTOCOL* Open(EFI_FILE_PROTOCOL* from, const std::u16string& name, UINT64 mode,
                          UINT64 attributes = 0, EFI_STATUS* status = nullptr);
  EFI_STATUS OpenStatus(EFI_FILE_PROTOCOL* from, const std::u16string& name, UINT64 mode,
                        UINT64 attributes = 0);
  static INFO Info(EFI_FILE_PROTOCOL* file);
  static EFI_STATUS SetAttributes(EFI_FILE_PROTOCOL* file, UINT64 attributes);
  // SetInfo with the current record changed by `edit`, and the name replaced when given.
  template <typename EDIT>
  static EFI_STATUS EditInfo(EFI_FILE_PROTOCOL* file, EDIT edit,
                             const std::u16string* name = nullptr);
  // The names a directory read returns, from its current position to the end.
  static std::vector<std::u16string> ReadNames(EFI_FILE_PROTOCOL* directory);
  static std::string ReadAll(EFI_FILE_PROTOCOL* file);
  static EFI_STATUS WriteText(EFI_FILE_PROTOCOL* file, const std::string& text);

  static constexpr UINT64 READ = EFI_FILE_MODE_READ;
  static constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  static constexpr UINT64 CREATE = READ_WRITE | EFI_FILE_MODE_CREATE;

  TEMP_FOLDER folder;
  HOST_VOLUME* volume = nullptr;
};

// The raw record bytes of GetInfo(EFI_FILE_INFO_ID).
std::vector<uint8_t> InfoBytes(EFI_FILE_PROTOCOL* file);

// The handles carrying `protocol`, oldest first.
std::vector<EFI_HANDLE> HandlesCarrying(const EFI_GUID& protocol);
// The text of the handle's device path; "<no path>" without one.
std::string DevicePathText(EFI_HANDLE handle);
// The handle whose device path reads `text`; nullptr when none does.
EFI_HANDLE HandleWithPath(const std::string& text);
// A disk image of 4096 blocks of 512 bytes with an MBR (signature 0xCAFE0001) holding one FAT32
// partition from block 0x800, 0x800 blocks long.
void WriteMbrImage(const TEMP_FOLDER& folder, const std::string& relative);

template <typename EDIT>
EFI_STATUS StorageTest::EditInfo(EFI_FILE_PROTOCOL* file, EDIT edit, const std::u16string* name) {
  std::vector<uint8_t> bytes = InfoBytes(file);
  if (bytes.empty()) return EFI_DEVICE_ERROR;
  if (name != nullptr) {
    bytes.resize(SIZE_OF_EFI_FILE_INFO + (name->size() + 1) * sizeof(CHAR16), 0);
    auto* text = reinterpret_cast<CHAR16*>(bytes.data() + SIZE_OF_EFI_FILE_INFO);
    std::copy(name->begin(), name->end(), text);
    text[name->size()] = 0;
  }
  auto* info = reinterpret_cast<EFI_FILE_INFO*>(bytes.data());
  info->Size = bytes.size();
  edit(*info);
  return file->SetInfo(file, &EFI_FILE_INFO_ID, bytes.size(), bytes.data());
}

}  // namespace hostfw::testing_support
