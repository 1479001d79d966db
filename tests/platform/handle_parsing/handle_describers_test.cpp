// Describing protocols of handles and naming drivers, on the host firmware with its real HII
// database and device-path text.
#include <cstdio>
#include <string>
#include <vector>

#include "core_services_fixture.h"
#include "hostfw/memory/memory.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/handle_parsing/protocol_describers.h"
#include "support/handle_parsing/protocol_names.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/driver_supported_efi_version.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

using hostfw::testing_support::AsPath;
using hostfw::testing_support::MakeDevicePath;

// Puts small protocol instances on handles of a started machine and compares the text or name
// found for them with an exact expected string. Texts from DescribeProtocol come from the pool and
// belong to the caller, so the tests pass them through TakeText, which copies the text before it
// frees it. A name from DriverNameOfHandle is only read and stays with the protocol that gave it.
// The fixture loads the handle library before a test, unloads it afterwards and then requires that
// no pool block is left.
std::string TakeText(CHAR16* text) {
  std::string out = Narrow(text);
  PoolFree(text);
  return out;
}

class HandleDescribersTest : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    // Accounting starts before the library is loaded, so a block taken during the load and not
    // returned by the unload is counted too.
    hostfw::BeginImageAccounting();
    ASSERT_EQ(HandleLibraryOnLoad(image_handle, gST), EFI_SUCCESS);
  }
  // The unload comes before the pool check, because blocks the library may hold while loaded would
  // otherwise count as left behind. The base TearDown comes last, as the unload still uses
  // image_handle and gST.
  void TearDown() override {
    EXPECT_EQ(HandleLibraryOnUnload(image_handle, gST), EFI_SUCCESS);
    EXPECT_TRUE(hostfw::UnfreedPoolBlocks().empty()) << "pool blocks left behind";
    PlatformTest::TearDown();
  }
  // A null handle makes InstallProtocolInterface create a new one. The interface is stored by
  // pointer, so later changes to it show through the handle; the text output test relies on this
  // when it changes the mode between rows.
  EFI_HANDLE NewHandle(const EFI_GUID& guid, VOID* interface) {
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface),
              EFI_SUCCESS);
    return handle;
  }
};

// ---- Text output ---------------------------------------------------------------------------

// A console whose mode 1 cannot be queried.
struct FAKE_TEXT_OUTPUT {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  // Reached through Protocol.Mode once the test has pointed it here.
  SIMPLE_TEXT_OUTPUT_MODE Mode;
};

// Mode 1 and modes above 2 fail without writing the outputs, so the -1 values expected for mode 1
// have to come from the describer itself.
EFI_STATUS EFIAPI QueryFakeMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN mode, UINTN* columns,
                                UINTN* rows) {
  // The entry for mode 1 only keeps mode 2 at its own index; the check below returns before it
  // could be read.
  static const UINTN sizes[][2] = {{80, 25}, {0, 0}, {100, 31}};
  if (mode == 1 || mode > 2) return EFI_UNSUPPORTED;
  *columns = sizes[mode][0];
  *rows = sizes[mode][1];
  return EFI_SUCCESS;
}

TEST_F(HandleDescribersTest, TextOutputShowsAddressAndEveryMode) {
  FAKE_TEXT_OUTPUT console{};
  console.Protocol.QueryMode = QueryFakeMode;
  console.Protocol.Mode = &console.Mode;
  console.Mode.Attribute = 0x1F;
  EFI_HANDLE handle = NewHandle(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &console.Protocol);
  // A 32-bit value prints as at most eight hex digits, so they fit here with the terminator.
  char address[16];
  // The address prints as 32 bits, as on both targets.
  std::snprintf(address, sizeof(address), "%X",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(&console.Protocol)));
  // %H and %N belong to the expected text. The line is joined and not formatted, so they are not
  // taken as format codes here.
  const std::string address_line = std::string("  Address: %H") + address + "%N Attrib 1F\r\n";

  // max_mode is an upper bound that is not itself listed: 3 lists modes 0 to 2, 2 stops after mode
  // 1, and 0 leaves the address line alone. The star goes to the line whose mode equals current.
  struct ROW {
    const char* label;
    INT32 max_mode;
    INT32 current;
    std::string text;
  } rows[] = {
      {"three_modes_one_unreadable", 3, 2,
       address_line + "     mode 0: Col 80 Row 25\r\n" + "     mode 1: Col -1 Row -1\r\n" +
           "  *  mode 2: Col 100 Row 31\r\n"},
      {"current_mode_first", 2, 0,
       address_line + "  *  mode 0: Col 80 Row 25\r\n" + "     mode 1: Col -1 Row -1\r\n"},
      {"no_modes", 0, 0, address_line},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    console.Mode.MaxMode = row.max_mode;
    console.Mode.Mode = row.current;
    EXPECT_EQ(TakeText(DescribeProtocol(handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, TRUE)),
              row.text);
    // Without the verbose flag there is no text at all, so the result is compared with null and
    // nothing needs freeing.
    EXPECT_EQ(DescribeProtocol(handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, FALSE), nullptr);
  }
  EXPECT_EQ(DescribeTextOutput(image_handle, TRUE), nullptr) << "a handle without a console";
}

