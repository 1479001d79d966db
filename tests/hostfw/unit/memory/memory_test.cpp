// The memory services: pages and their placement, the memory map, pool blocks, bad frees,
// guard mode and failure injection.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

// Calls the page, pool and memory map services through the BootServices table, as an image would,
// and then checks the host's own diagnostics: guard mode, the leak report and allocations failed
// on purpose. The services share one arena and one set of counters, so a test that needs special
// settings installs the services anew before it allocates. BeginImageAccounting marks the point
// from which allocations count as the image's, and RunShutdownHooks runs the checks made at the
// end. Diagnostics go to stderr; a capture must be collected before the next one starts.
constexpr UINTN PAGE = 4096;

// The helpers learn the arena's position and contents from GetMemoryMap alone, so the tests need
// no fixed addresses.
class MemoryTest : public CoreServicesTest {
 protected:
  // The memory map as (type, start, pages) rows, read with the reported descriptor size.
  struct MAP_ROW {
    UINT32 type;
    UINT64 start;
    UINT64 pages;
  };
  // Asks twice, as an image does: a call with size 0 reports the size needed, and a second one
  // fills a buffer of that size. Nothing may be allocated from the arena in between, or the map
  // could outgrow the buffer. The checks are EXPECT because gtest's ASSERT cannot be used in a
  // function that returns a value.
  std::vector<MAP_ROW> ReadMap(UINTN* key = nullptr) {
    UINTN size = 0, map_key = 0, descriptor_size = 0;
    UINT32 version = 0;
    EXPECT_EQ(BootServices.GetMemoryMap(&size, nullptr, &map_key, &descriptor_size, &version),
              EFI_BUFFER_TOO_SMALL);
    std::vector<UINT8> buffer(size);
    EXPECT_EQ(
        BootServices.GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(buffer.data()),
                                  &map_key, &descriptor_size, &version),
        EFI_SUCCESS);
    std::vector<MAP_ROW> rows;
    // The step is the reported descriptor size, 48 bytes, which is larger than the structure
    // itself; stepping by sizeof would misread the rows from the second one on. The copy avoids
    // relying on the alignment of the byte buffer.
    for (UINTN offset = 0; offset + descriptor_size <= size; offset += descriptor_size) {
      EFI_MEMORY_DESCRIPTOR d;
      std::memcpy(&d, buffer.data() + offset, sizeof d);
      rows.push_back({d.Type, d.PhysicalStart, d.NumberOfPages});
    }
    if (key) *key = map_key;
    return rows;
  }
  // Reads the map afresh at each call, so the answer reflects the allocations up to now. An
  // address in no row gives 0xFFFFFFFF.
  UINT32 TypeAt(UINT64 address) {
    for (const MAP_ROW& row : ReadMap())
      if (address >= row.start && address < row.start + row.pages * PAGE) return row.type;
    return 0xFFFFFFFF;
  }
  // Takes the JSON value of the "memory" section, so {"guard": true} becomes {"memory":{"guard":
  // true}}. Settings that are refused surface here as SETUP_FAILED.
  void InstallWithMemory(const char* memory_json) {
    InstallCoreServices(Machine::parse(std::string("{\"memory\":") + memory_json + "}"));
  }
};

// ---- Pages ----------------------------------------------------------------------------------

