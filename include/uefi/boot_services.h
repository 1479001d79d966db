// Boot services: memory, events and timers, protocol handler services, image services and the
// miscellaneous services, with the types and constants their members take.
//
// Pointer parameters that the service only reads (GUIDs, strings, source buffers, device paths
// given as input) are const here; the calling convention and layout are those of the plain
// pointer, and it lets callers pass the constexpr GUIDs and string literals directly.
#pragma once

#include "uefi/base.h"
#include "uefi/table_header.h"

// Declared without a body because this header only passes pointers to it; code that reads a device
// path needs the full definition.
struct EFI_DEVICE_PATH_PROTOCOL;

// ---- Memory ----------------------------------------------------------------------------------
enum EFI_ALLOCATE_TYPE : UINT32 {
  // The type decides how AllocatePages reads *Memory on entry: it is ignored here, an upper limit
  // for AllocateMaxAddress and the exact start for AllocateAddress.
  AllocateAnyPages,
  AllocateMaxAddress,
  AllocateAddress,
  // A bound for range checks, not a request a caller may make.
  MaxAllocateType
};

// The values are positions in this list and part of the binary interface, so a new type may only
// go just before EfiMaxMemoryType. The fixed UINT32 base keeps the enum at 4 bytes in every
// compilation.
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  // Value 7, the memory that is free for allocation; a scan of the memory map for usable RAM looks
  // for this type.
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiUnacceptedMemoryType,
  // One past the last defined type, 16 here; it moves whenever a type is added.
  EfiMaxMemoryType
};

// Memory cacheability attributes.
inline constexpr UINT64 EFI_MEMORY_UC = 0x0000000000000001ULL;
inline constexpr UINT64 EFI_MEMORY_WC = 0x0000000000000002ULL;
inline constexpr UINT64 EFI_MEMORY_WT = 0x0000000000000004ULL;
inline constexpr UINT64 EFI_MEMORY_WB = 0x0000000000000008ULL;
inline constexpr UINT64 EFI_MEMORY_UCE = 0x0000000000000010ULL;
// Physical memory protection attributes.
inline constexpr UINT64 EFI_MEMORY_WP = 0x0000000000001000ULL;
inline constexpr UINT64 EFI_MEMORY_RP = 0x0000000000002000ULL;
inline constexpr UINT64 EFI_MEMORY_XP = 0x0000000000004000ULL;
// Bit 17, away from WP, RP and XP at bits 12 to 14, because bits 15 and 16 belong to NV and
// MORE_RELIABLE below. Each attribute has its own bit, so they can be ORed together.
inline constexpr UINT64 EFI_MEMORY_RO = 0x0000000000020000ULL;
// Physical memory persistence, reliability and purpose attributes.
inline constexpr UINT64 EFI_MEMORY_NV = 0x0000000000008000ULL;
inline constexpr UINT64 EFI_MEMORY_MORE_RELIABLE = 0x0000000000010000ULL;
inline constexpr UINT64 EFI_MEMORY_SP = 0x0000000000040000ULL;
inline constexpr UINT64 EFI_MEMORY_CPU_CRYPTO = 0x0000000000080000ULL;
inline constexpr UINT64 EFI_MEMORY_HOT_PLUGGABLE = 0x0000000000100000ULL;
// Runtime memory attributes.
inline constexpr UINT64 EFI_MEMORY_RUNTIME = 0x8000000000000000ULL;
inline constexpr UINT64 EFI_MEMORY_ISA_VALID = 0x4000000000000000ULL;
// A 16-bit field at bits 44 to 59 rather than a flag; its content counts only when
// EFI_MEMORY_ISA_VALID is set.
inline constexpr UINT64 EFI_MEMORY_ISA_MASK = 0x0FFFF00000000000ULL;

inline constexpr UINT32 EFI_MEMORY_DESCRIPTOR_VERSION = 1;

