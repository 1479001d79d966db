/*
 * Checks how the shell's command line is split into start options, a delay, a start-up file and
 * that file's words. A table of lines goes through ParseStartupCommandLine one at a time, and each
 * result is read back from the global ShellAppState and from the recorded console text. A separate
 * test makes the parser's allocations fail one after another. Both need the runner state set up
 * before parsing and undone afterwards, and both free the strings the parser leaves in
 * ShellAppState.
 */
#include "Application/Shell/session/startup_options.h"

#include <gtest/gtest.h>

#include <string>

#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/pool.h"
#include "fixtures/shell_core_fixture.h"

namespace {

constexpr const CHAR16* NO_FILE = nullptr;

// One command line and everything parsing it must leave behind. The name becomes part of the
// test's name, so it has to be unique and made of letters, digits and underscores.
struct OPTIONS_ROW {
  const char* name;
  const CHAR16* line;
  EFI_STATUS status;
  SHELL_START_OPTIONS options;
  // In seconds. It stays 5 when no delay is given or its value can't be read, and is 0 after
  // -nointerrupt or a bad option.
  UINT64 delay;
  const CHAR16* file;  // NO_FILE: none
  // Starts with the blank that followed the file word, so "test.nsh a b" gives " a b". Trailing
  // blanks alone count as no words.
  const CHAR16* args;  // nullptr: none
  std::u16string printed;
};

class StartupOptionsTest : public ShellCoreTest, public ::testing::WithParamInterface<OPTIONS_ROW> {
 protected:
  // The runner state supplies the string package and standard output, which the message for a bad
  // option needs.
  void SetUp() override { SetUpRunner(); }
  // The parsed strings are pool blocks owned by the test. The runner state is undone before the
  // base class tears down what lies beneath it.
  void TearDown() override {
    PoolFree(ShellAppState.StartupFileName);
    PoolFree(ShellAppState.StartupFileArgs);
    UndoRunnerSetUp();
    ShellCoreTest::TearDown();
  }
};

// Turns a null pointer into visible text, so that strings are compared by content and a missing
// string differs from an empty one.
std::u16string TextOr(const CHAR16* text, const char16_t* none) {
  return text != nullptr ? std::u16string(text) : std::u16string(none);
}

TEST_P(StartupOptionsTest, TakesTheOptionsBeforeTheFileAndTheFileWithItsWordsAsTyped) {
  const OPTIONS_ROW& row = GetParam();
  EXPECT_EQ(ParseStartupCommandLine(row.line), row.status);
  // Compares the whole mask, so a stray extra bit fails as well as a missing one.
  EXPECT_EQ(ShellAppState.StartupOptions, row.options);
  EXPECT_EQ(ShellAppState.StartupDelaySeconds, row.delay);
  EXPECT_EQ(TextOr(ShellAppState.StartupFileName, u"<none>"), TextOr(row.file, u"<none>"));
  EXPECT_EQ(TextOr(ShellAppState.StartupFileArgs, u"<none>"), TextOr(row.args, u"<none>"));
  EXPECT_EQ(firmware.console_text, row.printed);
}

const std::u16string BAD_ZZ = u"Error. The argument '-zz' is incorrect.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, StartupOptionsTest,
    ::testing::Values(
        OPTIONS_ROW{"no_line", nullptr, EFI_SUCCESS, 0, 5, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"image_name_only", u"Shell.efi", EFI_SUCCESS, 0, 5, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"flags", u"Shell.efi -nostartup -noversion -nomap", EFI_SUCCESS,
                    StartOptNoStartup | StartOptNoVersion | StartOptNoMap, 5, NO_FILE, nullptr,
                    u""},
        OPTIONS_ROW{"both_startup_flags", u"Shell.efi -nostartup -startup", EFI_SUCCESS,
                    StartOptNoStartup | StartOptStartup, 5, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"console_flags", u"Shell.efi -noconsolein -noconsoleout", EFI_SUCCESS,
                    StartOptNoConsoleIn | StartOptNoConsoleOut, 5, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"names_without_regard_to_case", u"Shell.efi -NoStartup", EFI_SUCCESS,
                    StartOptNoStartup, 5, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"delay", u"Shell.efi -delay 3", EFI_SUCCESS, StartOptDelay, 3, NO_FILE, nullptr,
                    u""},
        OPTIONS_ROW{"delay_after_colon", u"Shell.efi -delay :3", EFI_SUCCESS, StartOptDelay, 3,
                    NO_FILE, nullptr, u""},
        OPTIONS_ROW{"delay_in_hex", u"Shell.efi -delay 0x10", EFI_SUCCESS, StartOptDelay, 16,
                    NO_FILE, nullptr, u""},
        OPTIONS_ROW{"delay_no_number", u"Shell.efi -delay zz", EFI_SUCCESS, StartOptDelay, 5,
                    NO_FILE, nullptr, u""},
        OPTIONS_ROW{"delay_without_value", u"Shell.efi -delay", EFI_SUCCESS, StartOptDelay, 5,
                    NO_FILE, nullptr, u""},
        OPTIONS_ROW{"nointerrupt_wins_over_delay", u"Shell.efi -nointerrupt -delay 9", EFI_SUCCESS,
                    StartOptNoInterrupt | StartOptDelay, 0, NO_FILE, nullptr, u""},
        OPTIONS_ROW{"file_and_words", u"Shell.efi test.nsh a b", EFI_SUCCESS, 0, 5, u"test.nsh",
                    u" a b", u""},
        OPTIONS_ROW{"file_without_words", u"Shell.efi -nomap test.nsh  ", EFI_SUCCESS,
                    StartOptNoMap, 5, u"test.nsh", nullptr, u""},
        // The file's own options are not the shell's: no message for "-r", no "-nomap" bit.
        OPTIONS_ROW{"options_after_the_file", u"Shell.efi x.nsh -r -nomap", EFI_SUCCESS, 0, 5,
                    u"x.nsh", u" -r -nomap", u""},
        OPTIONS_ROW{"words_keep_quotes_and_carets", u"Shell.efi t.nsh \"a b\"  ^^c ^\"",
                    EFI_SUCCESS, 0, 5, u"t.nsh", u" \"a b\"  ^^c ^\"", u""},
        OPTIONS_ROW{"quoted_file", u"Shell.efi \"my file.nsh\" x", EFI_SUCCESS, 0, 5,
                    u"\"my file.nsh\"", u" x", u""},
        // The value of -delay is no file, however it reads; the file is found by its place.
        OPTIONS_ROW{"delay_value_is_no_file", u"Shell.efi -delay 3 3", EFI_SUCCESS, StartOptDelay,
                    3, u"3", nullptr, u""},
        OPTIONS_ROW{"caret_makes_a_word_positional", u"Shell.efi ^-x.nsh", EFI_SUCCESS, 0, 5,
                    u"^-x.nsh", nullptr, u""},
        OPTIONS_ROW{"empty_file_word", u"Shell.efi \"\" x", EFI_SUCCESS, 0, 5, NO_FILE, nullptr,
                    u""},
        // A bad option: STR_SHELL_BAD_START_OPTION, no option and no delay, the file still taken.
        OPTIONS_ROW{"bad_option", u"Shell.efi -nostartup -zz", EFI_INVALID_PARAMETER, 0, 0, NO_FILE,
                    nullptr, BAD_ZZ},
        OPTIONS_ROW{"bad_option_before_file", u"Shell.efi -zz x.nsh y", EFI_INVALID_PARAMETER, 0, 0,
                    u"x.nsh", u" y", BAD_ZZ}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellCoreTest, StartupOptionsRunOutOfMemoryWithoutLeavingHalfAFile) {
  SetUpRunner();
  // Counted after the set-up, so that only blocks from parsing can change the number.
  const UINTN blocks_before = firmware.LiveBlocks();
  // Each round lets one more allocation succeed: the first fails at once, the next after one
  // success, and so on until parsing completes.
  for (UINTN successes = 0;; ++successes) {
    firmware.FailAllocationAfter(successes);
    const EFI_STATUS status = ParseStartupCommandLine(u"Shell.efi -nomap x.nsh a b");
    // Ends the simulated failure before the checks, whatever the parse returned.
    firmware.StopFailingAllocations();
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(std::u16string(ShellAppState.StartupFileName), u"x.nsh");
      EXPECT_EQ(std::u16string(ShellAppState.StartupFileArgs), u" a b");
      break;
    }
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
    // A name without its words, or words without a name, must not survive a failure.
    EXPECT_EQ(ShellAppState.StartupFileName, nullptr);
    EXPECT_EQ(ShellAppState.StartupFileArgs, nullptr);
    EXPECT_EQ(firmware.LiveBlocks(), blocks_before);
    // Bounds the loop in case parsing never succeeds.
    ASSERT_LT(successes, 100u);
  }
  // Only the successful round leaves strings to free.
  PoolFree(ShellAppState.StartupFileName);
  PoolFree(ShellAppState.StartupFileArgs);
  UndoRunnerSetUp();
}

}  // namespace
