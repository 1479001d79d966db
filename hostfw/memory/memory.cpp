// Memory services: the "physical" arena, its pages and its memory map.
//
// The arena is one mapping below 4 GiB (images are loaded into it, so it is executable), cut into
// 4 KiB pages. Each page records its memory type and who holds it; the memory map is the run-length
// form of that array. The pool (memory_pool.cpp) takes its pages from here.
#include <sys/mman.h>

#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostfw/firmware.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory_arena.h"

namespace hostfw {
namespace {

// The descriptor size firmware commonly reports: larger than the record, so callers that step by
// sizeof(EFI_MEMORY_DESCRIPTOR) instead of DescriptorSize are caught.
constexpr UINTN DESCRIPTOR_SIZE = 48;
// A multiple of 8 keeps the 64-bit fields of each descriptor aligned when the caller's buffer is.
// The strict inequality keeps a step by the record's own size wrong.
static_assert(DESCRIPTOR_SIZE % 8 == 0 && DESCRIPTOR_SIZE > sizeof(EFI_MEMORY_DESCRIPTOR));
constexpr UINT32 DESCRIPTOR_VERSION = 1;
// Ordinary RAM: uncached, write-combining, write-through and write-back all possible.
constexpr UINT64 RAM_ATTRIBUTES = 0x1 | 0x2 | 0x4 | 0x8;
constexpr uint8_t FREED_PAGE_FILL = 0xAF;

constexpr UINT32 CONVENTIONAL_MEMORY = 7;
constexpr UINT32 PERSISTENT_MEMORY = 14;
constexpr UINT32 FIRST_UNDEFINED_TYPE = 15;  // unaccepted memory and the reserved range after it
constexpr UINT32 FIRST_OEM_TYPE = 0x70000000;

// Enough to show what went wrong; a run that overwrites thousands of blocks still counts them all.
constexpr size_t KEPT_FAULT_REPORTS = 256;

constexpr unsigned MIN_SIZE_MB = 16;
constexpr unsigned MAX_SIZE_MB = 1536;  // MAP_32BIT reaches only the low 2 GiB

struct MEMORY_SETTINGS {
  unsigned size_mb = 256;
  bool guard = false;
  uint64_t fail_allocation = 0;  // 0: none
};

// The default value is a free page: conventional memory held by nobody. ReleasePages restores
// exactly this, and IsAllocatableType refuses the conventional type, so a page held through the
// page services never shows as free in the memory map.
struct PAGE_STATE {
  UINT32 type = CONVENTIONAL_MEMORY;
  arena::PAGE_USE use = arena::PAGE_FREE;
};

// Page i covers the 4 KiB at base + i * ARENA_PAGE_SIZE. `pages`, `free_by_start` and
// `free_by_length` describe the same state three ways, so a change to one has to be made in the
// others before the next search.
struct ARENA {
  uint8_t* base = nullptr;
  size_t bytes = 0;
  std::vector<PAGE_STATE> pages;
  // The free runs of pages, kept beside `pages` so that a search never walks page by page: by
  // start (to join neighbours) and by length and then from the top (the best fit first, and of
  // runs of one length the highest, so a fresh arena is used top-down as firmware does).
  std::map<UINTN, UINTN> free_by_start;
  // The second member falls as the start rises, so ascending order visits the higher of two equal
  // runs first. In an arena of 8 pages, runs of 3 at pages 0 and 5 are stored as (3, 8) and (3,
  // 3), and the one at page 5 is met first.
  std::set<std::pair<UINTN, UINTN>> free_by_length;  // (length, PageCount() - start)
  UINTN map_key = 1;
  MEMORY_SETTINGS settings;
  uint64_t allocations_counted = 0;
  bool image_accounting = false;  // BeginImageAccounting was called: the image is loaded
  MEMORY_REPORT report{};
  std::vector<std::string> fault_reports;
};
ARENA Arena;

uintptr_t BaseAddress() { return reinterpret_cast<uintptr_t>(Arena.base); }
UINTN PageCount() { return Arena.pages.size(); }

// ---- Settings -------------------------------------------------------------------------------

// Decimal digits only: strtoull alone would take "-1" and "1e9" for numbers it never said.
uint64_t ParseCount(const char* text, const char* what) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  // The first character is checked because strtoull skips leading blanks and accepts a sign. The
  // check on `end` rejects trailing text, and ERANGE a value too large for 64 bits, which strtoull
  // would otherwise clamp to its maximum.
  if (*text < '0' || *text > '9' || *end != '\0' || errno == ERANGE)
    FailSetup(std::string(what) + " must be a whole number, not " + Quote(text));
  return value;
}

// Starts from the defaults, applies the machine's "memory" section and then the environment, so a
// variable wins over the machine description. A variable that is set but empty counts as unset.
MEMORY_SETTINGS ReadSettings(const Machine& machine) {
  MEMORY_SETTINGS settings;
  if (machine.is_object() && machine.contains("memory")) {
    const Machine& section = machine["memory"];
    if (!section.is_object()) FailSetup("machine: \"memory\" must be an object");
    for (const auto& [key, value] : section.items()) {
      if (key == "size_mb") {
        if (!value.is_number_unsigned() || value.get<uint64_t>() < MIN_SIZE_MB ||
            value.get<uint64_t>() > MAX_SIZE_MB)
          FailSetup("machine: memory.size_mb must be a number from " + std::to_string(MIN_SIZE_MB) +
                    " to " + std::to_string(MAX_SIZE_MB));
        // The range was checked on the 64-bit value, so narrowing it here loses nothing.
        settings.size_mb = value.get<unsigned>();
      } else if (key == "guard") {
        if (!value.is_boolean()) FailSetup("machine: memory.guard must be true or false");
        settings.guard = value.get<bool>();
      } else if (key == "fail_allocation") {
        if (!value.is_number_unsigned())
          FailSetup("machine: memory.fail_allocation must be a whole number");
        settings.fail_allocation = value.get<uint64_t>();
      } else {
        // An unknown key stops the setup, so a misspelt setting cannot be silently ignored.
        FailSetup("machine: unknown memory setting " + Quote(key));
      }
    }
  }
  // "0" turns guard mode off even if the machine asked for it; any other non-empty text turns it
  // on.
  if (const char* guard = std::getenv("UEFI_HOST_GUARD"); guard && *guard)
    settings.guard = std::strcmp(guard, "0") != 0;
  if (const char* fail = std::getenv("UEFI_HOST_FAIL_ALLOC"); fail && *fail)
    settings.fail_allocation = ParseCount(fail, "UEFI_HOST_FAIL_ALLOC");
  return settings;
}

// Replaces the previous arena, if there is one: every pointer into the old mapping is dead
// afterwards. Only the mapping is renewed here; the page array and free runs still describe the
// old one until InstallMemoryServices rebuilds them.
void MapArena(size_t bytes) {
  if (Arena.base) munmap(Arena.base, Arena.bytes);
  constexpr int protection = PROT_READ | PROT_WRITE | PROT_EXEC;
  constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  void* base = MAP_FAILED;
#if defined(__x86_64__)
  base = mmap(nullptr, bytes, protection, flags | MAP_32BIT, -1, 0);
  if (base == MAP_FAILED)  // some kernels refuse MAP_32BIT with large sizes: try a low hint
    base = mmap(reinterpret_cast<void*>(0x10000000), bytes, protection, flags, -1, 0);
  // Without MAP_FIXED the address is only a hint and the kernel may map elsewhere, so the result
  // is checked. The end is compared, not the start, because the whole arena must lie below 4 GiB.
  if (base != MAP_FAILED && reinterpret_cast<uintptr_t>(base) + bytes > 0x100000000ull) {
    munmap(base, bytes);
    base = MAP_FAILED;
  }
#else
  base = mmap(nullptr, bytes, protection, flags, -1, 0);
#endif
  if (base == MAP_FAILED)
    FailSetup("cannot map " + std::to_string(bytes >> 20) + " MiB of memory below 4 GiB");
  Arena.base = static_cast<uint8_t*>(base);
  Arena.bytes = bytes;
}

// ---- Pages ----------------------------------------------------------------------------------

bool RunIsFree(UINTN first, UINTN count) {
  for (UINTN i = first; i < first + count; ++i)
    if (Arena.pages[i].use != arena::PAGE_FREE) return false;
  return true;
}

// The length index stores the distance from the end of the arena, so PageCount() must be the same
// when a run is added and when it is dropped. A resized arena needs both indexes cleared first.
void AddFreeRun(UINTN start, UINTN length) {
  Arena.free_by_start[start] = length;
  Arena.free_by_length.insert({length, PageCount() - start});
}

void DropFreeRun(std::map<UINTN, UINTN>::iterator run) {
  // The length entry goes first: its key is read through `run`, which the erase on the next line
  // invalidates.
  Arena.free_by_length.erase({run->second, PageCount() - run->first});
  Arena.free_by_start.erase(run);
}

// Pages [first, first + count), all free, become used.
void TakeFromFreeRuns(UINTN first, UINTN count) {
  // upper_bound finds the first run starting after `first`, so the one before it is the run that
  // contains `first`. The caller guarantees that such a run exists and covers the whole range.
  auto run = std::prev(Arena.free_by_start.upper_bound(first));
  const UINTN start = run->first;
  const UINTN end = run->first + run->second;
  DropFreeRun(run);
  // What is left on either side goes back as runs of its own. Taking pages 4 and 5 from a run of
  // 16 at page 0 leaves 4 pages at 0 and 10 at 6.
  if (first > start) AddFreeRun(start, first - start);
  if (first + count < end) AddFreeRun(first + count, end - (first + count));
}

// Pages [first, first + count), all used, become free, joined with the free runs beside them.
void ReturnToFreeRuns(UINTN first, UINTN count) {
  // `next` is the first free run after the returned pages. With free runs of 4 at page 0 and 10 at
  // page 6, returning pages 4 and 5 first joins the upper run (12 pages at 4), then the lower one
  // (16 pages at 0).
  auto next = Arena.free_by_start.lower_bound(first);
  if (next != Arena.free_by_start.end() && next->first == first + count) {
    count += next->second;
    // Step past the run before dropping it, since erasing invalidates its iterator. The run before
    // `next` is then the lower neighbour, if there is one.
    next = std::next(next);
    DropFreeRun(std::prev(next));
  }
  if (next != Arena.free_by_start.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == first) {
      first = before->first;
      count += before->second;
      DropFreeRun(before);
    }
  }
  AddFreeRun(first, count);
}