// Size, mask and shift describe the same 4 KiB page and must change together: 1 << 12 is 0x1000,
// and 0x1000 - 1 is 0xFFF.
inline constexpr UINTN EFI_PAGE_SIZE = 0x1000;
inline constexpr UINTN EFI_PAGE_MASK = 0xFFF;
inline constexpr UINTN EFI_PAGE_SHIFT = 12;
// Rounds up by testing the remainder instead of adding 0xFFF first, so sizes near the top of UINTN
// do not wrap. 0 gives 0 pages, 0x1000 gives 1 and 0x1001 gives 1 + 1 = 2.
constexpr UINTN EFI_SIZE_TO_PAGES(UINTN Size) {
  return (Size >> EFI_PAGE_SHIFT) + ((Size & EFI_PAGE_MASK) ? 1 : 0);
}
// The shift drops high bits, so on IA32 Pages must stay below 0x100000 (4 GiB) for the result to
// fit.
constexpr UINTN EFI_PAGES_TO_SIZE(UINTN Pages) { return Pages << EFI_PAGE_SHIFT; }

// Descriptors in a memory map are DescriptorSize apart, which may exceed sizeof(this record).
struct EFI_MEMORY_DESCRIPTOR {
  // Holds an EFI_MEMORY_TYPE value as a plain integer. Four bytes of padding follow, since the
  // next field is 8-byte aligned on both widths.
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  // Counts 4 KiB pages. It is 64 bits wide even on IA32, where UINTN is 32, so byte sizes and end
  // addresses should be worked out in UINT64.
  UINT64 NumberOfPages;
  UINT64 Attribute;
};

// Memory is read and written as a 64-bit value on both widths. Pass the address of an
// EFI_PHYSICAL_ADDRESS variable; a cast pointer variable on IA32 has only 4 of the 8 bytes.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_PAGES)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                               UINTN Pages, EFI_PHYSICAL_ADDRESS* Memory);
// The page count is not remembered for the caller, who has to pass it again, unlike with FreePool.
typedef EFI_STATUS(EFIAPI* EFI_FREE_PAGES)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// MemoryMapSize is the buffer size in bytes on entry and the map size on return; too small a
// buffer gives EFI_BUFFER_TOO_SMALL with the size needed. Allocating the larger buffer can itself
// add descriptors, so leave some room. MapKey names this state of the map for ExitBootServices.
typedef EFI_STATUS(EFIAPI* EFI_GET_MEMORY_MAP)(UINTN* MemoryMapSize,
                                               EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                                               UINTN* DescriptorSize, UINT32* DescriptorVersion);
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(VOID* Buffer);

// ---- Task priority levels --------------------------------------------------------------------
inline constexpr EFI_TPL TPL_APPLICATION = 4;
inline constexpr EFI_TPL TPL_CALLBACK = 8;
inline constexpr EFI_TPL TPL_NOTIFY = 16;
inline constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

// Returns the level in force before the call. Keep it and hand it to RestoreTPL, undoing nested
// raises in reverse order; NewTpl must not be below the current level.
typedef EFI_TPL(EFIAPI* EFI_RAISE_TPL)(EFI_TPL NewTpl);
typedef VOID(EFIAPI* EFI_RESTORE_TPL)(EFI_TPL OldTpl);

// ---- Events and timers -----------------------------------------------------------------------
inline constexpr UINT32 EVT_TIMER = 0x80000000;
inline constexpr UINT32 EVT_RUNTIME = 0x40000000;
inline constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
inline constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
// EVT_NOTIFY_SIGNAL (0x200) plus 1. Compare the whole value for equality, since a mask test for
// 0x200 is also true for plain signal events.
inline constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;
// Combines EVT_RUNTIME (0x40000000), EVT_NOTIFY_SIGNAL (0x200) and further bits, so this too is a
// complete type to compare whole.
inline constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;

// The callback must itself be declared EFIAPI: on x64 Linux a function with the native convention
// would look for Event and Context in the wrong registers.
typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID* Context);

enum EFI_TIMER_DELAY : UINT32 { TimerCancel, TimerPeriodic, TimerRelative };

