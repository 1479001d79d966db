// Scripts by path on folder volumes: what InterpretScriptAtPath refuses before anything runs,
// and a real file, whose end the file system reports, read to that end.
#include "Application/Shell/scripts/script_interpreter.h"
#include "files_fixture.h"
#include "support/command_registry/script_stack.h"

namespace {

class ScriptPaths : public FilesTest {};

TEST_F(ScriptPaths, RefusesWhatIsNoFileBeforeAnythingRuns) {
  struct ROW {
    const CHAR16* path;
    const char* what;
  };
  const ROW rows[] = {
      {u"FS0:\\missing.nsh", "a file that does not exist"},
      {u"FS0:\\efi", "a directory"},
      {u"NOSUCH:\\x.nsh", "a mapping that does not exist"},
  };
  for (const ROW& row : rows) {
    EXPECT_EQ(InterpretScriptAtPath(row.path), EFI_INVALID_PARAMETER) << row.what;
    EXPECT_EQ(GetCurrentScript(), nullptr) << row.what;
  }
  EXPECT_EQ(InterpretScriptAtPath(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ScriptPaths, ReadsAFileOfLabelsAndCommentsToItsEnd) {
  WriteHostFile("fs0/labels.nsh", "# only\r\n:labels\r\n\r\n^:and comments # here\r\n");
  EXPECT_EQ(InterpretScriptAtPath(u"FS0:\\labels.nsh"), EFI_SUCCESS);
  EXPECT_EQ(GetCurrentScript(), nullptr);
}

}  // namespace
