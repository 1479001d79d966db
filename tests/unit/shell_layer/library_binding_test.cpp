// Binding of the library layer: which protocols each arrangement of installed protocols binds,
// how FileOperations is filled, what the unload closes, and how the consumers of the bound
// pointers follow an older shell's pair.
#include "support/shell_layer/library_binding.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_file_layer.h"
#include "fixtures/pool_checked_fixture.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/older_shell_protocols.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/standard_output.h"

namespace {

// Handles other than the image's: distinct addresses nobody reads.
char gHandleA, gHandleB, gShellHandle;
EFI_HANDLE const HANDLE_A = &gHandleA;
EFI_HANDLE const HANDLE_B = &gHandleB;

// Compares all ten entries, since a table filled halfway could pass a check of a few.
bool TableIsShell(const EFI_SHELL_PROTOCOL& shell) {
  return FileOperations.GetFileInfo == shell.GetFileInfo &&
         FileOperations.SetFileInfo == shell.SetFileInfo &&
         FileOperations.ReadFile == shell.ReadFile && FileOperations.WriteFile == shell.WriteFile &&
         FileOperations.CloseFile == shell.CloseFile &&
         FileOperations.DeleteFile == shell.DeleteFile &&
         FileOperations.GetFilePosition == shell.GetFilePosition &&
         FileOperations.SetFilePosition == shell.SetFilePosition &&
         FileOperations.FlushFile == shell.FlushFile &&
         FileOperations.GetFileSize == shell.GetFileSize;
}

// The other filling of the table, with the layer's own functions that work on the file object. The
// tests expect it after a load and after a first binding that found no shell protocol.
bool TableIsDirect() {
  return FileOperations.GetFileInfo == GetFileObjectInfo &&
         FileOperations.SetFileInfo == SetFileObjectInfo &&
         FileOperations.ReadFile == ReadFileObject && FileOperations.WriteFile == WriteFileObject &&
         FileOperations.CloseFile == CloseFileObject &&
         FileOperations.DeleteFile == DeleteFileObject &&
         FileOperations.GetFilePosition == GetFileObjectPosition &&
         FileOperations.SetFilePosition == SetFileObjectPosition &&
         FileOperations.FlushFile == FlushFileObject &&
         FileOperations.GetFileSize == GetFileObjectSize;
}

// Runs each test between a load and an unload of the layer, over a fake protocol database. The
// bindings are globals, so the load gives every test the same empty start, and the unload in the
// destructor runs while the members they point to still exist.
class BindingTest : public PoolCheckedTest {
 protected:
  BindingTest() : database(firmware) {
    image = gImageHandle;
    ShellLayerOnLoad(image, &firmware.system_table);
  }
  ~BindingTest() override { ShellLayerOnUnload(image, &firmware.system_table); }
  void TearDown() override {
    EXPECT_EQ(database.foreign_opens, 0u);
    // The base class has its own checks at the end of a test, so its TearDown must still be called
    // from this override.
    PoolCheckedTest::TearDown();
  }

  // Turns the handle number of a table row into a handle. The index must be 0, 1 or 2, as nothing
  // checks it. The array is built at each call because the image handle is a member set at run
  // time.
  EFI_HANDLE HandleAt(int index) const {
    const EFI_HANDLE handles[] = {image, HANDLE_A, HANDLE_B};
    return handles[index];
  }
  // Installs a new environment on the chosen handle and returns it, so that a test can compare it
  // with what was bound. The signature is the one thing that sets an extended environment apart
  // from a plain one here.
  OLDER_SHELL_ENVIRONMENT* AddEnvironment(int handle_index, bool extended) {
    environments.push_back(OLDER_SHELL_ENVIRONMENT{});
    OLDER_SHELL_ENVIRONMENT* environment = &environments.back();
    if (extended) environment->ExtensionSignature = ENVIRONMENT_EXTENSION_SIGNATURE;
    database.Install(HandleAt(handle_index), OLDER_SHELL_ENVIRONMENT_GUID, environment);
    return environment;
  }

  FAKE_PROTOCOL_DATABASE database;
  EFI_HANDLE image = nullptr;
  FAKE_SHELL_FILES shell;
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};
  // A deque keeps its elements in place when more are added at the end. The database holds
  // pointers to them, which a growing vector would leave dangling.
  std::deque<OLDER_SHELL_ENVIRONMENT> environments;
  OLDER_SHELL_INTERFACE interface{};
};

// ---- Which protocols a binding takes -------------------------------------------------------

