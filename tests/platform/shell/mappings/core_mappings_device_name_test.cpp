// GetDeviceName over drivers of the test's own: a driver that names its controller through
// Component Name 2, one through the older Component Name with two packed languages, one without
// names, and a bus driver that names the child it made; then the device-path fallback.
#include <cstring>
#include <memory>

#include "core_mappings_fixture.h"
#include "kit/string/ascii_string.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/driver_binding.h"

namespace {

// The protocol the test's controllers carry and its drivers open.
constexpr EFI_GUID TEST_CONTROLLER_GUID = {
    0x3b1f2a77, 0x51c4, 0x4e0e, {0x9d, 0x21, 0x6a, 0x5e, 0x10, 0x77, 0x42, 0xc1}};

// One answer a driver can give. A null child means the name of the controller itself.
struct NAME_ENTRY {
  EFI_HANDLE controller;
  EFI_HANDLE child;
  const char* language;
  const char16_t* name;
};

// The protocol tables are members, and installing them hands their addresses to the firmware. A
// driver must therefore stay at one address for as long as its handle is in use.
struct FAKE_DRIVER {
  EFI_DRIVER_BINDING_PROTOCOL binding{};
  EFI_COMPONENT_NAME2_PROTOCOL names2{};
  EFI_COMPONENT_NAME_PROTOCOL names1{};
  // Both name tables point into this string's buffer, so it must not change once they are filled.
  std::string languages;
  std::vector<NAME_ENTRY> entries;
  EFI_HANDLE handle = nullptr;
};

// Holding pointers keeps each driver in place when the vector grows. The order is that of
// creation, which makes Drivers[0] the driver of named2.
std::vector<std::unique_ptr<FAKE_DRIVER>> Drivers;

// All three keys must match exactly: "en" does not find an entry for "en-US", and a question about
// the controller does not find its child's name.
EFI_STATUS LookUpName(FAKE_DRIVER* driver, EFI_HANDLE controller, EFI_HANDLE child,
                      const CHAR8* language, CHAR16** name) {
  if (driver == nullptr || language == nullptr || name == nullptr) return EFI_INVALID_PARAMETER;
  for (const NAME_ENTRY& entry : driver->entries)
    if (entry.controller == controller && entry.child == child &&
        std::strcmp(entry.language, language) == 0) {
      *name = const_cast<CHAR16*>(entry.name);
      // The caller receives the driver's own text, not a copy, as is usual for Component Name.
      // GetDeviceName must copy it before passing it on.
      return EFI_SUCCESS;
    }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ControllerName2(EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_HANDLE Child, const CHAR8* Language, CHAR16** Name) {
  // The protocol call carries no context besides This, so the driver is recognized by the address
  // of its embedded table.
  for (auto& driver : Drivers)
    if (&driver->names2 == This) return LookUpName(driver.get(), Controller, Child, Language, Name);
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI ControllerName1(EFI_COMPONENT_NAME_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_HANDLE Child, const CHAR8* Language, CHAR16** Name) {
  // The same search over the older table. The two protocols differ in how languages are written,
  // while the lookup behind them is shared.
  for (auto& driver : Drivers)
    if (&driver->names1 == This) return LookUpName(driver.get(), Controller, Child, Language, Name);
  return EFI_INVALID_PARAMETER;
}

// Names of drivers play no part in these tests; only the controller names have answers.
EFI_STATUS EFIAPI DriverName2(EFI_COMPONENT_NAME2_PROTOCOL*, const CHAR8*, CHAR16**) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DriverName1(EFI_COMPONENT_NAME_PROTOCOL*, const CHAR8*, CHAR16**) {
  return EFI_UNSUPPORTED;
}
// Stands in for both Supported and Start, which share one signature. The drivers never bind by
// themselves: Manage records the binding instead.
EFI_STATUS EFIAPI NeverSupported(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE,
                                 EFI_DEVICE_PATH_PROTOCOL*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NeverStops(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, UINTN, EFI_HANDLE*) {
  return EFI_UNSUPPORTED;
}

// Which name protocol NewDriver installs beside the driver binding.
enum class NAMES { NONE, VERSION_2, VERSION_1 };

class CoreMappingsDeviceName : public CoreMappingsTest {
 protected:
  void SetUp() override {
    CoreMappingsTest::SetUp();
    // The controllers come before the drivers, because the name entries below store their handles.
    named2 = NewController("PciRoot(0x0)/Pci(0x3,0x0)");
    named1 = NewController("PciRoot(0x0)/Pci(0x4,0x0)");
    unnamed = NewController("PciRoot(0x0)/Pci(0x5,0x0)");
    bus = NewController("PciRoot(0x0)/Pci(0x6,0x0)");
    child = NewController("PciRoot(0x0)/Pci(0x6,0x0)/Ctrl(0x1)");
    pathless = NewController("");

    // Languages are separated by semicolons here. With no language asked for, the first one
    // counts, so "en-US" leads to "Disk A" and "en" to "Disk a".
    FAKE_DRIVER* first = NewDriver(NAMES::VERSION_2, "en-US;en");
    first->entries = {{named2, nullptr, "en-US", u"Disk A"}, {named2, nullptr, "en", u"Disk a"}};
    Manage(first, named2);
    // The older protocol packs three-letter codes without a separator: "engfra" is "eng" followed
    // by "fra", and "eng" is the default.
    FAKE_DRIVER* older = NewDriver(NAMES::VERSION_1, "engfra");
    older->entries = {{named1, nullptr, "eng", u"Disk B"}, {named1, nullptr, "fra", u"Disque B"}};
    Manage(older, named1);
    Manage(NewDriver(NAMES::NONE, ""), unnamed);
    FAKE_DRIVER* bus_driver = NewDriver(NAMES::VERSION_2, "en");
    // The child's name is filed under its parent, so it is found only by asking the bus driver
    // with both handles.
    bus_driver->entries = {{bus, nullptr, "en", u"Bus P"}, {bus, child, "en", u"Child of P"}};
    Manage(bus_driver, bus);
    VOID* interface = nullptr;
    // Records child as a child that bus_driver made on bus. No driver manages the child itself, so
    // this open is its only link to a driver that can name it.
    ASSERT_EQ(EFI_SUCCESS,
              gBS->OpenProtocol(bus, &TEST_CONTROLLER_GUID, &interface, bus_driver->handle, child,
                                EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER));
  }

  void TearDown() override {
    // Drivers is shared by all tests of the file. Left filled, it would make Drivers[0] in the
    // next test a driver from an earlier one.
    Drivers.clear();
    // The machine goes with its handles; the paths they carried are the test's own.
    for (EFI_DEVICE_PATH_PROTOCOL* path : paths) PoolFree(path);
    CoreMappingsTest::TearDown();
  }

  // A handle with the test's controller protocol and, unless the text is empty, a device path.
  EFI_HANDLE NewController(const std::string& path_text) {
    // A null handle makes the first install create one; the device path is then added to that same
    // handle.
    EFI_HANDLE handle = nullptr;
    EFI_DEVICE_PATH_PROTOCOL* path = path_text.empty() ? nullptr : PathFromText(path_text);
    EXPECT_EQ(EFI_SUCCESS, gBS->InstallProtocolInterface(&handle, &TEST_CONTROLLER_GUID,
                                                         EFI_NATIVE_INTERFACE, &handle_marker));
    // The handle keeps the pointer and does not copy the path, so the path is remembered here and
    // freed only in TearDown.
    if (path != nullptr) paths.push_back(path);
    if (path != nullptr)
      EXPECT_EQ(EFI_SUCCESS, gBS->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           EFI_NATIVE_INTERFACE, path));
    return handle;
  }

  FAKE_DRIVER* NewDriver(NAMES names, const std::string& languages) {
    Drivers.push_back(std::make_unique<FAKE_DRIVER>());
    FAKE_DRIVER* driver = Drivers.back().get();
    driver->languages = languages;
    // The image and binding handles stay null for now, because the driver's handle does not exist
    // before the install below.
    driver->binding = {NeverSupported, NeverSupported, NeverStops, 0x10, nullptr, nullptr};
    // Both name tables are filled for every driver, but a table counts only once it is installed.
    // A NAMES::NONE driver therefore offers no names at all.
    driver->names2 = {DriverName2, ControllerName2, driver->languages.data()};
    driver->names1 = {DriverName1, ControllerName1, driver->languages.data()};
    EXPECT_EQ(EFI_SUCCESS,
              gBS->InstallProtocolInterface(&driver->handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                            EFI_NATIVE_INTERFACE, &driver->binding));
    // Setting the handles after the install works because the firmware holds a pointer to this
    // structure, not a copy.
    driver->binding.ImageHandle = driver->binding.DriverBindingHandle = driver->handle;
    if (names == NAMES::VERSION_2)
      EXPECT_EQ(EFI_SUCCESS,
                gBS->InstallProtocolInterface(&driver->handle, &EFI_COMPONENT_NAME2_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &driver->names2));
    if (names == NAMES::VERSION_1)
      EXPECT_EQ(EFI_SUCCESS,
                gBS->InstallProtocolInterface(&driver->handle, &EFI_COMPONENT_NAME_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &driver->names1));
    return driver;
  }

  // An open with EFI_OPEN_PROTOCOL_BY_DRIVER is what marks a driver as the manager of a
  // controller. It is made under the driver's own handle, the one that carries its name protocols.
  static void Manage(FAKE_DRIVER* driver, EFI_HANDLE controller) {
    VOID* interface = nullptr;
    EXPECT_EQ(EFI_SUCCESS, gBS->OpenProtocol(controller, &TEST_CONTROLLER_GUID, &interface,
                                             driver->handle, controller,
                                             EFI_OPEN_PROTOCOL_BY_DRIVER));
  }

  // The device path's text as GetDeviceName shows it.
  static std::string DisplayText(EFI_HANDLE handle) {
    VOID* protocol = nullptr;
    EXPECT_EQ(EFI_SUCCESS,
              gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr, &protocol));
    // The two TRUE arguments ask for the short display form with shortcuts. The text comes from
    // the pool and is freed below, after Narrow has copied it.
    CHAR16* text = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(protocol)
                       ->ConvertDevicePathToText(PathOfHandle(handle), TRUE, TRUE);
    std::string narrow = Narrow(text);
    PoolFree(text);
    return narrow;
  }

  // Only its address matters: it serves as the interface of every test controller, and nothing
  // reads it.
  UINT8 handle_marker = 0;
  std::vector<EFI_DEVICE_PATH_PROTOCOL*> paths;

 public:  // the rows name the devices by member
  EFI_HANDLE named2 = nullptr;    // named through Component Name 2
  EFI_HANDLE named1 = nullptr;    // named through Component Name, "engfra"
  EFI_HANDLE unnamed = nullptr;   // managed by a driver without names
  EFI_HANDLE bus = nullptr;       // managed by the bus driver
  EFI_HANDLE child = nullptr;     // made by the bus driver on bus, managed by nobody
  EFI_HANDLE pathless = nullptr;  // no driver, no device path
};

constexpr EFI_SHELL_DEVICE_NAME_FLAGS BY_NAME = EFI_DEVICE_NAME_USE_COMPONENT_NAME;
constexpr EFI_SHELL_DEVICE_NAME_FLAGS BY_PATH = EFI_DEVICE_NAME_USE_DEVICE_PATH;

struct NAME_ROW {
  const char* what;
  // A pointer to a member, because the table is built before any test has made its handles. Each
  // test looks up its own handle through this.
  EFI_HANDLE CoreMappingsDeviceName::*device;
  EFI_SHELL_DEVICE_NAME_FLAGS flags;
  const char* language;
  EFI_STATUS status;
  // "<unset>" means that the caller's pointer was not touched. Invalid flags leave it alone, while
  // a search that finds no name sets it to null.
  const char* name;  // "<path>": the device path's text; "<null>": no name
};

// The component name is tried before the path when both flags are set, and the path replaces it
// only if no name was found. A language the driver lacks counts as no name: "fr" gives
// EFI_NOT_FOUND with BY_NAME alone, but the path with both flags.
const NAME_ROW NAME_ROWS[] = {
    {"version 2, its first language", &CoreMappingsDeviceName::named2, BY_NAME, nullptr,
     EFI_SUCCESS, "Disk A"},
    {"version 2, a language asked for", &CoreMappingsDeviceName::named2, BY_NAME, "en",
     EFI_SUCCESS, "Disk a"},
    {"version 2, a language it lacks", &CoreMappingsDeviceName::named2, BY_NAME, "fr",
     EFI_NOT_FOUND, "<null>"},
    {"a language it lacks, then the path", &CoreMappingsDeviceName::named2, BY_NAME | BY_PATH,
     "fr", EFI_SUCCESS, "<path>"},
    {"older protocol, its first packed language", &CoreMappingsDeviceName::named1, BY_NAME,
     nullptr, EFI_SUCCESS, "Disk B"},
    {"older protocol, a language asked for", &CoreMappingsDeviceName::named1, BY_NAME, "fra",
     EFI_SUCCESS, "Disque B"},
    {"a driver without names", &CoreMappingsDeviceName::unnamed, BY_NAME, nullptr,
     EFI_NOT_FOUND, "<null>"},
    {"a driver without names, then the path", &CoreMappingsDeviceName::unnamed,
     BY_NAME | BY_PATH, nullptr, EFI_SUCCESS, "<path>"},
    {"the path only, though a driver names it", &CoreMappingsDeviceName::named2, BY_PATH, nullptr,
     EFI_SUCCESS, "<path>"},
    {"the device's own driver first", &CoreMappingsDeviceName::bus, BY_NAME, nullptr,
     EFI_SUCCESS, "Bus P"},
    {"a child named by its parent's driver", &CoreMappingsDeviceName::child, BY_NAME, nullptr,
     EFI_SUCCESS, "Child of P"},
    {"no driver and no path", &CoreMappingsDeviceName::pathless, BY_NAME | BY_PATH, nullptr,
     EFI_NOT_FOUND, "<null>"},
    {"no flag", &CoreMappingsDeviceName::named2, 0, nullptr, EFI_INVALID_PARAMETER, "<unset>"},
    {"unknown flag only", &CoreMappingsDeviceName::named2, 0x4, nullptr, EFI_INVALID_PARAMETER,
     "<unset>"},
};

TEST_F(CoreMappingsDeviceName, AsksTheDriversThenFallsBackToThePath) {
  for (const NAME_ROW& row : NAME_ROWS) {
    SCOPED_TRACE(row.what);
    EFI_HANDLE device = this->*row.device;
    // A recognizable start value tells an untouched pointer from one that was set to null.
    CHAR16 unset[] = u"<unset>";
    CHAR16* name = unset;
    EXPECT_EQ(row.status,
              GetDeviceName(device, row.flags, reinterpret_cast<const CHAR8*>(row.language), &name));
    // The expected path text is made by the firmware's own converter, so the table need not spell
    // it out.
    const std::string expected = std::strcmp(row.name, "<path>") == 0 ? DisplayText(device)
                                                                       : row.name;
    EXPECT_EQ(expected, Narrow(name));
    // The start value is an array on the stack and must not reach PoolFree; whatever GetDeviceName
    // stored belongs to this caller.
    if (name != unset) PoolFree(name);
  }
}

TEST_F(CoreMappingsDeviceName, RefusesMissingArguments) {
  CHAR16* name = nullptr;
  // The flags are valid in both calls, so each refusal comes from the one missing argument.
  EXPECT_EQ(EFI_INVALID_PARAMETER, GetDeviceName(nullptr, BY_NAME | BY_PATH, nullptr, &name));
  EXPECT_EQ(EFI_INVALID_PARAMETER, GetDeviceName(named2, BY_NAME | BY_PATH, nullptr, nullptr));
}

// The caller's copy is its own: it is not the driver's text.
TEST_F(CoreMappingsDeviceName, GivesTheCallerACopy) {
  CHAR16* name = nullptr;
  ASSERT_EQ(EFI_SUCCESS, GetDeviceName(named2, BY_NAME, nullptr, &name));
  // The addresses must differ: the caller frees its name, and the driver's text is a constant that
  // never came from the pool.
  EXPECT_NE(static_cast<const void*>(Drivers[0]->entries[0].name), static_cast<void*>(name));
  EXPECT_EQ("Disk A", Narrow(name));
  PoolFree(name);
}

}  // namespace