TEST_F(MemoryTest, PagePlacementFollowsTheAllocateType) {
  // The page is taken just to learn where the arena ends, and is given back so that the rows below
  // start with everything free.
  EFI_PHYSICAL_ADDRESS probe = 0;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &probe), EFI_SUCCESS);
  ASSERT_EQ(BootServices.FreePages(probe, 1), EFI_SUCCESS);
  const UINT64 top = probe + PAGE;  // the first any-pages allocation is the arena's last page
  // The map's rows ascend by address, so the first one starts at the arena's lowest page.
  const UINT64 base = ReadMap().front().start;

  // The address bound is inclusive: base + 16 * PAGE - 1 is the last byte of the sixteenth page,
  // so that page just fits and is returned as base + 15 * PAGE. An aligned address outside the
  // arena is "not found", while an unaligned one is an invalid parameter.
  struct ROW {
    const char* name;
    EFI_ALLOCATE_TYPE type;
    UINT64 address;
    UINTN pages;
    EFI_STATUS expected;
    UINT64 expected_address;  // 0: only the status is checked
  } rows[] = {
      {"any pages come from the top", AllocateAnyPages, 0, 2, EFI_SUCCESS, top - 2 * PAGE},
      {"max address bounds the last byte", AllocateMaxAddress, base + 16 * PAGE - 1, 1, EFI_SUCCESS,
       base + 15 * PAGE},
      {"max address below the arena", AllocateMaxAddress, base - 1, 1, EFI_OUT_OF_RESOURCES, 0},
      {"the exact address", AllocateAddress, base + 4 * PAGE, 3, EFI_SUCCESS, base + 4 * PAGE},
      {"an unaligned address", AllocateAddress, base + 4 * PAGE + 1, 1, EFI_INVALID_PARAMETER, 0},
      {"an address outside the arena", AllocateAddress, top, 1, EFI_NOT_FOUND, 0},
      {"more than the arena", AllocateAnyPages, 0, 1u << 30, EFI_OUT_OF_RESOURCES, 0},
      {"no pages", AllocateAnyPages, 0, 0, EFI_INVALID_PARAMETER, 0},
      {"an unknown allocate type", MaxAllocateType, 0, 1, EFI_INVALID_PARAMETER, 0},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // AllocatePages writes its result through this pointer, so the row's input is copied first.
    EFI_PHYSICAL_ADDRESS address = row.address;
    EXPECT_EQ(BootServices.AllocatePages(row.type, EfiBootServicesData, row.pages, &address),
              row.expected);
    if (row.expected_address) {
      EXPECT_EQ(address, row.expected_address);
    }
    // Freeing at once keeps the rows independent. The address expected for "any pages" holds only
    // while the top of the arena is free.
    if (row.expected == EFI_SUCCESS) {
      EXPECT_EQ(BootServices.FreePages(address, row.pages), EFI_SUCCESS);
    }
  }
}

TEST_F(MemoryTest, AllocatedAddressIsNotGivenTwice) {
  // The first request takes the arena's pages 8 and 9, counted from 0, and the second asks for
  // page 9 alone. One taken page is enough to refuse a request for an exact address.
  EFI_PHYSICAL_ADDRESS first = ReadMap().front().start + 8 * PAGE;
  EFI_PHYSICAL_ADDRESS again = first;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAddress, EfiLoaderCode, 2, &first), EFI_SUCCESS);
  again += PAGE;  // overlaps the second page
  EXPECT_EQ(BootServices.AllocatePages(AllocateAddress, EfiLoaderCode, 1, &again), EFI_NOT_FOUND);
}

TEST_F(MemoryTest, MemoryTypesAreChecked) {
  struct ROW {
    UINT32 type;
    // EfiConventionalMemory means free memory, so it cannot be asked for. UEFI keeps the values
    // from EfiMaxMemoryType to 0x6FFFFFFF reserved and leaves those from 0x70000000 to firmware
    // makers and loaders, hence the pair on either side of that border.
    EFI_STATUS expected;
  } rows[] = {
      {EfiLoaderData, EFI_SUCCESS},
      {EfiRuntimeServicesData, EFI_SUCCESS},
      {EfiConventionalMemory, EFI_INVALID_PARAMETER},
      {EfiPersistentMemory, EFI_INVALID_PARAMETER},
      {EfiMaxMemoryType, EFI_INVALID_PARAMETER},
      {0x6FFFFFFF, EFI_INVALID_PARAMETER},
      {0x70000000, EFI_SUCCESS},
      {0x80000001, EFI_SUCCESS},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.type);
    EFI_PHYSICAL_ADDRESS address = 0;
    VOID* block = nullptr;
    // Pages and pool must apply the same rule, so both calls share one expected status.
    EXPECT_EQ(BootServices.AllocatePages(AllocateAnyPages, EFI_MEMORY_TYPE(row.type), 1, &address),
              row.expected);
    EXPECT_EQ(BootServices.AllocatePool(EFI_MEMORY_TYPE(row.type), 8, &block), row.expected);
  }
}

