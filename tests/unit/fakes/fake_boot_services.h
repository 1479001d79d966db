// A minimal firmware for native unit tests: a system table whose boot services allocate pool
// from the C heap (counting the live blocks and refusing frees of unknown blocks), whose console
// output records every text, and which can fail an allocation on request. Install() makes it the
// platform the kit sees; the destructor clears the holders again. Services a test needs beyond
// these are its own to fill into the public tables.
//
// Header-only, so that every test file can use it while the unit-test build globs *_test.cpp.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/platform_globals.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

class FakeFirmware {
 public:
  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;

  // Sets gImageHandle, gST, gBS and gRT to this firmware.
  void Install();

  UINTN LiveBlocks() const { return blocks.size(); }
  UINTN AllocationCount() const { return allocations; }
  // FreePool calls with a pointer that is not a live block (double frees among them).
  UINTN BadFrees() const { return bad_frees; }
  // The allocation after `successes` more successful ones fails with EFI_OUT_OF_RESOURCES.
  void FailAllocationAfter(UINTN successes) { fail_countdown = successes + 1; }
  // Ends a FailAllocationAfter that has not struck yet.
  void StopFailingAllocations() { fail_countdown = 0; }

  // Everything written with ConOut->OutputString, in order.
  std::u16string console_text;
  // The same, one entry per OutputString call, with the attribute it was written in.
  struct CONSOLE_PIECE {
    std::u16string text;
    INT32 attribute;
  };
  std::vector<CONSOLE_PIECE> console_pieces;
  // Every ConOut->SetAttribute value and SetCursorPosition (column, row), in order.
  std::vector<UINTN> attribute_calls;
  std::vector<std::pair<UINTN, UINTN>> cursor_moves;

  EFI_SYSTEM_TABLE system_table{};
  EFI_BOOT_SERVICES boot_services{};
  EFI_RUNTIME_SERVICES runtime_services{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out{};
  SIMPLE_TEXT_OUTPUT_MODE con_out_mode{};

  // Console input: the keys a test queues, delivered in order by ConIn->ReadKeyStroke
  // (EFI_NOT_READY once none is left). WaitForEvent on ConIn->WaitForKey returns at once while a
  // key is queued; with none it would block forever on real firmware, so here it answers
  // EFI_NOT_READY and a test that reads too far fails instead of hanging.
  std::deque<EFI_INPUT_KEY> pending_keys;
  // Queues the characters of text as keys without scan codes.
  void TypeKeys(const std::u16string& text) {
    for (char16_t c : text) pending_keys.push_back({SCAN_NULL, c});
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL con_in{};

 private:
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  static EFI_STATUS EFIAPI FreePool(VOID* buffer);
  static EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index);
  static EFI_STATUS EFIAPI CalculateCrc32(const VOID* data, UINTN size, UINT32* crc);
  static EFI_STATUS EFIAPI ResetInput(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, BOOLEAN extended);
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN attribute);
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN column,
                                             UINTN row);

  // The pool services have no instance argument.
  static inline FakeFirmware* current = nullptr;
  std::map<VOID*, std::size_t> blocks;
  UINTN allocations = 0;
  UINTN bad_frees = 0;
  UINTN fail_countdown = 0;  // 0: never fail
};

namespace fake_firmware_detail {
// Fresh pool is garbage on real firmware too; a fixed pattern makes a missing terminator show.
constexpr int FRESH_POOL_BYTE = 0xA5;
}  // namespace fake_firmware_detail

