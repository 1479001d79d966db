// Fakes for the tests of the library layer's binding and file operations:
//   FAKE_FILE_SYSTEM: a tree of files and directories behind EFI_FILE_PROTOCOL handles that
//     logs every member call and can fail any member on request;
//   FAKE_SHELL_FILES: a shell protocol whose ten file members log their calls and answer one
//     fixed status;
//   FAKE_PROTOCOL_DATABASE: OpenProtocol, LocateProtocol, LocateHandle and CloseProtocol over a
//     list of installed (handle, GUID, interface) rows, filled into a FakeFirmware.
//
// New tests of files on a volume use the platform fixture (tests/platform/files_fixture.h) over
// the host firmware's folder volumes; these fakes stay for what that firmware does not show: a
// chosen member failing, a volume whose root names itself its parent, and the log of calls.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_boot_services.h"
#include "kit/memory/bytes.h"
#include "kit/memory/record.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

// ---- Files ----------------------------------------------------------------------------------

struct FAKE_NODE {
  std::u16string name;  // the root's is empty on a well-behaved volume
  bool directory = false;
  UINT64 size = 0;
  FAKE_NODE* parent = nullptr;  // what ".." opens; NULL: ".." is not found
  std::vector<FAKE_NODE*> children;
  bool dot_entries = true;  // a directory lists "." and ".." before its children
  bool info_unreadable = false;
};

class FAKE_FILE_SYSTEM {
 public:
  struct HANDLE {
    EFI_FILE_PROTOCOL Protocol;
    FAKE_FILE_SYSTEM* owner;
    FAKE_NODE* node;
    UINT64 position;
    bool open;
  };

  FAKE_FILE_SYSTEM() { root = AddNode(nullptr, u"", true); }

  FAKE_NODE* AddNode(FAKE_NODE* parent, const std::u16string& name, bool directory,
                     UINT64 size = 0) {
    nodes.push_back(FAKE_NODE{name, directory, size, parent, {}});
    FAKE_NODE* node = &nodes.back();
    if (parent != nullptr) parent->children.push_back(node);
    return node;
  }
  EFI_FILE_PROTOCOL* OpenHandle(FAKE_NODE* node) {
    handles.push_back(HANDLE{{}, this, node, 0, true});
    HANDLE& handle = handles.back();
    handle.Protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
    handle.Protocol.Open = Open;
    handle.Protocol.Close = Close;
    handle.Protocol.Delete = Delete;
    handle.Protocol.Read = Read;
    handle.Protocol.Write = Write;
    handle.Protocol.GetPosition = GetPosition;
    handle.Protocol.SetPosition = SetPosition;
    handle.Protocol.GetInfo = GetInfo;
    handle.Protocol.SetInfo = SetInfo;
    handle.Protocol.Flush = Flush;
    return &handle.Protocol;
  }
  UINTN OpenHandles() const {
    UINTN count = 0;
    for (const HANDLE& handle : handles) count += handle.open ? 1 : 0;
    return count;
  }
  bool IsOpen(EFI_FILE_PROTOCOL* file) const { return Of(file)->open; }

  FAKE_NODE* root;
  // Every member call, by member name ("Open" also names the file: "Open ..").
  std::vector<std::string> calls;
  // A member named here answers this status and does nothing else ("GetInfo" fails the size
  // probe, "GetInfo fill" the second call only; "Open ." and "Open .." one kind of open).
  std::map<std::string, EFI_STATUS> failures;
  UINTN double_closes = 0;
  // What the last SetInfo received.
  EFI_GUID set_info_guid{};
  UINTN set_info_size = 0;
  UINT64 set_info_file_size = 0;