TEST_F(MemoryTest, FreePagesRefusesWhatPagesDidNotAllocate) {
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 2, &pages), EFI_SUCCESS);
  VOID* block = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiLoaderData, 64, &block), EFI_SUCCESS);
  // Rounding down to the page start gives an aligned address inside the arena, so the refusal
  // below can only be about who owns the page.
  const EFI_PHYSICAL_ADDRESS pool_page = reinterpret_cast<uintptr_t>(block) & ~(PAGE - 1);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BootServices.FreePages(pages + 1, 1), EFI_INVALID_PARAMETER);  // unaligned
  EXPECT_EQ(BootServices.FreePages(pages, 3), EFI_NOT_FOUND);              // past the run
  EXPECT_EQ(BootServices.FreePages(pool_page, 1), EFI_NOT_FOUND);          // the pool's page
  // Three calls were refused but two are counted: the unaligned address is rejected as a bad
  // parameter, not recorded as a bad free.
  EXPECT_EQ(MemoryReport().bad_frees, 2u);
  // This also shows that the refused three-page call released nothing, since the second page was
  // still allocated.
  EXPECT_EQ(BootServices.FreePages(pages + PAGE, 1), EFI_SUCCESS);  // part of a run is fine
  EXPECT_EQ(BootServices.FreePages(pages + PAGE, 1), EFI_NOT_FOUND);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("not allocated by AllocatePages"),
            std::string::npos);
}

// ---- Memory map -----------------------------------------------------------------------------

TEST_F(MemoryTest, MemoryMapProbeAndLayout) {
  UINTN size = 0, key = 0, descriptor_size = 0;
  UINT32 version = 0;
  EXPECT_EQ(BootServices.GetMemoryMap(nullptr, nullptr, &key, &descriptor_size, &version),
            EFI_INVALID_PARAMETER);
  ASSERT_EQ(BootServices.GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(descriptor_size, 48u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(size % descriptor_size, 0u);
  // The probe has stored the needed size, so the missing buffer is now the only thing wrong.
  EXPECT_EQ(BootServices.GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version),
            EFI_INVALID_PARAMETER);  // big enough, but no buffer

  // Rows tile the arena without gaps, and adjacent rows differ in type.
  std::vector<MAP_ROW> rows = ReadMap();
  UINT64 pages = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    pages += rows[i].pages;
    if (i == 0) continue;
    EXPECT_EQ(rows[i].start, rows[i - 1].start + rows[i - 1].pages * PAGE);
    // Two neighbours of one type would mean that runs are not merged.
    EXPECT_NE(rows[i].type, rows[i - 1].type);
  }
  // The fixture's arena is 256 MiB, which is 65536 pages. It also has to end at or below 4 GiB.
  EXPECT_EQ(pages, 256u * 1024 * 1024 / PAGE);
  EXPECT_LE(rows.back().start + rows.back().pages * PAGE, 0x100000000ull);
}

TEST_F(MemoryTest, MemoryMapShowsAllocationsAndChangesItsKey) {
  UINTN key_before = 0, key_after = 0;
  ReadMap(&key_before);
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, 3, &pages),
            EFI_SUCCESS);
  VOID* block = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiRuntimeServicesData, 100, &block), EFI_SUCCESS);
  ReadMap(&key_after);
  EXPECT_NE(key_before, key_after);
  EXPECT_EQ(TypeAt(pages), EfiACPIReclaimMemory);
  EXPECT_EQ(TypeAt(pages + 2 * PAGE), EfiACPIReclaimMemory);
  // A pool block appears in the map through the page it lies in, which carries the type named in
  // the pool request.
  EXPECT_EQ(TypeAt(reinterpret_cast<uintptr_t>(block)), EfiRuntimeServicesData);

  UINTN key_pool = 0;
  VOID* second = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiRuntimeServicesData, 100, &second), EFI_SUCCESS);
  ReadMap(&key_pool);
  EXPECT_NE(key_pool, key_after);  // even a block from a slab already there

  ASSERT_EQ(BootServices.FreePages(pages, 3), EFI_SUCCESS);
  EXPECT_EQ(TypeAt(pages), EfiConventionalMemory);
}