// These group GUIDs are for the EventGroup argument of CreateEventEx; signalling one event of a
// group signals all events created with the same GUID.
inline constexpr EFI_GUID EFI_EVENT_GROUP_EXIT_BOOT_SERVICES = {
    0x27abf055, 0xb1b8, 0x4c26, {0x80, 0x48, 0x74, 0x8f, 0x37, 0xba, 0xa2, 0xdf}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_BEFORE_EXIT_BOOT_SERVICES = {
    0x8be0e274, 0x3970, 0x4b44, {0x80, 0xc5, 0x1a, 0xb9, 0x50, 0x2f, 0x3b, 0xfc}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE = {
    0x13fa7698, 0xc831, 0x49c7, {0x87, 0xea, 0x8f, 0x43, 0xfc, 0xc2, 0x51, 0x96}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_MEMORY_MAP_CHANGE = {
    0x78bee926, 0x692f, 0x48fd, {0x9e, 0xdb, 0x01, 0x42, 0x2e, 0xf0, 0xd7, 0xab}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_READY_TO_BOOT = {
    0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_AFTER_READY_TO_BOOT = {
    0x3a2a00ad, 0x98b9, 0x4cdf, {0xa4, 0x78, 0x70, 0x27, 0x77, 0xf1, 0xc1, 0x0b}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_RESET_SYSTEM = {
    0x62da6a56, 0x13fb, 0x485a, {0xa8, 0xda, 0xa3, 0xdd, 0x79, 0x12, 0xcb, 0x6b}};

typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl,
                                             EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                                             EFI_EVENT* Event);
// TriggerTime counts units of 100 ns, while Stall takes microseconds: one second is 10,000,000
// here and 1,000,000 there. TimerCancel stops the timer without closing the event.
typedef EFI_STATUS(EFIAPI* EFI_SET_TIMER)(EFI_EVENT Event, EFI_TIMER_DELAY Type,
                                          UINT64 TriggerTime);
// Index receives the position in the Event array of the event that ended the wait. The call blocks
// and is allowed only at TPL_APPLICATION; CheckEvent polls a single event without blocking.
typedef EFI_STATUS(EFIAPI* EFI_WAIT_FOR_EVENT)(UINTN NumberOfEvents, EFI_EVENT* Event,
                                               UINTN* Index);
typedef EFI_STATUS(EFIAPI* EFI_SIGNAL_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CHECK_EVENT)(EFI_EVENT Event);
// Differs from CreateEvent in the const context and in EventGroup, which is null for an event that
// belongs to no group.
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT_EX)(UINT32 Type, EFI_TPL NotifyTpl,
                                                EFI_EVENT_NOTIFY NotifyFunction,
                                                const VOID* NotifyContext,
                                                const EFI_GUID* EventGroup, EFI_EVENT* Event);

// ---- Protocol handler services ---------------------------------------------------------------
enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE };

// The choice decides which LocateHandle arguments count: AllHandles uses neither Protocol nor
// SearchKey, ByRegisterNotify uses SearchKey and ByProtocol uses Protocol.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x00000001;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x00000002;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x00000004;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x00000008;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x00000010;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x00000020;

// Two pointers and two UINT32 with no padding: 8 + 8 + 4 + 4 = 24 bytes on x64 and 4 * 4 = 16 on
// IA32.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};

// Handle is read and written: when *Handle is null a new handle is created and stored there.
// InstallCollation starts from a null handle in the same way with the multiple-interface service.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE* Handle,
                                                           const EFI_GUID* Protocol,
                                                           EFI_INTERFACE_TYPE InterfaceType,
                                                           VOID* Interface);
typedef EFI_STATUS(EFIAPI* EFI_REINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle,
                                                             const EFI_GUID* Protocol,
                                                             VOID* OldInterface,
                                                             VOID* NewInterface);
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle,
                                                             const EFI_GUID* Protocol,
                                                             VOID* Interface);
typedef EFI_STATUS(EFIAPI* EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                VOID** Interface);
// Registration receives a key, not an interface; it is passed back later as SearchKey with
// ByRegisterNotify or as the Registration of LocateProtocol.
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID* Protocol, EFI_EVENT Event,
                                                         VOID** Registration);
// BufferSize is in bytes, not handles, and the caller supplies Buffer. Divide the returned size by
// sizeof(EFI_HANDLE) to get a count.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE)(EFI_LOCATE_SEARCH_TYPE SearchType,
                                              const EFI_GUID* Protocol, VOID* SearchKey,
                                              UINTN* BufferSize, EFI_HANDLE* Buffer);
// *DevicePath is advanced to the part that the found handle does not cover, so pass a copy of the
// pointer if the start of the path is still needed, for instance to free it.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_DEVICE_PATH)(const EFI_GUID* Protocol,
                                                   EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                                   EFI_HANDLE* Device);