  // The EFI_FILE_INFO the fake gives for node, as bytes.
  static std::vector<UINT8> InfoOf(const FAKE_NODE* node, const std::u16string& name) {
    std::vector<UINT8> bytes(SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * sizeof(CHAR16), 0);
    auto* info = reinterpret_cast<EFI_FILE_INFO*>(bytes.data());
    info->Size = bytes.size();
    info->FileSize = node->size;
    info->PhysicalSize = node->size;
    info->Attribute = node->directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(CHAR16));
    return bytes;
  }

 private:
  static HANDLE* Of(EFI_FILE_PROTOCOL* file) { return RecordFromProtocol<HANDLE>(file); }
  // Logs the call; true (with *status) when the test asked this member to fail.
  static bool Failing(HANDLE* handle, const std::string& member, EFI_STATUS* status) {
    FAKE_FILE_SYSTEM* self = handle->owner;
    self->calls.push_back(member);
    auto failure = self->failures.find(member);
    if (failure == self->failures.end()) return false;
    *status = failure->second;
    return true;
  }
  static FAKE_NODE* EntryAt(FAKE_NODE* directory, UINT64 index, std::u16string* name) {
    UINT64 dots = directory->dot_entries ? 2 : 0;
    if (index < dots) {
      *name = index == 0 ? u"." : u"..";
      return directory;
    }
    if (index - dots >= directory->children.size()) return nullptr;
    FAKE_NODE* child = directory->children[index - dots];
    *name = child->name;
    return child;
  }

  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** opened,
                                const CHAR16* name, UINT64, UINT64) {
    HANDLE* handle = Of(self);
    const std::u16string wanted(name);
    EFI_STATUS status;
    if (Failing(handle, "Open " + std::string(wanted.begin(), wanted.end()), &status))
      return status;
    FAKE_NODE* target = nullptr;
    if (wanted == u".") {
      target = handle->node;
    } else if (wanted == u"..") {
      target = handle->node->parent;
    } else {
      for (FAKE_NODE* child : handle->node->children)
        if (child->name == wanted) target = child;
    }
    if (target == nullptr) return EFI_NOT_FOUND;
    *opened = handle->owner->OpenHandle(target);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL* self) {
    HANDLE* handle = Of(self);
    EFI_STATUS status = EFI_SUCCESS;
    const bool failing = Failing(handle, "Close", &status);
    if (!handle->open) ++handle->owner->double_closes;
    handle->open = false;
    return failing ? status : EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL* self) {
    HANDLE* handle = Of(self);
    EFI_STATUS status = EFI_SUCCESS;
    const bool failing = Failing(handle, "Delete", &status);
    handle->open = false;  // closed whatever the answer
    return failing ? status : EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* self, UINTN* size, VOID* buffer) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, "Read", &status)) return status;
    if (!handle->node->directory) {
      const UINT64 left = handle->node->size - handle->position;
      if (*size > left) *size = static_cast<UINTN>(left);
      std::memset(buffer, 'x', *size);
      handle->position += *size;
      return EFI_SUCCESS;
    }
    std::u16string name;
    FAKE_NODE* entry = EntryAt(handle->node, handle->position, &name);
    if (entry == nullptr) {
      *size = 0;
      return EFI_SUCCESS;
    }
    const std::vector<UINT8> info = InfoOf(entry, name);
    if (*size < info.size()) {
      *size = info.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, info.data(), info.size());
    *size = info.size();
    ++handle->position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL* self, UINTN* size, const VOID*) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, "Write", &status)) return status;
    handle->position += *size;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL* self, UINT64* position) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, "GetPosition", &status)) return status;
    *position = handle->position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL* self, UINT64 position) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, "SetPosition", &status)) return status;
    handle->position = position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size,
                                   VOID* buffer) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, buffer == nullptr ? "GetInfo" : "GetInfo fill", &status)) return status;
    if (!CompareGuid(type, &EFI_FILE_INFO_ID)) return EFI_UNSUPPORTED;
    if (handle->node->info_unreadable) return EFI_DEVICE_ERROR;
    const std::vector<UINT8> info = InfoOf(handle->node, handle->node->name);
    if (*size < info.size()) {
      *size = info.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, info.data(), info.size());
    *size = info.size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN size,
                                   const VOID* buffer) {
    HANDLE* handle = Of(self);
    EFI_STATUS status;
    if (Failing(handle, "SetInfo", &status)) return status;
    FAKE_FILE_SYSTEM* owner = handle->owner;
    owner->set_info_guid = *type;
    owner->set_info_size = size;
    owner->set_info_file_size = static_cast<const EFI_FILE_INFO*>(buffer)->FileSize;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL* self) {
    EFI_STATUS status;
    if (Failing(Of(self), "Flush", &status)) return status;
    return EFI_SUCCESS;
  }

  std::deque<FAKE_NODE> nodes;
  std::deque<HANDLE> handles;  // never shrinks, so a closed handle stays readable for checks
};

// ---- The shell's file members -----------------------------------------------------------------

struct FAKE_SHELL_FILES {
  EFI_SHELL_PROTOCOL protocol{};
  std::vector<std::string> calls;
  EFI_STATUS answer = EFI_WRITE_PROTECTED;

  FAKE_SHELL_FILES() {
    current = this;
    protocol.GetFileInfo = GetFileInfo;
    protocol.SetFileInfo = SetFileInfo;
    protocol.ReadFile = ReadFile;
    protocol.WriteFile = WriteFile;
    protocol.CloseFile = CloseFile;
    protocol.DeleteFile = DeleteFile;
    protocol.GetFilePosition = GetFilePosition;
    protocol.SetFilePosition = SetFilePosition;
    protocol.FlushFile = FlushFile;
    protocol.GetFileSize = GetFileSize;
  }
  ~FAKE_SHELL_FILES() { current = nullptr; }