// Where `count` free pages ending at or below page `limit` are taken from: the top of the
// shortest free run that holds them; PageCount() if none does.
UINTN FindFreeRunBelow(UINTN limit, UINTN count) {
  // Starting at {count, 0} skips every run that is too short. A longer run can still fail because
  // `limit` cuts it off, so the search goes on to the next one.
  for (auto run = Arena.free_by_length.lower_bound({count, 0}); run != Arena.free_by_length.end();
       ++run) {
    const UINTN start = PageCount() - run->second;
    const UINTN end = std::min(start + run->first, limit);
    // With runs of 3 at pages 0 and 5 of 8, a request for 2 pages gets page 6. With a limit of 6
    // the upper run offers only page 5, so the lower one gives page 1.
    if (end >= start + count) return end - count;
  }
  return PageCount();
}

// Turns an address into a page index if it is page-aligned relative to the base and all `pages`
// fit in the arena; otherwise `index` is left untouched.
bool PageIndexOf(EFI_PHYSICAL_ADDRESS address, UINTN pages, UINTN* index) {
  if (address < BaseAddress() || (address - BaseAddress()) % ARENA_PAGE_SIZE) return false;
  UINT64 first = (address - BaseAddress()) / ARENA_PAGE_SIZE;
  // Comparing against the pages that remain, rather than adding `first` and `pages`, keeps a huge
  // count from wrapping around.
  if (first > PageCount() || pages > PageCount() - first) return false;
  *index = static_cast<UINTN>(first);
  return true;
}

