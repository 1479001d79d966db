/*
 * Exercises the command registry through its public calls. Register fills in the usual arguments
 * of RegisterCommand, and commands are then run, listed or asked for their manual and help. The
 * handlers write to one global trace, from which the tests tell which of them ran and with what
 * arguments. The profile list grows as a side effect of successful registrations, so the refusal
 * and out-of-memory tests check it together with the command list.
 */
#include "support/command_registry/command_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "fixtures/command_library_fixture.h"

namespace {

// Handlers that leave a trace of which one ran and with what.
struct HANDLER_TRACE {
  // TracedHandler appends to all three vectors on each call, so entries at the same index belong
  // to the same run.
  std::vector<int> ran;
  std::vector<EFI_HANDLE> image_handles;
  std::vector<EFI_SYSTEM_TABLE*> system_tables;
};
// A handler is a plain function that gets only an image handle and the system table, so it has no
// other way to reach the test. The fixture's constructor clears this before each test.
HANDLER_TRACE trace;

// Each pair of ID and RESULT makes a function of its own, so the registry gets distinct handlers
// and the ID in the trace tells which one ran.
template <int ID, SHELL_STATUS RESULT>
SHELL_STATUS TracedHandler(EFI_HANDLE image, EFI_SYSTEM_TABLE* table) {
  trace.ran.push_back(ID);
  trace.image_handles.push_back(image);
  trace.system_tables.push_back(table);
  return RESULT;
}
constexpr COMMAND_HANDLER FIRST = TracedHandler<1, SHELL_SUCCESS>;
constexpr COMMAND_HANDLER SECOND = TracedHandler<2, SHELL_SUCCESS>;
constexpr COMMAND_HANDLER FAILING = TracedHandler<3, SHELL_NOT_FOUND>;

const CHAR16* ShellCommandsManual() { return u"ShellCommands"; }
const CHAR16* DriverManual() { return u"Driver1Commands"; }

std::vector<std::u16string> RegisteredNames() {
  std::vector<std::u16string> names;
  const LIST_ENTRY* head = GetCommandList();
  for (const LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node))
    names.push_back(RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(node)->CommandName);
  return names;
}

// Turns null into visible text, so a null and a string can be compared by content. Building a
// std::u16string from a null pointer would be undefined.
std::u16string OrNull(const CHAR16* text) { return text != nullptr ? text : u"<NULL>"; }

// For trace messages only: characters beyond ASCII become a question mark, so the two spellings of
// café look alike in the output.
std::string Narrow(const CHAR16* text) {
  std::string out;
  for (const CHAR16* c = text; c != nullptr && *c != 0; ++c) out += *c < 0x80 ? char(*c) : '?';
  return out;
}

class CommandRegistryTest : public CommandLibraryTest {
 protected:
  CommandRegistryTest() { trace = {}; }
  // The defaults suit a command that any test may register: level 3, no profile, no help package.
  // A test names only the arguments it is about.
  EFI_STATUS Register(const CHAR16* name, COMMAND_HANDLER handler = FIRST, UINT32 level = 3,
                      const CHAR16* profile = u"", BOOLEAN may_set = TRUE) {
    return RegisterCommand(name, handler, ShellCommandsManual, level, profile, may_set, nullptr,
                           1);
  }
};

// ---- Registration: order, case-insensitive duplicates, level gate ----------------------------

struct REGISTRATION_STEP {
  const CHAR16* name;
  UINT32 level;
  EFI_STATUS expected;
};

TEST_F(CommandRegistryTest, RegistrationKeepsOrderAndRefusesDuplicatesAndHighLevels) {
  // The steps build on each other. The refused level 4 registration of future must leave nothing
  // behind, or the last step at level 3 would be a duplicate.
  const REGISTRATION_STEP steps[] = {
      {u"help", 3, EFI_SUCCESS},
      {u"HELP", 3, EFI_ALREADY_STARTED},    // same name in capitals
      {u"hElP", 0, EFI_ALREADY_STARTED},    // any mix of cases
      {u"ls", 0, EFI_SUCCESS},
      {u"future", 4, EFI_UNSUPPORTED},      // above the build's level 3
      {u"huge", 0xFFFFFFFF, EFI_UNSUPPORTED},
      {u"caf\u00C9", 2, EFI_SUCCESS},
      {u"caf\u00E9", 2, EFI_ALREADY_STARTED},  // folded only by the firmware's collation
      {u"help2", 1, EFI_SUCCESS},           // a longer name is another name
      {u"future", 3, EFI_SUCCESS},          // the refused name was never registered
  };
  // EXPECT lets the remaining steps run after a mismatch, and the list below then shows which
  // names got in.
  for (const auto& step : steps) {
    SCOPED_TRACE(Narrow(step.name));
    EXPECT_EQ(Register(step.name, FIRST, step.level), step.expected);
  }
  EXPECT_EQ(RegisteredNames(),
            (std::vector<std::u16string>{u"help", u"ls", u"caf\u00C9", u"help2", u"future"}));
}