// ---- Device paths --------------------------------------------------------------------------

std::vector<UINT8> PciRootPath(UINT32 uid, UINTN pci_nodes) {
  // The uid is written lowest byte first: 0x123456 becomes 56 34 12 00 and prints as
  // PciRoot(0x123456).
  std::vector<UINT8> root = {
      ACPI_DEVICE_PATH, ACPI_DP,         0xD0, 0x41, 0x03, 0x0A, UINT8(uid), UINT8(uid >> 8),
      UINT8(uid >> 16), UINT8(uid >> 24)};
  // The node holds the function before the device, the reverse of the text, so the bytes 0, 1
  // print as Pci(0x1,0x0).
  std::vector<UINT8> pci = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 0, 1};
  // pci_nodes is not a free count: 1 gives one PCI node, and other values give three.
  if (pci_nodes == 1) return MakeDevicePath({root, pci});
  return MakeDevicePath({root,
                         pci,
                         {HARDWARE_DEVICE_PATH, HW_PCI_DP, 0, 0},
                         {HARDWARE_DEVICE_PATH, HW_PCI_DP, 1, 2}});
}

// The brief form keeps the end of the text. A root of 17 characters and a PCI part of 13 make 30
// and stay whole; one more uid digit makes 31 and costs the leading P; the path of 51 characters
// loses its first 21. The verbose form stays complete in all four rows.
TEST_F(HandleDescribersTest, DevicePathIsCutToItsLastThirtyCharacters) {
  struct ROW {
    const char* label;
    std::vector<UINT8> path;
    const char* verbose;
    const char* brief;
  } rows[] = {
      {"short", PciRootPath(0, 1), "PciRoot(0x0)/Pci(0x1,0x0)", "PciRoot(0x0)/Pci(0x1,0x0)"},
      {"exactly_thirty", PciRootPath(0x123456, 1), "PciRoot(0x123456)/Pci(0x1,0x0)",
       "PciRoot(0x123456)/Pci(0x1,0x0)"},
      {"thirty_one", PciRootPath(0x1234567, 1), "PciRoot(0x1234567)/Pci(0x1,0x0)",
       "ciRoot(0x1234567)/Pci(0x1,0x0)"},
      {"fifty_one", PciRootPath(0, 3), "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x2,0x1)",
       "0x0)/Pci(0x0,0x0)/Pci(0x2,0x1)"},
  };
  for (ROW& row : rows) {
    SCOPED_TRACE(row.label);
    EFI_HANDLE handle = NewHandle(EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(row.path));
    EXPECT_EQ(TakeText(DescribeProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, TRUE)),
              row.verbose);
    EXPECT_EQ(TakeText(DescribeProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, FALSE)), row.brief);
    // The image-device-path row reads the same protocol.
    EXPECT_EQ(TakeText(DescribeProtocol(handle, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, TRUE)),
              row.verbose);
    // Every open was closed again.
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* opens = nullptr;
    UINTN count = 0;
    ASSERT_EQ(gBS->OpenProtocolInformation(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &opens, &count),
              EFI_SUCCESS);
    EXPECT_EQ(count, 0u);
    gBS->FreePool(opens);
    // The path is the handle's only protocol, so removing it also removes the handle. The call has
    // to name the same interface pointer as the install did.
    EXPECT_EQ(
        gBS->UninstallProtocolInterface(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(row.path)),
        EFI_SUCCESS);
  }
}