enum SHELL_PLACE { NO_SHELL, SHELL_ON_IMAGE, SHELL_ELSEWHERE };
struct ENVIRONMENT_ROW {
  int handle;  // 0 the image, 1 handle A, 2 handle B
  bool extended;
};
// One arrangement of installed protocols and what binding it must give. The status and the bound
// pointers are listed separately because a failed binding can still leave pointers set: with the
// older interface alone the answer is EFI_NOT_FOUND, yet the interface is bound.
struct BIND_ROW {
  const char* name;
  SHELL_PLACE shell;
  bool parameters;
  std::vector<ENVIRONMENT_ROW> environments;  // in handle order
  bool interface;
  EFI_STATUS status;
  int bound_environment;  // index into environments, -1 for none
  bool bound_interface;
  bool older_looked_for;
};
void PrintTo(const BIND_ROW& row, std::ostream* out) { *out << row.name; }

class BindRows : public BindingTest, public ::testing::WithParamInterface<BIND_ROW> {};

// Installs the row's protocols, binds, compares the globals and the function table with the row,
// then unloads and compares the recorded closes one by one.
TEST_P(BindRows, BindsAndUnloadCloses) {
  const BIND_ROW& row = GetParam();
  if (row.shell == SHELL_ON_IMAGE) database.Install(image, EFI_SHELL_PROTOCOL_GUID, &shell);
  if (row.shell == SHELL_ELSEWHERE)
    database.Install(&gShellHandle, EFI_SHELL_PROTOCOL_GUID, &shell);
  if (row.parameters) database.Install(image, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters);
  std::vector<OLDER_SHELL_ENVIRONMENT*> installed;
  // The pointers are kept in row order, so that bound_environment can index both this list and the
  // row's own.
  for (const ENVIRONMENT_ROW& environment : row.environments)
    installed.push_back(AddEnvironment(environment.handle, environment.extended));
  if (row.interface) database.Install(image, OLDER_SHELL_INTERFACE_GUID, &interface);

  EXPECT_EQ(BindShellProtocols(image, &firmware.system_table), row.status);

  EXPECT_EQ(BoundShell, row.shell != NO_SHELL ? &shell.protocol : nullptr);
  EXPECT_EQ(BoundParameters, row.parameters ? &parameters : nullptr);
  OLDER_SHELL_ENVIRONMENT* environment =
      row.bound_environment >= 0 ? installed[row.bound_environment] : nullptr;
  EXPECT_EQ(OlderEnvironment, environment);
  const EFI_HANDLE environment_handle =
      row.bound_environment >= 0 ? HandleAt(row.environments[row.bound_environment].handle)
                                 : nullptr;
  // The handle is recorded just for an environment found away from the image. With environments on
  // A and B and the second one bound, B is expected; an environment on the image leaves null.
  EXPECT_EQ(OlderEnvironmentHandle, environment_handle == image ? nullptr : environment_handle);
  EXPECT_EQ(OlderInterface, row.bound_interface ? &interface : nullptr);
  // Tells whether the search took place at all, which the bound pointer cannot show: a plain
  // environment is looked at and then not bound.
  EXPECT_EQ(database.OpensOf(OLDER_SHELL_ENVIRONMENT_GUID) != 0, row.older_looked_for);
  // A shell protocol supplies the table even when the older pair is bound beside it, as in the row
  // with a shell but no parameters.
  if (!EFI_ERROR(row.status) && row.shell != NO_SHELL)
    EXPECT_TRUE(TableIsShell(shell.protocol));
  else
    EXPECT_TRUE(TableIsDirect());

  // The unload closes in the order environment, interface, shell, parameters.
  std::vector<FAKE_PROTOCOL_DATABASE::CLOSE_CALL> expected;
  // The close must name the handle the environment was opened on. For one on the image
  // OlderEnvironmentHandle is null, so the unload has to take null as the image.
  if (environment != nullptr)
    expected.push_back({environment_handle, OLDER_SHELL_ENVIRONMENT_GUID, image, nullptr});
  if (row.bound_interface) expected.push_back({image, OLDER_SHELL_INTERFACE_GUID, image, nullptr});
  if (row.shell != NO_SHELL) expected.push_back({image, EFI_SHELL_PROTOCOL_GUID, image, nullptr});
  if (row.parameters)
    expected.push_back({image, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, image, nullptr});
  // The fixture's destructor unloads once more after this, so an unload with nothing bound must
  // work as well.
  EXPECT_EQ(ShellLayerOnUnload(image, &firmware.system_table), EFI_SUCCESS);
  // Stops the test on a mismatch, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(database.closes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(database.closes[i].handle, expected[i].handle);
    EXPECT_TRUE(database.closes[i].protocol == expected[i].protocol);
    EXPECT_EQ(database.closes[i].agent, image);
    EXPECT_EQ(database.closes[i].controller, nullptr);
  }
  EXPECT_EQ(BoundShell, nullptr);
  EXPECT_EQ(BoundParameters, nullptr);
  EXPECT_EQ(OlderEnvironment, nullptr);
  EXPECT_EQ(OlderInterface, nullptr);
  EXPECT_EQ(OlderEnvironmentHandle, nullptr);
}