TEST_F(CommandRegistryTest, FirstRegistrationOfANameWinsWhenRun) {
  ASSERT_EQ(Register(u"help", FIRST), EFI_SUCCESS);
  EXPECT_EQ(Register(u"Help", SECOND), EFI_ALREADY_STARTED);
  ASSERT_EQ(RunRegisteredCommand(u"HELP", nullptr, nullptr), EFI_SUCCESS);
  // Only handler 1 may have run. A refused duplicate must not replace the handler of the first
  // registration.
  EXPECT_EQ(trace.ran, std::vector<int>{1});
}

TEST_F(CommandRegistryTest, NameIsCopiedAtRegistration) {
  CHAR16 name[] = u"echo";
  ASSERT_EQ(Register(name), EFI_SUCCESS);
  // Changing the caller's buffer must not rename the command: echo is still found, and xcho is
  // not.
  name[0] = u'x';
  EXPECT_TRUE(IsRegisteredCommand(u"ECHO"));
  EXPECT_FALSE(IsRegisteredCommand(u"xcho"));
}

TEST_F(CommandRegistryTest, NullNameOrHandlerIsRefused) {
  EXPECT_EQ(Register(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Register(u"cls", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(RegisteredNames().empty());
  EXPECT_FALSE(IsRegisteredCommand(nullptr));
  // A null name is refused as a bad argument when registering, but when running it is simply a
  // name that is not found.
  EXPECT_EQ(RunRegisteredCommand(nullptr, nullptr, nullptr), EFI_NOT_FOUND);
}

// ---- The profile list --------------------------------------------------------------------------

struct PROFILE_ROW {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ between rows.
  const char* name;
  std::vector<const CHAR16*> profiles;  // one registration each, of a new name at level 3
  const CHAR16* expected;               // NULL: no profile list
};

class ProfileListTest : public CommandRegistryTest,
                        public ::testing::WithParamInterface<PROFILE_ROW> {};

TEST_P(ProfileListTest, CollectsEachNewProfileOnce) {
  const PROFILE_ROW& row = GetParam();
  UINTN index = 0;
  for (const CHAR16* profile : row.profiles) {
    // Gives cmda, cmdb and so on, so no registration is refused as a duplicate and only the
    // profiles decide the result.
    const std::u16string name = u"cmd" + std::u16string(1, static_cast<char16_t>(u'a' + index++));
    ASSERT_EQ(Register(name.c_str(), FIRST, 3, profile), EFI_SUCCESS);
  }
  EXPECT_EQ(OrNull(GetProfileList()), OrNull(row.expected));
}

// The first profile starts the list with a separator, and each new one adds its text and another:
// Driver1 gives ";Driver1;". A profile is skipped when its bare text occurs anywhere in the list,
// so bug1 is found inside ";Debug1;" and "b;c" inside ";ab;cd;". Debug1 does not occur in
// ";Debug;" and is added.
const PROFILE_ROW PROFILE_ROWS[] = {
    {"only_basic_sets_give_no_list", {u"", u"", u""}, nullptr},
    {"four_optional_sets_in_order",
     {u"", u"Driver1", u"Driver1", u"Debug1", u"Install", u"network1"},
     u";Driver1;Debug1;Install;network1;"},
    {"profile_inside_a_listed_one_is_not_added", {u"Debug1", u"Debug", u"bug1"}, u";Debug1;"},
    {"search_is_case_sensitive", {u"Debug1", u"debug1"}, u";Debug1;debug1;"},
    {"longer_name_is_added", {u"Debug", u"Debug1"}, u";Debug;Debug1;"},
    // The search runs over the whole text, separators included.
    {"text_across_a_separator_counts_as_listed", {u"ab", u"cd", u"b;c"}, u";ab;cd;"},
};
INSTANTIATE_TEST_SUITE_P(Rows, ProfileListTest, ::testing::ValuesIn(PROFILE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRegistryTest, RefusedRegistrationAddsNoProfile) {
  // Each refused call brings a profile that is not yet listed, so adding the profile before the
  // level or the duplicate is checked would show up here.
  EXPECT_EQ(Register(u"future", FIRST, 4, u"Debug1"), EFI_UNSUPPORTED);
  EXPECT_EQ(GetProfileList(), nullptr);
  ASSERT_EQ(Register(u"ls", FIRST, 3, u"Driver1"), EFI_SUCCESS);
  EXPECT_EQ(Register(u"LS", FIRST, 3, u"network1"), EFI_ALREADY_STARTED);
  EXPECT_EQ(OrNull(GetProfileList()), u";Driver1;");
}

// ---- Running ---------------------------------------------------------------------------------

struct RUN_ROW {
  const char* name;
  const CHAR16* command;
  EFI_STATUS expected;
  UINT32 status;    // written to the status output; UNTOUCHED when it must stay as it was
  BOOLEAN may_set;  // written to the flag output; UNTOUCHED_FLAG likewise
  std::vector<int> ran;
};
// These two values differ from the results the handlers give, so an output that was written can be
// told from one left alone.
constexpr UINT32 UNTOUCHED = 0xDEADBEEF;
constexpr BOOLEAN UNTOUCHED_FLAG = 0x5A;

class RunCommandTest : public CommandRegistryTest, public ::testing::WithParamInterface<RUN_ROW> {};

TEST_P(RunCommandTest, RunsTheNamedHandler) {
  const RUN_ROW& row = GetParam();
  // The two commands differ in handler, status and flag, so a mix-up between their records shows
  // in at least one of the checks.
  ASSERT_EQ(Register(u"ver", FIRST, 3, u"", TRUE), EFI_SUCCESS);
  ASSERT_EQ(Register(u"dh", FAILING, 3, u"", FALSE), EFI_SUCCESS);
  UINT32 status = UNTOUCHED;
  BOOLEAN may_set = UNTOUCHED_FLAG;
  EXPECT_EQ(RunRegisteredCommand(row.command, &status, &may_set), row.expected);
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(may_set, row.may_set);
  EXPECT_EQ(trace.ran, row.ran);
  // A registered command runs inside the shell and has no image of its own: its handler gets a
  // null image handle and the global system table.
  for (EFI_HANDLE image : trace.image_handles) EXPECT_EQ(image, nullptr);
  for (EFI_SYSTEM_TABLE* table : trace.system_tables) EXPECT_EQ(table, gST);
}

// The return value says only whether a command was found and run. For dh it is EFI_SUCCESS while
// the status output carries SHELL_NOT_FOUND; for an unknown name both outputs keep their starting
// values.
const RUN_ROW RUN_ROWS[] = {
    {"success_with_last_error", u"VER", EFI_SUCCESS, SHELL_SUCCESS, TRUE, {1}},
    // The registry reports that it ran the command; the command's failure is in its status.
    {"failing_command_still_ran", u"dh", EFI_SUCCESS, SHELL_NOT_FOUND, FALSE, {3}},
    {"unknown_name_runs_nothing", u"verx", EFI_NOT_FOUND, UNTOUCHED, UNTOUCHED_FLAG, {}},
    {"empty_name_runs_nothing", u"", EFI_NOT_FOUND, UNTOUCHED, UNTOUCHED_FLAG, {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, RunCommandTest, ::testing::ValuesIn(RUN_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRegistryTest, RunWithoutOutputs) {
  ASSERT_EQ(Register(u"dh", FAILING), EFI_SUCCESS);
  // Both outputs are optional. The handler must still run, and its failure does not change the
  // return value.
  EXPECT_EQ(RunRegisteredCommand(u"dh", nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(trace.ran, std::vector<int>{3});
}

// ---- Manual names and help texts ------------------------------------------------------------

constexpr EFI_GUID SET_GUID = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
// The set's package holds the help of cls and nothing under MISSING_HELP.
enum SET_STRING_ID : EFI_STRING_ID { SET_LANGUAGE_NAME = 1, CLS_HELP = 2, MISSING_HELP = 9 };
// CLS_HELP is the only help text here. MISSING_HELP is left out on purpose, so that a valid
// package with an unknown string can be told from having no package.
constexpr HII_STRING_ROW SET_STRINGS[] = {{SET_LANGUAGE_NAME, u"English"},
                                          {CLS_HELP, u".TH cls 0 \"clear\"\r\n"}};

TEST_F(CommandRegistryTest, ManualNameAndHelpTextOfEachCommand) {
  EFI_HII_HANDLE package =
      RegisterHiiPackageList(SET_GUID, nullptr, MakeHiiStringTable(SET_STRINGS));
  ASSERT_NE(package, nullptr);
  ASSERT_EQ(RegisterCommand(u"cls", FIRST, ShellCommandsManual, 3, u"", TRUE, package, CLS_HELP),
            EFI_SUCCESS);
  ASSERT_EQ(
      RegisterCommand(u"drivers", FIRST, DriverManual, 3, u"Driver1", TRUE, package, MISSING_HELP),
      EFI_SUCCESS);
  // Uses a valid string number without a package, so the missing help can only come from the null
  // package.
  ASSERT_EQ(RegisterCommand(u"nohii", FIRST, ShellCommandsManual, 3, u"", TRUE, nullptr, CLS_HELP),
            EFI_SUCCESS);

  struct ROW {
    const CHAR16* command;
    const CHAR16* manual;
    const CHAR16* help;
  } rows[] = {
      {u"CLS", u"ShellCommands", u".TH cls 0 \"clear\"\r\n"},
      {u"drivers", u"Driver1Commands", nullptr},  // the package has no MISSING_HELP
      {u"nohii", u"ShellCommands", nullptr},      // no package at all
      {u"nosuch", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.command));
    EXPECT_EQ(OrNull(CommandManualName(row.command)), OrNull(row.manual));
    // The caller owns the returned text and frees it after the comparison. The manual name above
    // is not freed. For the rows without help, PoolFree is called with null.
    CHAR16* help = CommandHelpText(row.command);
    EXPECT_EQ(OrNull(help), OrNull(row.help));
    PoolFree(help);
  }
  // Comes after the loop because the help texts are looked up in the package while the rows run.
  EXPECT_EQ(UnregisterHiiPackageList(package), EFI_SUCCESS);
}

// ---- Running out of memory ------------------------------------------------------------------

TEST_F(CommandRegistryTest, OutOfMemoryRegistersNothingAndKeepsTheProfileList) {
  // One command and one profile exist beforehand, so the loop can show that a failed registration
  // leaves them as they were.
  ASSERT_EQ(Register(u"ls", FIRST, 3, u"Driver1"), EFI_SUCCESS);
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  UINTN failures = 0;
  // Each round allows one more allocation than the last, so every allocation that registering
  // makes gets its turn to fail. The first round in which all of them succeed ends the loop.
  for (UINTN successes = 0; status == EFI_OUT_OF_RESOURCES; ++successes) {
    firmware.FailAllocationAfter(successes);
    status = Register(u"mm", FIRST, 3, u"Debug1");
    // Failing is switched off again before the checks, so that they are not disturbed by it
    // themselves.
    firmware.FailAllocationAfter(static_cast<UINTN>(-2));  // practically never
    if (status != EFI_OUT_OF_RESOURCES) break;
    ++failures;
    EXPECT_FALSE(IsRegisteredCommand(u"mm")) << "after " << successes << " allocations";
    EXPECT_EQ(OrNull(GetProfileList()), u";Driver1;") << "after " << successes << " allocations";
  }
  // At least two different allocations must have failed. With only one, the case of a registration
  // that stops halfway would never have been tried.
  EXPECT_GT(failures, 1u);
  EXPECT_EQ(status, EFI_SUCCESS);
  // After the rounds that failed, the successful one adds Debug1 and mm exactly once each.
  EXPECT_EQ(OrNull(GetProfileList()), u";Driver1;Debug1;");
  EXPECT_EQ(RegisteredNames(), (std::vector<std::u16string>{u"ls", u"mm"}));
}

}  // namespace