// ---- Pool -----------------------------------------------------------------------------------

TEST_F(MemoryTest, PoolBlocksAreAlignedSeparateAndInTheArena) {
  std::vector<UINT8*> blocks;
  // The sizes run from a single byte to more than 17 pages, so small blocks and blocks that span
  // pages are both covered.
  for (UINTN size : {1u, 7u, 24u, 100u, 2000u, 5000u, 70000u}) {
    VOID* block = nullptr;
    ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, size, &block), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    EXPECT_TRUE(ArenaContains(block, size));
    // The low byte of the size is a different fill for each of the seven blocks, for example 0xD0
    // for 2000 and 0x88 for 5000. The fills are checked after the last block is written, so an
    // overlap would show up as a foreign byte.
    std::memset(block, int(size & 0xFF), size);
    blocks.push_back(static_cast<UINT8*>(block));
  }
  size_t i = 0;
  for (UINTN size : {1u, 7u, 24u, 100u, 2000u, 5000u, 70000u}) {
    for (UINTN b = 0; b < size; ++b) ASSERT_EQ(blocks[i][b], UINT8(size & 0xFF));
    EXPECT_EQ(BootServices.FreePool(blocks[i++]), EFI_SUCCESS);
  }
}

TEST_F(MemoryTest, EmptyPoolRequestGivesNoBlock) {
  // The variable starts out pointing at itself, so a call that left it untouched would not pass
  // for one that stored null.
  VOID* block = &block;
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 0, &block), EFI_SUCCESS);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices.FreePool(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, FreedMemoryIsReusedSoChurnNeverRunsOut) {
  // 16 is the smallest size the settings accept. The large blocks alone add up to 180 million
  // bytes over the rounds, more than ten times the arena, so the loop can finish only if freed
  // memory is used again.
  InstallWithMemory(R"({"size_mb": 16})");
  for (int round = 0; round < 20000; ++round) {
    VOID* small = nullptr;
    VOID* large = nullptr;
    ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 40 + round % 900, &small),
              EFI_SUCCESS);
    ASSERT_EQ(BootServices.AllocatePool(EfiLoaderData, 9000, &large), EFI_SUCCESS);
    ASSERT_EQ(BootServices.FreePool(small), EFI_SUCCESS);
    ASSERT_EQ(BootServices.FreePool(large), EFI_SUCCESS);
  }
  // Every page is back: one free run.
  std::vector<MAP_ROW> rows = ReadMap();
  // A single row means that the pages behind the small blocks were given back too, and that the
  // free runs were merged.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].type, EfiConventionalMemory);
}

TEST_F(MemoryTest, BadFreesAreRefusedWithoutHarm) {
  VOID* keep = nullptr;
  VOID* block = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 64, &keep), EFI_SUCCESS);
  std::memset(keep, 0x5A, 64);
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 64, &block), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &pages), EFI_SUCCESS);
  int on_stack = 0;

  // The block is freed properly once, so that the first row is its second free.
  ASSERT_EQ(BootServices.FreePool(block), EFI_SUCCESS);
  struct ROW {
    const char* name;
    VOID* pointer;
    const char* message;
  } rows[] = {
      {"double free", block, "already freed"},
      {"inside a block", static_cast<UINT8*>(keep) + 8, "points 8 bytes into the block"},
      {"page memory", reinterpret_cast<VOID*>(uintptr_t(pages)), "not a pool block"},
      {"outside the arena", &on_stack, "not a pool block"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    // The four mistakes share one status, so the printed message is what tells them apart.
    EXPECT_EQ(BootServices.FreePool(row.pointer), EFI_INVALID_PARAMETER);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(row.message), std::string::npos);
  }
  EXPECT_EQ(MemoryReport().bad_frees, 4u);
  // The bytes and the final free of this block show that the pointer into its middle neither
  // damaged nor released it.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<UINT8*>(keep)[i], 0x5A);
  EXPECT_EQ(BootServices.FreePool(keep), EFI_SUCCESS);
}