// A null Table removes the entry for Guid. The table is stored by address, so its memory has to
// outlive the call.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_CONFIGURATION_TABLE)(const EFI_GUID* Guid, VOID* Table);
// DriverImageHandle is a list closed by a null handle, or null for no preference; it is not a
// pointer to one handle.
typedef EFI_STATUS(EFIAPI* EFI_CONNECT_CONTROLLER)(
    EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
    const EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, BOOLEAN Recursive);
typedef EFI_STATUS(EFIAPI* EFI_DISCONNECT_CONTROLLER)(EFI_HANDLE ControllerHandle,
                                                      EFI_HANDLE DriverImageHandle,
                                                      EFI_HANDLE ChildHandle);
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                              VOID** Interface, EFI_HANDLE AgentHandle,
                                              EFI_HANDLE ControllerHandle, UINT32 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                               EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle);
// The service allocates the entry array and the caller releases it with FreePool.
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL_INFORMATION)(
    EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
    UINTN* EntryCount);
// Only the array of pointers belongs to the caller, who frees it with FreePool; the GUIDs it
// points to must not be freed.
typedef EFI_STATUS(EFIAPI* EFI_PROTOCOLS_PER_HANDLE)(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                                     UINTN* ProtocolBufferCount);
// Unlike LocateHandle, this allocates the buffer, which the caller frees with FreePool, and
// NoHandles is a number of handles, not bytes.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE_BUFFER)(EFI_LOCATE_SEARCH_TYPE SearchType,
                                                     const EFI_GUID* Protocol, VOID* SearchKey,
                                                     UINTN* NoHandles, EFI_HANDLE** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, VOID* Registration,
                                                VOID** Interface);
// The variable arguments are (const EFI_GUID*, VOID*) pairs closed by a null GUID pointer.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE* Handle, ...);
// Takes the handle itself, where the install call takes its address. The pairs again end with a
// null pointer, which should be written nullptr as in InstallCollation: a bare 0 would pass
// through the ellipsis as an int, narrower than a pointer on x64.
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE Handle, ...);

// ---- Image services --------------------------------------------------------------------------
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_LOAD)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                           const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                           const VOID* SourceBuffer, UINTN SourceSize,
                                           EFI_HANDLE* ImageHandle);
// Returns when the image returns or calls Exit, with that image's status. ExitData, if any is
// given, is pool memory that the caller frees.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_START)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                            CHAR16** ExitData);
typedef EFI_STATUS(EFIAPI* EFI_EXIT)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus,
                                     UINTN ExitDataSize, CHAR16* ExitData);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap. Any allocation or free in between can change the
// map and make the key stale, so fetch the map again and retry when the call refuses it.
typedef EFI_STATUS(EFIAPI* EFI_EXIT_BOOT_SERVICES)(EFI_HANDLE ImageHandle, UINTN MapKey);

// ---- Miscellaneous services ------------------------------------------------------------------
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_MONOTONIC_COUNT)(UINT64* Count);
typedef EFI_STATUS(EFIAPI* EFI_STALL)(UINTN Microseconds);
// Timeout is in seconds, and 0 switches the watchdog off.
typedef EFI_STATUS(EFIAPI* EFI_SET_WATCHDOG_TIMER)(UINTN Timeout, UINT64 WatchdogCode,
                                                   UINTN DataSize, const CHAR16* WatchdogData);
typedef EFI_STATUS(EFIAPI* EFI_CALCULATE_CRC32)(const VOID* Data, UINTN DataSize, UINT32* Crc32);
typedef VOID(EFIAPI* EFI_COPY_MEM)(VOID* Destination, const VOID* Source, UINTN Length);
// Size comes before Value, the reverse of memset; swapped arguments would still compile.
typedef VOID(EFIAPI* EFI_SET_MEM)(VOID* Buffer, UINTN Size, UINT8 Value);

// ---- The table -------------------------------------------------------------------------------
inline constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ULL;  // "BOOTSERV"
// The major version sits in the upper 16 bits and the minor below: 0x20000 | 70 is 0x20046.
inline constexpr UINT32 EFI_BOOT_SERVICES_REVISION = (2 << 16) | 70;          // 2.70

