// Every reader of keys over a console input that is a file: it takes the file's characters as
// keys, and at the file's end it stops waiting instead of hanging or taking a key the file did
// not hold. The line editor, the questions, the Ctrl+S pause and the page-end question, each on
// the host firmware's console with a file-backed ConIn.
#include <string>

#include "Application/Shell/console/command_history.h"
#include "Application/Shell/console/line_editor.h"
#include "Application/Shell/console/scrollback_console.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "Application/Shell/streams/file_backed_console.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/hii/hii_registration.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/shell_layer/prompts.h"

namespace {

class EndOfInput : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    ShellAppState = {};
    ShellAppState.InsertOn = TRUE;
    InitializeListHead(&ShellAppState.History);
    saved_input = gST->ConIn;
    saved_handle = gST->ConsoleInHandle;
  }
  void TearDown() override {
    UseKeys(nullptr);
    if (ShellAppState.Scrollback != nullptr) {
      EXPECT_EQ(EFI_SUCCESS, RemoveScrollbackConsole(ShellAppState.Scrollback));
      PoolFree(ShellAppState.Scrollback);
    }
    if (ShellAppState.StringPackage != nullptr)
      UnregisterHiiPackageList(ShellAppState.StringPackage);
    FreeHistory();
    ShellAppState = {};
    PlatformTest::TearDown();
  }

  // Makes the console input a key input over a memory file holding Text (NULL: the firmware's
  // own input again), as a redirection of the standard input does.
  void UseKeys(const char16_t* Text) {
    if (input != nullptr) {
      EXPECT_EQ(EFI_SUCCESS, FreeFileKeyInput(input));
      file->Close(file);
      input = nullptr;
    }
    gST->ConIn = saved_input;
    gST->ConsoleInHandle = saved_handle;
    if (Text == nullptr) return;
    file = NewMemoryFile(TRUE);
    ASSERT_NE(file, nullptr);
    UINTN size = std::u16string(Text).size() * sizeof(CHAR16);
    ASSERT_EQ(EFI_SUCCESS, file->Write(file, &size, Text));
    ASSERT_EQ(EFI_SUCCESS, file->SetPosition(file, 0));
    EFI_HANDLE handle = nullptr;
    input = NewFileKeyInput(file, &handle);
    ASSERT_NE(input, nullptr);
    gST->ConIn = KeyInputProtocol(input);
    gST->ConsoleInHandle = handle;
  }
  void InstallScrollbackWithStrings() {
    ASSERT_EQ(EFI_SUCCESS, InstallScrollbackConsole(3, &ShellAppState.Scrollback));
    ShellAppState.StringPackage =
        RegisterHiiPackageList(ShellStringPackageGuid, gImageHandle, ShellStrings);
    ASSERT_NE(ShellAppState.StringPackage, nullptr);
  }
  // The rows the scroll-back recorded that hold Text.
  static int RecordedRowsWith(const std::u16string& text) {
    const SCROLLBACK_CONSOLE* console = ShellAppState.Scrollback;
    const UINTN stride = console->ColumnsPerScreen + 2;
    int found = 0;
    for (UINTN row = 0; row < console->RowsPerScreen * console->ScreenCount; ++row) {
      const std::u16string cells(console->CharBuffer + row * stride, console->ColumnsPerScreen);
      if (cells.find(text) != std::u16string::npos) ++found;
    }
    return found;
  }

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* saved_input = nullptr;
  EFI_HANDLE saved_handle = nullptr;
  EFI_FILE_PROTOCOL* file = nullptr;
  FILE_KEY_INPUT* input = nullptr;
};

// One line read by the editor, or "<status>" when the read failed.
std::u16string ReadLine() {
  CHAR16 buffer[200] = {};
  UINTN size = sizeof(buffer);
  const EFI_STATUS status = ReadEditedLine(nullptr, &size, buffer);
  if (status == EFI_DEVICE_ERROR) return u"<end>";
  if (EFI_ERROR(status)) return u"<failed>";
  return std::u16string(buffer, size / sizeof(CHAR16));
}

struct EDITOR_ROW {
  const char* name;
  const char16_t* keys;
  std::u16string lines[3];
};

