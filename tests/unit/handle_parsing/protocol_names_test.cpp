// The protocol-name table and its string package, on the kit's fake HII database.
#include "support/handle_parsing/protocol_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/fake_hii.h"
#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "support/handle_parsing/handle_strings.h"
#include "support/handle_parsing/protocol_describers.h"
#include "support/shell_layer/older_shell_protocols.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/loaded_image.h"

namespace {

// A GUID that no table row carries. It also serves as a non-null start value for out parameters,
// to show that a failed lookup clears them.
constexpr EFI_GUID NOBODYS_GUID = {0x0badf00d, 0x1111, 0x2222, {3, 4, 5, 6, 7, 8, 9, 10}};

// The text of a GUID is 36 characters plus a terminator, so 40 bytes hold it whole.
std::string GuidText(const EFI_GUID* guid) {
  if (guid == nullptr) return "<none>";
  CHAR8 text[40];
  FormatNarrow(text, sizeof(text), "%g", guid);
  return text;
}

// Takes ownership: the pool text is freed here, so the caller must not use the pointer afterwards.
// Units from 0x80 up become '?', so a wrong character shows up as a mismatch in the comparison.
std::string TakeText(CHAR16* text) {
  if (text == nullptr) return "<NULL>";
  std::string out;
  for (const CHAR16* c = text; *c; ++c) out += static_cast<char>(*c < 0x80 ? *c : '?');
  PoolFree(text);
  return out;
}

// Each test runs between a successful load and unload of the handle library. The fake HII database
// is installed in the constructor because SetUp's load call already registers the string package
// with it.
class ProtocolNamesTest : public PoolCheckedTest {
 protected:
  ProtocolNamesTest() { hii.Install(gBS, gRT); }
  void SetUp() override { ASSERT_EQ(HandleLibraryOnLoad(gImageHandle, gST), EFI_SUCCESS); }
  void TearDown() override {
    EXPECT_EQ(HandleLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
    // Unloading has to clear the global handle as well as remove the package list, since the
    // lookups go through that handle's strings.
    EXPECT_EQ(HandleParsingHiiHandle, nullptr);
    EXPECT_TRUE(hii.lists.empty()) << "the package stayed registered";
    PoolCheckedTest::TearDown();
  }

  FakeHii hii;
};

TEST_F(ProtocolNamesTest, PackageHoldsEveryStringUnderItsOwnGuid) {
  // An ASSERT, because begin() on the next line may only be dereferenced when a list exists.
  ASSERT_EQ(hii.lists.size(), 1u);
  const FakeHii::PACKAGE_LIST& list = hii.lists.begin()->second;
  EXPECT_EQ(GuidText(&list.guid), "B8969637-81DE-43AF-BC9A-24D98913F2F6");
  EXPECT_EQ(list.driver, gImageHandle);
  ASSERT_EQ(list.packages.size(), 1u);
  EXPECT_EQ(list.packages[0].language, "en-US");
  const auto& strings = list.packages[0].strings;
  EXPECT_EQ(strings.size(), 107u);
  struct ROW {
    EFI_STRING_ID id;
    std::u16string text;
  } rows[] = {
      {1, u"english"},
      {2, u"LoadedImage"},
      {51, u"USBHostControler"},  // the shipped spelling, which users see
      {91, u"EFIGlobalVariable"},
      {92, u""},
      {94, u""},
      {95, u"UnknownDevice"},
      {105, u"DriverConfiguration2"},
      {106, u"  Address: %%H%X%%N Attrib %02x\r\n"},
      {107, u"  %c  mode %d: Col %d Row %d\r\n"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.id);
    // Ids 92 and 94 are present with empty text, so the count tells an empty string from a missing
    // one. It also stops the test before at() would throw on a missing id.
    ASSERT_EQ(strings.count(row.id), 1u);
    EXPECT_EQ(strings.at(row.id), row.text);
  }
}

struct NAME_ROW {
  const char* label;
  const EFI_GUID* guid;
  const char* name;
  const char* guid_text;  // the value the row must carry, or nullptr
};

// Two rows share the older environment's GUID, and a lookup by GUID stops at the first, so it
// gives ShellEnvironment2. An unknown GUID and a null one both end at the fallback name,
// UnknownDevice.
const NAME_ROW NAME_ROWS[] = {
    {"loaded_image", &EFI_LOADED_IMAGE_PROTOCOL_GUID, "LoadedImage",
     "5B1B31A1-9562-11D2-8E3F-00A0C969723B"},
    {"image_device_path", &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, "ImageDevicePath",
     "BC62157E-3E33-4FEC-9920-2D3B36D750DF"},
    {"block_io", &EFI_BLOCK_IO_PROTOCOL_GUID, "BlockIO", "964E5B21-6459-11D2-8E39-00A0C969723B"},
    {"older_environment_takes_first_row", &OLDER_SHELL_ENVIRONMENT_GUID, "ShellEnvironment2",
     "47C7B221-C42A-11D2-8E57-00A0C969723B"},
    {"older_interface", &OLDER_SHELL_INTERFACE_GUID, "ShellInterface",
     "47C7B223-C42A-11D2-8E57-00A0C969723B"},
    {"unknown_guid", &NOBODYS_GUID, "UnknownDevice", nullptr},
    {"null_guid", nullptr, "UnknownDevice", nullptr},
};

TEST_F(ProtocolNamesTest, ProtocolNameOfGuid) {
  for (const NAME_ROW& row : NAME_ROWS) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(TakeText(ProtocolNameOf(row.guid, nullptr)), row.name);
    // The package is registered as "en-US", yet asking for "en" must give the same text as passing
    // no language.
    EXPECT_EQ(TakeText(ProtocolNameOf(row.guid, "en")), row.name);
    // The fallback rows have no GUID text because the row found for them has a null Guid, which
    // must not be compared by value.
    if (row.guid_text != nullptr) {
      EXPECT_EQ(GuidText(FindProtocolRow(row.guid)->Guid), row.guid_text);
    }
  }
  // An unknown GUID yields the table's end row rather than a null pointer, so callers can read its
  // fields directly. Its NameId, 95, is the package's string for UnknownDevice.
  const PROTOCOL_NAME_ROW* unknown = FindProtocolRow(&NOBODYS_GUID);
  EXPECT_EQ(unknown->NameId, 95);
  EXPECT_EQ(unknown->Guid, nullptr);
  EXPECT_EQ(unknown->Describer, nullptr);
}

// Some GUIDs the table carries that nothing else in the shell defines: a wrong digit here would
// name the protocol wrongly on every handle that has it.
TEST_F(ProtocolNamesTest, GuidsOfNamesFromTheirOwnTable) {
  struct ROW {
    const char* name;
    const char* guid;
  } rows[] = {
      {"DriverVersion", "5C198761-16A8-4E69-972C-89D67954F81D"},
      {"SerialIO", "BB25CF6F-F1D4-11D2-9A0C-0090273FC1FD"},
      {"AcpiTable", "FFE06BDD-6107-46A6-7BB2-5A9C7EC5275C"},
      {"USBHostControler", "F5089266-1AA0-4953-97D8-562F8A73B519"},
      {"NetworkInterfaceIdentifier31", "1ACED566-76ED-4218-BC81-767F1F977A89"},
      {"MTFTPv4", "78247C57-63DB-4708-99C2-A8B4A9A61F6B"},
      {"HIIFormBrowser2", "B9D4C360-BCFB-4F9B-9298-53C136982258"},
      {"EFISystemPartition", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"},
      {"LegacyMBR", "024DEE41-33E7-11D3-9D69-0008C781F39F"},
      {"DriverConfiguration2", "BFD7DC1D-24F1-40D9-82E7-2E09BB6B4EBE"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Widens the name one character at a time, which is correct only because these names are plain
    // ASCII.
    std::u16string name(row.name, row.name + std::char_traits<char>::length(row.name));
    const EFI_GUID* guid = nullptr;
    ASSERT_EQ(ProtocolGuidOfName(name.c_str(), nullptr, &guid), EFI_SUCCESS);
    EXPECT_EQ(GuidText(guid), row.guid);
  }
}

// Every row's name leads back to the first row of its GUID, so names are unique and each id
// stands for the text its row means.
TEST_F(ProtocolNamesTest, EveryRowRoundTrips) {
  std::set<std::string> names;
  UINTN rows = 0;
  // The end row is recognised by its null Guid, so it is neither looked up nor counted.
  for (const PROTOCOL_NAME_ROW* row = ProtocolNameTable; row->Guid != nullptr; ++row, ++rows) {
    SCOPED_TRACE(rows + 1);
    CHAR16* name = ProtocolNameOf(row->Guid, nullptr);
    ASSERT_NE(name, nullptr);
    const EFI_GUID* found = nullptr;
    EXPECT_EQ(ProtocolGuidOfName(name, nullptr, &found), EFI_SUCCESS);
    // This compares pointers, not values. For the second row of the shared GUID, ProtocolNameOf
    // gives the first row's name, and that name leads back to the first row's Guid pointer.
    EXPECT_EQ(found, FindProtocolRow(row->Guid)->Guid);
    EXPECT_TRUE(*found == *row->Guid);
    // TakeText frees the name, so this has to come after the lookup that reads it.
    names.insert(TakeText(name));
  }
  EXPECT_EQ(rows, 100u);
  // 100 rows give 99 distinct names, because the second row of the shared GUID yields the first
  // row's name again. ShellEnvironment is therefore not reached here; ProtocolGuidOfName's own
  // test covers it.
  EXPECT_EQ(names.size(), 99u) << "two rows share the older environment's GUID";
  // The extra table starts with its end row, so it adds no names.
  EXPECT_EQ(ExtraProtocolNameTable[0].Guid, nullptr);
}

TEST_F(ProtocolNamesTest, ProtocolGuidOfName) {
  struct ROW {
    const char* label;
    const CHAR16* name;
    EFI_STATUS status;
    const EFI_GUID* guid;
  } rows[] = {
      {"exact_name", u"LoadedImage", EFI_SUCCESS, &EFI_LOADED_IMAGE_PROTOCOL_GUID},
      {"case_differs", u"loadedimage", EFI_NOT_FOUND, nullptr},
      {"end_row_is_not_compared", u"UnknownDevice", EFI_NOT_FOUND, nullptr},
      {"second_name_of_a_shared_guid", u"ShellEnvironment", EFI_SUCCESS,
       &OLDER_SHELL_ENVIRONMENT_GUID},
      {"prefix_only", u"Loaded", EFI_NOT_FOUND, nullptr},
      {"empty", u"", EFI_NOT_FOUND, nullptr},
      {"null_name", nullptr, EFI_NOT_FOUND, nullptr},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    // Starts as a non-null pointer, so the null check below proves that a failed lookup writes the
    // output instead of leaving it alone.
    const EFI_GUID* guid = &NOBODYS_GUID;
    EXPECT_EQ(ProtocolGuidOfName(row.name, "en-US", &guid), row.status);
    if (row.guid == nullptr) {
      EXPECT_EQ(guid, nullptr);
    } else {
      ASSERT_NE(guid, nullptr);
      EXPECT_TRUE(*guid == *row.guid);
    }
  }
  // The name is valid here, so the error can only come from the missing output pointer. A null
  // name, by contrast, is reported as EFI_NOT_FOUND.
  EXPECT_EQ(ProtocolGuidOfName(u"LoadedImage", nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// Describers are compared as function pointers. Both device path GUIDs share one describer, while
// a known row without one and the end row give null.
TEST_F(ProtocolNamesTest, DescribersOfTheRows) {
  struct ROW {
    const char* label;
    const EFI_GUID* guid;
    PROTOCOL_DESCRIBER describer;
  } rows[] = {
      {"device_path", &EFI_DEVICE_PATH_PROTOCOL_GUID, DescribeDevicePath},
      {"image_device_path", &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, DescribeDevicePath},
      {"text_output", &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, DescribeTextOutput},
      {"block_io", &EFI_BLOCK_IO_PROTOCOL_GUID, nullptr},
      {"unknown", &NOBODYS_GUID, nullptr},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(FindProtocolRow(row.guid)->Describer, row.describer);
  }
  // Without a describer, or without a handle or GUID, nothing is called.
  EFI_HANDLE some_handle = reinterpret_cast<EFI_HANDLE>(&firmware);
  // The handle is just a non-null address, not a real handle, so this call must return before
  // anything looks at it. Block I/O has a row but no describer.
  EXPECT_EQ(DescribeProtocol(some_handle, &EFI_BLOCK_IO_PROTOCOL_GUID, TRUE), nullptr);
  // The device path row does have a describer, so only the check for a null handle can stop this
  // call.
  EXPECT_EQ(DescribeProtocol(nullptr, &EFI_DEVICE_PATH_PROTOCOL_GUID, TRUE), nullptr);
  EXPECT_EQ(DescribeProtocol(some_handle, nullptr, TRUE), nullptr);
}

// The database is missing here, so the load is expected to fail. It is therefore called in the
// test body, not in a SetUp that asserts success.
class ProtocolNamesWithoutHiiTest : public PoolCheckedTest {
 protected:
  ProtocolNamesWithoutHiiTest() {
    hii.no_database = true;
    hii.Install(gBS, gRT);
  }
  FakeHii hii;
};

TEST_F(ProtocolNamesWithoutHiiTest, EveryTextLookupFailsQuietly) {
  EXPECT_EQ(HandleLibraryOnLoad(gImageHandle, gST), EFI_DEVICE_ERROR);
  EXPECT_EQ(HandleParsingHiiHandle, nullptr);
  // The row for this GUID is still in the table, but its text cannot be read. The answer is then
  // null, not the UnknownDevice fallback, so callers must be ready for a null name.
  EXPECT_EQ(ProtocolNameOf(&EFI_LOADED_IMAGE_PROTOCOL_GUID, nullptr), nullptr);
  const EFI_GUID* guid = &NOBODYS_GUID;
  // Without strings no row's name can match, so this looks like an unknown name, and the output is
  // still cleared.
  EXPECT_EQ(ProtocolGuidOfName(u"LoadedImage", nullptr, &guid), EFI_NOT_FOUND);
  EXPECT_EQ(guid, nullptr);
  EXPECT_EQ(HandleLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  // Unloading after a failed load succeeds without asking the database to remove a package that
  // was never registered.
  EXPECT_EQ(hii.remove_package_list_calls, 0);
}

}  // namespace
