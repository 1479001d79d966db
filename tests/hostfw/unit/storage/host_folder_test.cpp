// The host folder as a FAT volume shows it: name rules, case-insensitive lookup, entries that
// stay invisible (links, odd names, devices) and overlays merged with real entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "hostfw/storage/fat_names.h"
#include "hostfw/storage/host_folder.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Checks how host entries turn into entries of a FAT volume. The first tests cover the rules for
// valid and matching names; the rest open a HOST_FOLDER on `temp` and compare what Locate and List
// give, with `outside` holding link targets and overlay sources. Locate takes a path as a list of
// components and returns a node with its kind, the path as it is kept and whether it comes from an
// overlay. Real entries are added after the folder is opened in one test, so lookups must follow
// the current state of the host.
struct NAME_ROW {
  const char* what;
  std::u16string name;
  bool valid;
};

TEST(StorageFatNames, ValidNames) {
  // Length is counted in 16-bit units, 255 accepted and 256 refused. The lone surrogate 0xD800 is
  // no character in UCS-2, while é (0xE9) is an ordinary one.
  const NAME_ROW rows[] = {
      {"plain", u"readme.txt", true},
      {"Latin-1 letters", u"caf\u00e9", true},
      {"spaces and dots inside", u"a b.c.d", true},
      {"empty", u"", false},
      {"dot", u".", false},
      {"dot dot", u"..", false},
      {"star", u"a*b", false},
      {"question mark", u"a?b", false},
      {"colon", u"a:b", false},
      {"backslash", u"a\\b", false},
      {"slash", u"a/b", false},
      {"pipe", u"a|b", false},
      {"control character", u"a\u0001b", false},
      {"surrogate", u"a\xD800", false},
      {"longest", std::u16string(255, u'x'), true},
      {"too long", std::u16string(256, u'x'), false},
  };
  for (const NAME_ROW& row : rows) EXPECT_EQ(IsValidFatName(row.name), row.valid) << row.what;
}

struct MATCH_ROW {
  std::u16string a, b;
  bool match;
};

TEST(StorageFatNames, MatchWithoutRegardToCase) {
  // Case is folded one character to one character, so ß never equals SS. A fixed distance between
  // cases would not do either: я (0x44F) less 0x20 is Я (0x42F), but ÿ (0xFF) less 0x20 is ß, and
  // its capital is 0x178.
  const MATCH_ROW rows[] = {
      {u"ReadMe.TXT", u"readme.txt", true},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
      {u"\u00ff", u"\u0178", true},
      {u"\u044f", u"\u042f", true},
      {u"a", u"b", false},
      {u"ab", u"a", false},
      {u"stra\u00dfe", u"STRASSE", false},
      {u"_", u"-", false},
  };
  for (const MATCH_ROW& row : rows)
    EXPECT_EQ(NamesMatch(row.a, row.b), row.match)
        << Ucs2ToUtf8(row.a) << " vs " << Ucs2ToUtf8(row.b);
}

// Works on HOST_FOLDER directly, with no volume or file protocol in between.
class StorageHostFolder : public ::testing::Test {
 protected:
  std::unique_ptr<HOST_FOLDER> OpenFolder() {
    std::string error;
    auto folder = HOST_FOLDER::Open(temp.Path(), &error);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_NE(folder, nullptr) << error;
    return folder;
  }
  // Keeps the order in which List gives the entries, so the comparisons check the order as well.
  static std::vector<std::u16string> Names(const HOST_FOLDER& folder, const VOLUME_PATH& path) {
    std::vector<std::u16string> names;
    for (const FOLDER_ENTRY& entry : folder.List(folder.Locate(path))) names.push_back(entry.name);
    return names;
  }
  TEMP_FOLDER temp;
  TEMP_FOLDER outside;
};

