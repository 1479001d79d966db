// SetCurDir and GetCurDir: sequences of directory changes on two mappings, what each mapping's
// directory and "cwd" read afterwards, and the refusals.
#include "core_mappings_fixture.h"

#include "Application/Shell/session/shell_app_state.h"

namespace {

class CoreMappingsCurrentDirectory : public CoreMappingsTest {
 protected:
  // FS0: and FS1: are mapped but no directory is set, so there is no current mapping until a test
  // calls SetCurDir.
  void SetUp() override {
    CoreMappingsTest::SetUp();
    Map("FS0:", volume0);
    Map("FS1:", volume1);
  }

  // The text stays the shell's and is not freed here. A null result reads "<null>", which the rows
  // without a current directory expect.
  static std::string CurDir(const char16_t* mapping) { return Narrow(GetCurDir(mapping)); }
};

struct STEP {
  // Null lets the path choose the mapping and moves the current directory. A name changes that
  // mapping's directory, and touches "cwd" only if the mapping is the current one.
  const char16_t* file_system;
  const char16_t* dir;
  EFI_STATUS status;
};

// Steps run in order on fresh mappings, and the four texts describe the state after the last one.
struct SEQUENCE_ROW {
  const char* what;
  std::vector<STEP> steps;
  const char* current;  // CurrentMapping's name afterwards
  const char* cwd;      // "cwd" afterwards
  // "FS0:" without a backslash means that no directory was ever set; "FS0:\" means that the root
  // was set.
  const char* fs0;      // GetCurDir(FS0:) afterwards
  const char* fs1;      // GetCurDir(FS1:) afterwards
};

// Results carry the mapping's own spelling and end in a backslash: fs0:\efi\boot gives
// FS0:\efi\boot\. From there ..\..\tools climbs twice and gives FS0:\tools\. An empty text changes
// nothing when no mapping is named, but sends a named mapping to its root.
const SEQUENCE_ROW SEQUENCE_ROWS[] = {
    {"a full path makes its mapping current",
     {{nullptr, u"fs0:\\efi\\boot", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\boot\\",
     "FS0:\\efi\\boot\\",
     "FS1:"},
    {"a bare name gives a fresh mapping its root",
     {{nullptr, u"FS1:", EFI_SUCCESS}},
     "FS1:",
     "FS1:\\",
     "FS0:",
     "FS1:\\"},
    {"a bare name keeps the mapping's directory",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS},
      {nullptr, u"fs1:", EFI_SUCCESS},
      {nullptr, u"fs0:", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\",
     "FS0:\\efi\\",
     "FS1:\\"},
    {"a named mapping changes its directory and leaves cwd alone",
     {{nullptr, u"FS0:", EFI_SUCCESS}, {u"FS1:", u"tools", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\",
     "FS0:\\",
     "FS1:\\tools\\"},
    {"a named mapping that is current rewrites cwd",
     {{nullptr, u"FS1:", EFI_SUCCESS}, {u"fs1:", u"tools\\x\\", EFI_SUCCESS}},
     "FS1:",
     "FS1:\\tools\\x\\",
     "FS0:",
     "FS1:\\tools\\x\\"},
    {"a named mapping's root",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS}, {u"FS0:", u"", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\",
     "FS0:\\",
     "FS1:"},
    {"a path from the current mapping's root",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS}, {nullptr, u"\\tools", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\tools\\",
     "FS0:\\tools\\",
     "FS1:"},
    {"a relative path goes on from the current directory",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS}, {nullptr, u"boot", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\boot\\",
     "FS0:\\efi\\boot\\",
     "FS1:"},
    {"a relative path may climb out of the current directory",
     {{nullptr, u"FS0:\\efi\\boot", EFI_SUCCESS}, {nullptr, u"..\\..\\tools", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\tools\\",
     "FS0:\\tools\\",
     "FS1:"},
    {"nothing climbs above the root",
     {{nullptr, u"FS1:\\..\\..", EFI_SUCCESS}},
     "FS1:",
     "FS1:\\",
     "FS0:",
     "FS1:\\"},
    {"a path right after the colon starts at the root",
     {{nullptr, u"FS0:efi", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\",
     "FS0:\\efi\\",
     "FS1:"},
    {"slashes and dot elements are resolved",
     {{nullptr, u"fs0:/efi/./boot/../tools", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\tools\\",
     "FS0:\\efi\\tools\\",
     "FS1:"},
    {"an empty text changes nothing",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS}, {nullptr, u"", EFI_SUCCESS}},
     "FS0:",
     "FS0:\\efi\\",
     "FS0:\\efi\\",
     "FS1:"},
    {"an unknown mapping changes nothing",
     {{nullptr, u"FS0:\\efi", EFI_SUCCESS}, {nullptr, u"FS9:\\x", EFI_NOT_FOUND}},
     "FS0:",
     "FS0:\\efi\\",
     "FS0:\\efi\\",
     "FS1:"},
    {"a relative path needs a current mapping",
     {{nullptr, u"\\efi", EFI_NOT_FOUND}, {nullptr, u"", EFI_NOT_FOUND}},
     "<none>",
     "<null>",
     "FS0:",
     "FS1:"},
    {"refusals with a named mapping",
     {{u"FS9:", u"tools", EFI_INVALID_PARAMETER},
      {u"FS1:", u"FS0:\\x", EFI_INVALID_PARAMETER},
      {u"FS1:", nullptr, EFI_INVALID_PARAMETER},
      {nullptr, nullptr, EFI_INVALID_PARAMETER}},
     "<none>",
     "<null>",
     "FS0:",
     "FS1:"},
};

TEST_F(CoreMappingsCurrentDirectory, KeepsEachMappingsDirectoryAndCwd) {
  for (const SEQUENCE_ROW& row : SEQUENCE_ROWS) {
    SCOPED_TRACE(row.what);
    // Freeing the mappings drops the directories that the previous row left in them, and the ones
    // SetUp made.
    FreeAllMappings();
    // "cwd" is a variable that survives FreeAllMappings. Without this removal a row expecting
    // "<null>" would read the directory of the row before it.
    StoreEnvVariable(u"cwd", nullptr, TRUE);
    Map("FS0:", volume0);
    Map("FS1:", volume1);
    for (const STEP& step : row.steps)
      EXPECT_EQ(step.status, SetCurDir(step.file_system, step.dir))
          << Narrow(step.file_system) << " " << Narrow(step.dir);
    EXPECT_EQ(row.current, CurrentName());
    EXPECT_EQ(row.cwd, Cwd());
    // Asked in small letters while the expected text has capitals, so the lookup must ignore case
    // and answer with the mapping's spelling.
    EXPECT_EQ(row.fs0, CurDir(u"fs0:"));
    EXPECT_EQ(row.fs1, CurDir(u"FS1:"));
    // Asking without a mapping must agree with the "cwd" variable, also when neither has anything
    // to give.
    EXPECT_EQ(row.cwd, CurDir(nullptr));
  }
}

// GetCurDir has no status, so null is its one answer for an unknown name, a name without its colon
// and an empty mapping list.
TEST_F(CoreMappingsCurrentDirectory, NamesNothingWithoutMappings) {
  ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\efi"));
  EXPECT_EQ(nullptr, GetCurDir(u"FS9:"));
  EXPECT_EQ(nullptr, GetCurDir(u"FS0"));  // names carry their colon here
  FreeAllMappings();
  // "cwd" outlives the list, but with no mappings there is no current directory to give.
  EXPECT_EQ("FS0:\\efi\\", Cwd());
  EXPECT_EQ(nullptr, GetCurDir(nullptr));
  EXPECT_EQ(nullptr, GetCurDir(u"FS0:"));
  // A well-formed path with no mapping to match is EFI_NOT_FOUND, while a missing path is
  // EFI_INVALID_PARAMETER whether mappings exist or not.
  EXPECT_EQ(EFI_NOT_FOUND, SetCurDir(nullptr, u"FS0:"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, SetCurDir(nullptr, nullptr));
}

// The texts belong to the shell until the next prompt; the caller never frees them. Asked again
// for an equal text (as a script does at every pass of a loop), the shell hands out the copy it
// queued already instead of queuing one more.
TEST_F(CoreMappingsCurrentDirectory, QueuesItsTextsForTheNextPrompt) {
  ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS1:\\tools"));
  // Taken after SetCurDir, so the counts below measure only what GetCurDir queues, whatever was
  // queued before.
  const UINTN before = ListCount(&ShellAppState.DeferredFrees);
  const CHAR16* first = GetCurDir(nullptr);
  const CHAR16* second = GetCurDir(u"FS1:");
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(std::u16string(first), u"FS1:\\tools\\");
  // Compares addresses, not texts: the current directory and FS1:'s directory are the same string
  // and must share one copy.
  EXPECT_EQ(first, second);
  for (int pass = 0; pass < 100; ++pass) EXPECT_EQ(GetCurDir(nullptr), first);
  EXPECT_EQ(ListCount(&ShellAppState.DeferredFrees), before + 1);
  // FS0: was never given a directory, so its text differs from the first and needs a second place
  // in the queue.
  const CHAR16* other = GetCurDir(u"FS0:");
  ASSERT_NE(nullptr, other);
  EXPECT_NE(other, first);
  EXPECT_EQ(ListCount(&ShellAppState.DeferredFrees), before + 2);
  // From here on first, second and other point to freed memory; only the length of the queue may
  // be checked.
  FreeDeferredBuffers();
  EXPECT_EQ(0u, ListCount(&ShellAppState.DeferredFrees));
}

}  // namespace
