// The variable services: attribute rules, the delete forms, the size probe, enumeration, the
// storage figures, the store file and store-full injection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostfw/firmware.h"
#include "test_support.h"

namespace hostfw::testing_support {
namespace {

// Exercises the variable services through RuntimeServices, using a new store for each Install.
// Calling Install again within a test stands for the next run: what was set before is gone unless
// the machine names a store file and the variable is non-volatile. The Set, Get and Enumerate
// helpers wrap the raw calls and use VENDOR_A unless told otherwise. Tests that touch the disk
// stay inside a folder that the fixture creates and removes.
constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
// A request about one write, not a property of the variable: it is not among the attributes read
// back.
constexpr UINT32 APPEND = EFI_VARIABLE_APPEND_WRITE;

// The two GUIDs differ in a single byte, so a lookup that compares only part of a GUID would mix
// them up. VENDOR_A is also the GUID written as text in the store files and presets below.
constexpr EFI_GUID VENDOR_A = {0x7a3c0001, 0x1b2c, 0x4d5e, {0x8f, 0x90, 1, 2, 3, 4, 5, 6}};
constexpr EFI_GUID VENDOR_B = {0x7a3c0002, 0x1b2c, 0x4d5e, {0x8f, 0x90, 1, 2, 3, 4, 5, 6}};

// A variable's full identity. The ordering is needed for sorting and the equality for comparing
// and erasing in the enumeration tests.
struct NAMED_VARIABLE {
  EFI_GUID guid;
  std::u16string name;
  bool operator<(const NAMED_VARIABLE& other) const {
    // Comparing raw bytes does not give the numeric order of the GUID's fields on a little-endian
    // machine, but sorting only needs a consistent order. The struct has no padding that could
    // disturb it.
    int order = std::memcmp(&guid, &other.guid, sizeof guid);
    return order != 0 ? order < 0 : name < other.name;
  }
  // Built on operator< so that the two can never disagree.
  bool operator==(const NAMED_VARIABLE& other) const {
    return !(*this < other) && !(other < *this);
  }
};

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options outlive a test, and one test sets machine_file; without this reset a later test
    // would inherit it.
    TestOptions() = RunOptions{};
    // The process id and test name keep tests that run in parallel out of each other's folders.
    folder = std::filesystem::temp_directory_path() /
              ("hostfw-variables-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under the same name, and an old store file in
    // it would be read.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Install(Machine::object());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Replaces the whole table and store. Variables set earlier survive only through a store file.
  void Install(const Machine& machine) {
    RuntimeServices = {};
    InstallVariableServices(machine);
  }
  std::string StoreFile() const { return (folder / "vars.json").string(); }
  Machine WithVariables(Machine section) { return Machine{{"variables", std::move(section)}}; }

  // The data is passed by its size, so embedded zeros are kept and no terminator is added. Empty
  // data becomes a null pointer with size 0, which deletes the variable, or changes nothing when
  // APPEND is set.
  static EFI_STATUS Set(const char16_t* name, UINT32 attributes, const std::string& data,
                        const EFI_GUID& guid = VENDOR_A) {
    return RuntimeServices.SetVariable(name, &guid, attributes, data.size(),
                                       data.empty() ? nullptr : data.data());
  }
  // The variable's data and attributes; its status otherwise.
  static EFI_STATUS Get(const char16_t* name, std::string* data, UINT32* attributes = nullptr,
                        const EFI_GUID& guid = VENDOR_A) {
    char buffer[512];
    // Data of more than 512 bytes would come back as EFI_BUFFER_TOO_SMALL.
    UINTN size = sizeof buffer;
    UINT32 ignored = 0;
    EFI_STATUS status =
        RuntimeServices.GetVariable(name, &guid, attributes ? attributes : &ignored, &size, buffer);
    // On failure the caller's string is left alone, so a test that expects a failure may pass null
    // for it.
    if (status == EFI_SUCCESS) data->assign(buffer, size);
    return status;
  }
  // An empty name asks for the first variable; after that the name and GUID from one call are the
  // input of the next, so neither may be changed between calls.
  static std::vector<NAMED_VARIABLE> Enumerate() {
    std::vector<NAMED_VARIABLE> found;
    CHAR16 name[256] = {0};
    EFI_GUID guid{};
    // The bound turns an enumeration that goes round in circles into a test failure instead of a
    // hang.
    for (int step = 0; step < 1000; ++step) {
      // The call overwrites the size with the length of the name found, so the full buffer size
      // must be given again each time.
      UINTN size = sizeof name;
      EFI_STATUS status = RuntimeServices.GetNextVariableName(&size, name, &guid);
      if (status == EFI_NOT_FOUND) return found;
      EXPECT_EQ(status, EFI_SUCCESS);
      if (status != EFI_SUCCESS) return found;
      // The size is in bytes and includes the terminator: "Lang" gives (4 + 1) * 2 = 10.
      EXPECT_EQ(size, (std::char_traits<char16_t>::length(name) + 1) * sizeof(CHAR16));
      found.push_back({guid, name});
    }
    ADD_FAILURE() << "enumeration does not end";
    return found;
  }

  std::filesystem::path folder;
};

// ---- Attribute rules and delete forms ---------------------------------------------------------

TEST_F(VariablesTest, AttributeRulesAndDeleteForms) {
  struct ROW {
    const char* name;
    UINT32 existing;  // attributes of a variable set first, 0 for none
    UINT32 attributes;
    const char* data;
    EFI_STATUS expected;
    UINT32 after;  // the variable's attributes afterwards, 0 for none
  };
  // Attributes without boot access are refused, and so is a rewrite whose attributes differ from
  // the stored ones. A delete by size 0 skips that comparison: BS alone removes an NV | BS | RT
  // variable. With APPEND, size 0 is no delete: it succeeds and leaves things as they are, whether
  // the variable exists or not.
  const ROW rows[] = {
      {"boot services only", 0, BS, "data", EFI_SUCCESS, BS},
      {"boot and runtime", 0, BS | RT, "data", EFI_SUCCESS, BS | RT},
      {"non-volatile", 0, NV | BS | RT, "data", EFI_SUCCESS, NV | BS | RT},
      {"non-volatile without boot access", 0, NV, "data", EFI_INVALID_PARAMETER, 0},
      {"non-volatile runtime without boot access", 0, NV | RT, "data", EFI_INVALID_PARAMETER, 0},
      {"runtime without boot access", 0, RT, "data", EFI_INVALID_PARAMETER, 0},
      {"authenticated write", 0, NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, "data",
       EFI_UNSUPPORTED, 0},
      {"time-based authenticated write", 0,
       NV | BS | RT | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, "data", EFI_UNSUPPORTED,
       0},
      {"enhanced authenticated access", 0, BS | EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, "data",
       EFI_UNSUPPORTED, 0},
      {"hardware error record", 0, NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, "data",
       EFI_INVALID_PARAMETER, 0},
      {"unknown attribute bit", 0, BS | 0x100, "data", EFI_INVALID_PARAMETER, 0},
      {"rewrite with the same attributes", BS | RT, BS | RT, "new", EFI_SUCCESS, BS | RT},
      {"rewrite as non-volatile", BS | RT, NV | BS | RT, "new", EFI_INVALID_PARAMETER, BS | RT},
      {"rewrite without runtime access", NV | BS | RT, NV | BS, "new", EFI_INVALID_PARAMETER,
       NV | BS | RT},
      {"delete by size 0 with other attributes", NV | BS | RT, BS, "", EFI_SUCCESS, 0},
      {"delete by attributes 0", BS, 0, "data", EFI_SUCCESS, 0},
      {"delete by attributes 0 of non-volatile", NV | BS, 0, "", EFI_SUCCESS, 0},
      {"delete an absent variable by size 0", 0, BS, "", EFI_NOT_FOUND, 0},
      {"delete an absent variable by attributes 0", 0, 0, "data", EFI_NOT_FOUND, 0},
      {"append nothing to an absent variable", 0, BS | APPEND, "", EFI_SUCCESS, 0},
      {"append nothing keeps the variable", BS, BS | APPEND, "", EFI_SUCCESS, BS},
      {"append with other attributes", BS, BS | RT | APPEND, "more", EFI_INVALID_PARAMETER, BS},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh store for each row, so a variable left by one row cannot count as existing in the
    // next.
    Install(Machine::object());
    if (row.existing) ASSERT_EQ(Set(u"Subject", row.existing, "old"), EFI_SUCCESS);
    EXPECT_EQ(Set(u"Subject", row.attributes, row.data), row.expected);
    std::string data;
    UINT32 attributes = 0;
    EFI_STATUS status = Get(u"Subject", &data, &attributes);
    // For a refused rewrite this is the old attribute set, which shows that the refusal did not
    // change it.
    if (row.after) {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(attributes, row.after);
    } else {
      EXPECT_EQ(status, EFI_NOT_FOUND);
    }
  }
}

TEST_F(VariablesTest, AppendWriteAppendsAndIsNotStored) {
  // With no variable to extend, an append acts as a plain write.
  ASSERT_EQ(Set(u"Log", BS | RT | APPEND, "ab"), EFI_SUCCESS);  // creates
  ASSERT_EQ(Set(u"Log", BS | RT | APPEND, "cd"), EFI_SUCCESS);
  std::string data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(u"Log", &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, "abcd");
  // The append bit itself is dropped. Were it stored, the plain write below would be refused for
  // having different attributes.
  EXPECT_EQ(attributes, BS | RT);
  ASSERT_EQ(Set(u"Log", BS | RT, "x"), EFI_SUCCESS);  // a plain write replaces
  ASSERT_EQ(Get(u"Log", &data), EFI_SUCCESS);
  EXPECT_EQ(data, "x");
}

TEST_F(VariablesTest, ArgumentsAreChecked) {
  char byte = 'x';
  UINTN size = 1;
  UINT64 a = 0, b = 0, c = 0;
  CHAR16 name[8] = {0};
  EFI_GUID guid{};
  struct ROW {
    const char* name;
    std::function<EFI_STATUS()> call;
    EFI_STATUS expected;
  };
  // Each call is otherwise well formed, so the status can be put down to the argument its row
  // names. That is why the NULL size row reads "Lang", which exists. Hardware error records are
  // unsupported in a query, whereas SetVariable calls the same attributes invalid.
  const ROW rows[] = {
      {"Set: NULL name",
       [&] { return RuntimeServices.SetVariable(nullptr, &VENDOR_A, BS, 1, &byte); },
       EFI_INVALID_PARAMETER},
      {"Set: empty name", [&] { return RuntimeServices.SetVariable(u"", &VENDOR_A, BS, 1, &byte); },
       EFI_INVALID_PARAMETER},
      {"Set: NULL GUID", [&] { return RuntimeServices.SetVariable(u"V", nullptr, BS, 1, &byte); },
       EFI_INVALID_PARAMETER},
      {"Set: NULL data with a size",
       [&] { return RuntimeServices.SetVariable(u"V", &VENDOR_A, BS, 1, nullptr); },
       EFI_INVALID_PARAMETER},
      {"Get: NULL size",
       [&] { return RuntimeServices.GetVariable(u"Lang", &EFI_GLOBAL_VARIABLE, nullptr, nullptr, &byte); },
       EFI_INVALID_PARAMETER},
      {"Get: NULL name",
       [&] { return RuntimeServices.GetVariable(nullptr, &VENDOR_A, nullptr, &size, &byte); },
       EFI_INVALID_PARAMETER},
      {"GetNext: NULL size",
       [&] { return RuntimeServices.GetNextVariableName(nullptr, name, &guid); },
       EFI_INVALID_PARAMETER},
      {"GetNext: NULL GUID",
       [&] {
         // The shared size is only 1, too small for a name, so this call gets a correct size of
         // its own and only the GUID is at fault.
         UINTN n = sizeof name;
         return RuntimeServices.GetNextVariableName(&n, name, nullptr);
       },
       EFI_INVALID_PARAMETER},
      {"Query: NULL result", [&] { return RuntimeServices.QueryVariableInfo(BS, &a, nullptr, &c); },
       EFI_INVALID_PARAMETER},
      {"Query: no attributes", [&] { return RuntimeServices.QueryVariableInfo(0, &a, &b, &c); },
       EFI_INVALID_PARAMETER},
      {"Query: non-volatile without boot access",
       [&] { return RuntimeServices.QueryVariableInfo(NV, &a, &b, &c); }, EFI_INVALID_PARAMETER},
      {"Query: runtime without boot access",
       [&] { return RuntimeServices.QueryVariableInfo(RT, &a, &b, &c); }, EFI_INVALID_PARAMETER},
      {"Query: authenticated",
       [&] {
         return RuntimeServices.QueryVariableInfo(
             NV | BS | RT | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, &a, &b, &c);
       },
       EFI_UNSUPPORTED},
      {"Query: hardware error records",
       [&] {
         return RuntimeServices.QueryVariableInfo(NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD,
                                                  &a, &b, &c);
       },
       EFI_UNSUPPORTED},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
  // The refused writes that had a usable name all used "V".
  EXPECT_EQ(Get(u"V", nullptr), EFI_NOT_FOUND);  // nothing refused was stored
}

// ---- Reading ---------------------------------------------------------------------------------

TEST_F(VariablesTest, SizeProbeReportsSizeAndAttributes) {
  ASSERT_EQ(Set(u"Probe", NV | BS | RT, "12345"), EFI_SUCCESS);
  // Size 0 with no buffer is the usual way to ask how large a variable is; attributes are
  // delivered even though no data is.
  UINTN size = 0;
  UINT32 attributes = 0;
  EXPECT_EQ(RuntimeServices.GetVariable(u"Probe", &VENDOR_A, &attributes, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(attributes, NV | BS | RT);

  char buffer[8] = {};
  // One byte short of the five needed, this time with a real buffer.
  size = 4;
  EXPECT_EQ(RuntimeServices.GetVariable(u"Probe", &VENDOR_A, nullptr, &size, buffer),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer[0], 0) << "nothing is copied on a probe";

  // Eight bytes are enough, so the missing buffer is now an error and no longer a size probe.
  size = sizeof buffer;
  EXPECT_EQ(RuntimeServices.GetVariable(u"Probe", &VENDOR_A, nullptr, &size, nullptr),
            EFI_INVALID_PARAMETER);
  // Uses the size the refused call left behind. It must still be at least 5 for this read to
  // succeed.
  EXPECT_EQ(RuntimeServices.GetVariable(u"Probe", &VENDOR_A, nullptr, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(buffer, 5), "12345");
}

TEST_F(VariablesTest, NamesAreExactAndScopedByGuid) {
  ASSERT_EQ(Set(u"Mixed", BS, "a", VENDOR_A), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Mixed", BS | RT, "b", VENDOR_B), EFI_SUCCESS);  // another variable
  std::string data;
  // Case counts, and so does the trailing space tried below.
  EXPECT_EQ(Get(u"mixed", &data), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"MIXED", &data), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"Mixed ", &data), EFI_NOT_FOUND);
  ASSERT_EQ(Get(u"Mixed", &data, nullptr, VENDOR_A), EFI_SUCCESS);
  EXPECT_EQ(data, "a");
  ASSERT_EQ(Get(u"Mixed", &data, nullptr, VENDOR_B), EFI_SUCCESS);
  EXPECT_EQ(data, "b");
  // Size 0 deletes "Mixed" under VENDOR_A; the variable of the same name under VENDOR_B must
  // remain.
  ASSERT_EQ(Set(u"Mixed", BS, "", VENDOR_A), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Mixed", &data, nullptr, VENDOR_B), EFI_SUCCESS) << "deletes only its own GUID";
}

TEST_F(VariablesTest, FirmwareLanguagesArePresetAndBootOrderIsNot) {
  struct ROW {
    const char16_t* name;
    std::string data;
  };
  // The lengths count the terminator as part of the data: "en-US" is 5 characters and 6 bytes,
  // "en-US;en" is 8 and 9.
  const ROW rows[] = {{u"PlatformLang", std::string("en-US", 6)},
                      {u"PlatformLangCodes", std::string("en-US;en", 9)},
                      {u"Lang", std::string("eng", 4)},
                      {u"LangCodes", std::string("eng", 4)}};
  for (const ROW& row : rows) {
    std::string data;
    UINT32 attributes = 0;
    ASSERT_EQ(Get(row.name, &data, &attributes, EFI_GLOBAL_VARIABLE), EFI_SUCCESS);
    EXPECT_EQ(data, row.data);
    // They are volatile, so they belong to each run's start and are not kept in a store file.
    EXPECT_EQ(attributes, BS | RT);
  }
  std::string data;
  EXPECT_EQ(Get(u"BootOrder", &data, nullptr, EFI_GLOBAL_VARIABLE), EFI_NOT_FOUND);
}

// ---- Enumeration -----------------------------------------------------------------------------

TEST_F(VariablesTest, GetNextVariableNameVisitsEveryVariableOnceInAStableOrder) {
  ASSERT_EQ(Set(u"Zeta", NV | BS | RT, "1", VENDOR_B), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Alpha", BS, "2", VENDOR_B), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Alpha", NV | BS, "3", VENDOR_A), EFI_SUCCESS);
  ASSERT_EQ(Set(u"beta", BS | RT, "4", VENDOR_A), EFI_SUCCESS);
  std::vector<NAMED_VARIABLE> first = Enumerate();
  // The four language variables that the firmware presets are enumerated along with those set
  // here.
  std::vector<NAMED_VARIABLE> expected = {
      {VENDOR_B, u"Zeta"},           {VENDOR_B, u"Alpha"},           {VENDOR_A, u"Alpha"},
      {VENDOR_A, u"beta"},           {EFI_GLOBAL_VARIABLE, u"Lang"}, {EFI_GLOBAL_VARIABLE, u"LangCodes"},
      {EFI_GLOBAL_VARIABLE, u"PlatformLang"}, {EFI_GLOBAL_VARIABLE, u"PlatformLangCodes"}};
  // Only copies are sorted, because the order is left to the store and the original is needed to
  // check that it repeats. A variable visited twice would make the lists differ.
  std::vector<NAMED_VARIABLE> sorted_first = first, sorted_expected = expected;
  std::sort(sorted_first.begin(), sorted_first.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_first, sorted_expected);
  EXPECT_EQ(Enumerate(), first);

  // Rewriting a variable does not move it; a deleted one drops out without disturbing the rest.
  ASSERT_EQ(Set(u"Zeta", NV | BS | RT, "changed", VENDOR_B), EFI_SUCCESS);
  EXPECT_EQ(Enumerate(), first);
  ASSERT_EQ(Set(u"Alpha", BS, "", VENDOR_B), EFI_SUCCESS);
  // Removing the entry from the recorded order gives the expected result: the others keep their
  // relative places.
  std::erase(first, NAMED_VARIABLE{VENDOR_B, u"Alpha"});
  EXPECT_EQ(Enumerate(), first);
}

TEST_F(VariablesTest, GetNextVariableNameErrors) {
  ASSERT_EQ(Set(u"Only", BS, "1", VENDOR_A), EFI_SUCCESS);
  // The first and last names are taken from a real enumeration, so the rows do not depend on the
  // store's order.
  std::vector<NAMED_VARIABLE> all = Enumerate();
  ASSERT_FALSE(all.empty());
  const NAMED_VARIABLE& last = all.back();
  struct ROW {
    const char* name;
    std::u16string given;
    EFI_GUID guid;
    // The real buffer is 64 bytes; smaller claims test how the size is honoured.
    UINTN size;  // bytes of the buffer the call claims
    EFI_STATUS expected;
    UINTN size_after;
  };
  // Two bytes hold only the terminator, so the first row gets the needed size back; for "Only"
  // that would be (4 + 1) * 2 = 10. A claim of 8 bytes covers the four letters of "Only" but not
  // the terminator, so the name is refused as unended. Refusals other than a small buffer leave
  // the size as it was.
  const ROW rows[] = {
      {"start, buffer too small for the first name", u"", VENDOR_A, 2, EFI_BUFFER_TOO_SMALL,
       (all[0].name.size() + 1) * 2},
      {"a name that does not exist", u"Missing", VENDOR_A, 64, EFI_INVALID_PARAMETER, 64},
      {"a name under another GUID", u"Only", VENDOR_B, 64, EFI_INVALID_PARAMETER, 64},
      {"a name of another case", u"only", VENDOR_A, 64, EFI_INVALID_PARAMETER, 64},
      {"a name not ended inside the size", u"Only", VENDOR_A, 8, EFI_INVALID_PARAMETER, 8},
      {"the last name", last.name, last.guid, 64, EFI_NOT_FOUND, 64},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    CHAR16 buffer[32] = {0};
    // Copies the terminator too; a given name must therefore be shorter than 32 units.
    std::memcpy(buffer, row.given.c_str(), (row.given.size() + 1) * sizeof(CHAR16));
    // The call may overwrite the GUID, so it works on a copy of the row's.
    EFI_GUID guid = row.guid;
    UINTN size = row.size;
    EXPECT_EQ(RuntimeServices.GetNextVariableName(&size, buffer, &guid), row.expected);
    EXPECT_EQ(size, row.size_after);
  }
}

// ---- Storage figures and limits --------------------------------------------------------------

TEST_F(VariablesTest, QueryVariableInfoAndLimits) {
  // Small limits let a few writes reach both the limit for one variable and the limit for the
  // store.
  Install(WithVariables({{"max_storage", 1000}, {"max_variable", 100}}));
  UINT64 maximum = 0, remaining = 0, largest = 0;
  ASSERT_EQ(RuntimeServices.QueryVariableInfo(NV | BS | RT, &maximum, &remaining, &largest),
            EFI_SUCCESS);
  EXPECT_EQ(maximum, 1000u);
  // The language variables do not reduce this figure, because volatile and non-volatile storage
  // are counted apart.
  EXPECT_EQ(remaining, 1000u);
  EXPECT_EQ(largest, 100u);
  // The same three figures must also arrive through the pointers that MISALIGNED_UINT64 hands out.
  MISALIGNED_UINT64 unaligned[3];
  ASSERT_EQ(RuntimeServices.QueryVariableInfo(NV | BS | RT, unaligned[0].Pointer(),
                                              unaligned[1].Pointer(), unaligned[2].Pointer()),
            EFI_SUCCESS);
  EXPECT_EQ(unaligned[0].Get(), 1000u);
  EXPECT_EQ(unaligned[1].Get(), 1000u);
  EXPECT_EQ(unaligned[2].Get(), 100u);

  ASSERT_EQ(Set(u"AB", NV | BS, std::string(10, 'x')), EFI_SUCCESS);  // 6 name bytes + 10
  ASSERT_EQ(RuntimeServices.QueryVariableInfo(NV | BS, &maximum, &remaining, &largest),
            EFI_SUCCESS);
  // A variable costs its name with terminator plus its data: (2 + 1) * 2 + 10 = 16.
  EXPECT_EQ(remaining, 1000u - 16u);
  UINT64 volatile_remaining = 0;
  ASSERT_EQ(RuntimeServices.QueryVariableInfo(BS | RT, &maximum, &volatile_remaining, &largest),
            EFI_SUCCESS);
  EXPECT_LT(volatile_remaining, 1000u) << "the firmware's language variables are volatile";

  EXPECT_EQ(Set(u"AB", NV | BS, std::string(94, 'x')), EFI_SUCCESS);  // 6 + 94 = the limit
  // At 101 bytes this breaks the limit for one variable and is an invalid parameter; a full store
  // is reported as EFI_OUT_OF_RESOURCES instead.
  EXPECT_EQ(Set(u"AB", NV | BS, std::string(95, 'x')), EFI_INVALID_PARAMETER);
  // "AB" holds 100 bytes and each one-letter variable takes 4 + 90 = 94. Nine of them, C to K,
  // bring the total to 946; L would make it 1040, over the 1000 allowed.
  for (char16_t letter = u'C'; letter <= u'L'; ++letter) {
    const char16_t name[] = {letter, 0};
    EFI_STATUS status = Set(name, NV | BS, std::string(90, 'y'));
    EXPECT_EQ(status, letter < u'L' ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES) << char(letter);
  }
  ASSERT_EQ(RuntimeServices.QueryVariableInfo(NV | BS, &maximum, &remaining, &largest),
            EFI_SUCCESS);
  // 54 bytes are left: rewriting "AB" replaced its earlier 16 bytes instead of adding to them, and
  // the refused writes cost nothing.
  EXPECT_EQ(remaining, 1000u - 100u - 9u * 94u);
}

TEST_F(VariablesTest, StoreFullInjectionFailsNonVolatileWrites) {
  // The limit counts bytes written, not bytes held. Reaching 30 exactly is still allowed (14 +
  // 16), and the next non-volatile write fails.
  Install(WithVariables({{"full_after_bytes", 30}}));
  EXPECT_EQ(Set(u"A", NV | BS, std::string(10, 'x')), EFI_SUCCESS);  // 14 bytes written
  EXPECT_EQ(Set(u"B", NV | BS, std::string(12, 'x')), EFI_SUCCESS);  // 30
  EXPECT_EQ(Set(u"C", NV | BS, "x"), EFI_OUT_OF_RESOURCES);
  // This would shrink "A" from 14 bytes to 5, yet it fails because the count of written bytes does
  // not go down.
  EXPECT_EQ(Set(u"A", NV | BS, "x"), EFI_OUT_OF_RESOURCES) << "a rewrite writes too";
  EXPECT_EQ(Set(u"V", BS, std::string(100, 'x')), EFI_SUCCESS) << "volatile writes go on";
  EXPECT_EQ(Set(u"A", NV | BS, ""), EFI_SUCCESS) << "deletes go on";
  std::string data;
  EXPECT_EQ(Get(u"C", &data), EFI_NOT_FOUND);
}

// ---- The store file --------------------------------------------------------------------------

TEST_F(VariablesTest, NonVolatileVariablesSurviveInTheStoreFile) {
  Machine machine = WithVariables({{"file", StoreFile()}});
  // The file does not exist yet; that is no error and gives a store without saved variables.
  Install(machine);
  // Names and data of any code units and bytes, a lone surrogate included.
  const char16_t odd_name[] = {u'N', 0xD800, 0xFFFF, u'\\', u'"', 0};
  // The length is explicit because the data begins with a 0 byte. The quote and the newline are
  // characters that JSON text has to escape.
  const std::string binary("\0\x01\xFF\"\n", 5);
  ASSERT_EQ(Set(odd_name, NV | BS | RT, binary), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Kept", NV | BS, "kept"), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gone", NV | BS, "gone"), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gone", NV | BS, ""), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Volatile", BS | RT, "lost"), EFI_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(StoreFile())) << "written after each change";
  // No temporary file may stay behind beside the store file.
  EXPECT_FALSE(std::filesystem::exists(StoreFile() + ".tmp"));

  Install(machine);  // the next run: a new store read from the file
  std::string data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(odd_name, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, binary);
  EXPECT_EQ(attributes, NV | BS | RT);
  ASSERT_EQ(Get(u"Kept", &data), EFI_SUCCESS);
  EXPECT_EQ(data, "kept");
  EXPECT_EQ(Get(u"Gone", &data), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"Volatile", &data), EFI_NOT_FOUND);
  // The firmware's own variables are set up again on each run, even when the store comes from a
  // file.
  EXPECT_EQ(Get(u"PlatformLang", &data, nullptr, EFI_GLOBAL_VARIABLE), EFI_SUCCESS);

  // The end of the run writes the store again (the file may have been lost meanwhile).
  std::filesystem::remove(StoreFile());
  // Nothing is changed between the removal and this call, so only the hooks can bring the file
  // back for the Install below.
  RunShutdownHooks();
  Install(machine);
  EXPECT_EQ(Get(u"Kept", &data), EFI_SUCCESS);
}

TEST_F(VariablesTest, WithoutAFileNonVolatileVariablesLastTheRun) {
  ASSERT_EQ(Set(u"Kept", NV | BS, "kept"), EFI_SUCCESS);
  std::string data;
  EXPECT_EQ(Get(u"Kept", &data), EFI_SUCCESS);
  // With no file named, a second Install starts from an empty store.
  Install(Machine::object());
  EXPECT_EQ(Get(u"Kept", &data), EFI_NOT_FOUND);
  // Nothing may be written to disk when no file is configured.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(VariablesTest, CorruptStoreFileIsASetupFailure) {
  const std::string guid = "\"guid\": \"7A3C0001-1B2C-4D5E-8F90-010203040506\"";
  // Builds an entry that is valid apart from its attributes, so a refusal can only come from them.
  auto with_attributes = [&](const char* attributes) {
    return "{\"variables\": [{" + guid + ", \"name\": \"0041\", \"attributes\": " + attributes +
           ", \"data\": \"00\"}]}";
  };
  struct ROW {
    const char* name;
    std::string content;
  };
  // Names are stored as four hex digits per UTF-16 unit, so "0041" is "A" and "41" is half a unit.
  // Attributes 3 are NV | BS. Among the refused values, 6 is BS | RT and so volatile, 1 is NV
  // alone, and 35 adds the time-based authentication bit (32) to 3.
  const ROW rows[] = {
      {"not JSON", "{\"variables\": ["},
      {"no list", "{}"},
      {"not an object", "[1, 2]"},
      {"entry not an object", "{\"variables\": [7]}"},
      {"bad GUID", "{\"variables\": [{\"guid\": \"nope\", \"name\": \"0041\", \"attributes\": 3, "
                   "\"data\": \"00\"}]}"},
      {"name not in code units", "{\"variables\": [{" + guid +
                                     ", \"name\": \"41\", \"attributes\": 3, \"data\": \"00\"}]}"},
      {"name with a 0 unit", "{\"variables\": [{" + guid +
                                 ", \"name\": \"00410000\", \"attributes\": 3, \"data\": \"00\"}]}"},
      {"data not hex", "{\"variables\": [{" + guid +
                           ", \"name\": \"0041\", \"attributes\": 3, \"data\": \"zz\"}]}"},
      {"no data", "{\"variables\": [{" + guid +
                      ", \"name\": \"0041\", \"attributes\": 3, \"data\": \"\"}]}"},
      {"attributes not a number", "{\"variables\": [{" + guid +
                                      ", \"name\": \"0041\", \"attributes\": \"3\", \"data\": \"00\"}]}"},
      {"stored twice", "{\"variables\": [{" + guid +
                           ", \"name\": \"0041\", \"attributes\": 3, \"data\": \"00\"}, {" + guid +
                           ", \"name\": \"0041\", \"attributes\": 3, \"data\": \"01\"}]}"},
      {"a volatile variable", with_attributes("6")},
      {"no boot-service access", with_attributes("1")},
      {"an authenticated variable", with_attributes("35")},
      {"nested too deep",
       "{\"variables\": " + std::string(1000, '[') + std::string(1000, ']') + "}"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Install reads it.
    std::ofstream(StoreFile(), std::ios::trunc) << row.content;
    try {
      Install(WithVariables({{"file", StoreFile()}}));
      ADD_FAILURE() << "the store was accepted";
    } catch (const SETUP_FAILED& failure) {
      // The message must contain the path, so that the user can tell which file to repair.
      EXPECT_NE(std::string(failure.what()).find(StoreFile()), std::string::npos) << failure.what();
    }
  }
}

// A store file is no larger than a store of its limits writes, so the bound on reading it never
// refuses a full store this firmware wrote: here one filled with the smallest variables, whose
// file is the largest for its bytes.
TEST_F(VariablesTest, AFullStoreOfTheSmallestVariablesIsReadBack) {
  Machine machine = WithVariables({{"file", StoreFile()}, {"max_storage", 1000}});
  Install(machine);
  int stored = 0;
  // This range offers 256 different one-unit names, more than the store can take, so the loop ends
  // at the first refused write.
  for (char16_t unit = 0x100; unit < 0x200; ++unit) {
    const char16_t name[] = {unit, 0};
    if (Set(name, NV | BS | RT, "x") != EFI_SUCCESS) break;
    ++stored;
  }
  // Each variable costs 2 bytes for the name, 2 for its terminator and 1 for data, so 200 fit into
  // 1000 bytes.
  EXPECT_EQ(stored, 1000 / 5);
  Install(machine);
  std::string data;
  // 0x100 + 199 = 0x1C7 names the last variable stored, so the file was read to its end.
  EXPECT_EQ(Get(u"\u01C7", &data), EFI_SUCCESS);
  EXPECT_EQ(data, "x");

  {
    // Trailing spaces keep the JSON valid, so only the size can be the reason for the refusal. The
    // block closes the stream before the file is read again.
    std::ofstream larger(StoreFile(), std::ios::app);
    larger << std::string(std::filesystem::file_size(StoreFile()) * 24, ' ');
  }
  try {
    Install(machine);
    ADD_FAILURE() << "a store file larger than its store could write was read";
  } catch (const SETUP_FAILED& failure) {
    // The whole message is compared, bound included, so a change to how the bound is worked out
    // shows up here.
    EXPECT_EQ(std::string(failure.what()),
              "variables file \"" + StoreFile() + "\" is larger than 28096 bytes");
  }
}

TEST_F(VariablesTest, StoreFileIsFoundBesideTheMachineFile) {
  // Must be set before Install. The machine file itself is never created; only its folder matters
  // for finding the relative name "vars.json".
  TestOptions().machine_file = (folder / "machine.json").string();
  Install(WithVariables({{"file", "vars.json"}}));
  ASSERT_EQ(Set(u"Here", NV | BS, "x"), EFI_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(StoreFile()));
}

// ---- Presets ---------------------------------------------------------------------------------

TEST_F(VariablesTest, PresetsSeedTheStores) {
  // The entries cover the three data forms and the defaults: BootOrder gives neither GUID nor
  // attributes, and gets the global GUID and NV | BS | RT.
  Machine machine = WithVariables(
      {{"file", StoreFile()},
       {"preset",
        {{{"name", "BootOrder"}, {"hex", "01000200"}},
         {{"name", "PlatformLang"}, {"ascii", "fr-FR"}, {"attributes", BS | RT}},
         {{"name", "Greeting"}, {"guid", "7A3C0001-1B2C-4D5E-8F90-010203040506"},
          {"text", "hi"}, {"attributes", BS}}}}});
  Install(machine);
  std::string data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(u"BootOrder", &data, &attributes, EFI_GLOBAL_VARIABLE), EFI_SUCCESS);
  EXPECT_EQ(data, std::string("\x01\x00\x02\x00", 4));
  EXPECT_EQ(attributes, NV | BS | RT);
  ASSERT_EQ(Get(u"PlatformLang", &data, nullptr, EFI_GLOBAL_VARIABLE), EFI_SUCCESS);
  // The preset replaces the firmware's "en-US". The "ascii" form adds no terminator, so the data
  // is 5 bytes, unlike the built-in value.
  EXPECT_EQ(data, "fr-FR");
  ASSERT_EQ(Get(u"Greeting", &data, &attributes), EFI_SUCCESS);
  // The "text" form stores UTF-16 with a terminator: "hi" becomes 3 units, or 6 bytes.
  EXPECT_EQ(data, std::string("h\0i\0\0\0", 6));
  EXPECT_EQ(attributes, BS);

  // A non-volatile preset does not overwrite what the last run stored.
  ASSERT_EQ(Set(u"BootOrder", NV | BS | RT, std::string("\x02\x00", 2), EFI_GLOBAL_VARIABLE),
            EFI_SUCCESS);
  // The preset is still in the machine, but the stored value of BootOrder wins over it.
  Install(machine);
  ASSERT_EQ(Get(u"BootOrder", &data, nullptr, EFI_GLOBAL_VARIABLE), EFI_SUCCESS);
  EXPECT_EQ(data, std::string("\x02\x00", 2));
}

TEST_F(VariablesTest, BadVariablesSectionsAreSetupFailures) {
  // Each section is wrong in one respect. Unknown keys are refused in the section and in a preset,
  // so a misspelt setting is reported and not silently ignored. NV alone fails for the same reason
  // as in SetVariable: it lacks boot access.
  const Machine sections[] = {
      Machine::array(),
      {{"file", 3}},
      {{"max_storage", -1}},
      {{"max_storage", 16777217}},
      {{"max_variable", 18446744073709551615ull}},
      {{"full_after_bytes", "many"}},
      {{"unknown", 1}},
      {{"preset", {{{"hex", "00"}}}}},                                 // no name
      {{"preset", {{{"name", "X"}}}}},                                 // no data
      {{"preset", {{{"name", "X"}, {"hex", "0"}}}}},                   // odd hex
      {{"preset", {{{"name", "X"}, {"hex", "00"}, {"ascii", "a"}}}}},  // two data forms
      {{"preset", {{{"name", "X"}, {"hex", "00"}, {"attributes", NV}}}}},  // refused attributes
      {{"preset", {{{"name", "X"}, {"hex", "00"}, {"guid", "nope"}}}}},
      {{"preset", {{{"name", "X"}, {"hex", "00"}, {"colour", "red"}}}}},
  };
  for (const Machine& section : sections) {
    // The rows have no names, so the section's own text identifies the one that failed.
    SCOPED_TRACE(section.dump());
    EXPECT_THROW(Install(WithVariables(section)), SETUP_FAILED);
  }
}

}  // namespace
}  // namespace hostfw::testing_support