// The address in and out goes through the image's pointer byte-wise.
TEST_F(MemoryTest, PageAddressesPassThroughAPointerAtAFourByteBoundary) {
  MISALIGNED_UINT64 address;
  ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 1, address.Pointer()),
            EFI_SUCCESS);
  const uint64_t taken = address.Get();
  EXPECT_EQ(taken % PAGE, 0u);
  // The page must be free again, or the exact request for it below would be refused as taken.
  ASSERT_EQ(BootServices.FreePages(taken, 1), EFI_SUCCESS);
  // Eight bytes past a page start is no page address, so the value read through the pointer
  // decides the outcome. After the refusal the same page can still be allocated.
  address.Set(taken + 8);
  EXPECT_EQ(BootServices.AllocatePages(AllocateAddress, EfiLoaderData, 1, address.Pointer()),
            EFI_INVALID_PARAMETER);
  address.Set(taken);
  ASSERT_EQ(BootServices.AllocatePages(AllocateAddress, EfiLoaderData, 1, address.Pointer()),
            EFI_SUCCESS);
  EXPECT_EQ(address.Get(), taken);
  EXPECT_EQ(BootServices.FreePages(taken, 1), EFI_SUCCESS);
}

// ---- Guard mode -----------------------------------------------------------------------------

TEST_F(MemoryTest, GuardModeCatchesWritesOutsideABlock) {
  struct ROW {
    const char* name;
    // Offset 24 is the first byte after the block and -1 the last one before it. At -40 the write
    // lands beyond the front red zone, in the header, which has its own message.
    int offset;  // from the block's start; the block is 24 bytes
    const char* message;
  } rows[] = {
      {"one past the end", 24, "written past its end"},
      {"far past the end", 30, "written past its end"},
      {"just before the start", -1, "red zone before it"},
      {"into the header", -40, "header was overwritten"},
  };
  InstallWithMemory(R"({"guard": true})");
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The counter keeps growing from row to row, so each row compares against its value just
    // before.
    const uint64_t faults = MemoryReport().red_zone_faults;
    VOID* block = nullptr;
    ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 24, &block), EFI_SUCCESS);
    // Flipping the bits changes the byte whatever it held; a fixed value might equal the guard's
    // fill and go unnoticed.
    static_cast<UINT8*>(block)[row.offset] ^= 0xFF;
    ::testing::internal::CaptureStderr();
    // Damage is reported but the free still succeeds, so the image carries on as it would without
    // the guard.
    EXPECT_EQ(BootServices.FreePool(block), EFI_SUCCESS);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(row.message), std::string::npos);
    EXPECT_EQ(MemoryReport().red_zone_faults, faults + 1);
  }
  VOID* clean = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 24, &clean), EFI_SUCCESS);
  // Writing the whole 24 bytes and not one more must leave the fault count alone.
  std::memset(clean, 0, 24);
  const uint64_t faults = MemoryReport().red_zone_faults;
  EXPECT_EQ(BootServices.FreePool(clean), EFI_SUCCESS);
  EXPECT_EQ(MemoryReport().red_zone_faults, faults);
}

TEST_F(MemoryTest, GuardModePoisonsAndCatchesWritesAfterFree) {
  InstallWithMemory(R"({"guard": true})");
  VOID* block = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 32, &block), EFI_SUCCESS);
  // Zeros go in first, so the 0xAF read back afterwards must come from the free.
  std::memset(block, 0, 32);
  ASSERT_EQ(BootServices.FreePool(block), EFI_SUCCESS);
  EXPECT_EQ(static_cast<UINT8*>(block)[0], 0xAF);
  EXPECT_EQ(static_cast<UINT8*>(block)[31], 0xAF);
  // A double free is still told apart while the block is kept out of use.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BootServices.FreePool(block), EFI_INVALID_PARAMETER);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("already freed"), std::string::npos);
  // The block is held back after its free, so this write stays in place until the shutdown hooks
  // compare the fill.
  static_cast<UINT8*>(block)[5] = 1;
  ::testing::internal::CaptureStderr();
  RunShutdownHooks();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("written after it was freed"),
            std::string::npos);
  // Just the stray write counts here; the double free above does not add to it.
  EXPECT_EQ(MemoryReport().use_after_free_writes, 1u);
}

