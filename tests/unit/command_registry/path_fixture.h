// Device paths for the tests of sorting, consistent names and mappings: a builder of node bytes,
// and a FakeFirmware that offers a Unicode collation, a device-path-to-text protocol and a list
// of handles with their device paths (LocateHandleBuffer of all handles, HandleProtocol).
//
// The fake text of a path is each node as "type.subtype(body bytes in hex)", joined by "/", with
// "," for an instance end; a test may give a path (by address) a text of its own instead.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/device_path/path_nodes.h"
#include "kit/fake_boot_services.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/sorting.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/unicode_collation.h"

// The bytes of a device path under construction; Bytes() closes it with an end node.
class PATH_BUILDER {
 public:
  // The record is taken by value because its header is filled in here. Length goes into the header
  // as given, but at most sizeof(RECORD) bytes are copied: a 12-byte ACPI node with Length 8 keeps
  // its HID and loses its UID, while a larger Length promises bytes that are not there, so the
  // node claims whatever follows.
  template <typename RECORD>
  PATH_BUILDER& Node(UINT8 Type, UINT8 SubType, RECORD Record, UINT16 Length = sizeof(RECORD)) {
    SetPathNodeHeader(&Record.Header, Type, SubType, Length);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&Record);
    bytes_.insert(bytes_.end(), raw, raw + (Length < sizeof(RECORD) ? Length : sizeof(RECORD)));
    return *this;
  }
  PATH_BUILDER& Acpi(UINT32 Hid, UINT32 Uid = 0) {
    ACPI_HID_DEVICE_PATH node{};
    node.HID = Hid;
    node.UID = Uid;
    return Node(ACPI_DEVICE_PATH, ACPI_DP, node);
  }
  PATH_BUILDER& PciRoot() { return Acpi(EISA_PNP_ID(0x0A03)); }
  PATH_BUILDER& Pci(UINT8 Device, UINT8 Function = 0) {
    PCI_DEVICE_PATH node{};
    node.Device = Device;
    node.Function = Function;
    return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, node);
  }
  PATH_BUILDER& Usb(UINT8 Port, UINT8 Interface = 0) {
    USB_DEVICE_PATH node{};
    node.ParentPortNumber = Port;
    node.InterfaceNumber = Interface;
    return Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, node);
  }
  PATH_BUILDER& Sata(UINT16 Port, UINT16 Multiplier = 0xFFFF, UINT16 Lun = 0) {
    SATA_DEVICE_PATH node{};
    node.HBAPortNumber = Port;
    node.PortMultiplierPortNumber = Multiplier;
    node.Lun = Lun;
    return Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, node);
  }
  // Start, size and signature stay zero, so drives with the same partition number have identical
  // nodes.
  PATH_BUILDER& HardDrive(UINT32 Partition) {
    HARDDRIVE_DEVICE_PATH node{};
    node.PartitionNumber = Partition;
    node.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    node.SignatureType = SIGNATURE_TYPE_GUID;
    return Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, node);
  }
  PATH_BUILDER& Cdrom(UINT32 BootEntry) {
    CDROM_DEVICE_PATH node{};
    node.BootEntry = BootEntry;
    return Node(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, node);
  }
  // Nodes added after this belong to the next instance of the same path. The last two bytes are
  // the node length, 4, low byte first.
  PATH_BUILDER& InstanceEnd() {
    bytes_.insert(bytes_.end(), {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0});
    return *this;
  }
  // Works on a copy, so the builder can be extended and asked again. With no nodes added the
  // result is just the 4-byte end node.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes = bytes_;
    bytes.insert(bytes.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return bytes;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

inline std::vector<std::uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const UINTN size = PathByteSize(Path);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(Path);
  return std::vector<std::uint8_t>(raw, raw + size);
}

inline std::string NarrowText(const CHAR16* Text) {
  if (Text == nullptr) return "<null>";
  std::string out;
  for (; *Text != 0; ++Text) out += static_cast<char>(*Text < 0x80 ? *Text : '?');
  return out;
}

// The callbacks are static, as the firmware tables need plain functions, and find the object
// through current_. The newest object answers all calls, so two cannot serve side by side.
class FakePathFirmware {
 public:
  FakePathFirmware() {
    current_ = this;
    collation_.StriColl = StriColl;
    to_text_.ConvertDevicePathToText = ConvertDevicePathToText;
    firmware.boot_services.LocateProtocol = LocateProtocol;
    firmware.boot_services.LocateHandleBuffer = LocateHandleBuffer;
    firmware.boot_services.HandleProtocol = HandleProtocol;
    firmware.Install();
    // The sort library keeps what it located; every test's firmware is a new one.
    ForgetSortCollation();
  }
  ~FakePathFirmware() {
    // Runs while collation_ still exists; afterwards the sort library would be left with a pointer
    // into a destroyed object.
    ForgetSortCollation();
    // A newer object may have taken over current_, and must keep it.
    if (current_ == this) current_ = nullptr;
  }
  FakePathFirmware(const FakePathFirmware&) = delete;
  FakePathFirmware& operator=(const FakePathFirmware&) = delete;

  // A new handle carrying a copy of Path; an empty Path gives a handle without a device path.
  EFI_HANDLE AddHandle(const std::vector<std::uint8_t>& Path) {
    // The handle is the address of the entry itself. Entries are held through unique_ptr, so it
    // stays valid when the vector grows.
    handles_.push_back(std::make_unique<HANDLE_ENTRY>());
    handles_.back()->path = Path;
    return handles_.back().get();
  }
  // Handle must come from AddHandle, as it is cast without a check. The pointer leads to the
  // entry's own bytes and is the same on each call, so it can serve as a key in texts or
  // unconvertible.
  const EFI_DEVICE_PATH_PROTOCOL* PathOn(EFI_HANDLE Handle) {
    auto* entry = static_cast<HANDLE_ENTRY*>(Handle);
    return entry->path.empty()
               ? nullptr
               : reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(entry->path.data());
  }

