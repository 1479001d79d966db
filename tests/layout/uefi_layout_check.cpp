// Compile-time checks of the UEFI definitions as a whole. Each header asserts its own records;
// this unit holds what spans headers. It is compiled, never run, in all four configurations
// (EFI image x64 and IA32, host x86-64 and -m32): a layout fault fails the build.
#include "uefi/uefi.h"

namespace {

// Pointer width is the only property that picks the expected numbers below, so an EFI image and a
// host build of equal width are held to the same values: 8 bytes selects the X64 column, anything
// else Ia32.
constexpr UINTN POINTER_BYTES = sizeof(void*);
constexpr bool IS_64_BIT = POINTER_BYTES == 8;

// ---- Base types across headers ---------------------------------------------------------------
static_assert(sizeof(EFI_STATUS) == POINTER_BYTES && sizeof(EFI_TPL) == POINTER_BYTES,
              "UINTN-sized types");
// The size alone would not be enough: the 32-bit System V ABI aligns a plain 64-bit integer inside
// a record to 4 bytes, which could move the fields after an EFI_LBA. The type has to keep 8-byte
// alignment on the 32-bit targets too.
static_assert(sizeof(EFI_LBA) == 8 && alignof(EFI_LBA) == 8, "EFI_LBA");
static_assert(sizeof(UNALIGNED_UINT64) == 8, "UNALIGNED_UINT64 size");
// A warning is a nonzero status without the top bit, so this pair rejects an EFI_ERROR that takes
// every nonzero value for a failure.
static_assert(EFI_ERROR(EFI_NOT_FOUND) && !EFI_ERROR(EFI_WARN_BUFFER_TOO_SMALL), "EFI_ERROR");
// These enumerations cross the firmware interface by value, so a compiler setting that shrinks
// small enumerations to one byte would break the binary contract.
static_assert(sizeof(EFI_MEMORY_TYPE) == 4 && sizeof(EFI_TIMER_DELAY) == 4 &&
                  sizeof(EFI_LOCATE_SEARCH_TYPE) == 4 && sizeof(EFI_INTERFACE_TYPE) == 4 &&
                  sizeof(EFI_RESET_TYPE) == 4 && sizeof(EFI_ALLOCATE_TYPE) == 4,
              "enumerations are C-enum sized");

// ---- Tables refer to each other with the right types -----------------------------------------
static_assert(__is_same(decltype(EFI_SYSTEM_TABLE::ConIn), EFI_SIMPLE_TEXT_INPUT_PROTOCOL*),
              "ConIn");
// Object pointers share one size on these targets, so a member declared with the wrong protocol
// type would still pass the size table. Comparing the exact type catches it.
static_assert(__is_same(decltype(EFI_SYSTEM_TABLE::ConOut), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*),
              "ConOut");
static_assert(__is_same(decltype(EFI_SYSTEM_TABLE::BootServices), EFI_BOOT_SERVICES*),
              "BootServices");
static_assert(__is_same(decltype(EFI_LOADED_IMAGE_PROTOCOL::SystemTable), EFI_SYSTEM_TABLE*),
              "LoadedImage.SystemTable");
static_assert(__is_same(decltype(EFI_LOADED_IMAGE_PROTOCOL::Unload), EFI_IMAGE_UNLOAD),
              "LoadedImage.Unload");
static_assert(__is_same(decltype(EFI_SHELL_FILE_INFO::Info), EFI_FILE_INFO*),
              "ShellFileInfo.Info");
static_assert(__is_same(SHELL_FILE_HANDLE, VOID*), "SHELL_FILE_HANDLE");
// Both names have to be one type, not merely two records of equal layout, so that pointers pass
// between them without a cast.
static_assert(__is_same(EFI_DEVICE_PATH, EFI_DEVICE_PATH_PROTOCOL), "EFI_DEVICE_PATH");

// Table sizes again, as one list, so a reviewer sees every target's numbers together.
struct SIZE_ROW {
  // What this compilation measures; the two fields after it are the expected bytes, of which one
  // is compared per build.
  UINTN Actual;
  UINTN X64;
  UINTN Ia32;
};
// A new record needs both numbers, padding included. EFI_BLOCK_IO_PROTOCOL is an 8-byte revision
// and five pointers: 8 + 40 = 48 on x64, while on IA32 8 + 20 = 28 is rounded up to 32 by the
// 8-byte alignment. HARDDRIVE_DEVICE_PATH stays at 42 on both because device path nodes are
// packed. Rows with a SIZE_OF_ constant measure the fixed part ahead of a trailing variable-length
// name, which sizeof would not give.
constexpr SIZE_ROW SIZES[] = {
    {sizeof(EFI_TABLE_HEADER), 24, 24},
    {sizeof(EFI_SYSTEM_TABLE), 120, 72},
    {sizeof(EFI_BOOT_SERVICES), 376, 200},
    {sizeof(EFI_RUNTIME_SERVICES), 136, 80},
    {sizeof(EFI_CONFIGURATION_TABLE), 24, 20},
    {sizeof(EFI_MEMORY_DESCRIPTOR), 40, 40},
    {sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY), 24, 16},
    {sizeof(EFI_TIME), 16, 16},
    {sizeof(EFI_LOADED_IMAGE_PROTOCOL), 96, 64},
    {sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL), 24, 12},
    {sizeof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL), 48, 24},
    {sizeof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL), 80, 40},
    {sizeof(SIMPLE_TEXT_OUTPUT_MODE), 24, 24},
    {sizeof(EFI_INPUT_KEY), 4, 4},
    {sizeof(EFI_KEY_DATA), 12, 12},
    {sizeof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL), 16, 16},
    {sizeof(EFI_FILE_PROTOCOL), 120, 64},
    {sizeof(EFI_FILE_IO_TOKEN), 32, 16},
    {SIZE_OF_EFI_FILE_INFO, 80, 80},
    {SIZE_OF_EFI_FILE_SYSTEM_INFO, 36, 36},
    {sizeof(EFI_BLOCK_IO_MEDIA), 48, 48},
    {sizeof(EFI_BLOCK_IO_PROTOCOL), 48, 32},
    {sizeof(EFI_DISK_IO_PROTOCOL), 24, 16},
    {sizeof(EFI_UNICODE_COLLATION_PROTOCOL), 56, 28},
    {sizeof(EFI_SIMPLE_POINTER_PROTOCOL), 32, 16},
    {sizeof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL), 64, 32},
    {sizeof(EFI_DRIVER_BINDING_PROTOCOL), 48, 24},
    {sizeof(EFI_COMPONENT_NAME2_PROTOCOL), 24, 12},
    {sizeof(EFI_HII_DATABASE_PROTOCOL), 88, 44},
    {sizeof(EFI_HII_STRING_PROTOCOL), 40, 20},
    {sizeof(EFI_HII_PACKAGE_LIST_HEADER), 20, 20},
    {sizeof(EFI_SHELL_PROTOCOL), 360, 184},
    {sizeof(EFI_SHELL_PARAMETERS_PROTOCOL), 40, 20},
    {sizeof(EFI_SHELL_FILE_INFO), 56, 28},
    {sizeof(EFI_DEVICE_PATH_PROTOCOL), 4, 4},
    {sizeof(HARDDRIVE_DEVICE_PATH), 42, 42},
    {sizeof(UART_DEVICE_PATH), 19, 19},
    {SIZE_OF_FILEPATH_DEVICE_PATH, 4, 4},
};

