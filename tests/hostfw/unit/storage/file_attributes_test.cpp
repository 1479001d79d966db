// The attribute side store: keys without regard to case, subtrees moved and dropped together,
// and the store file written and read back.
#include <sys/stat.h>

#include "hostfw/storage/file_attributes.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// The two empty initializers leave the optional times unset, so the record carries attributes
// alone.
FILE_ATTRIBUTE_RECORD Record(UINT64 attributes) { return {attributes, {}, {}}; }

// Returns all ones when the store has no record for the path, which keeps a missing record apart
// from a record whose attributes are zero.
UINT64 AttributesAt(const FILE_ATTRIBUTE_STORE& store, const VOLUME_PATH& path) {
  const FILE_ATTRIBUTE_RECORD* record = store.Find(path);
  return record ? record->attributes : ~UINT64(0);
}

TEST(StorageFileAttributes, MovesAndForgetsWholeSubtrees) {
  FILE_ATTRIBUTE_STORE store;
  std::string error;
  ASSERT_TRUE(store.Load("", &error));
  store.Set({u"Dir"}, Record(EFI_FILE_HIDDEN));
  store.Set({u"Dir", u"f.txt"}, Record(EFI_FILE_READ_ONLY));
  store.Set({u"Dir2", u"g.txt"}, Record(EFI_FILE_SYSTEM));  // shares a prefix, not the directory
  store.Set({u"other"}, Record(EFI_FILE_ARCHIVE | EFI_FILE_DIRECTORY));

  // The lookup uses another case than the one given to Set, for the directory part as well as the
  // file name.
  EXPECT_EQ(AttributesAt(store, {u"DIR", u"F.TXT"}), EFI_FILE_READ_ONLY);
  EXPECT_EQ(AttributesAt(store, {u"other"}), EFI_FILE_ARCHIVE);  // the directory bit is not kept

  // Moving the directory rewrites the front of each key below it: Dir, f.txt becomes Moved, f.txt.
  // Keys have to be matched by whole path components, because a plain text prefix "dir" would also
  // take Dir2 along.
  store.Move({u"dir"}, {u"Moved"});
  EXPECT_EQ(AttributesAt(store, {u"Dir"}), ~UINT64(0));
  EXPECT_EQ(AttributesAt(store, {u"moved"}), EFI_FILE_HIDDEN);
  EXPECT_EQ(AttributesAt(store, {u"moved", u"f.txt"}), EFI_FILE_READ_ONLY);
  EXPECT_EQ(AttributesAt(store, {u"Dir2", u"g.txt"}), EFI_FILE_SYSTEM);

  store.Forget({u"MOVED"});
  EXPECT_EQ(AttributesAt(store, {u"moved", u"f.txt"}), ~UINT64(0));
  EXPECT_EQ(AttributesAt(store, {u"Dir2", u"g.txt"}), EFI_FILE_SYSTEM);
}

TEST(StorageFileAttributes, TheStoreFileRoundTrips) {
  TEMP_FOLDER temp;
  std::string file = temp.HostPath("store.json");
  std::string error;
  {
    // This store lives only in the inner scope, so what the second store finds later can come only
    // from the file.
    FILE_ATTRIBUTE_STORE store;
    ASSERT_TRUE(store.Load(file, &error));  // missing: an empty store
    FILE_ATTRIBUTE_RECORD record =
        Record(EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM | EFI_FILE_ARCHIVE);
    // The braces zero the fields that are not set below. The access time is left unset on purpose,
    // to check that an absent time is still absent after loading and does not come back as a zero
    // time.
    EFI_TIME created{};
    created.Year = 2020, created.Month = 1, created.Day = 2, created.Hour = 3;
    record.create_time = created;
    store.Set({u"a", u"b.txt"}, record);
    // The last letter is outside ASCII, so the label also checks that the text encoding survives
    // both directions.
    store.SetLabel(u"VOL\u00c9");
    ASSERT_TRUE(store.Save(&error)) << error;
  }
  FILE_ATTRIBUTE_STORE again;
  ASSERT_TRUE(again.Load(file, &error)) << error;
  const FILE_ATTRIBUTE_RECORD* record = again.Find({u"A", u"B.TXT"});
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->attributes,
            EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM | EFI_FILE_ARCHIVE);
  ASSERT_TRUE(record->create_time.has_value());
  EXPECT_EQ(record->create_time->Year, 2020);
  EXPECT_EQ(record->create_time->Hour, 3);
  EXPECT_FALSE(record->access_time.has_value());
  EXPECT_EQ(again.Label(), std::u16string(u"VOL\u00c9"));

  // Each text breaks one rule: not JSON, an array at the top, a label that is no string, and then
  // times with a word, month 13, hour 24, a one-digit month, a plus sign inside the month and a
  // trailing character. The last three would pass a lenient number parser.
  const char* broken[] = {"not json", "[]", R"({"label": 3})",
                          R"({"entries": {"\\A": {"create_time": "yesterday"}}})",
                          R"({"entries": {"\\A": {"create_time": "2020-13-01 00:00:00"}}})",
                          R"({"entries": {"\\A": {"create_time": "2020-01-01 24:00:00"}}})",
                          R"({"entries": {"\\A": {"create_time": "2020-1-01 00:00:00"}}})",
                          R"({"entries": {"\\A": {"create_time": "2020-+1-01 00:00:00"}}})",
                          R"({"entries": {"\\A": {"access_time": "2020-01-01 00:00:00x"}}})"};
  for (const char* text : broken) {
    temp.WriteFile("broken.json", text);
    FILE_ATTRIBUTE_STORE store;
    EXPECT_FALSE(store.Load(temp.HostPath("broken.json"), &error)) << text;
  }
}

// Only a file that does not exist is an empty store, written at the end: anything else that
// cannot be read fails, so the end of the run never writes over it.
TEST(StorageFileAttributes, OnlyAMissingFileIsAnEmptyStore) {
  TEMP_FOLDER temp;
  temp.MakeDirectory("folder");
  // Opening a pipe for reading normally blocks until a writer appears, so a Load that simply
  // opened it would hang here instead of failing.
  ASSERT_EQ(mkfifo(temp.HostPath("pipe").c_str(), 0600), 0);
  struct ROW {
    const char* name;
    bool loads;
    // The tail of the message, starting with the quote that closes the path.
    const char* error;
  };
  const ROW rows[] = {
      {"missing.json", true, ""},
      {"folder", false, "\" is a folder"},
      {"pipe", false, "\" is not a regular file"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    FILE_ATTRIBUTE_STORE store;
    std::string error;
    EXPECT_EQ(store.Load(temp.HostPath(row.name), &error), row.loads);
    // A successful load must leave the error empty. For the folder row the whole text is
    // attributes_file, the quoted host path, then "is a folder".
    EXPECT_EQ(error, row.loads ? "" : "attributes_file \"" + temp.HostPath(row.name) + row.error);
  }
}

}  // namespace
}  // namespace hostfw::testing_support