// The describer for this GUID reads the ordinary device path protocol, as the test above shows, so
// a handle that carries just the image path yields null.
TEST_F(HandleDescribersTest, ImageDevicePathAloneDescribesNothing) {
  std::vector<UINT8> path = PciRootPath(0, 1);
  EFI_HANDLE handle = NewHandle(EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, AsPath(path));
  EXPECT_EQ(DescribeProtocol(handle, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, TRUE), nullptr);
}

// ---- Driver version ------------------------------------------------------------------------

TEST_F(HandleDescribersTest, DriverVersionAsHex) {
  // The first field is the structure's length and does not appear in the text. The second prints
  // with all eight digits, leading zeros included, whether verbose or not.
  EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL version = {8, 0x00020046};
  EFI_HANDLE handle = NewHandle(EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL_GUID, &version);
  for (BOOLEAN verbose : {FALSE, TRUE}) {
    SCOPED_TRACE(int(verbose));
    EXPECT_EQ(TakeText(DescribeProtocol(handle, &EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL_GUID,
                                        verbose)),
              "0x00020046");
  }
  EXPECT_EQ(DescribeDriverVersion(image_handle, TRUE), nullptr);
}

// ---- Driver names --------------------------------------------------------------------------

// Both component name protocols share one layout; each instance answers with its own name or
// fails, and records the language it was asked in.
struct FAKE_NAMES {
  // Has to stay the first member, because FakeDriverName gets a pointer to it and casts that back
  // to the whole structure.
  EFI_COMPONENT_NAME2_PROTOCOL Protocol;
  // Null makes FakeDriverName fail.
  const CHAR16* name;
  // Empty until the instance is called, so finding a language here also proves the call.
  std::string asked;
};

// Records the language before it can fail, so an instance that gave no name still shows that it
// was asked. On success it hands out its own pointer, which the caller must not free.
EFI_STATUS EFIAPI FakeDriverName(EFI_COMPONENT_NAME2_PROTOCOL* self, const CHAR8* language,
                                 CHAR16** name) {
  auto* names = reinterpret_cast<FAKE_NAMES*>(self);
  names->asked = language != nullptr ? language : "<null>";
  if (names->name == nullptr) return EFI_UNSUPPORTED;
  *name = const_cast<CHAR16*>(names->name);
  return EFI_SUCCESS;
}

// Version two wins if it answers. In version_two_fails it is asked first and refuses, and the name
// One then comes from version one; with no answer from either the result is null, which Narrow
// shows as <null>.
TEST_F(HandleDescribersTest, DriverNameFromEitherComponentName) {
  struct ROW {
    const char* label;
    // Tells a protocol that is not installed from one that is installed but fails, which is
    // has_two with a null name.
    bool has_two;
    const CHAR16* two;
    bool has_one;
    const CHAR16* one;
    const char* expected;
  } rows[] = {
      {"version_two_first", true, u"Two", true, u"One", "Two"},
      {"only_version_one", false, nullptr, true, u"One", "One"},
      {"version_two_fails", true, nullptr, true, u"One", "One"},
      {"both_fail", true, nullptr, true, nullptr, "<null>"},
      {"neither", false, nullptr, false, nullptr, "<null>"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    FAKE_NAMES two{{FakeDriverName, nullptr, nullptr}, row.two, ""};
    FAKE_NAMES one{{FakeDriverName, nullptr, nullptr}, row.one, ""};
    // Null until the first install creates the handle. The second install then adds to that same
    // handle, so both protocols sit on one driver.
    EFI_HANDLE driver = nullptr;
    if (row.has_two) {
      ASSERT_EQ(gBS->InstallProtocolInterface(&driver, &EFI_COMPONENT_NAME2_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &two.Protocol),
                EFI_SUCCESS);
    }
    if (row.has_one) {
      ASSERT_EQ(gBS->InstallProtocolInterface(&driver, &EFI_COMPONENT_NAME_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &one.Protocol),
                EFI_SUCCESS);
    }
    if (driver == nullptr) driver = image_handle;  // a handle with neither protocol
    const CHAR16* name = DriverNameOfHandle(driver, "en");
    EXPECT_EQ(Narrow(name), row.expected);
    // The same code goes to both protocols.
    if (row.has_two) {
      EXPECT_EQ(two.asked, "en");
    }
    // Version one must have been asked if version two is absent or failed. If version two gave the
    // name, the test leaves open whether version one was called.
    if (row.has_one && (!row.has_two || row.two == nullptr)) {
      EXPECT_EQ(one.asked, "en");
    }
  }
}

}  // namespace
