// Runtime services: time, variables, virtual memory, reset and capsules.
#pragma once

#include "uefi/base.h"
#include "uefi/boot_services.h"
#include "uefi/table_header.h"
#include "uefi/time.h"

// ---- Variables -------------------------------------------------------------------------------
inline constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x00000001;
inline constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
// Has to be combined with EFI_VARIABLE_BOOTSERVICE_ACCESS. A variable that persists and is visible
// in both phases has 0x1 | 0x2 | 0x4 = 0x7.
inline constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
inline constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
inline constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
// With this bit, the data given to SetVariable starts with a time-stamped authentication
// descriptor, and DataSize counts that as well.
inline constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
// A request for one write, not a property of the variable: GetVariable does not report it back.
inline constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x00000040;
inline constexpr UINT32 EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x00000080;

// The namespace of the variables the UEFI specification itself defines, such as BootOrder. A name
// identifies a variable only together with its vendor GUID.
inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

// DataSize is capacity on entry and actual size on return. If the buffer is too small the call
// fails with EFI_BUFFER_TOO_SMALL and DataSize holds the size needed.
typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32* Attributes, UINTN* DataSize, VOID* Data);
// Walks the variables by passing each result back in, starting from an empty name.
// VariableNameSize is in bytes and is overwritten, so reset it to the buffer's capacity before
// each call.
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_VARIABLE_NAME)(UINTN* VariableNameSize,
                                                       CHAR16* VariableName, EFI_GUID* VendorGuid);
// A DataSize of 0 without the append bit deletes the variable. For an existing variable,
// Attributes must match the stored ones apart from that bit.
typedef EFI_STATUS(EFIAPI* EFI_SET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32 Attributes, UINTN DataSize, const VOID* Data);
typedef EFI_STATUS(EFIAPI* EFI_QUERY_VARIABLE_INFO)(UINT32 Attributes,
                                                    UINT64* MaximumVariableStorageSize,
                                                    UINT64* RemainingVariableStorageSize,
                                                    UINT64* MaximumVariableSize);

// ---- Time ------------------------------------------------------------------------------------
typedef EFI_STATUS(EFIAPI* EFI_GET_TIME)(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
typedef EFI_STATUS(EFIAPI* EFI_SET_TIME)(const EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* EFI_GET_WAKEUP_TIME)(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time);
// Time is needed only when Enable is TRUE; disabling the alarm may pass null.
typedef EFI_STATUS(EFIAPI* EFI_SET_WAKEUP_TIME)(BOOLEAN Enable, const EFI_TIME* Time);

// ---- Virtual memory --------------------------------------------------------------------------
inline constexpr UINTN EFI_OPTIONAL_PTR = 0x00000001;

// Can be called once, after ExitBootServices. Entries in VirtualMap are DescriptorSize bytes
// apart, which may exceed sizeof(EFI_MEMORY_DESCRIPTOR), so indexing it as a plain array can go
// wrong.
typedef EFI_STATUS(EFIAPI* EFI_SET_VIRTUAL_ADDRESS_MAP)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                        UINT32 DescriptorVersion,
                                                        EFI_MEMORY_DESCRIPTOR* VirtualMap);
// Rewrites the pointer stored at Address in place, and works only while SetVirtualAddressMap is
// being processed. A null pointer is accepted only if DebugDisposition has EFI_OPTIONAL_PTR.
typedef EFI_STATUS(EFIAPI* EFI_CONVERT_POINTER)(UINTN DebugDisposition, VOID** Address);

// ---- Miscellaneous ---------------------------------------------------------------------------
enum EFI_RESET_TYPE : UINT32 {
  EfiResetCold,
  EfiResetWarm,
  EfiResetShutdown,
  // The reset data for this type carries a GUID after its NUL-terminated string, to say which
  // reset is meant.
  EfiResetPlatformSpecific
};

// Does not return, so anything that must be saved has to be written first.
typedef VOID(EFIAPI* EFI_RESET_SYSTEM)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
                                       UINTN DataSize, const VOID* ResetData);
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_HIGH_MONO_COUNT)(UINT32* HighCount);

// ---- Capsules --------------------------------------------------------------------------------
struct EFI_CAPSULE_HEADER {
  EFI_GUID CapsuleGuid;
  // Offset from the header's start to the payload. It may exceed the 28 bytes of this struct, so
  // do not use sizeof in its place.
  UINT32 HeaderSize;
  UINT32 Flags;
  // Includes the header: HeaderSize 32 and CapsuleImageSize 1056 leave 1024 bytes of payload.
  UINT32 CapsuleImageSize;
};

inline constexpr UINT32 CAPSULE_FLAGS_PERSIST_ACROSS_RESET = 0x00010000;
inline constexpr UINT32 CAPSULE_FLAGS_POPULATE_SYSTEM_TABLE = 0x00020000;
// Valid only together with CAPSULE_FLAGS_PERSIST_ACROSS_RESET, giving 0x00050000; the populate
// flag has the same condition.
inline constexpr UINT32 CAPSULE_FLAGS_INITIATE_RESET = 0x00040000;

// ScatterGatherList is a physical address, used for capsules that persist across a reset, because
// the virtual pointers in the array mean nothing by then.
typedef EFI_STATUS(EFIAPI* EFI_UPDATE_CAPSULE)(EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                               UINTN CapsuleCount,
                                               EFI_PHYSICAL_ADDRESS ScatterGatherList);
typedef EFI_STATUS(EFIAPI* EFI_QUERY_CAPSULE_CAPABILITIES)(EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                                           UINTN CapsuleCount,
                                                           UINT64* MaximumCapsuleSize,
                                                           EFI_RESET_TYPE* ResetType);

// ---- The table -------------------------------------------------------------------------------
inline constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ULL;  // "RUNTSERV"
inline constexpr UINT32 EFI_RUNTIME_SERVICES_REVISION = (2 << 16) | 70;          // 2.70

// Member order is the binary contract, so members must not be sorted by topic; that is why
// QueryVariableInfo sits apart from the other variable services.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;

  // Time services
  EFI_GET_TIME GetTime;
  EFI_SET_TIME SetTime;
  EFI_GET_WAKEUP_TIME GetWakeupTime;
  EFI_SET_WAKEUP_TIME SetWakeupTime;

  // Virtual memory services
  EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
  EFI_CONVERT_POINTER ConvertPointer;

  // Variable services
  EFI_GET_VARIABLE GetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;

  // Miscellaneous services
  EFI_GET_NEXT_HIGH_MONO_COUNT GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;

  // Capsule services
  EFI_UPDATE_CAPSULE UpdateCapsule;
  EFI_QUERY_CAPSULE_CAPABILITIES QueryCapsuleCapabilities;

  // Miscellaneous services
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
};

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(EFI_RESET_TYPE) == 4, "EFI_RESET_TYPE size");
static_assert(sizeof(EFI_CAPSULE_HEADER) == 28, "EFI_CAPSULE_HEADER size");
// The 24-byte header plus 14 pointers: 24 + 14 * 8 = 136, or 24 + 14 * 4 = 80.
static_assert(sizeof(EFI_RUNTIME_SERVICES) == (sizeof(void*) == 8 ? 136 : 80),
              "EFI_RUNTIME_SERVICES size");
// Six pointers precede GetVariable: 24 + 6 * 8 = 72, or 24 + 6 * 4 = 48.
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) ==
                  (sizeof(void*) == 8 ? 72 : 48),
              "EFI_RUNTIME_SERVICES.GetVariable");
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, ResetSystem) ==
                  (sizeof(void*) == 8 ? 104 : 64),
              "EFI_RUNTIME_SERVICES.ResetSystem");