// Stops at the first row that differs, and the assertion's text does not say which one it was. To
// find it, compare the rows for the failing target's column.
constexpr bool SizesMatch() {
  for (const SIZE_ROW& row : SIZES)
    if (row.Actual != (IS_64_BIT ? row.X64 : row.Ia32)) return false;
  return true;
}
static_assert(SizesMatch(), "a UEFI record has the wrong size for this target");

// ---- Shell status values are the EFI status codes without the error bit ----------------------
struct STATUS_ROW {
  SHELL_STATUS Shell;
  EFI_STATUS Efi;
};
// The pairs are written out by hand, so a status added to both sets is checked only once it has a
// row here.
constexpr STATUS_ROW STATUSES[] = {
    {SHELL_SUCCESS, EFI_SUCCESS},
    {SHELL_LOAD_ERROR, EFI_LOAD_ERROR},
    {SHELL_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
    {SHELL_UNSUPPORTED, EFI_UNSUPPORTED},
    {SHELL_BAD_BUFFER_SIZE, EFI_BAD_BUFFER_SIZE},
    {SHELL_BUFFER_TOO_SMALL, EFI_BUFFER_TOO_SMALL},
    {SHELL_NOT_READY, EFI_NOT_READY},
    {SHELL_DEVICE_ERROR, EFI_DEVICE_ERROR},
    {SHELL_WRITE_PROTECTED, EFI_WRITE_PROTECTED},
    {SHELL_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES},
    {SHELL_VOLUME_CORRUPTED, EFI_VOLUME_CORRUPTED},
    {SHELL_VOLUME_FULL, EFI_VOLUME_FULL},
    {SHELL_NO_MEDIA, EFI_NO_MEDIA},
    {SHELL_MEDIA_CHANGED, EFI_MEDIA_CHANGED},
    {SHELL_NOT_FOUND, EFI_NOT_FOUND},
    {SHELL_ACCESS_DENIED, EFI_ACCESS_DENIED},
    {SHELL_TIMEOUT, EFI_TIMEOUT},
    {SHELL_NOT_STARTED, EFI_NOT_STARTED},
    {SHELL_ALREADY_STARTED, EFI_ALREADY_STARTED},
    {SHELL_ABORTED, EFI_ABORTED},
    {SHELL_INCOMPATIBLE_VERSION, EFI_INCOMPATIBLE_VERSION},
    {SHELL_SECURITY_VIOLATION, EFI_SECURITY_VIOLATION},
};

// Clearing the error bit leaves the bare code: EFI_DEVICE_ERROR is the top bit plus 7, so
// SHELL_DEVICE_ERROR must be 7. EFI_SUCCESS has no such bit and stays 0. The cast brings the shell
// value to the width of EFI_STATUS before the comparison.
constexpr bool StatusesMatch() {
  for (const STATUS_ROW& row : STATUSES)
    if ((EFI_STATUS)row.Shell != (row.Efi & ~EFI_ERROR_BIT)) return false;
  // SHELL_NOT_EQUAL has no row to be compared with, so its number is pinned directly. The EFI code
  // numbered 27, EFI_CRC_ERROR, means something else.
  return SHELL_NOT_EQUAL == 27;
}
static_assert(StatusesMatch(), "SHELL_STATUS values follow the EFI status codes");

// ---- Every GUID is distinct (a copy-paste slip would otherwise go unseen) ---------------------
constexpr const EFI_GUID* GUIDS[] = {
    &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES,
    &EFI_EVENT_GROUP_BEFORE_EXIT_BOOT_SERVICES,
    &EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE,
    &EFI_EVENT_GROUP_MEMORY_MAP_CHANGE,
    &EFI_EVENT_GROUP_READY_TO_BOOT,
    &EFI_EVENT_GROUP_AFTER_READY_TO_BOOT,
    &EFI_EVENT_GROUP_RESET_SYSTEM,
    &EFI_GLOBAL_VARIABLE,
    &ACPI_TABLE_GUID,
    &EFI_ACPI_TABLE_GUID,
    &SMBIOS_TABLE_GUID,
    &SMBIOS3_TABLE_GUID,
    &MPS_TABLE_GUID,
    &SAL_SYSTEM_TABLE_GUID,
    &EFI_DTB_TABLE_GUID,
    &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
    &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
    &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
    &EFI_LOADED_IMAGE_PROTOCOL_GUID,
    &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
    &EFI_DEVICE_PATH_PROTOCOL_GUID,
    &EFI_PC_ANSI_GUID,
    &EFI_VT_100_GUID,
    &EFI_VT_100_PLUS_GUID,
    &EFI_VT_UTF8_GUID,
    &DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL,
    &EFI_SAS_DEVICE_PATH_GUID,
    &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
    &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
    &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID,
    &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
    &EFI_FILE_INFO_ID,
    &EFI_FILE_SYSTEM_INFO_ID,
    &EFI_FILE_SYSTEM_VOLUME_LABEL_ID,
    &EFI_BLOCK_IO_PROTOCOL_GUID,
    &EFI_DISK_IO_PROTOCOL_GUID,
    &EFI_UNICODE_COLLATION_PROTOCOL_GUID,
    &EFI_UNICODE_COLLATION_PROTOCOL2_GUID,
    &EFI_SIMPLE_POINTER_PROTOCOL_GUID,
    &EFI_HII_DATABASE_PROTOCOL_GUID,
    &EFI_HII_STRING_PROTOCOL_GUID,
    &EFI_HII_PACKAGE_LIST_PROTOCOL_GUID,
    &EFI_DRIVER_BINDING_PROTOCOL_GUID,
    &EFI_COMPONENT_NAME_PROTOCOL_GUID,
    &EFI_COMPONENT_NAME2_PROTOCOL_GUID,
    &EFI_SHELL_PROTOCOL_GUID,
    &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
    &EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL_GUID,
};

// Compares the GUID values, not their addresses, and has to stay usable in a constant expression,
// which also holds for the GUIDs and their equality operator. Listing one GUID twice, or adding an
// alias with the same value, fails the build.
constexpr bool GuidsDistinct() {
  constexpr UINTN Count = sizeof(GUIDS) / sizeof(GUIDS[0]);
  // Starting j after i keeps an entry from being compared with itself and meets each pair once: 48
  // entries give 48 * 47 / 2 = 1128 comparisons.
  for (UINTN i = 0; i < Count; ++i)
    for (UINTN j = i + 1; j < Count; ++j)
      if (*GUIDS[i] == *GUIDS[j]) return false;
  return true;
}
static_assert(GuidsDistinct(), "two GUIDs are equal");

// ---- Entry points defined with EFIAPI fit the member types ------------------------------------
EFI_STATUS EFIAPI SampleOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16*) {
  return EFI_SUCCESS;
}
// The sample bodies are placeholders; what counts is the signature, meaning return type,
// parameters and calling convention.
EFI_STATUS EFIAPI SampleAllocatePool(EFI_MEMORY_TYPE, UINTN, VOID**) { return EFI_SUCCESS; }
const CHAR16* EFIAPI SampleGetEnv(const CHAR16*) { return nullptr; }

// The initialization is itself the check: a function whose signature does not convert to the
// member type stops compilation here. Nothing reads these constants, hence maybe_unused, which
// keeps a warning about them from appearing.
[[maybe_unused]] constexpr EFI_TEXT_STRING OUTPUT_STRING = SampleOutputString;
[[maybe_unused]] constexpr EFI_ALLOCATE_POOL ALLOCATE_POOL = SampleAllocatePool;
// Covers a service that returns a pointer instead of a status, so the const on the returned text
// has to match as well.
[[maybe_unused]] constexpr EFI_SHELL_GET_ENV GET_ENV = SampleGetEnv;

}  // namespace
