// The tables' headers and the stubs for services no area provides.
#include <cstring>

#include "core_services_fixture.h"
#include "hostfw/system_table.h"

namespace hostfw::testing_support {
namespace {

// The CRC is defined over the table with its own field as zero, so the field is cleared for the
// computation and then put back, leaving the table unchanged. HeaderSize spans the whole table,
// not just the header, which works because the header is the table's first member.
bool HeaderChecksumHolds(EFI_TABLE_HEADER* header) {
  UINT32 stored = header->CRC32;
  header->CRC32 = 0;
  UINT32 computed = Crc32(header, header->HeaderSize);
  header->CRC32 = stored;
  return stored == computed;
}

class SystemTableTest : public CoreServicesTest {};

TEST_F(SystemTableTest, HeadersCarryTheirSignaturesSizesAndChecksums) {
  InitializeSystemTable(Machine::parse(R"({"firmware": {"vendor": "Acme", "revision": 7}})"));
  EXPECT_EQ(SystemTable.Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(SystemTable.Hdr.Revision, EFI_2_70_SYSTEM_TABLE_REVISION);
  EXPECT_EQ(SystemTable.Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  EXPECT_EQ(BootServices.Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(BootServices.Hdr.HeaderSize, sizeof(EFI_BOOT_SERVICES));
  EXPECT_EQ(RuntimeServices.Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_EQ(SystemTable.BootServices, &BootServices);
  EXPECT_EQ(SystemTable.RuntimeServices, &RuntimeServices);
  EXPECT_EQ(Ucs2ToUtf8(SystemTable.FirmwareVendor), "Acme");
  EXPECT_EQ(SystemTable.FirmwareRevision, 7u);
  EXPECT_TRUE(HeaderChecksumHolds(&SystemTable.Hdr));
  EXPECT_TRUE(HeaderChecksumHolds(&BootServices.Hdr));
  EXPECT_TRUE(HeaderChecksumHolds(&RuntimeServices.Hdr));

  // Initializing again without a firmware section must bring back the defaults, not keep "Acme"
  // and 7 from the first call.
  InitializeSystemTable(Machine::object());
  EXPECT_EQ(Ucs2ToUtf8(SystemTable.FirmwareVendor), "UEFI Host Firmware");
  EXPECT_EQ(SystemTable.FirmwareRevision, 0x00010000u);
}

TEST_F(SystemTableTest, MissingServicesAnswerUnsupportedAndNameThemselvesOnce) {
  InitializeSystemTable(Machine::object());
  // AllocatePool is the control: it stays set while the two services below are cleared, so the
  // fill must replace null entries and leave this pointer alone.
  EFI_ALLOCATE_POOL installed = BootServices.AllocatePool;
  BootServices.LoadImage = nullptr;
  RuntimeServices.GetVariable = nullptr;
  FillUnimplementedServices();
  EXPECT_EQ(BootServices.AllocatePool, installed) << "a service an area set stays";
  ASSERT_NE(BootServices.LoadImage, nullptr);
  ASSERT_NE(RuntimeServices.GetVariable, nullptr);
  // Filling entries changes the bytes under the checksum, so this holds only if the CRC is
  // computed again afterwards.
  EXPECT_TRUE(HeaderChecksumHolds(&BootServices.Hdr));

  ::testing::internal::CaptureStderr();
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(BootServices.LoadImage(FALSE, nullptr, nullptr, nullptr, 0, &image), EFI_UNSUPPORTED);
  // The second call must return the same status but print nothing more: the exact comparison of
  // the captured text below allows one line for LoadImage despite two calls, and one for
  // GetVariable.
  EXPECT_EQ(BootServices.LoadImage(FALSE, nullptr, nullptr, nullptr, 0, &image), EFI_UNSUPPORTED);
  UINTN size = 0;
  EXPECT_EQ(RuntimeServices.GetVariable(u"x", &EFI_GLOBAL_VARIABLE, nullptr, &size, nullptr),
            EFI_UNSUPPORTED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "uefi-host: unimplemented service LoadImage\n"
            "uefi-host: unimplemented service GetVariable\n");
}

}  // namespace
}  // namespace hostfw::testing_support
