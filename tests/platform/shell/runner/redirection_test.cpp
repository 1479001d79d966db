// Redirection on folder volumes: what SetUpRedirection puts into the parameters record and the
// system table, that the table's header CRC stays right, that console output lands in the file,
// and that a refused set-up leaves the streams, the table and the files as they were.
#include "Application/Shell/runner/redirection.h"

#include <fstream>
#include <iterator>

#include "files_fixture.h"

namespace {

class Redirection : public FilesTest {
 protected:
  // Holds what SetUpRedirection stores and UndoRedirection needs to restore the streams and the
  // table, so both calls must be given the same record.
  struct SAVED {
    SHELL_FILE_HANDLE in, out, err;
    SAVED_CONSOLE_FIELDS console;
  };

  // The line is passed as writable text because the set-up cuts the redirections off in place.
  EFI_STATUS SetUp(std::u16string* line, SAVED* saved) {
    return SetUpRedirection(&parameters, line->data(), &saved->in, &saved->out, &saved->err,
                            &saved->console);
  }
  EFI_STATUS Undo(SAVED* saved) {
    return UndoRedirection(&parameters, &saved->in, &saved->out, &saved->err, &saved->console);
  }

  static bool CrcIsRight() {
    EFI_TABLE_HEADER header = gST->Hdr;
    const UINT32 stored = header.CRC32;
    // The header's CRC is defined with its own field counted as zero, so the field is cleared for
    // the calculation and put back afterwards. The check thus leaves the table as it found it.
    gST->Hdr.CRC32 = 0;
    UINT32 crc = 0;
    gBS->CalculateCrc32(gST, gST->Hdr.HeaderSize, &crc);
    gST->Hdr.CRC32 = stored;
    return crc == stored;
  }

  // Reads through the host's folder and not through the firmware. A file that cannot be opened
  // gives an empty string.
  std::string HostFile(const std::string& relative) const {
    std::ifstream file(folder.Path() + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

TEST_F(Redirection, RefusesMissingPlacesAndPassesAPlainLine) {
  SAVED saved{};
  // The line names a real target, so the check at the end shows that the calls refused for a
  // missing place did not create a.txt.
  std::u16string line = u"echo x > FS0:\\a.txt";
  EXPECT_EQ(
      SetUpRedirection(nullptr, line.data(), &saved.in, &saved.out, &saved.err, &saved.console),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      SetUpRedirection(&parameters, line.data(), nullptr, &saved.out, &saved.err, &saved.console),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(UndoRedirection(&parameters, &saved.in, &saved.out, nullptr, &saved.console),
            EFI_INVALID_PARAMETER);

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* const console_out = gST->ConOut;
  // No line means nothing to redirect, yet the console fields are still saved, so that a later
  // undo has something to restore.
  EXPECT_EQ(
      SetUpRedirection(&parameters, nullptr, &saved.in, &saved.out, &saved.err, &saved.console),
      EFI_SUCCESS);
  EXPECT_EQ(saved.console.ConOut, console_out);
  // The sign inside a>b is not taken as a redirection: line and console output both stay as they
  // are.
  std::u16string plain = u"echo a>b";
  EXPECT_EQ(SetUp(&plain, &saved), EFI_SUCCESS);
  EXPECT_EQ(plain, u"echo a>b");
  EXPECT_EQ(gST->ConOut, console_out);
  EXPECT_EQ(Undo(&saved), EFI_SUCCESS);
  EXPECT_FALSE(HostFileExists("fs0/a.txt"));
}

TEST_F(Redirection, SendsConsoleOutputIntoTheFileAndPutsTheTableBack) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* const console_out = gST->ConOut;
  EFI_HANDLE const console_handle = gST->ConsoleOutHandle;
  SHELL_FILE_HANDLE const std_out = parameters.StdOut;
  SAVED saved{};
  std::u16string line = u"echo x > FS0:\\out.txt";
  ASSERT_EQ(SetUp(&line, &saved), EFI_SUCCESS);
  // Compared through c_str() because the string object keeps its old length; the shortened text
  // ends at the terminator that the set-up wrote into it.
  EXPECT_EQ(std::u16string(line.c_str()), u"echo x");
  EXPECT_NE(gST->ConOut, console_out);
  EXPECT_NE(gST->ConsoleOutHandle, console_handle);
  EXPECT_NE(parameters.StdOut, std_out);
  EXPECT_TRUE(CrcIsRight());
  // Setting a colour must leave no trace in the file; the bytes compared at the end hold the text
  // alone.
  gST->ConOut->SetAttribute(gST->ConOut, 0x0F);
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(u"hi\r\n"));

  EXPECT_EQ(Undo(&saved), EFI_SUCCESS);
  EXPECT_EQ(gST->ConOut, console_out);
  EXPECT_EQ(gST->ConsoleOutHandle, console_handle);
  EXPECT_EQ(parameters.StdOut, std_out);
  EXPECT_TRUE(CrcIsRight());
  // The length is given because the text contains zero bytes that would otherwise end it: two
  // bytes of byte order mark and four characters of two bytes each make 10.
  EXPECT_EQ(HostFile("fs0/out.txt"), std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
}

TEST_F(Redirection, ARefusedSetUpChangesNothing) {
  WriteHostFile("fs0/kept.txt", "kept");
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* const console_out = gST->ConOut;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* const console_in = gST->ConIn;
  SHELL_FILE_HANDLE const std_out = parameters.StdOut;
  SHELL_FILE_HANDLE const std_in = parameters.StdIn;
  struct ROW {
    const CHAR16* line;
    EFI_STATUS status;
  };
  // The refusal comes from the missing input file, the unknown variable, the target on FS1: or the
  // second redirection of the same stream. In each row another target is named as well, which must
  // be neither created nor emptied.
  const ROW rows[] = {
      {u"x > FS0:\\new.txt < FS0:\\missing.txt", EFI_INVALID_PARAMETER},
      {u"x > FS0:\\kept.txt <v nosuchvariable", EFI_INVALID_PARAMETER},
      {u"x 2> FS0:\\new.txt > FS1:\\tools\\x.efi", EFI_INVALID_PARAMETER},
      {u"x > FS0:\\new.txt > FS0:\\kept.txt", EFI_NOT_FOUND},
  };
  for (const ROW& row : rows) {
    SAVED saved{};
    std::u16string line = row.line;
    EXPECT_EQ(SetUp(&line, &saved), row.status) << Narrow(row.line);
    // The line is the one thing that does change: its redirections are cut off even when the
    // set-up is refused.
    EXPECT_EQ(std::u16string(line.c_str()), u"x") << Narrow(row.line);
    // UndoRedirection is not called after a refusal, so the set-up itself must already have left
    // streams and table in their earlier state.
    EXPECT_EQ(gST->ConOut, console_out) << Narrow(row.line);
    EXPECT_EQ(gST->ConIn, console_in) << Narrow(row.line);
    EXPECT_EQ(parameters.StdOut, std_out) << Narrow(row.line);
    EXPECT_EQ(parameters.StdIn, std_in) << Narrow(row.line);
    EXPECT_TRUE(CrcIsRight()) << Narrow(row.line);
    EXPECT_FALSE(HostFileExists("fs0/new.txt")) << Narrow(row.line);
    EXPECT_EQ(HostFile("fs0/kept.txt"), "kept") << Narrow(row.line);
    EXPECT_EQ(HostFile("fs1/tools/x.efi"), "x") << Narrow(row.line);
  }
}

}  // namespace
