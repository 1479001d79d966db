// The system table, the boot services table and the runtime services table.
//
// The areas fill their members from their Install functions; this file sets the headers, the
// firmware's name and revision, and afterwards gives every member still null a stub that says
// which service is missing, so an image calling it gets EFI_UNSUPPORTED instead of a jump to 0.
#include "hostfw/system_table.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"

namespace hostfw {

// Holds the three UEFI tables as zero-initialized globals and completes them in two steps.
// InitializeSystemTable writes the headers, the firmware's vendor and revision, and the pointers
// from the system table to the other two; FillUnimplementedServices later plugs the service slots
// that are still null. SERVICE_SLOTS drives the second step: an entry's index ties together its
// offset, its name, its stub and its Reported flag. Both steps end by recomputing the checksums,
// and code that changes a table member afterwards has to call UpdateTableChecksums again, because
// each CRC covers its whole table.
EFI_SYSTEM_TABLE SystemTable;
EFI_BOOT_SERVICES BootServices;
EFI_RUNTIME_SERVICES RuntimeServices;

namespace {

constexpr const char* DEFAULT_VENDOR = "UEFI Host Firmware";
constexpr UINT32 DEFAULT_REVISION = 0x00010000;

// ---- CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320) ------------------------------------

struct CRC_TABLE {
  uint32_t entries[256];
};
constexpr CRC_TABLE MakeCrcTable() {
  CRC_TABLE table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One round per bit of the index: a 1 shifted out at the bottom folds the polynomial in. For n
    // = 128 seven rounds only shift, leaving 1, and the eighth gives entries[128] = 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table.entries[n] = c;
  }
  return table;
}
constexpr CRC_TABLE CRC_ENTRIES = MakeCrcTable();

// ---- Stubs for the services no area provides -----------------------------------------------

enum TABLE_KIND { BOOT_TABLE, RUNTIME_TABLE };
struct SERVICE_SLOT {
  TABLE_KIND table;
  size_t offset;
  const char* name;
};
#define BOOT_SLOT(member) {BOOT_TABLE, offsetof(EFI_BOOT_SERVICES, member), #member}
#define RUNTIME_SLOT(member) {RUNTIME_TABLE, offsetof(EFI_RUNTIME_SERVICES, member), #member}
// The order is free, since each entry carries its own offset, but a service member added to either
// table needs an entry here or the size check below stops the build.
constexpr SERVICE_SLOT SERVICE_SLOTS[] = {
    BOOT_SLOT(RaiseTPL),
    BOOT_SLOT(RestoreTPL),
    BOOT_SLOT(AllocatePages),
    BOOT_SLOT(FreePages),
    BOOT_SLOT(GetMemoryMap),
    BOOT_SLOT(AllocatePool),
    BOOT_SLOT(FreePool),
    BOOT_SLOT(CreateEvent),
    BOOT_SLOT(SetTimer),
    BOOT_SLOT(WaitForEvent),
    BOOT_SLOT(SignalEvent),
    BOOT_SLOT(CloseEvent),
    BOOT_SLOT(CheckEvent),
    BOOT_SLOT(InstallProtocolInterface),
    BOOT_SLOT(ReinstallProtocolInterface),
    BOOT_SLOT(UninstallProtocolInterface),
    BOOT_SLOT(HandleProtocol),
    BOOT_SLOT(RegisterProtocolNotify),
    BOOT_SLOT(LocateHandle),
    BOOT_SLOT(LocateDevicePath),
    BOOT_SLOT(InstallConfigurationTable),
    BOOT_SLOT(LoadImage),
    BOOT_SLOT(StartImage),
    BOOT_SLOT(Exit),
    BOOT_SLOT(UnloadImage),
    BOOT_SLOT(ExitBootServices),
    BOOT_SLOT(GetNextMonotonicCount),
    BOOT_SLOT(Stall),
    BOOT_SLOT(SetWatchdogTimer),
    BOOT_SLOT(ConnectController),
    BOOT_SLOT(DisconnectController),
    BOOT_SLOT(OpenProtocol),
    BOOT_SLOT(CloseProtocol),
    BOOT_SLOT(OpenProtocolInformation),
    BOOT_SLOT(ProtocolsPerHandle),
    BOOT_SLOT(LocateHandleBuffer),
    BOOT_SLOT(LocateProtocol),
    BOOT_SLOT(InstallMultipleProtocolInterfaces),
    BOOT_SLOT(UninstallMultipleProtocolInterfaces),
    BOOT_SLOT(CalculateCrc32),
    BOOT_SLOT(CopyMem),
    BOOT_SLOT(SetMem),
    BOOT_SLOT(CreateEventEx),
    RUNTIME_SLOT(GetTime),
    RUNTIME_SLOT(SetTime),
    RUNTIME_SLOT(GetWakeupTime),
    RUNTIME_SLOT(SetWakeupTime),
    RUNTIME_SLOT(SetVirtualAddressMap),
    RUNTIME_SLOT(ConvertPointer),
    RUNTIME_SLOT(GetVariable),
    RUNTIME_SLOT(GetNextVariableName),
    RUNTIME_SLOT(SetVariable),
    RUNTIME_SLOT(GetNextHighMonotonicCount),
    RUNTIME_SLOT(ResetSystem),
    RUNTIME_SLOT(UpdateCapsule),
    RUNTIME_SLOT(QueryCapsuleCapabilities),
    RUNTIME_SLOT(QueryVariableInfo),
};
#undef BOOT_SLOT
#undef RUNTIME_SLOT
constexpr size_t SLOT_COUNT = sizeof(SERVICE_SLOTS) / sizeof(SERVICE_SLOTS[0]);
// Every function member of the tables has a slot (the boot table's Reserved is no service).
static_assert(SLOT_COUNT == (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*) - 1 +
                                (sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*));

// One flag per slot, so a service called in a loop is reported once and not on each call.
bool Reported[SLOT_COUNT];

// Both calling conventions leave the arguments to the caller, so one argument-less stub serves
// any signature (and a void service ignores the status it returns).
template <size_t I>
EFI_STATUS EFIAPI UnimplementedService() {
  if (!Reported[I]) {
    Reported[I] = true;
    std::fprintf(stderr, "uefi-host: unimplemented service %s\n", SERVICE_SLOTS[I].name);
  }
  return EFI_UNSUPPORTED;
}
using STUB = EFI_STATUS(EFIAPI*)();
// Expands to one instantiation per index, so STUBS[i] reports the name in SERVICE_SLOTS[i]. The
// index has to be a template argument because a stub receives nothing at run time that tells which
// slot it was called through.
template <size_t... I>
constexpr auto MakeStubs(std::index_sequence<I...>) {
  return std::array<STUB, sizeof...(I)>{&UnimplementedService<I>...};
}
constexpr auto STUBS = MakeStubs(std::make_index_sequence<SLOT_COUNT>());

// Gives the address of the member itself, not the function pointer stored in it. The offsets count
// from the start of the table, header included.
void* SlotAddress(const SERVICE_SLOT& slot) {
  char* table = slot.table == BOOT_TABLE ? reinterpret_cast<char*>(&BootServices)
                                         : reinterpret_cast<char*>(&RuntimeServices);
  return table + slot.offset;
}

// ---- Header set-up ---------------------------------------------------------------------------

void SetHeader(EFI_TABLE_HEADER* header, UINT64 signature, UINT32 revision, UINT32 size) {
  header->Signature = signature;
  header->Revision = revision;
  header->HeaderSize = size;
  header->CRC32 = 0;
  header->Reserved = 0;
}

// The CRC field lies inside the bytes being summed, so it is zeroed first; otherwise the previous
// checksum would feed into the new one. HeaderSize must already be set by SetHeader, as it decides
// how many bytes are covered.
void HeaderChecksum(EFI_TABLE_HEADER* header) {
  header->CRC32 = 0;
  header->CRC32 = Crc32(header, header->HeaderSize);
}

// The copy is runtime services data, so the text the table points to outlives boot services.
// Without an arena the result points into one shared string, which a later fallback call
// overwrites.
const CHAR16* ArenaText(const std::u16string& text) {
  static std::u16string fallback;  // the memory area is missing (unit tests of other areas)
  size_t bytes = (text.size() + 1) * sizeof(CHAR16);
  auto* copy = static_cast<CHAR16*>(ArenaAllocate(bytes, EfiRuntimeServicesData));
  if (!copy) {
    fallback = text;
    return fallback.c_str();
  }
  std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

}  // namespace

// Starts from all ones and inverts the result, so empty input gives 0 and the ASCII digits
// "123456789" give 0xCBF43926.
uint32_t Crc32(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = CRC_ENTRIES.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The settings are read before any table is written, so a bad one fails with the tables untouched.
// A missing firmware section, or a missing key in it, keeps the default.
void InitializeSystemTable(const Machine& machine) {
  std::string vendor = DEFAULT_VENDOR;
  UINT32 revision = DEFAULT_REVISION;
  if (machine.is_object() && machine.contains("firmware")) {
    const Machine& section = machine["firmware"];
    if (!section.is_object()) FailSetup("machine: \"firmware\" must be an object");
    for (const auto& [key, value] : section.items()) {
      if (key == "vendor") {
        if (!value.is_string()) FailSetup("machine: firmware.vendor must be a text");
        vendor = value.get<std::string>();
      } else if (key == "revision") {
        // The type test comes first, so negative numbers and fractions are refused before the
        // conversion. The range test keeps the cast below from truncating: 4294967296 would
        // otherwise become 0.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu)
          FailSetup("machine: firmware.revision must be a number from 0 to 4294967295");
        revision = UINT32(value.get<uint64_t>());
      } else {
        FailSetup("machine: unknown firmware setting " + Quote(key));
      }
    }
  }

  SetHeader(&SystemTable.Hdr, EFI_SYSTEM_TABLE_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION,
            sizeof(EFI_SYSTEM_TABLE));
  SetHeader(&BootServices.Hdr, EFI_BOOT_SERVICES_SIGNATURE, EFI_BOOT_SERVICES_REVISION,
            sizeof(EFI_BOOT_SERVICES));
  SetHeader(&RuntimeServices.Hdr, EFI_RUNTIME_SERVICES_SIGNATURE, EFI_RUNTIME_SERVICES_REVISION,
            sizeof(EFI_RUNTIME_SERVICES));
  SystemTable.FirmwareVendor = ArenaText(Utf8ToUcs2(vendor));
  SystemTable.FirmwareRevision = revision;
  SystemTable.BootServices = &BootServices;
  SystemTable.RuntimeServices = &RuntimeServices;
  UpdateTableChecksums();
}

// Belongs after the areas have installed their services. Slots already filled are left alone, so a
// repeated call changes nothing.
void FillUnimplementedServices() {
  for (size_t i = 0; i < SLOT_COUNT; ++i) {
    void* slot = SlotAddress(SERVICE_SLOTS[i]);
    void* present = nullptr;
    // The members have many different function pointer types, so the slot is read and written as
    // raw bytes instead of through a cast to each type.
    std::memcpy(&present, slot, sizeof present);
    if (!present) std::memcpy(slot, &STUBS[i], sizeof(STUB));
  }
  UpdateTableChecksums();
}

// The order of the three does not matter: the system table's checksum covers its pointers to the
// other tables, not their contents.
void UpdateTableChecksums() {
  HeaderChecksum(&BootServices.Hdr);
  HeaderChecksum(&RuntimeServices.Hdr);
  HeaderChecksum(&SystemTable.Hdr);
}

}  // namespace hostfw