// Tests fail on these lines: every fault line printed is kept, nothing else printed is (failures
// on purpose, the leak report), and a new install starts afresh.
TEST_F(MemoryTest, FaultReportsKeepEachFaultLineUntilTheNextInstall) {
  InstallWithMemory(R"({"guard": true, "fail_allocation": 1})");
  // The failure count starts here, so the first request below is the one refused.
  BeginImageAccounting();
  VOID* refused = nullptr;
  VOID* overrun = nullptr;
  VOID* leaked = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &refused), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &overrun), EFI_SUCCESS);
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &leaked), EFI_SUCCESS);
  // The block has 8 bytes, so index 8 is the first one past its end.
  static_cast<UINT8*>(overrun)[8] ^= 0xFF;
  EXPECT_EQ(BootServices.FreePool(overrun), EFI_SUCCESS);
  EXPECT_EQ(BootServices.FreePool(overrun), EFI_INVALID_PARAMETER);
  RunShutdownHooks();
  const std::string printed = ::testing::internal::GetCapturedStderr();

  const std::vector<std::string> reports = MemoryFaultReports();
  // Two faults, the overrun and the second free, in the order they happened. The refused request
  // and the leaked block also print something but are not kept.
  ASSERT_EQ(reports.size(), 2u) << printed;
  EXPECT_NE(reports[0].find("written past its end"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("already freed"), std::string::npos) << reports[1];
  for (const std::string& report : reports)
    EXPECT_NE(printed.find("uefi-host: " + report + "\n"), std::string::npos) << report;
  EXPECT_NE(printed.find("failed on purpose"), std::string::npos);
  EXPECT_NE(printed.find("leak report"), std::string::npos);

  // Installing again empties the kept reports, which is why they were copied out before.
  InstallWithMemory(R"({"guard": true})");
  EXPECT_TRUE(MemoryFaultReports().empty());
  (void)leaked;
}

TEST_F(MemoryTest, LeakReportListsOnlyTheImagesBlocks) {
  InstallWithMemory(R"({"guard": true})");
  VOID* before_image = nullptr;
  // Each allocation has its own size, so the 40 bytes reported can belong to one block alone. This
  // one is left out because it was made before accounting began, and the arena block below because
  // it is the firmware's.
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 11, &before_image), EFI_SUCCESS);
  BeginImageAccounting();
  void* firmware = ArenaAllocate(13);
  VOID* kept = nullptr;
  VOID* freed = nullptr;
  VOID* marked = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiLoaderData, 40, &kept), EFI_SUCCESS);
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 50, &freed), EFI_SUCCESS);
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 60, &marked), EFI_SUCCESS);
  // Marking moves a block that was allocated like the image's own over to the firmware, which
  // takes it off the list.
  MarkFirmwareOwned(marked);
  ASSERT_EQ(BootServices.FreePool(freed), EFI_SUCCESS);

  std::vector<UNFREED_BLOCK> leaks = UnfreedPoolBlocks();
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(leaks[0].address, reinterpret_cast<uintptr_t>(kept));
  EXPECT_EQ(leaks[0].size, 40u);
  EXPECT_EQ(leaks[0].type, EfiLoaderData);
  ::testing::internal::CaptureStderr();
  RunShutdownHooks();
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("1 pool blocks never freed, 40 bytes"), std::string::npos) << report;
  EXPECT_NE(report.find("EfiLoaderData"), std::string::npos) << report;
  // Memory from ArenaAllocate goes back through ArenaFree, not FreePool.
  ArenaFree(firmware);
}