  // Pci(1) followed by Usb(3) gives "1.1(0001)/3.5(0300)": the PCI node stores its function before
  // its device, and the 4 header bytes are left out.
  static std::u16string FakeText(const EFI_DEVICE_PATH_PROTOCOL* Path) {
    std::u16string text;
    static const char kHex[] = "0123456789abcdef";
    WalkPathNodes(Path, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
      if (IsPathEndInstance(node)) {
        text += u",";
        return;
      }
      // No slash at the start or right after an instance end, so two instances read as "x,y".
      if (!text.empty() && text.back() != u',') text += u"/";
      text += static_cast<char16_t>(u'0' + PathNodeType(node) % 10);
      text += u".";
      for (char c : std::to_string(PathNodeSubType(node))) text += static_cast<char16_t>(c);
      text += u"(";
      const auto* raw = reinterpret_cast<const std::uint8_t*>(node);
      for (UINTN i = DEVICE_PATH_HEADER_BYTES; i < PathNodeLength(node); ++i) {
        text += static_cast<char16_t>(kHex[raw[i] >> 4]);
        text += static_cast<char16_t>(kHex[raw[i] & 0xF]);
      }
      text += u")";
    });
    return text;
  }

  FakeFirmware firmware;
  // Texts by path address, used instead of the fake text.
  std::map<const VOID*, std::u16string> texts;
  // Paths (by address) the converter refuses (answers NULL for).
  std::vector<const VOID*> unconvertible;
  bool offer_collation = true;
  bool offer_path_to_text = true;
  // Counts every request to the converter, including refused ones and those answered from texts.
  int conversions = 0;

 private:
  struct HANDLE_ENTRY {
    std::vector<std::uint8_t> path;
  };

  // Folds only A to Z, so "B" against "a" gives 98 - 97 = 1. The terminator takes part in the
  // comparison, which makes a prefix sort before the longer text.
  static INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* a, const CHAR16* b) {
    auto fold = [](CHAR16 c) { return c >= u'A' && c <= u'Z' ? static_cast<CHAR16>(c + 32) : c; };
    for (;; ++a, ++b) {
      const CHAR16 x = fold(*a), y = fold(*b);
      if (x != y || x == 0) return static_cast<INTN>(x) - static_cast<INTN>(y);
    }
  }
  // A refusal wins over a text set for the same path, and that text wins over the fake one. The
  // result is a pool block that the caller has to free.
  static CHAR16* EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* Path, BOOLEAN,
                                                BOOLEAN) {
    FakePathFirmware* self = current_;
    ++self->conversions;
    for (const VOID* refused : self->unconvertible)
      if (refused == Path) return nullptr;
    auto chosen = self->texts.find(Path);
    const std::u16string text = chosen != self->texts.end() ? chosen->second : FakeText(Path);
    auto* pool = static_cast<CHAR16*>(PoolAllocate((text.size() + 1) * sizeof(CHAR16)));
    if (pool == nullptr) return nullptr;
    std::memcpy(pool, text.c_str(), (text.size() + 1) * sizeof(CHAR16));
    return pool;
  }
  // A protocol that is switched off or unknown gives EFI_NOT_FOUND and leaves *Interface as it
  // was.
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID*, VOID** Interface) {
    FakePathFirmware* self = current_;
    if (*Protocol == EFI_UNICODE_COLLATION_PROTOCOL2_GUID && self->offer_collation) {
      *Interface = &self->collation_;
      return EFI_SUCCESS;
    }
    if (*Protocol == EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID && self->offer_path_to_text) {
      *Interface = &self->to_text_;
      return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
  }
  // Handles come back in the order of the AddHandle calls, in a pool array the caller frees.
  // Having no handles is an error, EFI_NOT_FOUND, not an empty list, and Count and Buffer are set
  // only on success.
  static EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID*,
                                              VOID*, UINTN* Count, EFI_HANDLE** Buffer) {
    FakePathFirmware* self = current_;
    if (SearchType != AllHandles) return EFI_UNSUPPORTED;
    if (self->handles_.empty()) return EFI_NOT_FOUND;
    auto* handles =
        static_cast<EFI_HANDLE*>(PoolAllocate(self->handles_.size() * sizeof(EFI_HANDLE)));
    if (handles == nullptr) return EFI_OUT_OF_RESOURCES;
    for (std::size_t i = 0; i < self->handles_.size(); ++i) handles[i] = self->handles_[i].get();
    *Count = self->handles_.size();
    *Buffer = handles;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                          VOID** Interface) {
    if (*Protocol != EFI_DEVICE_PATH_PROTOCOL_GUID) return EFI_UNSUPPORTED;
    const EFI_DEVICE_PATH_PROTOCOL* path = current_->PathOn(Handle);
    // A handle added with an empty path answers as if the protocol were not installed on it.
    if (path == nullptr) return EFI_UNSUPPORTED;
    *Interface = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
    return EFI_SUCCESS;
  }

  static inline FakePathFirmware* current_ = nullptr;
  EFI_UNICODE_COLLATION_PROTOCOL collation_{};
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL to_text_{};
  std::vector<std::unique_ptr<HANDLE_ENTRY>> handles_;
};