// ---- Services -------------------------------------------------------------------------------

EFI_STATUS EFIAPI AllocatePagesService(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                       UINTN Pages, EFI_PHYSICAL_ADDRESS* Memory) {
  if (!Memory || Pages == 0 || !arena::IsAllocatableType(MemoryType)) return EFI_INVALID_PARAMETER;
  if (Type != AllocateAnyPages && Type != AllocateMaxAddress && Type != AllocateAddress)
    return EFI_INVALID_PARAMETER;
  EFI_PHYSICAL_ADDRESS address = ReadUnaligned<uint64_t>(Memory);
  if (Type == AllocateAddress && address % ARENA_PAGE_SIZE) return EFI_INVALID_PARAMETER;
  // Asked only after the parameter checks, so a call with invalid arguments does not use up a
  // number in the failure count.
  if (arena::TakeInjectedFailure()) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = arena::ClaimPages(Type, MemoryType, Pages, &address, arena::PAGE_SERVICE);
  // The caller's address is written only on success; a failed call leaves it as it was.
  if (status == EFI_SUCCESS) WriteUnaligned<uint64_t>(Memory, address);
  return status;
}

EFI_STATUS EFIAPI FreePagesService(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  if (Pages == 0 || Memory % ARENA_PAGE_SIZE) return EFI_INVALID_PARAMETER;
  UINTN first = 0;
  // Each page must be held by the page services, so pool pages, free pages and addresses outside
  // the arena are all refused before anything changes. Allocation boundaries are not recorded:
  // part of an allocation, or several adjacent ones, can be freed in one call.
  bool held = PageIndexOf(Memory, Pages, &first);
  for (UINTN i = first; held && i < first + Pages; ++i)
    held = Arena.pages[i].use == arena::PAGE_SERVICE;
  if (!held) {
    ++Arena.report.bad_frees;
    arena::ReportFault("FreePages(0x%llx, %llu): not allocated by AllocatePages",
                       static_cast<unsigned long long>(Memory),
                       static_cast<unsigned long long>(Pages));
    return EFI_NOT_FOUND;
  }
  if (Arena.settings.guard)
    std::memset(Arena.base + first * ARENA_PAGE_SIZE, FREED_PAGE_FILL, Pages * ARENA_PAGE_SIZE);
  arena::ReleasePages(static_cast<uintptr_t>(Memory), Pages);
  return EFI_SUCCESS;
}

