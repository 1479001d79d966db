/*
 * Checks how a shell gets its argument words, its standard streams and its place on the image
 * handle, and how it hands them back. Tests prepare a loaded image, and in some cases a "ShellOpt"
 * variable or a parent's parameters, before InstallShellParameters, because that call picks its
 * sources from what it finds. They then inspect the record it returns and end with
 * RemoveShellParameters, which takes the record off gImageHandle again. The swap test works
 * between those two calls and lends the record's vector to other lines.
 */
#include "Application/Shell/runner/shell_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/runner/argument_splitting.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "fixtures/shell_core_fixture.h"
#include "uefi/protocol/loaded_image.h"

namespace {

using ARGV = std::vector<std::u16string>;

constexpr UINT32 VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Differs from VOLATILE in one bit, so a row using it shows that this bit alone makes a "ShellOpt"
// ignored.
constexpr UINT32 NON_VOLATILE = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Reads exactly Argc entries, so a record with a null Argv and a zero Argc gives an empty list
// instead of a null access.
ARGV WordsOf(const EFI_SHELL_PARAMETERS_PROTOCOL* record) {
  ARGV words;
  for (UINTN i = 0; i < record->Argc; ++i) words.push_back(record->Argv[i]);
  return words;
}

class ShellParametersTest : public ShellCoreTest {
 protected:
  // Replaces GetVariable in one test. It reports a device error, not EFI_NOT_FOUND, so the caller
  // meets a variable that may exist but cannot be read.
  static EFI_STATUS EFIAPI FailToRead(const CHAR16*, const EFI_GUID*, UINT32*, UINTN*, VOID*) {
    return EFI_DEVICE_ERROR;
  }
  ShellParametersTest() {
    // Only the address is registered, so SetLoadOptions can still change the image's fields after
    // the constructor has run.
    handles.Install(gImageHandle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
  }
  void SetLoadOptions(const std::string& bytes) {
    // The bytes are kept in the member because LoadOptions points into them; a pointer into the
    // caller's temporary string would dangle once the call returned.
    load_options = bytes;
    loaded_image.LoadOptions = load_options.empty() ? nullptr : load_options.data();
    // The size counts bytes, not characters, which lets a row describe load options that end in
    // the middle of a UCS-2 character.
    loaded_image.LoadOptionsSize = static_cast<UINT32>(load_options.size());
  }
  // Takes the UCS-2 bytes as they lie in memory. "Shell.efi ls" has 12 characters, so it gives 24
  // bytes, or 26 with the terminator.
  static std::string Ucs2(const std::u16string& text, bool terminated = true) {
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (terminated) bytes.append(2, '\0');
    return bytes;
  }

  // Zeroed, so a test that never calls SetLoadOptions has a null pointer and size 0, which means
  // no load options.
  EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
  std::string load_options;
};

struct SOURCE_ROW {
  const char* name;
  std::string load_options;
  bool shell_opt;  // whether "ShellOpt" exists
  UINT32 shell_opt_attributes;
  // Raw bytes rather than characters, so that a row can leave out the terminator or have an odd
  // size.
  std::vector<UINT8> shell_opt_data;
  ARGV argv;
};

// Copies by iterator, so embedded NULs are kept and no terminator is added.
std::vector<UINT8> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The bytes of a literal that holds NULs, without the literal's own terminator.
template <std::size_t N>
std::string Raw(const char (&text)[N]) {
  // The length is passed because a constructor given only the pointer would stop at the first NUL.
  // For "a\0b\0" N is 5, and the string keeps 4 bytes.
  return std::string(text, N - 1);
}

class ShellParametersSourceTest : public ShellParametersTest,
                                  public ::testing::WithParamInterface<SOURCE_ROW> {};

TEST_P(ShellParametersSourceTest, SplitsTheLoadOptionsElseAVolatileShellOpt) {
  const SOURCE_ROW& row = GetParam();
  SetLoadOptions(row.load_options);
  if (row.shell_opt)
    store.SeedBytes(u"ShellOpt", EnvironmentVariableGuid, row.shell_opt_attributes,
                    row.shell_opt_data);
  EFI_SHELL_PARAMETERS_PROTOCOL* record = nullptr;
  BOOLEAN is_root = FALSE;
  ASSERT_EQ(InstallShellParameters(&record, &is_root), EFI_SUCCESS);
  // Holds for the rows without words too: having no arguments still yields a record, with Argc 0.
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(WordsOf(record), row.argv);
  EXPECT_EQ(RemoveShellParameters(record), EFI_SUCCESS);
}

const std::string TWO_WORDS = Raw("a\0 \0b\0\0\0");  // "a b" in UCS-2

// An odd last byte counts differently by source. The load options "a\0 \0b" lose their lone fifth
// byte and give only "a", while the "ShellOpt" data "a\0b" keeps its third byte as a character and
// gives "ab". Row names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, ShellParametersSourceTest,
    ::testing::Values(
        SOURCE_ROW{"load_options", Raw("S\0 \0x\0\0\0"), false, 0, {}, {u"S", u"x"}},
        SOURCE_ROW{"nothing", "", false, 0, {}, {}},
        // Load options win over "ShellOpt".
        SOURCE_ROW{"load_options_over_shell_opt",
                   Raw("S\0\0\0"),
                   true,
                   VOLATILE,
                   Bytes(TWO_WORDS),
                   {u"S"}},
        SOURCE_ROW{"shell_opt", "", true, VOLATILE, Bytes(TWO_WORDS), {u"a", u"b"}},
        // Without a terminator, or with an odd last byte, the text still ends where its data does.
        SOURCE_ROW{"shell_opt_unterminated", "", true, VOLATILE, Bytes(Raw("a\0b\0")), {u"ab"}},
        SOURCE_ROW{"shell_opt_odd_size", "", true, VOLATILE, Bytes(Raw("a\0b")), {u"ab"}},
        // Only pre-boot code of this boot can have set a volatile variable without runtime
        // access: a "ShellOpt" that outlives the boot or that an operating system could plant
        // chooses nothing.
        SOURCE_ROW{"non_volatile_shell_opt_ignored", "", true, NON_VOLATILE, Bytes(TWO_WORDS), {}},
        SOURCE_ROW{"runtime_shell_opt_ignored",
                   "",
                   true,
                   VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS,
                   Bytes(TWO_WORDS),
                   {}},
        SOURCE_ROW{"load_options_without_terminator", Raw("a\0b\0"), false, 0, {}, {u"ab"}},
        SOURCE_ROW{"load_options_odd_size", Raw("a\0 \0b"), false, 0, {}, {u"a"}},
        SOURCE_ROW{"load_options_end_at_first_nul", Raw("a\0\0\0b\0\0\0"), false, 0, {}, {u"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellParametersTest, ARootShellGetsTheConsoleStreamsAndKeepsTheLineAsTyped) {
  // The double space and the quotes are lost in splitting, so they tell the line as typed apart
  // from one joined again from the words.
  SetLoadOptions(Ucs2(u"Shell.efi  \"a b\" c"));
  EFI_SHELL_PARAMETERS_PROTOCOL* record = nullptr;
  BOOLEAN is_root = FALSE;
  ASSERT_EQ(InstallShellParameters(&record, &is_root), EFI_SUCCESS);
  EXPECT_TRUE(is_root);
  EXPECT_EQ(ShellAppState.ParentParameters, nullptr);
  // The handle carries the returned record itself, so whoever looks up the protocol sees later
  // changes to its fields.
  EXPECT_EQ(handles.InterfaceOn(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID), record);
  EXPECT_EQ(record->StdIn, &ConsoleStdInFile);
  EXPECT_EQ(record->StdOut, &ConsoleStdOutFile);
  EXPECT_EQ(record->StdErr, &ConsoleStdErrFile);
  EXPECT_EQ(WordsOf(record), (ARGV{u"Shell.efi", u"a b", u"c"}));
  EXPECT_EQ(std::u16string(ShellCommandLineAsTyped()), u"Shell.efi  \"a b\" c");

  EXPECT_EQ(RemoveShellParameters(record), EFI_SUCCESS);
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID));
  EXPECT_EQ(ShellCommandLineAsTyped(), nullptr);
}

TEST_F(ShellParametersTest, ANestedShellTakesItsParentsPlaceAndStreamsAndGivesThemBack) {
  SetLoadOptions(Ucs2(u"Shell.efi ls"));
  EFI_FILE_PROTOCOL parent_in{}, parent_out{}, parent_err{};
  EFI_SHELL_PARAMETERS_PROTOCOL parent{nullptr, 0, &parent_in, &parent_out, &parent_err};
  // This has to come before InstallShellParameters: parameters already on the image handle are
  // what make the shell a nested one.
  handles.Install(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parent);

  EFI_SHELL_PARAMETERS_PROTOCOL* record = nullptr;
  BOOLEAN is_root = FALSE;
  ASSERT_EQ(InstallShellParameters(&record, &is_root), EFI_SUCCESS);
  EXPECT_FALSE(is_root);
  EXPECT_EQ(ShellAppState.ParentParameters, &parent);
  EXPECT_EQ(handles.InterfaceOn(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID), record);
  EXPECT_EQ(record->StdIn, &parent_in);
  EXPECT_EQ(record->StdOut, &parent_out);
  EXPECT_EQ(record->StdErr, &parent_err);

  EXPECT_EQ(RemoveShellParameters(record), EFI_SUCCESS);
  // The handle gets back the parent's own structure, not a copy of it.
  EXPECT_EQ(handles.InterfaceOn(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID), &parent);
  EXPECT_EQ(ShellAppState.ParentParameters, nullptr);
}

TEST_F(ShellParametersTest, AShellOptThatCannotBeReadIsNoReasonToStartWithoutParameters) {
  // The attributes are acceptable and there are no load options, so the failing read is the only
  // thing that keeps "a b" from becoming the arguments.
  store.SeedBytes(u"ShellOpt", EnvironmentVariableGuid, VOLATILE, Bytes(TWO_WORDS));
  firmware.runtime_services.GetVariable = FailToRead;
  EFI_SHELL_PARAMETERS_PROTOCOL* record = nullptr;
  BOOLEAN is_root = FALSE;
  EXPECT_EQ(InstallShellParameters(&record, &is_root), EFI_SUCCESS);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Argc, 0u);
  EXPECT_EQ(RemoveShellParameters(record), EFI_SUCCESS);
}

TEST_F(ShellParametersTest, SwappingLendsTheVectorToOneLineAndGivesItBack) {
  SetLoadOptions(Ucs2(u"Shell.efi -nomap"));
  EFI_SHELL_PARAMETERS_PROTOCOL* record = nullptr;
  BOOLEAN is_root = FALSE;
  ASSERT_EQ(InstallShellParameters(&record, &is_root), EFI_SUCCESS);
  // Kept to compare addresses later: the same vector must come back, not an equal copy.
  CHAR16** own_argv = record->Argv;

  CHAR16** saved_argv = nullptr;
  UINTN saved_argc = 0;
  ASSERT_EQ(SwapInArgv(record, u"ls -b fs0:", &saved_argv, &saved_argc), EFI_SUCCESS);
  EXPECT_EQ(WordsOf(record), (ARGV{u"ls", u"-b", u"fs0:"}));
  // The swap hands the shell's own vector to the caller, with its count of 2 for "Shell.efi" and
  // "-nomap". Until SwapBackArgv the caller's pair is what holds it.
  EXPECT_EQ(saved_argv, own_argv);
  EXPECT_EQ(saved_argc, 2u);
  SwapBackArgv(record, &saved_argv, &saved_argc);
  EXPECT_EQ(record->Argv, own_argv);
  EXPECT_EQ(WordsOf(record), (ARGV{u"Shell.efi", u"-nomap"}));
  // Swapping back also clears the caller's pair, so the same two variables can serve the next
  // swap.
  EXPECT_EQ(saved_argv, nullptr);
  EXPECT_EQ(saved_argc, 0u);

  // A line without words leaves no vector, and the saved one still comes back.
  ASSERT_EQ(SwapInArgv(record, u"   ", &saved_argv, &saved_argc), EFI_SUCCESS);
  EXPECT_EQ(record->Argv, nullptr);
  EXPECT_EQ(record->Argc, 0u);
  SwapBackArgv(record, &saved_argv, &saved_argc);
  EXPECT_EQ(record->Argv, own_argv);

  // Both places for the saved values are required, since a vector without its count could not be
  // put back.
  EXPECT_EQ(SwapInArgv(record, u"x", &saved_argv, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RemoveShellParameters(record), EFI_SUCCESS);
}

}  // namespace