// In these rows success takes a whole pair: the shell with its parameters, or an environment with
// the signature and the older interface. Parameters beside an older environment are half of each
// pair, so the answer is EFI_NOT_FOUND although both halves stay bound.
const BIND_ROW BIND_ROWS[] = {
    // Inside this shell the older protocols are not even looked for, though present.
    {"inside_this_shell", SHELL_ON_IMAGE, true, {{0, true}}, true, EFI_SUCCESS, -1, false, false},
    {"shell_protocol_found_elsewhere", SHELL_ELSEWHERE, true, {}, false, EFI_SUCCESS, -1, false,
     false},
    {"older_pair_only", NO_SHELL, false, {{0, true}}, true, EFI_SUCCESS, 0, true, true},
    {"older_environment_without_signature", NO_SHELL, false, {{0, false}}, true, EFI_NOT_FOUND,
     -1, true, true},
    {"second_of_two_environments_carries_signature", NO_SHELL, false, {{1, false}, {2, true}},
     true, EFI_SUCCESS, 1, true, true},
    {"image_environment_plain_other_extended", NO_SHELL, false, {{0, false}, {1, true}}, true,
     EFI_SUCCESS, 1, true, true},
    {"shell_without_parameters_beside_older_pair", SHELL_ON_IMAGE, false, {{0, true}}, true,
     EFI_SUCCESS, 0, true, true},
    {"parameters_with_older_environment_only", NO_SHELL, true, {{0, true}}, false, EFI_NOT_FOUND,
     0, false, true},
    {"older_interface_only", NO_SHELL, false, {}, true, EFI_NOT_FOUND, -1, true, true},
    {"nothing_installed", NO_SHELL, false, {}, false, EFI_NOT_FOUND, -1, false, true},
};
INSTANTIATE_TEST_SUITE_P(Arrangements, BindRows, ::testing::ValuesIn(BIND_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Load, Ensure and refreshing ------------------------------------------------------------

TEST_F(BindingTest, LoadClearsEverythingAndBindsNothing) {
  database.Install(image, EFI_SHELL_PROTOCOL_GUID, &shell);
  database.Install(image, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters);
  ASSERT_EQ(BindShellProtocols(image, &firmware.system_table), EFI_SUCCESS);
  // Binding inside a shell leaves the older pointers null, so stale values are planted by hand to
  // show that the load clears them too.
  OlderInterface = &interface;
  OlderEnvironmentHandle = HANDLE_A;
  // Forgets the opens made by the binding above, so that the check for an empty log covers the
  // load alone.
  database.opened.clear();

  EXPECT_EQ(ShellLayerOnLoad(image, &firmware.system_table), EFI_SUCCESS);
  EXPECT_TRUE(database.opened.empty());
  EXPECT_EQ(BoundShell, nullptr);
  EXPECT_EQ(BoundParameters, nullptr);
  EXPECT_EQ(OlderInterface, nullptr);
  EXPECT_EQ(OlderEnvironmentHandle, nullptr);
  EXPECT_TRUE(TableIsDirect());
}

// Every command binds again, so a command sees the parameters instance it was started with.
TEST_F(BindingTest, EnsureBindsTheImageAgainAtEveryCall) {
  EFI_SHELL_PARAMETERS_PROTOCOL nested{};
  database.Install(image, EFI_SHELL_PROTOCOL_GUID, &shell);
  database.Install(image, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters);
  EXPECT_EQ(EnsureShellProtocols(), EFI_SUCCESS);
  EXPECT_EQ(BoundParameters, &parameters);
  // Entry 1 is the parameters protocol, installed second. Swapping its interface in place gives
  // the image new parameters, as a nested command would have.
  database.installed[1].interface = &nested;
  EXPECT_EQ(EnsureShellProtocols(), EFI_SUCCESS);
  EXPECT_EQ(BoundParameters, &nested);
  EXPECT_TRUE(TableIsShell(shell.protocol));
}

TEST_F(BindingTest, FailedBindingKeepsTheTableFilling) {
  database.Install(image, EFI_SHELL_PROTOCOL_GUID, &shell);
  database.Install(image, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters);
  ASSERT_EQ(BindShellProtocols(image, &firmware.system_table), EFI_SUCCESS);
  // The protocols vanish without an unload, so the next binding finds nothing while the table
  // still holds the shell's functions.
  database.installed.clear();
  EXPECT_EQ(EnsureShellProtocols(), EFI_NOT_FOUND);
  EXPECT_EQ(BoundShell, nullptr);
  // A failed binding clears BoundShell but does not touch the table, so the table's content does
  // not tell whether a shell is bound. A load is what puts the direct functions back.
  EXPECT_TRUE(TableIsShell(shell.protocol));
}

// ---- Searching the older environment -------------------------------------------------------

TEST_F(BindingTest, OlderEnvironmentSearchFailures) {
  struct ROW {
    const char* name;
    std::vector<ENVIRONMENT_ROW> environments;
    bool fail_allocation;
    // The handles are asked for twice, first for the buffer size and then for the handles
    // themselves. This is the fake's answer to the second request.
    EFI_STATUS second_search_answer;
    EFI_STATUS status;
  };
  // No row puts an environment on the image, so the search has to go through the other handles.
  // The last two rows hold an extended environment that would be found if the allocation or the
  // second request did not fail.
  const ROW ROWS[] = {
      {"no_environment_anywhere", {}, false, EFI_SUCCESS, EFI_NOT_FOUND},
      {"none_extended", {{1, false}, {2, false}}, false, EFI_SUCCESS, EFI_NOT_FOUND},
      {"handle_buffer_not_allocated", {{1, true}}, true, EFI_SUCCESS, EFI_OUT_OF_RESOURCES},
      {"search_fails", {{1, true}}, false, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    // All rows share one database, so an environment left from the previous row could be found by
    // mistake. The entries go first because they point into the deque emptied next.
    database.installed.clear();
    environments.clear();
    for (const ENVIRONMENT_ROW& environment : row.environments)
      AddEnvironment(environment.handle, environment.extended);
    database.second_locate_handle_answer = row.second_search_answer;
    // It is not installed, so the search cannot come across it and must clear the pointer itself.
    OlderEnvironment = &environments.emplace_back();  // a stale binding
    OlderEnvironmentHandle = HANDLE_B;
    // The failure strikes one allocation, here the handle buffer. The next row allocates normally
    // again without switching it off.
    if (row.fail_allocation) firmware.FailAllocationAfter(0);
    EXPECT_EQ(FindOlderShellEnvironment(image), row.status);
    EXPECT_EQ(OlderEnvironment, nullptr);
    EXPECT_EQ(OlderEnvironmentHandle, nullptr);
    // The handle buffer must be released on the failing paths too, including the one where the
    // second request fails after the allocation.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }
}

// ---- The consumers under an older shell ----------------------------------------------------

TEST_F(BindingTest, ParserAndStandardOutputUseTheOlderInterface) {
  CHAR16* argv[] = {const_cast<CHAR16*>(u"cmd"), const_cast<CHAR16*>(u"word")};
  interface.Argv = argv;
  interface.Argc = 2;
  FAKE_FILE_SYSTEM files;
  interface.StdOut = files.OpenHandle(files.AddNode(files.root, u"out", false));
  // The signature is needed here: together with the interface installed next it makes the older
  // pair complete, and without it the binding would answer EFI_NOT_FOUND.
  AddEnvironment(0, true);
  database.Install(image, OLDER_SHELL_INTERFACE_GUID, &interface);
  ASSERT_EQ(EnsureShellProtocols(), EFI_SUCCESS);

  PARAMETER_LIST* list = nullptr;
  ASSERT_EQ(ParseCommandParameters(nullptr, &list, nullptr, FALSE, FALSE), EFI_SUCCESS);
  // The command's own name is position 0, so two arguments count 2 and index 1 gives "word".
  EXPECT_EQ(CountPositionalParameters(list), 2u);
  EXPECT_EQ(std::u16string(GetPositionalParameter(list, 1)), u"word");
  FreeParameterList(list);

  // The older output file counts characters: "hello" advances it by 5, not 10.
  firmware.console_text.clear();
  EXPECT_EQ(WriteToStandardOutput(u"hello"), EFI_SUCCESS);
  // The whole text goes out in a single Write, and the empty console text checked below shows that
  // it was not printed there as well.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"Write"}));
  UINT64 position = 0;
  interface.StdOut->GetPosition(interface.StdOut, &position);
  EXPECT_EQ(position, 5u);
  EXPECT_TRUE(firmware.console_text.empty());
}

}  // namespace
