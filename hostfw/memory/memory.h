// Host-side helpers of the memory services (memory.cpp, memory_pool.cpp).
//
// All memory an image can reach lies in one "physical" arena below 4 GiB. Firmware areas that need
// memory of their own inside it (tables, protocol records images read) use ArenaAllocate: such
// blocks are the firmware's, never counted by failure injection nor reported as leaks. Buffers
// handed to an image for it to free (LocateHandleBuffer results and the like) come from
// BootServices.AllocatePool instead, so a buffer the image forgets shows in the leak report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

inline constexpr UINTN ARENA_PAGE_SIZE = 4096;

// A firmware-owned pool block of `size` bytes in the arena (8-byte aligned, not zeroed); nullptr
// when the arena is full. Freed with ArenaFree or BootServices.FreePool.
void* ArenaAllocate(size_t size, EFI_MEMORY_TYPE type = EfiBootServicesData);
void ArenaFree(void* block);
// A zeroed firmware-owned block.
void* ArenaAllocateZeroed(size_t size, EFI_MEMORY_TYPE type = EfiBootServicesData);

// Whether [address, address + size) lies inside the arena.
bool ArenaContains(const void* address, size_t size);

// Called just before the first image starts: allocations made by the firmware's own setup until
// then are neither counted for failure injection nor listed in the leak report.
void BeginImageAccounting();
// Exempts a pool block from the leak report (a firmware area that got it from AllocatePool and
// keeps it for the whole run).
void MarkFirmwareOwned(void* block);

// What the memory services saw: bad frees and guard-mode faults are also reported on stderr as
// they happen.
struct MEMORY_REPORT {
  uint64_t bad_frees;              // FreePool/FreePages of memory not allocated (wild or double)
  uint64_t red_zone_faults;        // guard mode: a red zone or block header found overwritten
  uint64_t use_after_free_writes;  // guard mode: poison of a freed block found overwritten
  uint64_t injected_failures;      // allocations failed on purpose
};
MEMORY_REPORT MemoryReport();
// Those reports (bad frees, red zones and headers found overwritten, writes after free; not the
// leak report nor injected failures), each as its line on stderr without "uefi-host: ", since the
// memory services were installed, oldest first: tests fail on them.
std::vector<std::string> MemoryFaultReports();

struct UNFREED_BLOCK {
  uintptr_t address;
  UINTN size;
  EFI_MEMORY_TYPE type;
};
// Pool blocks the image allocated (after BeginImageAccounting) and has not freed, oldest first.
std::vector<UNFREED_BLOCK> UnfreedPoolBlocks();

}  // namespace hostfw