// Only the type separates runs, not the holder. This must split the array just as the loop in
// GetMemoryMapService does, because the buffer check there relies on this count.
UINTN CountMapRuns() {
  UINTN runs = 0;
  for (UINTN i = 0; i < PageCount(); ++i)
    if (i == 0 || Arena.pages[i].type != Arena.pages[i - 1].type) ++runs;
  return runs;
}

EFI_STATUS EFIAPI GetMemoryMapService(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                                      UINTN* MapKey, UINTN* DescriptorSize,
                                      UINT32* DescriptorVersion) {
  if (!MemoryMapSize) return EFI_INVALID_PARAMETER;
  // Set before the size check, so a caller probing with a size of 0 also learns the descriptor
  // size along with the bytes needed.
  if (DescriptorSize) *DescriptorSize = DESCRIPTOR_SIZE;
  if (DescriptorVersion) *DescriptorVersion = DESCRIPTOR_VERSION;
  UINTN needed = CountMapRuns() * DESCRIPTOR_SIZE;
  if (*MemoryMapSize < needed) {
    *MemoryMapSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!MemoryMap) return EFI_INVALID_PARAMETER;
  auto* out = reinterpret_cast<uint8_t*>(MemoryMap);
  for (UINTN first = 0; first < PageCount();) {
    UINTN end = first + 1;
    while (end < PageCount() && Arena.pages[end].type == Arena.pages[first].type) ++end;
    EFI_MEMORY_DESCRIPTOR descriptor{};
    descriptor.Type = Arena.pages[first].type;
    descriptor.PhysicalStart = BaseAddress() + first * ARENA_PAGE_SIZE;
    descriptor.VirtualStart = 0;
    descriptor.NumberOfPages = end - first;
    descriptor.Attribute = RAM_ATTRIBUTES;
    // Clears the bytes beyond the record too, so the tail of each descriptor never holds what was
    // in the caller's buffer.
    std::memset(out, 0, DESCRIPTOR_SIZE);
    std::memcpy(out, &descriptor, sizeof(descriptor));
    out += DESCRIPTOR_SIZE;
    first = end;
  }
  *MemoryMapSize = needed;
  if (MapKey) *MapKey = Arena.map_key;
  return EFI_SUCCESS;
}

