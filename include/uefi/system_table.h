// The system table handed to every image, and the configuration tables it lists.
//
// The console protocols are only declared here; include their protocol headers to use them.
#pragma once

#include "uefi/base.h"
#include "uefi/boot_services.h"
#include "uefi/runtime_services.h"
#include "uefi/table_header.h"

// Declares the root structure through which an image reaches the firmware. The entry point
// receives it along with the image's handle; from there code follows pointers to the consoles, to
// the boot and runtime services, and to an array of GUID-tagged configuration tables. The revision
// constants are meant for comparison with the header's Revision, and the static_asserts hold the
// layout to what firmware lays out in memory.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

// ---- Configuration tables --------------------------------------------------------------------
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  // What this points to depends wholly on VendorGuid, so compare the GUID before casting.
  VOID* VendorTable;
};

// The ACPI 1.0 table. It differs from the MPS, SMBIOS and SAL GUIDs only in the last digit of the
// first field, and from EFI_ACPI_TABLE_GUID below, which is the ACPI 2.0 one.
inline constexpr EFI_GUID ACPI_TABLE_GUID = {
    0xeb9d2d30, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID ACPI_10_TABLE_GUID = ACPI_TABLE_GUID;
// Firmware may list this beside the ACPI 1.0 entry; a search that wants the 64-bit table addresses
// should prefer this one.
inline constexpr EFI_GUID EFI_ACPI_TABLE_GUID = {
    0x8868e871, 0xe4f1, 0x11d3, {0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};
inline constexpr EFI_GUID EFI_ACPI_20_TABLE_GUID = EFI_ACPI_TABLE_GUID;
inline constexpr EFI_GUID SMBIOS_TABLE_GUID = {
    0xeb9d2d31, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
// Leads to the 64-bit SMBIOS 3 entry point, whose layout differs from the one under
// SMBIOS_TABLE_GUID, so the two need separate parsing.
inline constexpr EFI_GUID SMBIOS3_TABLE_GUID = {
    0xf2fd1544, 0x9794, 0x4a2c, {0x99, 0x2e, 0xe5, 0xbb, 0xcf, 0x20, 0xe3, 0x94}};
inline constexpr EFI_GUID MPS_TABLE_GUID = {
    0xeb9d2d2f, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID SAL_SYSTEM_TABLE_GUID = {
    0xeb9d2d32, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
// The flattened device tree that U-Boot and other ARM-minded firmware publish.
inline constexpr EFI_GUID EFI_DTB_TABLE_GUID = {
    0xb1b621d5, 0xf19c, 0x41a5, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};

// ---- The table -------------------------------------------------------------------------------
inline constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ULL;  // "IBI SYST"

inline constexpr UINT32 EFI_2_100_SYSTEM_TABLE_REVISION = (2 << 16) | 100;
inline constexpr UINT32 EFI_2_90_SYSTEM_TABLE_REVISION = (2 << 16) | 90;
inline constexpr UINT32 EFI_2_80_SYSTEM_TABLE_REVISION = (2 << 16) | 80;
inline constexpr UINT32 EFI_2_70_SYSTEM_TABLE_REVISION = (2 << 16) | 70;
inline constexpr UINT32 EFI_2_60_SYSTEM_TABLE_REVISION = (2 << 16) | 60;
inline constexpr UINT32 EFI_2_50_SYSTEM_TABLE_REVISION = (2 << 16) | 50;
inline constexpr UINT32 EFI_2_40_SYSTEM_TABLE_REVISION = (2 << 16) | 40;
// The last decimal digit holds the third part of the version: 2.3.1 becomes 31.
inline constexpr UINT32 EFI_2_31_SYSTEM_TABLE_REVISION = (2 << 16) | 31;
inline constexpr UINT32 EFI_2_30_SYSTEM_TABLE_REVISION = (2 << 16) | 30;
inline constexpr UINT32 EFI_2_20_SYSTEM_TABLE_REVISION = (2 << 16) | 20;
inline constexpr UINT32 EFI_2_10_SYSTEM_TABLE_REVISION = (2 << 16) | 10;
inline constexpr UINT32 EFI_2_00_SYSTEM_TABLE_REVISION = (2 << 16) | 0;
inline constexpr UINT32 EFI_1_10_SYSTEM_TABLE_REVISION = (1 << 16) | 10;
inline constexpr UINT32 EFI_1_02_SYSTEM_TABLE_REVISION = (1 << 16) | 2;
inline constexpr UINT32 EFI_SPECIFICATION_VERSION = EFI_2_70_SYSTEM_TABLE_REVISION;
inline constexpr UINT32 EFI_SYSTEM_TABLE_REVISION = EFI_SPECIFICATION_VERSION;

// Ties the separately written service table revisions to this one, so raising one without the
// others stops the build.
static_assert(EFI_BOOT_SERVICES_REVISION == EFI_SPECIFICATION_VERSION, "revision");
static_assert(EFI_RUNTIME_SERVICES_REVISION == EFI_SPECIFICATION_VERSION, "revision");

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  const CHAR16* FirmwareVendor;
  // Four bytes of padding follow on 64-bit targets, where ConsoleInHandle starts at 40 and not 36.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  // The console fields stop being usable once ExitBootServices succeeds.
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  // Must not be used after ExitBootServices succeeds, whereas RuntimeServices stays available.
  EFI_BOOT_SERVICES* BootServices;
  // The only bound for walking ConfigurationTable; the array has no end marker.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};

// The entry point of an image.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle,
                                                  EFI_SYSTEM_TABLE* SystemTable);

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == (sizeof(void*) == 8 ? 24 : 20),
              "EFI_CONFIGURATION_TABLE size");
// On 64-bit: 24 for the header, 8 + 4 + 4 for vendor, revision and padding, then ten 8-byte
// members make 120. On 32-bit no padding is needed: 24 + 12 * 4 = 72.
static_assert(sizeof(EFI_SYSTEM_TABLE) == (sizeof(void*) == 8 ? 120 : 72), "EFI_SYSTEM_TABLE size");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, FirmwareRevision) ==
                  (sizeof(void*) == 8 ? 32 : 28),
              "EFI_SYSTEM_TABLE.FirmwareRevision");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConIn) == (sizeof(void*) == 8 ? 48 : 36),
              "EFI_SYSTEM_TABLE.ConIn");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConOut) == (sizeof(void*) == 8 ? 64 : 44),
              "EFI_SYSTEM_TABLE.ConOut");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == (sizeof(void*) == 8 ? 96 : 60),
              "EFI_SYSTEM_TABLE.BootServices");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) ==
                  (sizeof(void*) == 8 ? 112 : 68),
              "EFI_SYSTEM_TABLE.ConfigurationTable");