// Images call through fixed offsets, so the order of members is the binary interface: moving,
// removing or inserting one makes images call the wrong service. After the 24-byte header come 44
// pointer-sized slots: 24 + 44 * 8 = 376 bytes on x64 and 24 + 44 * 4 = 200 on IA32.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;

  // Task priority services
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;

  // Memory services
  EFI_ALLOCATE_PAGES AllocatePages;
  EFI_FREE_PAGES FreePages;
  EFI_GET_MEMORY_MAP GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;

  // Event and timer services
  EFI_CREATE_EVENT CreateEvent;
  EFI_SET_TIMER SetTimer;
  EFI_WAIT_FOR_EVENT WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  EFI_CHECK_EVENT CheckEvent;

  // Protocol handler services
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Not a service, but the slot must stay: without it RegisterProtocolNotify and everything after
  // it would move up by one pointer.
  VOID* Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  EFI_LOCATE_HANDLE LocateHandle;
  EFI_LOCATE_DEVICE_PATH LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;

  // Image services
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  EFI_IMAGE_UNLOAD UnloadImage;
  EFI_EXIT_BOOT_SERVICES ExitBootServices;

  // Miscellaneous services
  EFI_GET_NEXT_MONOTONIC_COUNT GetNextMonotonicCount;
  EFI_STALL Stall;
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;

  // Driver support services
  EFI_CONNECT_CONTROLLER ConnectController;
  EFI_DISCONNECT_CONTROLLER DisconnectController;

  // Open and close protocol services
  EFI_OPEN_PROTOCOL OpenProtocol;
  EFI_CLOSE_PROTOCOL CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION OpenProtocolInformation;

  // Library services
  EFI_PROTOCOLS_PER_HANDLE ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  // InstallCollation calls through this member, so it has to be filled in before the collation
  // protocols are installed.
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;

  // 32-bit CRC services
  EFI_CALCULATE_CRC32 CalculateCrc32;

  // Miscellaneous services
  EFI_COPY_MEM CopyMem;
  EFI_SET_MEM SetMem;
  // The last slot, at 24 + 43 * 8 = 368 on x64.
  EFI_CREATE_EVENT_EX CreateEventEx;
};

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(EFI_MEMORY_TYPE) == 4 && sizeof(EFI_ALLOCATE_TYPE) == 4, "enum size");
// 4 bytes of Type, 4 of padding and four 8-byte fields make 40. With the 4-byte alignment i386
// Linux gives plain 64-bit integers it would be 36, and the host and the images would disagree.
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40, "EFI_MEMORY_DESCRIPTOR size");
static_assert(__builtin_offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8, "PhysicalStart");
static_assert(__builtin_offsetof(EFI_MEMORY_DESCRIPTOR, Attribute) == 32, "Attribute");
static_assert(sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY) == (sizeof(void*) == 8 ? 24 : 16),
              "EFI_OPEN_PROTOCOL_INFORMATION_ENTRY size");
static_assert(__builtin_offsetof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY, OpenCount) ==
                  (sizeof(void*) == 8 ? 20 : 12),
              "EFI_OPEN_PROTOCOL_INFORMATION_ENTRY.OpenCount");
static_assert(sizeof(EFI_BOOT_SERVICES) == (sizeof(void*) == 8 ? 376 : 200),
              "EFI_BOOT_SERVICES size");
// Shows that the header takes 24 bytes on both widths; the offsets checked below are 24 plus the
// slot number times the pointer size.
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 24, "RaiseTPL");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == (sizeof(void*) == 8 ? 64 : 44),
              "AllocatePool");
// Slot 16: 24 + 16 * 8 = 152 and 24 + 16 * 4 = 88. The checks are spread over the table, so a
// failure also narrows down where a member was added or lost.
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) ==
                  (sizeof(void*) == 8 ? 152 : 88),
              "HandleProtocol");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LoadImage) == (sizeof(void*) == 8 ? 200 : 112),
              "LoadImage");
// Slot 32, beyond Reserved: 24 + 32 * 8 = 280 and 24 + 32 * 4 = 152.
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, OpenProtocol) ==
                  (sizeof(void*) == 8 ? 280 : 152),
              "OpenProtocol");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) ==
                  (sizeof(void*) == 8 ? 320 : 172),
              "LocateProtocol");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CalculateCrc32) ==
                  (sizeof(void*) == 8 ? 344 : 184),
              "CalculateCrc32");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEventEx) ==
                  (sizeof(void*) == 8 ? 368 : 196),
              "CreateEventEx");