// Overlapping copies are allowed.
VOID EFIAPI CopyMemService(VOID* Destination, const VOID* Source, UINTN Length) {
  // memmove and memset do not accept null pointers even for zero bytes, so an empty request never
  // reaches them.
  if (Length) std::memmove(Destination, Source, Length);
}

VOID EFIAPI SetMemService(VOID* Buffer, UINTN Size, UINT8 Value) {
  if (Size) std::memset(Buffer, Value, Size);
}

}  // namespace

// ---- The page allocator shared with the pool ------------------------------------------------
namespace arena {

EFI_STATUS ClaimPages(EFI_ALLOCATE_TYPE placement, UINT32 type, UINTN pages,
                      EFI_PHYSICAL_ADDRESS* address, PAGE_USE use) {
  // Rejects oversized counts before any index arithmetic. The status follows the placement: a
  // fixed address that cannot be had is "not found", the others are out of resources.
  if (pages > PageCount())
    return placement == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  UINTN first = PageCount();
  if (placement == AllocateAddress) {
    // Neighbouring free runs are always joined, so pages that are all free lie within a single
    // run, as TakeFromFreeRuns needs.
    if (!PageIndexOf(*address, pages, &first) || !RunIsFree(first, pages)) return EFI_NOT_FOUND;
  } else {
    UINTN limit = PageCount();
    if (placement == AllocateMaxAddress) {
      EFI_PHYSICAL_ADDRESS highest = *address;
      if (highest < BaseAddress()) return EFI_OUT_OF_RESOURCES;
      // `highest` is the last byte allowed, hence the + 1. An offset of 0x1FFF from the base gives
      // 2 pages, while 0x1FFE gives 1.
      UINT64 reachable = (highest - BaseAddress() + 1) / ARENA_PAGE_SIZE;  // pages wholly below
      if (reachable < limit) limit = static_cast<UINTN>(reachable);
    }
    first = FindFreeRunBelow(limit, pages);
    if (first == PageCount()) return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN i = first; i < first + pages; ++i) Arena.pages[i] = {type, use};
  TakeFromFreeRuns(first, pages);
  *address = BaseAddress() + first * ARENA_PAGE_SIZE;
  NoteMapChange();
  return EFI_SUCCESS;
}

// Checks nothing: the caller must pass an aligned range inside the arena whose pages are all in
// use, otherwise the free runs would overlap.
void ReleasePages(uintptr_t address, UINTN pages) {
  UINTN first = (address - BaseAddress()) / ARENA_PAGE_SIZE;
  for (UINTN i = first; i < first + pages; ++i) Arena.pages[i] = PAGE_STATE{};
  ReturnToFreeRuns(first, pages);
  NoteMapChange();
}

bool IsAllocatableType(UINT32 type) {
  if (type >= FIRST_OEM_TYPE) return true;  // OEM and operating-system ranges
  return type < FIRST_UNDEFINED_TYPE && type != CONVENTIONAL_MEMORY && type != PERSISTENT_MEMORY;
}

bool GuardMode() { return Arena.settings.guard; }

bool TakeInjectedFailure() {
  // Loading the first image is the firmware's own setup: counting it would fail the setup itself.
  if (!Arena.image_accounting) return false;
  ++Arena.allocations_counted;
  // Numbers start at 1 and are compared for equality, so a setting of 3 lets two allocations
  // through, fails the third and lets later ones through again.
  if (Arena.settings.fail_allocation == 0 ||
      Arena.allocations_counted != Arena.settings.fail_allocation)
    return false;
  ++Arena.report.injected_failures;
  std::fprintf(stderr, "uefi-host: allocation %llu failed on purpose (fail_allocation)\n",
               static_cast<unsigned long long>(Arena.allocations_counted));
  return true;
}

void NoteMapChange() { ++Arena.map_key; }

MEMORY_REPORT& Report() { return Arena.report; }

void ReportFault(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "uefi-host: %s\n", text);
  // `text` holds at most 255 characters, so longer reports are cut. Past the limit on kept
  // reports, new ones still go to stderr.
  if (Arena.fault_reports.size() < KEPT_FAULT_REPORTS) Arena.fault_reports.push_back(text);
}

