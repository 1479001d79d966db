// The arena's page allocator as the pool sees it: private to memory.cpp and memory_pool.cpp.
#pragma once

#include <cstdint>

#include "hostfw/memory/memory.h"

namespace hostfw::arena {

// Who holds a page: the page services (freeable with FreePages) or the pool.
enum PAGE_USE : uint8_t { PAGE_FREE, PAGE_SERVICE, PAGE_POOL };

// Page allocation without counting or parameter checks beyond the placement.
EFI_STATUS ClaimPages(EFI_ALLOCATE_TYPE placement, UINT32 type, UINTN pages,
                      EFI_PHYSICAL_ADDRESS* address, PAGE_USE use);
void ReleasePages(uintptr_t address, UINTN pages);

bool IsAllocatableType(UINT32 type);
bool GuardMode();
// Counts one allocation made through the boot services; true when it is the one that must fail.
bool TakeInjectedFailure();
// Every allocation and free changes the map key, as ExitBootServices callers expect.
void NoteMapChange();
MEMORY_REPORT& Report();
// Prints "uefi-host: <text>" on stderr and keeps the text for MemoryFaultReports.
void ReportFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* MemoryTypeName(UINT32 type);

// memory_pool.cpp
// Empties the pool and fills BootServices.AllocatePool and FreePool.
void InstallPool();
// Blocks allocated before this call are left out of the leak report.
void SetLeakBaseline();
void ReportPoolAtShutdown();

}  // namespace hostfw::arena
