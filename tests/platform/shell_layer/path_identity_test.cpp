// The one answer to "same file", "inside", "same volume" and "holds the current directory", on
// real folder volumes: FS0: also mapped as HD0b:, FS1: another volume, the current directory
// FS0:\efi\boot. Paths need not exist: only their volume and their normalized path count.
#include "support/shell_layer/path_identity.h"

#include "files_fixture.h"
#include "support/shell_layer/shell_services.h"

namespace {

class PathIdentity : public FilesTest {
 protected:
  void SetUp() override {
    // The base fixture has to come first, as SetCurDir needs its mappings. The relative rows below
    // all start from this directory.
    FilesTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\efi\\boot"));
  }

  // The identity's normalized path, "<error>" when the path is not identified.
  static std::string PathOf(const CHAR16* path, EFI_HANDLE* volume = nullptr) {
    PATH_IDENTITY identity{};
    // On an error nothing is released and volume is not written, so the caller's handle keeps the
    // value it had.
    if (EFI_ERROR(IdentifyShellPath(path, &identity))) return "<error>";
    // The text is copied out before ReleasePathIdentity gives up the path that the identity holds.
    std::string text = Narrow(identity.Path);
    if (volume != nullptr) *volume = identity.Volume;
    ReleasePathIdentity(&identity);
    return text;
  }
};

TEST_F(PathIdentity, PathsBecomeTheirVolumeAndNormalizedPath) {
  // The current directory was set under the name FS0:, so HD0b: has none of its own although it is
  // the same volume: HD0b:x becomes \x, while FS0: alone becomes \efi\boot. In FS1:\..\..\tools
  // both steps up stay at the root, which leaves \tools.
  const struct {
    const char* name;
    const CHAR16* path;
    std::string normalized;
    bool on_volume0;
  } rows[] = {
      {"full_path", u"FS0:\\efi\\boot", "\\efi\\boot", true},
      {"second_mapping_name", u"hd0b:\\EFI", "\\EFI", true},
      {"other_volume", u"FS1:\\tools", "\\tools", false},
      {"root", u"FS0:\\", "\\", true},
      {"bare_mapping_name_is_its_directory", u"FS0:", "\\efi\\boot", true},
      {"mapping_without_directory_is_its_root", u"HD0b:x", "\\x", true},
      {"dot", u".", "\\efi\\boot", true},
      {"dot_dot", u"..", "\\efi", true},
      {"relative", u"x.efi", "\\efi\\boot\\x.efi", true},
      {"rooted_on_the_current_volume", u"\\docs", "\\docs", true},
      {"trailing_and_doubled_backslashes", u"FS0:\\\\efi\\\\tools\\\\", "\\efi\\tools", true},
      {"forward_slashes_and_dots", u"FS0:/efi/./tools/../boot/", "\\efi\\boot", true},
      {"dot_dot_stays_at_the_root", u"FS1:\\..\\..\\tools", "\\tools", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_HANDLE volume = nullptr;
    EXPECT_EQ(row.normalized, PathOf(row.path, &volume));
    // The volume is compared by handle, so FS0: and HD0b: must give the same one.
    EXPECT_EQ(row.on_volume0 ? volume0 : volume1, volume);
  }
  EXPECT_EQ("<error>", PathOf(u"FS9:\\a"));
  EXPECT_EQ("<error>", PathOf(nullptr));
}

TEST_F(PathIdentity, RelationsIgnoreMappingNamesCaseAndSpelling) {
  // The relation is read from the first path to the second: PATH_INSIDE means that the first lies
  // below the second. \a and \ab share their first characters but not a whole component, so they
  // are apart.
  const struct {
    const char* name;
    const CHAR16* first;
    const CHAR16* second;
    PATH_RELATION relation;
  } rows[] = {
      {"two_names_of_one_volume", u"FS0:\\efi", u"HD0b:\\efi", PATH_SAME},
      {"case", u"fs0:\\EFI\\Boot", u"FS0:\\efi\\boot", PATH_SAME},
      {"dot_and_full_path", u".", u"hd0b:\\efi\\boot\\", PATH_SAME},
      {"another_volume", u"FS0:\\tools", u"FS1:\\tools", PATH_OTHER_VOLUME},
      {"inside", u"HD0b:\\efi\\boot\\x.efi", u"FS0:\\EFI", PATH_INSIDE},
      {"holds", u"..", u"HD0b:\\efi\\boot\\x.efi", PATH_HOLDS},
      {"root_holds_everything", u"HD0b:\\", u"FS0:\\docs", PATH_HOLDS},
      {"common_prefix_is_a_sibling", u"FS0:\\a", u"FS0:\\ab", PATH_APART},
      {"common_prefix_the_other_way", u"FS0:\\ab\\c", u"HD0b:\\a", PATH_APART},
      {"siblings", u"FS0:\\docs", u"FS0:\\efi", PATH_APART},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PATH_RELATION relation = PATH_OTHER_VOLUME;
    ASSERT_EQ(EFI_SUCCESS, RelateShellPaths(row.first, row.second, &relation));
    EXPECT_EQ(row.relation, relation);
  }
  // The variable is set beforehand to show that a failed comparison leaves it alone. A caller must
  // look at the status before the relation.
  PATH_RELATION relation = PATH_SAME;
  EXPECT_EQ(EFI_NOT_FOUND, RelateShellPaths(u"FS0:\\a", u"FS9:\\a", &relation));
  EXPECT_EQ(PATH_SAME, relation);
}

TEST_F(PathIdentity, TheCurrentDirectoryIsHeldByItselfAndWhatIsAboveIt) {
  const struct {
    const char* name;
    const CHAR16* path;
    BOOLEAN holds;
  } rows[] = {
      {"itself_by_another_name", u"HD0b:\\EFI\\BOOT\\", TRUE},
      {"its_parent", u"fs0:\\efi", TRUE},
      {"the_root", u"HD0b:\\", TRUE},
      {"dot_dot", u"..", TRUE},
      {"below_it", u"FS0:\\efi\\boot\\inner", FALSE},
      {"a_sibling_with_its_name_as_prefix", u"FS0:\\efi\\bootx", FALSE},
      {"the_same_path_on_another_volume", u"FS1:\\efi\\boot", FALSE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as the opposite of the expected answer, so a call that succeeds without writing its
    // output fails the row.
    BOOLEAN holds = !row.holds;
    ASSERT_EQ(EFI_SUCCESS, CheckPathHoldsCurrentDirectory(row.path, &holds));
    EXPECT_EQ(row.holds, holds);
  }
  // What cannot be judged counts as holding it, so a guard refuses it.
  BOOLEAN holds = FALSE;
  EXPECT_EQ(EFI_NOT_FOUND, CheckPathHoldsCurrentDirectory(u"FS9:\\a", &holds));
  EXPECT_TRUE(holds);
}

}  // namespace