inline FakeFirmware::FakeFirmware() {
  boot_services.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  boot_services.Hdr.HeaderSize = sizeof(boot_services);
  boot_services.AllocatePool = AllocatePool;
  boot_services.FreePool = FreePool;
  boot_services.WaitForEvent = WaitForEvent;
  boot_services.CalculateCrc32 = CalculateCrc32;

  con_in.Reset = ResetInput;
  con_in.ReadKeyStroke = ReadKeyStroke;
  // Any distinct address serves as the event: only this fake's WaitForEvent looks at it.
  con_in.WaitForKey = static_cast<EFI_EVENT>(&pending_keys);

  con_out_mode.MaxMode = 1;
  con_out_mode.Attribute = static_cast<INT32>(EFI_LIGHTGRAY);
  con_out_mode.CursorVisible = TRUE;
  con_out.OutputString = OutputString;
  con_out.SetAttribute = SetAttribute;
  con_out.SetCursorPosition = SetCursorPosition;
  con_out.Mode = &con_out_mode;

  system_table.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table.Hdr.HeaderSize = sizeof(system_table);
  system_table.FirmwareVendor = u"Fake firmware";
  system_table.ConIn = &con_in;
  system_table.ConOut = &con_out;
  system_table.StdErr = &con_out;
  system_table.BootServices = &boot_services;
  system_table.RuntimeServices = &runtime_services;
}

// The CRC-32 of the system table's header, as firmware computes it (reflected, 0xEDB88320).
inline EFI_STATUS EFIAPI FakeFirmware::CalculateCrc32(const VOID* data, UINTN size, UINT32* crc) {
  if (data == nullptr || size == 0 || crc == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 value = 0xFFFFFFFFu;
  for (UINTN i = 0; i < size; ++i) {
    value ^= static_cast<const UINT8*>(data)[i];
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
  }
  *crc = ~value;
  return EFI_SUCCESS;
}

inline FakeFirmware::~FakeFirmware() {
  for (auto& block : blocks) std::free(block.first);
  if (current == this) {
    current = nullptr;
    SetPlatformHolders(nullptr, nullptr);
  }
}

inline void FakeFirmware::Install() {
  current = this;
  SetPlatformHolders(reinterpret_cast<EFI_HANDLE>(this), &system_table);
}

inline EFI_STATUS EFIAPI FakeFirmware::AllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID** buffer) {
  FakeFirmware* self = current;
  if (self == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (self->fail_countdown != 0 && --self->fail_countdown == 0) return EFI_OUT_OF_RESOURCES;
  VOID* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  std::memset(block, fake_firmware_detail::FRESH_POOL_BYTE, size);
  self->blocks[block] = size;
  ++self->allocations;
  *buffer = block;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::FreePool(VOID* buffer) {
  FakeFirmware* self = current;
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  auto block = self->blocks.find(buffer);
  if (block == self->blocks.end()) {
    ++self->bad_frees;
    return EFI_INVALID_PARAMETER;
  }
  std::free(block->first);
  self->blocks.erase(block);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self,
                                                    const CHAR16* text) {
  if (current == nullptr || text == nullptr) return EFI_INVALID_PARAMETER;
  current->console_text += text;
  const INT32 attribute = self != nullptr && self->Mode != nullptr ? self->Mode->Attribute : 0;
  current->console_pieces.push_back({text, attribute});
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self,
                                                    UINTN attribute) {
  if (current != nullptr) current->attribute_calls.push_back(attribute);
  self->Mode->Attribute = static_cast<INT32>(attribute);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self,
                                                         UINTN column, UINTN row) {
  if (current != nullptr) current->cursor_moves.emplace_back(column, row);
  self->Mode->CursorColumn = static_cast<INT32>(column);
  self->Mode->CursorRow = static_cast<INT32>(row);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index) {
  FakeFirmware* self = current;
  if (self == nullptr || count == 0 || events == nullptr || index == nullptr)
    return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < count; ++i) {
    if (events[i] != self->con_in.WaitForKey) return EFI_UNSUPPORTED;
    if (!self->pending_keys.empty()) {
      *index = i;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_READY;
}

// The queued keys stand for keys typed later, so a reset keeps them.
inline EFI_STATUS EFIAPI FakeFirmware::ResetInput(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, BOOLEAN) {
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeFirmware::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*,
                                                     EFI_INPUT_KEY* key) {
  FakeFirmware* self = current;
  if (self == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  if (self->pending_keys.empty()) return EFI_NOT_READY;
  *key = self->pending_keys.front();
  self->pending_keys.pop_front();
  return EFI_SUCCESS;
}