const EDITOR_ROW EDITOR_ROWS[] = {
    {"a_line_ends_at_enter_and_the_next_one_at_the_end", u"ab\rcd", {u"ab", u"cd", u"<end>"}},
    {"keys_that_leave_nothing_typed_end_the_input", u"x\b", {u"<end>", u"<end>", u"<end>"}},
    {"nothing_at_all_ends_the_input", u"", {u"<end>", u"<end>", u"<end>"}},
    {"an_empty_line_before_the_end", u"\r", {u"", u"<end>", u"<end>"}},
};

TEST_F(EndOfInput, TheLineEditorEndsTheTypedLineAndThenTheInput) {
  for (const EDITOR_ROW& row : EDITOR_ROWS) {
    SCOPED_TRACE(row.name);
    UseKeys(row.keys);
    for (const std::u16string& line : row.lines) EXPECT_EQ(ReadLine(), line);
  }
}

struct ASK_ROW {
  const char* name;
  ASK_KIND kind;
  const char16_t* keys;
  EFI_STATUS status;
  ASK_ANSWER answer;  // ANSWER_PENDING: no answer handed out
};

const ASK_ROW ASK_ROWS[] = {
    {"quit_continue_answered_by_the_file", ASK_QUIT_CONTINUE, u"q", EFI_SUCCESS, ANSWER_QUIT},
    {"quit_continue_at_the_end", ASK_QUIT_CONTINUE, u"", EFI_DEVICE_ERROR, ANSWER_PENDING},
    {"yes_no_with_no_accepted_letter", ASK_YES_NO, u"xz", EFI_DEVICE_ERROR, ANSWER_PENDING},
    {"yes_no_cancel_after_a_wrong_letter", ASK_YES_NO_CANCEL, u"xc", EFI_SUCCESS, ANSWER_CANCEL},
    {"enter_never_typed", ASK_ENTER, u"abc", EFI_DEVICE_ERROR, ANSWER_PENDING},
    {"any_key_at_the_end", ASK_ANY_KEY, u"", EFI_DEVICE_ERROR, ANSWER_PENDING},
};

TEST_F(EndOfInput, AQuestionEndsWithNoAnswerAtTheEnd) {
  for (const ASK_ROW& row : ASK_ROWS) {
    SCOPED_TRACE(row.name);
    UseKeys(row.keys);
    VOID* response = reinterpret_cast<VOID*>(1);
    EXPECT_EQ(AskUser(row.kind, u"Sure?", &response), row.status);
    if (row.answer == ANSWER_PENDING) {
      EXPECT_EQ(response, nullptr);
    } else {
      ASSERT_NE(response, nullptr);
      EXPECT_EQ(*static_cast<ASK_ANSWER*>(response), row.answer);
    }
    PoolFree(response);
  }
  // Free text typed without Enter is no answer either.
  UseKeys(u"abc");
  VOID* text = reinterpret_cast<VOID*>(1);
  EXPECT_EQ(AskUser(ASK_FREE_TEXT, nullptr, &text), EFI_DEVICE_ERROR);
  EXPECT_EQ(text, nullptr);
}

TEST_F(EndOfInput, ACtrlSPauseEndsAtTheEnd) {
  InstallScrollbackWithStrings();
  // The Ctrl+S that asked for the pause is passed over; the file has nothing after it.
  UseKeys(u"\x13");
  ShellAppState.PauseRequested = TRUE;
  EXPECT_EQ(EFI_SUCCESS, gST->ConOut->OutputString(gST->ConOut, u"after the pause"));
  EXPECT_FALSE(ShellAppState.PauseRequested);
  EXPECT_EQ(RecordedRowsWith(u"after the pause"), 1);
}

TEST_F(EndOfInput, APageEndThatGetsNoAnswerIsAskedOnceAndTheRestRunsOn) {
  InstallScrollbackWithStrings();
  UseKeys(u"");
  ShellAppState.PageBreakOn = TRUE;
  for (int i = 1; i <= 60; ++i) {
    const std::u16string line = u"line " + Wide(std::to_string(i)) + u"\r\n";
    gST->ConOut->OutputString(gST->ConOut, line.c_str());
  }
  EXPECT_EQ(RecordedRowsWith(u"Press ENTER to continue"), 1);
  EXPECT_EQ(RecordedRowsWith(u"line 60"), 1);
  EXPECT_FALSE(ShellAppState.PageBreakOn);
}

}  // namespace