TEST_F(StorageHostFolder, LookupIgnoresCaseAndReturnsTheKeptSpelling) {
  temp.MakeDirectory("Efi/Boot");
  temp.WriteFile("Efi/Boot/BootX64.efi", "x");
  auto folder = OpenFolder();
  FOLDER_NODE node = folder->Locate({u"EFI", u"boot", u"bootx64.EFI"});
  ASSERT_EQ(node.kind, NODE_FILE);
  // Each component comes back in its host spelling, not just the last one.
  EXPECT_EQ(node.path, (VOLUME_PATH{u"Efi", u"Boot", u"BootX64.efi"}));
  EXPECT_EQ(folder->Locate({u"efi", u"BOOT"}).kind, NODE_DIRECTORY);
  EXPECT_EQ(folder->Locate({u"efi", u"missing"}).kind, NODE_MISSING);
  // A file in the middle of a path is not a directory.
  EXPECT_EQ(folder->Locate({u"Efi", u"Boot", u"BootX64.efi", u"x"}).kind, NODE_MISSING);
}

// Needs a host file system that tells a.txt from A.TXT; otherwise the second write would replace
// the first file. The query A.txt matches both without case and neither exactly, so the smaller
// name is taken: 'A' (0x41) sorts before 'a' (0x61).
TEST_F(StorageHostFolder, TwoHostSpellingsPreferTheExactOne) {
  temp.WriteFile("a.txt", "lower");
  temp.WriteFile("A.TXT", "upper");
  auto folder = OpenFolder();
  EXPECT_EQ(folder->Locate({u"a.txt"}).path.back(), u"a.txt");
  EXPECT_EQ(folder->Locate({u"A.TXT"}).path.back(), u"A.TXT");
  // No exact spelling: the smallest one, every time.
  EXPECT_EQ(folder->Locate({u"A.txt"}).path.back(), u"A.TXT");
}

TEST_F(StorageHostFolder, EntriesFatCannotHoldAreInvisible) {
  outside.WriteFile("secret", "outside");
  outside.MakeDirectory("elsewhere");
  temp.WriteFile("shown.txt", "x");
  temp.MakeDirectory("dir");
  struct ROW {
    const char* name;
    std::function<void(const std::string& host)> make;
  };
  // link-in points at shown.txt, which is visible itself, so links are hidden for being links and
  // not for where they lead. The byte 0xFF never occurs in UTF-8, so that name cannot be
  // converted.
  const ROW rows[] = {
      {"link-out",
       [&](const std::string& h) {
         ASSERT_EQ(symlink(outside.HostPath("secret").c_str(), h.c_str()), 0);
       }},
      {"link-dir-out",
       [&](const std::string& h) {
         ASSERT_EQ(symlink(outside.HostPath("elsewhere").c_str(), h.c_str()), 0);
       }},
      {"link-in", [&](const std::string& h) { ASSERT_EQ(symlink("shown.txt", h.c_str()), 0); }},
      {"link-up", [&](const std::string& h) { ASSERT_EQ(symlink("..", h.c_str()), 0); }},
      {"fifo", [&](const std::string& h) { ASSERT_EQ(mkfifo(h.c_str(), 0600), 0); }},
      {"a:b", [&](const std::string& h) { temp.WriteFile("a:b", "x"); }},
      {"bad\xff"
       "utf8",
       [&](const std::string& h) {
         temp.WriteFile(
             "bad\xff"
             "utf8",
             "x");
       }},
  };
  // The ASSERTs in these lambdas end only the lambda, which must return void for them to compile.
  for (const ROW& row : rows) row.make(temp.HostPath(row.name));
  auto folder = OpenFolder();
  // Exact comparison: the two ordinary entries show, and none of the rows' names do.
  EXPECT_EQ(Names(*folder, {}), (std::vector<std::u16string>{u"dir", u"shown.txt"}));
  for (const ROW& row : rows) {
    std::u16string name = Utf8ToUcs2(row.name);
    EXPECT_EQ(folder->Locate({name}).kind, NODE_MISSING) << row.name;
    EXPECT_EQ(folder->Locate({name, u"secret"}).kind, NODE_MISSING) << row.name;
  }
}