TEST_F(MemoryTest, NoLeakReportWithoutGuardMode) {
  VOID* kept = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiLoaderData, 40, &kept), EFI_SUCCESS);
  ::testing::internal::CaptureStderr();
  // The leftover block is deliberate: without the guard the hooks must stay entirely silent about
  // it.
  RunShutdownHooks();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(MemoryTest, GuardModeFromTheEnvironment) {
  // The variable has to be set before the install and is removed right after it, so it cannot
  // reach later tests. The description passed in is empty, which leaves the variable as the only
  // source of the guard setting.
  setenv("UEFI_HOST_GUARD", "1", 1);
  SystemTable = {};
  BootServices = {};
  InstallMemoryServices(Machine::object());
  InstallHandleDatabase();
  unsetenv("UEFI_HOST_GUARD");
  VOID* block = nullptr;
  ASSERT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  // One byte past the end. Writing 0 is noticed only as long as the red zone's fill is not 0.
  static_cast<UINT8*>(block)[8] = 0;
  ::testing::internal::CaptureStderr();
  BootServices.FreePool(block);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(MemoryReport().red_zone_faults, 1u);
}

// ---- Failure injection ----------------------------------------------------------------------

TEST_F(MemoryTest, TheNthAllocationFailsOnce) {
  // Pool and page requests share one count: pool, pages, then the pool request that fails. The
  // fourth succeeds, so the failure happens once and not at every third request.
  InstallWithMemory(R"({"fail_allocation": 3})");
  BeginImageAccounting();
  VOID* block = nullptr;
  EFI_PHYSICAL_ADDRESS pages = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  EXPECT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &pages), EFI_SUCCESS);
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &block), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("allocation 3 failed on purpose"),
            std::string::npos);
  EXPECT_EQ(MemoryReport().injected_failures, 1u);
  EXPECT_NE(ArenaAllocate(8), nullptr);  // the firmware's own memory is never failed
}

TEST_F(MemoryTest, FailureCountStartsWithTheImage) {
  // The setup's allocations (loading the first image among them) are never failed, not even
  // when the very first one is asked to fail.
  struct ROW {
    // Kept as text because it goes into an environment variable.
    const char* fail;
    int image_allocation_that_fails;
  } rows[] = {{"1", 1}, {"2", 2}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.fail);
    setenv("UEFI_HOST_FAIL_ALLOC", row.fail, 1);
    SystemTable = {};
    BootServices = {};
    InstallMemoryServices(Machine::object());
    unsetenv("UEFI_HOST_FAIL_ALLOC");
    VOID* block = nullptr;
    EFI_PHYSICAL_ADDRESS pages = 0;
    // If setup requests were counted, "1" would fail this one and "2" the page request after it.
    EXPECT_EQ(BootServices.AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);  // setup
    EXPECT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderCode, 1, &pages),
              EFI_SUCCESS);  // the setup loads the first image
    BeginImageAccounting();
    ::testing::internal::CaptureStderr();
    // Two requests suffice for both rows: "1" must refuse the first and let the second through,
    // and "2" the other way round.
    for (int n = 1; n <= 2; ++n)
      EXPECT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &pages),
                n == row.image_allocation_that_fails ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS)
          << "image allocation " << n;
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(MemoryTest, BadMemorySettingsFailTheSetup) {
  struct ROW {
    const char* memory;
    const char* message;
  } rows[] = {
      {R"([])", "\"memory\" must be an object"},
      {R"({"size_mb": 4})", "memory.size_mb must be a number from 16 to 1536"},
      {R"({"size_mb": "256"})", "memory.size_mb"},
      {R"({"guard": 1})", "memory.guard must be true or false"},
      {R"({"fail_allocation": -1})", "memory.fail_allocation must be a whole number"},
      {R"({"sizemb": 64})", "unknown memory setting \"sizemb\""},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.memory);
    try {
      // The exception is expected from the install itself, before anything is allocated; the next
      // row simply installs again.
      InstallWithMemory(row.memory);
      ADD_FAILURE() << "the setup went through";
    } catch (const SETUP_FAILED& failure) {
      EXPECT_NE(std::string(failure.what()).find(row.message), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
}  // namespace hostfw::testing_support