const char* MemoryTypeName(UINT32 type) {
  static constexpr const char* NAMES[] = {"EfiReservedMemoryType",
                                          "EfiLoaderCode",
                                          "EfiLoaderData",
                                          "EfiBootServicesCode",
                                          "EfiBootServicesData",
                                          "EfiRuntimeServicesCode",
                                          "EfiRuntimeServicesData",
                                          "EfiConventionalMemory",
                                          "EfiUnusableMemory",
                                          "EfiACPIReclaimMemory",
                                          "EfiACPIMemoryNVS",
                                          "EfiMemoryMappedIO",
                                          "EfiMemoryMappedIOPortSpace",
                                          "EfiPalCode",
                                          "EfiPersistentMemory"};
  // The table is indexed by the type's number, so its order matters. Types from 15 up to the OEM
  // range have no entry and come out as "invalid".
  if (type < sizeof(NAMES) / sizeof(NAMES[0])) return NAMES[type];
  return type >= 0x80000000u ? "OS-defined" : type >= FIRST_OEM_TYPE ? "OEM-defined" : "invalid";
}

}  // namespace arena

// ---- Host-side ------------------------------------------------------------------------------

bool ArenaContains(const void* address, size_t size) {
  auto start = reinterpret_cast<uintptr_t>(address);
  // The offset is checked before it is subtracted from the size, so nothing wraps around. An empty
  // range exactly at the end of the arena counts as inside.
  return Arena.base && start >= BaseAddress() && start - BaseAddress() <= Arena.bytes &&
         size <= Arena.bytes - (start - BaseAddress());
}

void BeginImageAccounting() {
  Arena.allocations_counted = 0;
  Arena.image_accounting = true;
  arena::SetLeakBaseline();
}

MEMORY_REPORT MemoryReport() { return Arena.report; }

std::vector<std::string> MemoryFaultReports() { return Arena.fault_reports; }

// Can be called again for a fresh start. The order matters: the settings give the size, the
// mapping gives the page count, and the free runs need that count. The pool is emptied only once
// the pages it draws on are ready.
void InstallMemoryServices(const Machine& machine) {
  Arena.settings = ReadSettings(machine);
  MapArena(static_cast<size_t>(Arena.settings.size_mb) << 20);
  Arena.pages.assign(Arena.bytes / ARENA_PAGE_SIZE, PAGE_STATE{});
  Arena.free_by_start.clear();
  Arena.free_by_length.clear();
  if (PageCount() > 0) AddFreeRun(0, PageCount());
  Arena.map_key = 1;
  Arena.allocations_counted = 0;
  Arena.image_accounting = false;
  Arena.report = {};
  Arena.fault_reports.clear();
  arena::InstallPool();

  BootServices.AllocatePages = AllocatePagesService;
  BootServices.FreePages = FreePagesService;
  BootServices.GetMemoryMap = GetMemoryMapService;
  BootServices.CopyMem = CopyMemService;
  BootServices.SetMem = SetMemService;

  static bool shutdown_hook_added = false;
  // A second installation must not register the hook again, or the pool would be reported twice at
  // shutdown.
  if (!shutdown_hook_added) {
    shutdown_hook_added = true;
    AtShutdown([] { arena::ReportPoolAtShutdown(); });
  }
  // Comes after the service pointers are filled in, because they are part of the table contents a
  // checksum covers.
  UpdateTableChecksums();
}

}  // namespace hostfw