TEST_F(StorageHostFolder, ListingIsOrderedByNameWithoutRegardToCase) {
  for (const char* name : {"b.txt", "A.txt", "c", "_x", "a2"}) temp.WriteFile(name, "");
  auto folder = OpenFolder();
  // '_' (0x5F) sorts after 'C' (0x43) but before 'c' (0x63), so its place at the end shows that
  // names are compared in upper case. A.txt precedes a2 because '.' (0x2E) is below '2' (0x32).
  EXPECT_EQ(Names(*folder, {}),
            (std::vector<std::u16string>{u"A.txt", u"a2", u"b.txt", u"c", u"_x"}));
}

TEST_F(StorageHostFolder, OverlayShowsItsFileAndParentsAndMergesWithRealEntries) {
  outside.WriteFile("Shell.efi", "shell image");
  auto folder = OpenFolder();
  // No EFI directory exists on the host, so EFI and BOOT appear only as parents of the overlay
  // file and count as overlay entries themselves.
  folder->AddOverlay({u"EFI", u"BOOT", u"Shell.efi"}, outside.HostPath("Shell.efi"));

  EXPECT_EQ(Names(*folder, {}), (std::vector<std::u16string>{u"EFI"}));
  FOLDER_NODE boot = folder->Locate({u"efi", u"boot"});
  EXPECT_EQ(boot.kind, NODE_DIRECTORY);
  EXPECT_TRUE(boot.overlay);
  FOLDER_NODE shell = folder->Locate({u"efi", u"boot", u"shell.efi"});
  ASSERT_EQ(shell.kind, NODE_FILE);
  EXPECT_TRUE(shell.overlay);
  EXPECT_EQ(shell.overlay_file, outside.HostPath("Shell.efi"));

  // The folder gets a real efi directory later: both sides show, the real spelling wins.
  temp.MakeDirectory("efi");
  temp.WriteFile("efi/notes.txt", "n");
  EXPECT_EQ(Names(*folder, {}), (std::vector<std::u16string>{u"efi"}));
  EXPECT_EQ(Names(*folder, {u"EFI"}), (std::vector<std::u16string>{u"BOOT", u"notes.txt"}));
  // The spelling is settled for each component: efi comes from the real directory, while BOOT and
  // Shell.efi still come from the overlay.
  EXPECT_EQ(folder->Locate({u"EFI", u"BOOT", u"Shell.efi"}).path,
            (VOLUME_PATH{u"efi", u"BOOT", u"Shell.efi"}));

  // A real file by the overlay's name hides the overlay.
  temp.MakeDirectory("efi/boot");
  temp.WriteFile("efi/boot/SHELL.EFI", "real");
  // SHELL.EFI differs from the overlay's name only in case, which is enough to hide it. The
  // listing then holds one entry and not two.
  FOLDER_NODE real = folder->Locate({u"EFI", u"BOOT", u"Shell.efi"});
  EXPECT_TRUE(real.IsReal());
  EXPECT_EQ(Names(*folder, {u"EFI", u"BOOT"}), (std::vector<std::u16string>{u"SHELL.EFI"}));
}

TEST_F(StorageHostFolder, MakeRealCreatesTheDirectoriesOnlyOverlaysHold) {
  outside.WriteFile("Shell.efi", "s");
  temp.MakeDirectory("Efi");
  auto folder = OpenFolder();
  folder->AddOverlay({u"EFI", u"BOOT", u"Shell.efi"}, outside.HostPath("Shell.efi"));
  // Efi exists on the host and matches EFI, so only BOOT is made, inside it. A second directory
  // named EFI beside it would split the tree on a case-sensitive host. 0 means success.
  EXPECT_EQ(folder->MakeReal({u"EFI", u"BOOT"}), 0);
  EXPECT_TRUE(temp.Exists("Efi/BOOT"));
  EXPECT_FALSE(temp.Exists("EFI"));
  EXPECT_FALSE(folder->Locate({u"EFI", u"BOOT"}).overlay);
}

}  // namespace
}  // namespace hostfw::testing_support
