/*
 * Drives the four static stream objects through their function pointers and checks what lands on
 * two captured consoles: the fake firmware's ConOut text and a separate StdErr text. One table
 * sends all four objects through the members that are refused or ignored; the other tests cover
 * writing, the start option that closes the output, running out of memory, the NUL object and
 * typed input. The start options and the StdErr text outlive a single test, so the fixture resets
 * both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Application/Shell/console/command_history.h"
#include "Application/Shell/session/shell_state_access.h"
#include "Application/Shell/streams/stream_files.h"
#include "fixtures/pool_checked_fixture.h"
#include "fixtures/stream_file_helpers.h"

using namespace std::string_literals;

namespace {

// A standard-error console of its own, so that what goes to ConOut and to StdErr can be told
// apart.
struct ERROR_CONSOLE {
  // Static because OutputString is a plain function that gets only the protocol pointer. All
  // instances therefore share one text, and constructing a new one empties it.
  static inline std::u16string text;
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* string) {
    text += string;
    return EFI_SUCCESS;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol{};
  ERROR_CONSOLE() {
    text.clear();
    protocol.OutputString = OutputString;
  }
};

// Points the firmware's StdErr at the test's own console before the test body runs, so error
// output never mixes with firmware.console_text.
class ConsoleFilesTest : public PoolCheckedTest {
 protected:
  ConsoleFilesTest() {
    firmware.system_table.StdErr = &error_console.protocol;
    SetStartOptions(0);
  }
  // The start options are shell-wide state; without this reset a test that sets
  // StartOptNoConsoleOut would leave the output refused for whatever runs next.
  ~ConsoleFilesTest() override { SetStartOptions(0); }
  ERROR_CONSOLE error_console;
};

// The two flags tell the refusal test which rows to skip: an object with a working Read or Write
// cannot be expected to answer EFI_UNSUPPORTED there.
struct OBJECT {
  const char* name;
  EFI_FILE_PROTOCOL* file;
  bool readable;  // Read is a member of its own rather than a refusal
  bool writable;
};
const OBJECT OBJECTS[] = {
    {"ConsoleStdInFile", &ConsoleStdInFile, true, false},
    {"ConsoleStdOutFile", &ConsoleStdOutFile, false, true},
    {"ConsoleStdErrFile", &ConsoleStdErrFile, false, true},
    {"NulFileObject", &NulFileObject, true, true},
};

// What every member of a static object answers when it is not its own Read or Write.
TEST_F(ConsoleFilesTest, MembersThatEveryStaticObjectRefusesOrIgnores) {
  // The call is a std::function rather than a function pointer because some rows capture locals of
  // the test by reference.
  struct MEMBER {
    const char* name;
    std::function<EFI_STATUS(EFI_FILE_PROTOCOL*)> call;
    EFI_STATUS status;
  };
  UINT64 position = 0;
  UINTN info_size = 100;
  char info[100] = {};
  const MEMBER members[] = {
      {"Open",
       [](EFI_FILE_PROTOCOL* f) {
         // Starts out non-null, so the null seen afterwards proves that Open cleared the caller's
         // handle and did not just return an error.
         EFI_FILE_PROTOCOL* opened = f;
         EFI_STATUS status = f->Open(f, &opened, u"x", EFI_FILE_MODE_READ, 0);
         EXPECT_EQ(opened, nullptr) << "no file is opened";
         return status;
       },
       EFI_NOT_FOUND},
      {"Close", [](EFI_FILE_PROTOCOL* f) { return f->Close(f); }, EFI_SUCCESS},
      {"Delete", [](EFI_FILE_PROTOCOL* f) { return f->Delete(f); }, EFI_SUCCESS},
      {"Flush", [](EFI_FILE_PROTOCOL* f) { return f->Flush(f); }, EFI_SUCCESS},
      {"GetPosition", [&](EFI_FILE_PROTOCOL* f) { return f->GetPosition(f, &position); },
       EFI_UNSUPPORTED},
      {"SetPosition", [](EFI_FILE_PROTOCOL* f) { return f->SetPosition(f, 0); }, EFI_UNSUPPORTED},
      {"GetInfo",
       [&](EFI_FILE_PROTOCOL* f) { return f->GetInfo(f, &EFI_FILE_INFO_ID, &info_size, info); },
       EFI_UNSUPPORTED},
      {"SetInfo",
       [&](EFI_FILE_PROTOCOL* f) { return f->SetInfo(f, &EFI_FILE_INFO_ID, sizeof(info), info); },
       EFI_UNSUPPORTED},
      {"Read of an output",
       [](EFI_FILE_PROTOCOL* f) {
         char buffer[8];
         UINTN size = sizeof(buffer);
         return f->Read(f, &size, buffer);
       },
       EFI_UNSUPPORTED},
      {"Write of an input", [](EFI_FILE_PROTOCOL* f) { return WriteText(f, u"x"); },
       EFI_UNSUPPORTED},
  };
  for (const OBJECT& object : OBJECTS) {
    SCOPED_TRACE(object.name);
    EXPECT_EQ(object.file->Revision, EFI_FILE_PROTOCOL_REVISION);
    for (const MEMBER& member : members) {
      SCOPED_TRACE(member.name);
      // ConsoleStdInFile and NulFileObject skip this row, as their Read has tests of its own
      // below. NulFileObject also skips the next one, so it is checked here only for the other
      // members.
      if (std::string(member.name) == "Read of an output" && object.readable) continue;
      if (std::string(member.name) == "Write of an input" && object.writable) continue;
      EXPECT_EQ(member.call(object.file), member.status);
    }
  }
  // Covers all objects and members at once: even a refused Write must not let its text through to
  // either console.
  EXPECT_TRUE(firmware.console_text.empty());
  EXPECT_TRUE(ERROR_CONSOLE::text.empty());
}

// The converting-file tests declare a different struct of this name; the unnamed namespace keeps
// the two apart.
struct WRITE_ROW {
  const char* name;
  std::string bytes;
  std::u16string shown;
};
// The s suffix keeps the embedded NULs, which a plain literal would end at. The odd row has 5 of
// the 6 bytes of "abc", so the low byte of c arrives without its high byte and only "ab" may be
// shown.
const WRITE_ROW WRITES[] = {
    {"the text up to its NUL", BytesOf(u"ab\0cd"s), u"ab"},
    {"never past the byte count", BytesOf(u"abc"), u"abc"},
    {"whole characters of an odd byte count", BytesOf(u"abc").substr(0, 5), u"ab"},
    {"nothing for no bytes", "", u""},
    {"nothing for a leading NUL", BytesOf(u"\0x"s), u""},
};

TEST_F(ConsoleFilesTest, OutputAndErrorWriteTheirTextToTheirConsole) {
  struct TARGET {
    EFI_FILE_PROTOCOL* file;
    std::u16string* console;
  };
  const TARGET targets[] = {{&ConsoleStdOutFile, &firmware.console_text},
                            {&ConsoleStdErrFile, &ERROR_CONSOLE::text}};
  for (const TARGET& target : targets) {
    for (const WRITE_ROW& row : WRITES) {
      SCOPED_TRACE(row.name);
      firmware.console_text.clear();
      // Both texts are emptied for each row, because the sum below counts the characters of both
      // consoles.
      ERROR_CONSOLE::text.clear();
      // No terminator behind the bytes: the object must not read past them.
      std::string bytes = row.bytes + "\xEE\xEE";
      // Leaves out the two 0xEE bytes. An object that read on would show them: in the odd row the
      // stray 0x63 of c would pair with 0xEE and print as character 0xEE63.
      UINTN size = row.bytes.size();
      EXPECT_EQ(target.file->Write(target.file, &size, bytes.data()), EFI_SUCCESS);
      EXPECT_EQ(size, row.bytes.size()) << "the byte count stays as given";
      EXPECT_EQ(*target.console, row.shown);
      // The target console already equals row.shown, so the two sizes can add up to
      // row.shown.size() only if the other console is empty.
      EXPECT_EQ(firmware.console_text.size() + ERROR_CONSOLE::text.size(), row.shown.size())
          << "nothing reaches the other console";
    }
  }
}

// The option is looked at on each Write and not once at start-up: the same static object refuses,
// then accepts, as the options change between calls.
TEST_F(ConsoleFilesTest, NoConsoleOutRefusesOutputButNotErrors) {
  SetStartOptions(StartOptNoConsoleOut);
  EXPECT_EQ(WriteText(&ConsoleStdOutFile, u"out"), EFI_UNSUPPORTED);
  EXPECT_EQ(WriteText(&ConsoleStdErrFile, u"err"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, u"");
  EXPECT_EQ(ERROR_CONSOLE::text, u"err");
  // Replaces the earlier options instead of adding to them, so the output bit is off again while a
  // different bit is on.
  SetStartOptions(StartOptNoConsoleIn);
  EXPECT_EQ(WriteText(&ConsoleStdOutFile, u"out"), EFI_SUCCESS) << "only its own bit counts";
  EXPECT_EQ(firmware.console_text, u"out");
}

// These objects are static and have nothing to release, so Delete and Close answer success and
// leave the object usable for the rest of the shell's life.
TEST_F(ConsoleFilesTest, AConsoleObjectKeepsWorkingAfterDelete) {
  EXPECT_EQ(ConsoleStdOutFile.Delete(&ConsoleStdOutFile), EFI_SUCCESS);
  EXPECT_EQ(ConsoleStdOutFile.Close(&ConsoleStdOutFile), EFI_SUCCESS);
  EXPECT_EQ(WriteText(&ConsoleStdOutFile, u"still here"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, u"still here");
}

// The bytes hold no NUL, so the object needs memory for a terminated copy before it can call
// OutputString. When that allocation fails the text is dropped whole, with no part of it shown.
TEST_F(ConsoleFilesTest, NoMemoryToTerminateATextWritesNothing) {
  const std::string unterminated = BytesOf(u"abc");
  firmware.FailAllocationAfter(0);
  UINTN size = unterminated.size();
  EXPECT_EQ(ConsoleStdOutFile.Write(&ConsoleStdOutFile, &size, unterminated.data()),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(firmware.console_text, u"");
}

TEST_F(ConsoleFilesTest, NulReadsNothingAndKeepsNothing) {
  UINTN size_after = 0;
  EXPECT_EQ(WriteBytes(&NulFileObject, BytesOf(u"gone"), &size_after), EFI_SUCCESS);
  // Four characters of two bytes each: the sink reports the full count as taken.
  EXPECT_EQ(size_after, 8u);
  EFI_STATUS status;
  // ReadBytes overwrites this with the count that Read leaves. It offers 100, so a 0 here can only
  // come from Read itself, which is how an end of file looks.
  UINTN count = 99;
  EXPECT_EQ(ReadBytes(&NulFileObject, 100, &status, &count), "");
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(firmware.console_text, u"");
  EXPECT_EQ(ERROR_CONSOLE::text, u"");
}

// The carriage return ends the line but is not delivered. The count is 6, three characters of two
// bytes, and leaves out the terminator too.
TEST_F(ConsoleFilesTest, ConsoleInputReadsATypedLine) {
  firmware.TypeKeys(u"dir\r");
  char16_t line[40];
  UINTN size = sizeof(line);
  EXPECT_EQ(ConsoleStdInFile.Read(&ConsoleStdInFile, &size, line), EFI_SUCCESS);
  // Building the string from a bare pointer relies on Read having put a NUL behind the text,
  // although the count does not include it.
  EXPECT_EQ(std::u16string(line), u"dir");
  EXPECT_EQ(size, 6u);
  // The line editor keeps every line it returns.
  FreeHistory();
}

}  // namespace
