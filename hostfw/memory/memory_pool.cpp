// Memory services: pool blocks carved from arena pages.
//
// Small blocks live in one-page slabs of equal slots (64 to 2048 bytes, one memory type per
// slab, so the memory map stays true); larger ones get a page run of their own. Every block opens
// with a header (signature, type, size). The host-side table of live blocks, not the header, is
// what FreePool trusts, so a wild or repeated free is refused without reading or writing the
// pointer. Guard mode puts red zones around the data, poisons freed blocks and keeps them out of
// use for a while, so overruns, double frees and writes after free are seen.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "hostfw/firmware.h"
#include "hostfw/memory/memory_arena.h"

namespace hostfw {
namespace {

// Stored at the start of a slot or page run, 32 bytes before the data, or 48 in guard mode, where
// a red zone lies between. Each field mirrors one in the host-side BLOCK, so CheckBlockIntegrity
// can tell a stray write by comparing the two.
struct POOL_HEADER {
  UINT32 Signature;
  UINT32 Type;
  UINT64 Size;
  UINT64 Serial;
  UINT64 Reserved;
};
static_assert(sizeof(POOL_HEADER) == 32, "keeps the data 16-byte aligned");

constexpr UINT32 POOL_SIGNATURE = 0x6c6f6f70;   // "pool"
constexpr UINT32 FREED_SIGNATURE = 0x65657266;  // "free"
// A multiple of 16, so the data stays 16-byte aligned behind the front red zone too: 32 + 16 = 48.
constexpr UINTN RED_ZONE_BYTES = 16;
constexpr uint8_t RED_ZONE_FILL = 0xFD;
constexpr uint8_t FREED_FILL = 0xAF;
constexpr UINTN SMALLEST_SLOT = 64;
constexpr UINTN LARGEST_SLOT = 2048;
constexpr size_t QUARANTINE_BLOCKS = 4096;
constexpr size_t QUARANTINE_BYTES = 16u << 20;
constexpr size_t LEAK_LINES = 32;

struct BLOCK {
  uintptr_t slot;  // the slot or page run holding header, red zones and data
  // A power of two for a slab slot, a whole number of pages for a run. ReleaseSlot derives the
  // slab kind or the page count from it, so it must stay as AllocateBlock set it.
  UINTN slot_bytes;
  UINTN size;
  UINT32 type;
  uint64_t serial;
  bool large;  // a page run of its own rather than a slab slot
  bool firmware_owned;
};

struct SLAB {
  std::vector<uintptr_t> free_slots;  // lowest address last, taken first
  // Slots held by live blocks and, in guard mode, by quarantined ones; at 0 the page goes back to
  // the arena.
  UINTN used = 0;
};
using SLAB_KIND = std::pair<UINT32, UINTN>;  // memory type, slot size

struct POOL {
  std::map<uintptr_t, BLOCK> live;  // by data address
  // No address is in both `live` and `freed`: FreeBlock moves it one way, AllocateBlock the other.
  std::set<uintptr_t> freed;        // data addresses freed and not handed out since
  std::map<uintptr_t, SLAB> slabs;  // by page address
  // Holds a page exactly while its slab has a free slot. TakeSlot pops from the first page here
  // without testing for an empty list, so each change to free_slots must keep this set in step.
  std::map<SLAB_KIND, std::set<uintptr_t>> slabs_with_room;
  std::deque<std::pair<uintptr_t, BLOCK>> quarantine;  // guard mode: freed, poisoned, kept aside
  size_t quarantine_bytes = 0;
  uint64_t next_serial = 1;
  uint64_t leak_baseline = 0;
};
POOL Pool;

// Worked out from the mode at the time of the call, and CheckBlockIntegrity looks for red zones by
// the same test, so guard mode must not change while blocks are live.
UINTN DataOffset() { return sizeof(POOL_HEADER) + (arena::GuardMode() ? RED_ZONE_BYTES : 0); }
POOL_HEADER* HeaderOf(const BLOCK& block) { return reinterpret_cast<POOL_HEADER*>(block.slot); }
uint8_t* Bytes(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }

bool AllBytesAre(uintptr_t start, UINTN count, uint8_t value) {
  const uint8_t* bytes = Bytes(start);
  return std::all_of(bytes, bytes + count, [value](uint8_t b) { return b == value; });
}

// ---- Slots ----------------------------------------------------------------------------------

uintptr_t TakeSlot(UINT32 type, UINTN slot_bytes) {
  std::set<uintptr_t>& room = Pool.slabs_with_room[{type, slot_bytes}];
  if (room.empty()) {
    EFI_PHYSICAL_ADDRESS page = 0;
    if (arena::ClaimPages(AllocateAnyPages, type, 1, &page, arena::PAGE_POOL) != EFI_SUCCESS)
      return 0;
    SLAB slab;
    // Pushes the slots from the top of the page down, so the one at offset 0 ends up last and is
    // taken first. For 2048-byte slots in a 4096-byte page that is offset 2048, then 0.
    for (UINTN offset = ARENA_PAGE_SIZE; offset >= slot_bytes; offset -= slot_bytes)
      slab.free_slots.push_back(static_cast<uintptr_t>(page) + offset - slot_bytes);
    Pool.slabs.emplace(static_cast<uintptr_t>(page), std::move(slab));
    room.insert(static_cast<uintptr_t>(page));
  }
  uintptr_t page = *room.begin();
  SLAB& slab = Pool.slabs.at(page);
  uintptr_t slot = slab.free_slots.back();
  slab.free_slots.pop_back();
  ++slab.used;
  // A full slab stays in Pool.slabs, where ReleaseSlot finds it again, but is no longer offered.
  if (slab.free_slots.empty()) room.erase(page);
  return slot;
}

void ReleaseSlot(const BLOCK& block) {
  if (block.large) {
    arena::ReleasePages(block.slot, block.slot_bytes / ARENA_PAGE_SIZE);
    return;
  }
  // Slabs are one page long and page-aligned, so clearing the low bits of a slot address gives the
  // key of its slab.
  uintptr_t page = block.slot & ~(uintptr_t)(ARENA_PAGE_SIZE - 1);
  SLAB& slab = Pool.slabs.at(page);
  std::set<uintptr_t>& room = Pool.slabs_with_room[{block.type, block.slot_bytes}];
  slab.free_slots.push_back(block.slot);
  if (--slab.used > 0) {
    // Needed when the slab was full until now; for a page already listed the insert changes
    // nothing.
    room.insert(page);
    return;
  }
  // Both records of the page must go before the arena gets it back, or TakeSlot would hand out
  // slots in a page the pool no longer owns.
  room.erase(page);
  Pool.slabs.erase(page);
  arena::ReleasePages(page, 1);
}

// ---- Blocks ---------------------------------------------------------------------------------

void* AllocateBlock(UINTN size, UINT32 type, bool firmware_owned) {
  const bool guard = arena::GuardMode();
  // Callers cap `size` at a quarter of the address range, so neither this sum nor the page
  // rounding below can wrap. `size` must not be 0 either; both callers see to that.
  UINTN needed = DataOffset() + size + (guard ? RED_ZONE_BYTES : 0);
  BLOCK block{};
  block.size = size;
  block.type = type;
  block.firmware_owned = firmware_owned;
  if (needed <= LARGEST_SLOT) {
    // Rounds up to a power of two, at least 64. Without guard mode 100 bytes need 132 and get a
    // 256-byte slot; 2016 bytes just fill a 2048-byte slot, and 2017 go to a page run.
    block.slot_bytes = std::bit_ceil(std::max(needed, SMALLEST_SLOT));
    block.slot = TakeSlot(type, block.slot_bytes);
    if (!block.slot) return nullptr;
  } else {
    UINTN pages = (needed + ARENA_PAGE_SIZE - 1) / ARENA_PAGE_SIZE;
    EFI_PHYSICAL_ADDRESS run = 0;
    if (arena::ClaimPages(AllocateAnyPages, type, pages, &run, arena::PAGE_POOL) != EFI_SUCCESS)
      return nullptr;
    block.slot = static_cast<uintptr_t>(run);
    block.slot_bytes = pages * ARENA_PAGE_SIZE;
    block.large = true;
  }
  // Serials rise by one per successful allocation, which gives leak reports their order and their
  // baseline.
  block.serial = Pool.next_serial++;
  *HeaderOf(block) = POOL_HEADER{POOL_SIGNATURE, type, size, block.serial, 0};
  uintptr_t data = block.slot + DataOffset();
  if (guard) {
    std::memset(Bytes(data - RED_ZONE_BYTES), RED_ZONE_FILL, RED_ZONE_BYTES);
    // The rear red zone takes all the rest of the slot, not just 16 bytes, so an overrun into the
    // rounding slack shows as well. For 100 bytes in a 256-byte slot the data starts at offset 48
    // and the red zone runs from 148 to 256, 108 bytes.
    std::memset(Bytes(data + size), RED_ZONE_FILL, block.slot + block.slot_bytes - (data + size));
  }
  Pool.live.emplace(data, block);
  Pool.freed.erase(data);
  arena::NoteMapChange();
  return Bytes(data);
}

// Reports, once per block, a header or red zone found overwritten.
void CheckBlockIntegrity(uintptr_t data, const BLOCK& block, const char* when) {
  const POOL_HEADER* header = HeaderOf(block);
  const char* fault = nullptr;
  // The first mismatch found is the one reported, so a damaged header hides damaged red zones.
  // This test runs in either mode; the two after it need guard mode.
  if (header->Signature != POOL_SIGNATURE || header->Size != block.size ||
      header->Type != block.type)
    fault = "its header was overwritten (written before its start)";
  else if (arena::GuardMode() && !AllBytesAre(data - RED_ZONE_BYTES, RED_ZONE_BYTES, RED_ZONE_FILL))
    fault = "the red zone before it was overwritten";
  else if (arena::GuardMode() &&
           !AllBytesAre(data + block.size, block.slot + block.slot_bytes - (data + block.size),
                        RED_ZONE_FILL))
    fault = "it was written past its end";
  if (!fault) return;
  ++arena::Report().red_zone_faults;
  arena::ReportFault("%s: pool block 0x%llx (%llu bytes, %s): %s", when,
                     static_cast<unsigned long long>(data),
                     static_cast<unsigned long long>(block.size),
                     arena::MemoryTypeName(block.type), fault);
}

void ReportBadFree(uintptr_t data) {
  ++arena::Report().bad_frees;
  // The first live block above the address, so the one before it is the only block that could
  // contain it. Freeing 0x1010 with a 100-byte block at 0x1000 reports 16 bytes into that block;
  // an address in a header or red zone counts as no pool block.
  auto after = Pool.live.upper_bound(data);
  if (Pool.freed.count(data)) {
    arena::ReportFault("FreePool(0x%llx): the block was already freed",
                       static_cast<unsigned long long>(data));
  } else if (after != Pool.live.begin() &&
             data < std::prev(after)->first + std::prev(after)->second.size) {
    arena::ReportFault("FreePool(0x%llx): points %llu bytes into the block at 0x%llx",
                       static_cast<unsigned long long>(data),
                       static_cast<unsigned long long>(data - std::prev(after)->first),
                       static_cast<unsigned long long>(std::prev(after)->first));
  } else {
    arena::ReportFault("FreePool(0x%llx): not a pool block", static_cast<unsigned long long>(data));
  }
}

// Looks at the data bytes alone; the header and red zones are not examined again after the free.
void CheckPoison(uintptr_t data, const BLOCK& block) {
  if (AllBytesAre(data, block.size, FREED_FILL)) return;
  ++arena::Report().use_after_free_writes;
  arena::ReportFault("pool block 0x%llx (%llu bytes) was written after it was freed",
                     static_cast<unsigned long long>(data),
                     static_cast<unsigned long long>(block.size));
}

// Keeps the slot out of use until newer frees push it out, and checks the poison at that moment,
// just before the slot can be reused.
void Quarantine(uintptr_t data, const BLOCK& block) {
  std::memset(Bytes(data), FREED_FILL, block.size);
  Pool.quarantine.emplace_back(data, block);
  Pool.quarantine_bytes += block.slot_bytes;
  // Evicts the oldest first until both limits hold. A block whose run is over 16 MiB empties the
  // whole queue and then leaves it itself, within the same call.
  while (Pool.quarantine.size() > QUARANTINE_BLOCKS || Pool.quarantine_bytes > QUARANTINE_BYTES) {
    // Copies the entry, because pop_front destroys the original.
    auto [old_data, old_block] = Pool.quarantine.front();
    Pool.quarantine.pop_front();
    Pool.quarantine_bytes -= old_block.slot_bytes;
    CheckPoison(old_data, old_block);
    ReleaseSlot(old_block);
  }
}

EFI_STATUS FreeBlock(void* pointer) {
  auto data = reinterpret_cast<uintptr_t>(pointer);
  auto found = Pool.live.find(data);
  if (found == Pool.live.end()) {
    ReportBadFree(data);
    return EFI_INVALID_PARAMETER;
  }
  // Copied before the erase, which ends the life of the table entry; the steps below still need
  // it.
  BLOCK block = found->second;
  Pool.live.erase(found);
  CheckBlockIntegrity(data, block, "FreePool");
  // Must follow the integrity check, which expects the live signature. Damage is reported but does
  // not stop the free.
  HeaderOf(block)->Signature = FREED_SIGNATURE;
  Pool.freed.insert(data);
  if (arena::GuardMode())
    Quarantine(data, block);
  else
    ReleaseSlot(block);
  arena::NoteMapChange();
  return EFI_SUCCESS;
}

// ---- Services -------------------------------------------------------------------------------

EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (!Buffer || !arena::IsAllocatableType(PoolType)) return EFI_INVALID_PARAMETER;
  // U-Boot answers an empty request with no block and success; images must cope with both.
  if (Size == 0) {
    *Buffer = nullptr;
    return EFI_SUCCESS;
  }
  // Comes after the argument checks and the empty request, so neither of those asks for an
  // injected failure. From here on a failure leaves *Buffer untouched.
  if (arena::TakeInjectedFailure()) return EFI_OUT_OF_RESOURCES;
  // With a 64-bit UINTN this refuses sizes above 2^62, before AllocateBlock adds its overhead.
  if (Size > (UINTN)1 << (sizeof(UINTN) * 8 - 2)) return EFI_OUT_OF_RESOURCES;
  void* block = AllocateBlock(Size, PoolType, false);
  if (!block) return EFI_OUT_OF_RESOURCES;
  *Buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePoolService(VOID* Buffer) {
  if (!Buffer) return EFI_INVALID_PARAMETER;
  return FreeBlock(Buffer);
}

}  // namespace

namespace arena {

void InstallPool() {
  // Forgets all blocks and restarts the serials at 1 without releasing pages; a pointer from
  // before is then refused by FreePool as unknown.
  Pool = POOL{};
  BootServices.AllocatePool = AllocatePoolService;
  BootServices.FreePool = FreePoolService;
}

// The last serial handed out: with next_serial at 41 the baseline is 40, and blocks from serial 41
// on can count as leaks.
void SetLeakBaseline() { Pool.leak_baseline = Pool.next_serial - 1; }

void ReportPoolAtShutdown() {
  if (!GuardMode()) return;
  // Covers firmware-owned blocks too, though the leak list below leaves them out.
  for (const auto& [data, block] : Pool.live) CheckBlockIntegrity(data, block, "at exit");
  // These blocks were never evicted, so their poison has not been checked yet.
  for (const auto& [data, block] : Pool.quarantine) CheckPoison(data, block);
  std::vector<UNFREED_BLOCK> leaks = UnfreedPoolBlocks();
  if (leaks.empty()) return;
  unsigned long long bytes = 0;
  for (const UNFREED_BLOCK& leak : leaks) bytes += leak.size;
  std::fprintf(stderr, "uefi-host: leak report: %zu pool blocks never freed, %llu bytes\n",
               leaks.size(), bytes);
  // Prints at most 32 lines: 40 leaks give 32 and then "... and 8 more".
  for (size_t i = 0; i < leaks.size() && i < LEAK_LINES; ++i)
    std::fprintf(stderr, "uefi-host:   0x%08llx %8llu bytes  %s\n",
                 static_cast<unsigned long long>(leaks[i].address),
                 static_cast<unsigned long long>(leaks[i].size), MemoryTypeName(leaks[i].type));
  if (leaks.size() > LEAK_LINES)
    std::fprintf(stderr, "uefi-host:   ... and %zu more\n", leaks.size() - LEAK_LINES);
}

}  // namespace arena

// ---- Host-side ------------------------------------------------------------------------------

void* ArenaAllocate(size_t size, EFI_MEMORY_TYPE type) {
  if (size > ((size_t)1 << (sizeof(size_t) * 8 - 2))) return nullptr;
  // An empty request becomes one byte, so the caller gets a real block to free, unlike
  // AllocatePool. Injected failures do not apply on this path.
  return AllocateBlock(size ? size : 1, type, true);
}

void* ArenaAllocateZeroed(size_t size, EFI_MEMORY_TYPE type) {
  void* block = ArenaAllocate(size, type);
  if (block) std::memset(block, 0, size);
  return block;
}

void ArenaFree(void* block) {
  if (block) FreeBlock(block);
}

void MarkFirmwareOwned(void* block) {
  // A pointer that is not the data address of a live block is ignored.
  auto found = Pool.live.find(reinterpret_cast<uintptr_t>(block));
  if (found != Pool.live.end()) found->second.firmware_owned = true;
}

std::vector<UNFREED_BLOCK> UnfreedPoolBlocks() {
  std::vector<std::pair<uint64_t, UNFREED_BLOCK>> found;
  for (const auto& [data, block] : Pool.live)
    if (!block.firmware_owned && block.serial > Pool.leak_baseline)
      found.push_back({block.serial, {data, block.size, static_cast<EFI_MEMORY_TYPE>(block.type)}});
  // The table is in address order; sorting by serial lists the leaks in the order they were
  // allocated.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UNFREED_BLOCK> blocks;
  for (const auto& entry : found) blocks.push_back(entry.second);
  return blocks;
}

}  // namespace hostfw