 private:
  static EFI_STATUS Log(const char* call) {
    current->calls.push_back(call);
    return current->answer;
  }
  static EFI_FILE_INFO* EFIAPI GetFileInfo(SHELL_FILE_HANDLE) {
    current->calls.push_back("shell.GetFileInfo");
    return nullptr;
  }
  static EFI_STATUS EFIAPI SetFileInfo(SHELL_FILE_HANDLE, const EFI_FILE_INFO*) {
    return Log("shell.SetFileInfo");
  }
  static EFI_STATUS EFIAPI ReadFile(SHELL_FILE_HANDLE, UINTN*, VOID*) {
    return Log("shell.ReadFile");
  }
  static EFI_STATUS EFIAPI WriteFile(SHELL_FILE_HANDLE, UINTN*, const VOID*) {
    return Log("shell.WriteFile");
  }
  static EFI_STATUS EFIAPI CloseFile(SHELL_FILE_HANDLE) { return Log("shell.CloseFile"); }
  static EFI_STATUS EFIAPI DeleteFile(SHELL_FILE_HANDLE) { return Log("shell.DeleteFile"); }
  static EFI_STATUS EFIAPI GetFilePosition(SHELL_FILE_HANDLE, UINT64*) {
    return Log("shell.GetFilePosition");
  }
  static EFI_STATUS EFIAPI SetFilePosition(SHELL_FILE_HANDLE, UINT64) {
    return Log("shell.SetFilePosition");
  }
  static EFI_STATUS EFIAPI FlushFile(SHELL_FILE_HANDLE) { return Log("shell.FlushFile"); }
  static EFI_STATUS EFIAPI GetFileSize(SHELL_FILE_HANDLE, UINT64*) {
    return Log("shell.GetFileSize");
  }
  static inline FAKE_SHELL_FILES* current = nullptr;
};

// ---- Protocol handling ------------------------------------------------------------------------

class FAKE_PROTOCOL_DATABASE {
 public:
  struct INSTALLED {
    EFI_HANDLE handle;
    EFI_GUID protocol;
    VOID* interface;
  };
  struct CLOSE_CALL {
    EFI_HANDLE handle;
    EFI_GUID protocol;
    EFI_HANDLE agent;
    EFI_HANDLE controller;
  };

  explicit FAKE_PROTOCOL_DATABASE(FakeFirmware& firmware) {
    current = this;
    firmware.boot_services.OpenProtocol = OpenProtocol;
    firmware.boot_services.LocateProtocol = LocateProtocol;
    firmware.boot_services.LocateHandle = LocateHandle;
    firmware.boot_services.CloseProtocol = CloseProtocol;
  }
  ~FAKE_PROTOCOL_DATABASE() { current = nullptr; }

  void Install(EFI_HANDLE handle, const EFI_GUID& protocol, VOID* interface) {
    installed.push_back({handle, protocol, interface});
  }
  // How many OpenProtocol calls asked for this protocol.
  UINTN OpensOf(const EFI_GUID& protocol) const {
    UINTN count = 0;
    for (const EFI_GUID& guid : opened) count += guid == protocol ? 1 : 0;
    return count;
  }

  std::vector<INSTALLED> installed;
  std::vector<EFI_GUID> opened;
  std::vector<CLOSE_CALL> closes;
  UINTN locate_handle_calls = 0;
  // Opens by another agent, another controller or another attribute than a get-protocol open
  // by the image: the layer must never make one.
  UINTN foreign_opens = 0;
  EFI_STATUS second_locate_handle_answer = EFI_SUCCESS;  // an error replaces the real answer

 private:
  static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol,
                                        VOID** interface, EFI_HANDLE agent,
                                        EFI_HANDLE controller, UINT32 attributes) {
    FAKE_PROTOCOL_DATABASE* self = current;
    self->opened.push_back(*protocol);
    if (agent != gImageHandle || controller != nullptr ||
        attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL)
      ++self->foreign_opens;
    for (const INSTALLED& row : self->installed) {
      if (row.handle == handle && row.protocol == *protocol) {
        *interface = row.interface;
        return EFI_SUCCESS;
      }
    }
    *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, VOID*, VOID** interface) {
    for (const INSTALLED& row : current->installed) {
      if (row.protocol == *protocol) {
        *interface = row.interface;
        return EFI_SUCCESS;
      }
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol,
                                        VOID*, UINTN* size, EFI_HANDLE* buffer) {
    FAKE_PROTOCOL_DATABASE* self = current;
    ++self->locate_handle_calls;
    if (type != ByProtocol) return EFI_INVALID_PARAMETER;
    if (buffer != nullptr && EFI_ERROR(self->second_locate_handle_answer))
      return self->second_locate_handle_answer;
    std::vector<EFI_HANDLE> found;
    for (const INSTALLED& row : self->installed)
      if (row.protocol == *protocol) found.push_back(row.handle);
    if (found.empty()) return EFI_NOT_FOUND;
    const UINTN needed = found.size() * sizeof(EFI_HANDLE);
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, found.data(), needed);
    *size = needed;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol,
                                         EFI_HANDLE agent, EFI_HANDLE controller) {
    current->closes.push_back({handle, *protocol, agent, controller});
    return EFI_SUCCESS;
  }

  static inline FAKE_PROTOCOL_DATABASE* current = nullptr;
};
