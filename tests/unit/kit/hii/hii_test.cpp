/*
 * Builds string package lists, registers them with a fake HII database and fetches the strings
 * back. The byte-level test compares the builder's output with blocks encoded here by hand, so a
 * mistake in the builder is not mirrored in the expectation. The other tests go through the kit's
 * register, fetch and unregister calls, which reach the fake through the patched boot and runtime
 * services tables. The fake's counters and stored lists then show what the kit asked of the
 * firmware.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_hii.h"
#include "fixtures/pool_checked_fixture.h"
#include "kit/hii/hii_registration.h"
#include "kit/hii/hii_strings.h"
#include "kit/hii/string_package.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"

namespace {

using Bytes = std::vector<UINT8>;

constexpr EFI_GUID LIST_GUID = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// ---- Expected blocks, encoded independently of the builder ---------------------------------
Bytes Ucs2(const std::u16string& text) {
  // One type byte, then each code unit low byte first, then a two-byte NUL. u"Hi" becomes the type
  // followed by 48 00 69 00 00 00.
  Bytes block{EFI_HII_SIBT_STRING_UCS2};
  for (char16_t c : text) {
    block.push_back(static_cast<UINT8>(c));
    block.push_back(static_cast<UINT8>(c >> 8));
  }
  block.push_back(0);
  block.push_back(0);
  return block;
}
Bytes Skip1(UINT8 count) { return {EFI_HII_SIBT_SKIP1, count}; }
Bytes Skip2(UINT16 count) {
  // The count is stored low byte first, so 256 is encoded as 00 01.
  return {EFI_HII_SIBT_SKIP2, static_cast<UINT8>(count), static_cast<UINT8>(count >> 8)};
}
Bytes Blocks(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  // The end block is added here, so Blocks({}) is a single byte, which is what a table without
  // rows must produce.
  all.push_back(EFI_HII_SIBT_END);
  return all;
}

UINT32 U32At(const Bytes& b, size_t at) {
  // Copied rather than read through a cast pointer, because the offset need not be aligned for the
  // type. The caller must leave four bytes after it.
  UINT32 v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
UINT16 U16At(const Bytes& b, size_t at) {
  UINT16 v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Offsets in a list with one string package.
constexpr size_t PACKAGE_AT = 20;
// The package starts after a 16-byte GUID and a 4-byte length. Its fixed part is 4 bytes of
// header, two 4-byte offsets and 32 bytes of language window, 44 in all, so the name id sits at
// 64, the language at 66 and the blocks at 72.
constexpr size_t LANGUAGE_NAME_AT = PACKAGE_AT + 44;
constexpr size_t LANGUAGE_AT = PACKAGE_AT + 46;
constexpr size_t BLOCKS_AT = LANGUAGE_AT + 6;  // after "en-US" and its NUL

constexpr HII_STRING_ROW ENGLISH_ROWS[] = {{1, u"English"}, {2, u"Hi"}};
// Checked at compile time, so a badly ordered table stops the build instead of failing a
// registration at run time.
static_assert(IsHiiStringTableOrdered(MakeHiiStringTable(ENGLISH_ROWS)));
constexpr HII_STRING_ROW UNORDERED_ROWS[] = {{2, u"b"}, {1, u"a"}};
static_assert(!IsHiiStringTableOrdered(MakeHiiStringTable(UNORDERED_ROWS)));

struct PackageRow {
  const char* name;
  std::vector<HII_STRING_ROW> rows;
  HII_GAP_FILL gaps;
  Bytes blocks;
  // Expected language name id in the package header: 1 when the table has a string with id 1, even
  // an empty one, and 0 otherwise.
  UINT16 language_name;
};

// A gap is the number of ids left out between two rows, counting from id 1 at the start. Ids 1 and
// 257 leave out 2 to 256, which is 255 ids and still fits the one-byte count; ids 1 and 258 leave
// out 256 and need the two-byte form.
const PackageRow PACKAGE_ROWS[] = {
    {"contiguous", {{1, u"English"}, {2, u"Hi"}}, HII_GAPS_AS_SKIP_BLOCKS,
     Blocks({Ucs2(u"English"), Ucs2(u"Hi")}), 1},
    {"gap_of_two", {{1, u"A"}, {4, u"B"}}, HII_GAPS_AS_SKIP_BLOCKS,
     Blocks({Ucs2(u"A"), Skip1(2), Ucs2(u"B")}), 1},
    {"first_id_above_one", {{3, u"A"}}, HII_GAPS_AS_SKIP_BLOCKS, Blocks({Skip1(2), Ucs2(u"A")}),
     0},
    {"largest_skip1", {{1, u"A"}, {257, u"B"}}, HII_GAPS_AS_SKIP_BLOCKS,
     Blocks({Ucs2(u"A"), Skip1(255), Ucs2(u"B")}), 1},
    {"smallest_skip2", {{1, u"A"}, {258, u"B"}}, HII_GAPS_AS_SKIP_BLOCKS,
     Blocks({Ucs2(u"A"), Skip2(256), Ucs2(u"B")}), 1},
    {"gap_as_empty_strings", {{1, u"A"}, {4, u"B"}}, HII_GAPS_AS_EMPTY_STRINGS,
     Blocks({Ucs2(u"A"), Ucs2(u""), Ucs2(u""), Ucs2(u"B")}), 1},
    {"empty_text", {{1, u""}}, HII_GAPS_AS_SKIP_BLOCKS, Blocks({Ucs2(u"")}), 1},
    {"no_rows", {}, HII_GAPS_AS_SKIP_BLOCKS, Blocks({}), 0},
};

class HiiTest : public PoolCheckedTest {
 protected:
  // The base fixture is constructed first and hii before this body runs, so the fake is ready when
  // the tables are patched.
  HiiTest() { hii.Install(gBS, gRT); }

  // Copies the text and frees the pool block, so callers compare plain strings without owning
  // anything. The "<NULL>" marker keeps a missing string apart from an empty one, so no test may
  // use it as real text.
  std::u16string Fetch(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language = nullptr) {
    EFI_STRING text = FetchHiiString(handle, id, language);
    if (text == nullptr) return u"<NULL>";
    std::u16string copy(text);
    PoolFree(text);
    return copy;
  }

  // Destroyed before the base class part, so the patched table members are put back while the base
  // fixture still exists.
  FakeHii hii;
};

TEST_F(HiiTest, PackageListBytes) {
  for (const PackageRow& row : PACKAGE_ROWS) {
    SCOPED_TRACE(row.name);
    HII_STRING_TABLE table{row.rows.data(), row.rows.size()};
    UINTN size = 0;
    auto* list = BuildHiiStringPackageList(LIST_GUID, table, row.gaps, &size);
    ASSERT_NE(list, nullptr);
    // The bytes are copied and the block freed before the size is asserted, so a failing row does
    // not also leak the list.
    Bytes b(reinterpret_cast<UINT8*>(list), reinterpret_cast<UINT8*>(list) + size);
    PoolFree(list);

    // Counts from the package header through the end block. For "empty_text" that is 52 + 4 = 56,
    // and with the 20-byte list header and the 4-byte end package the whole list is 80 bytes.
    const size_t package_length = BLOCKS_AT - PACKAGE_AT + row.blocks.size();
    ASSERT_EQ(size, PACKAGE_AT + package_length + 4);
    EXPECT_EQ(std::memcmp(b.data(), &LIST_GUID, 16), 0);
    EXPECT_EQ(U32At(b, 16), size);
    // The package header packs the length into the low 24 bits and the type into the top 8.
    EXPECT_EQ(U32At(b, PACKAGE_AT), package_length | (UINT32{EFI_HII_PACKAGE_STRINGS} << 24));
    EXPECT_EQ(U32At(b, PACKAGE_AT + 4), 52u);  // HdrSize
    EXPECT_EQ(U32At(b, PACKAGE_AT + 8), 52u);  // StringInfoOffset
    EXPECT_EQ(Bytes(b.begin() + PACKAGE_AT + 12, b.begin() + LANGUAGE_NAME_AT), Bytes(32, 0));
    EXPECT_EQ(U16At(b, LANGUAGE_NAME_AT), row.language_name);
    // Six characters are compared, so the NUL after "en-US" is checked too.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[LANGUAGE_AT]), 6), std::string("en-US", 6));
    EXPECT_EQ(Bytes(b.begin() + BLOCKS_AT, b.end() - 4), row.blocks);
    EXPECT_EQ(U32At(b, size - 4), 4u | (UINT32{EFI_HII_PACKAGE_END} << 24));
  }
}

TEST_F(HiiTest, UnorderedTablesAreRefused) {
  // Ids must rise strictly from 1 and each text must be non-null; these three tables break one of
  // those rules each.
  const HII_STRING_ROW duplicate[] = {{1, u"a"}, {1, u"b"}};
  const HII_STRING_ROW null_text[] = {{1, nullptr}};
  const HII_STRING_ROW id_zero[] = {{0, u"a"}};
  for (HII_STRING_TABLE table : {MakeHiiStringTable(UNORDERED_ROWS), MakeHiiStringTable(duplicate),
                                 MakeHiiStringTable(null_text), MakeHiiStringTable(id_zero)}) {
    EXPECT_EQ(BuildHiiStringPackageList(LIST_GUID, table, HII_GAPS_AS_SKIP_BLOCKS, nullptr),
              nullptr);
    EXPECT_EQ(RegisterHiiPackageList(LIST_GUID, nullptr, table), nullptr);
  }
  // The refusal has to come before the database is called, not from the database's own parser.
  EXPECT_EQ(hii.new_package_list_calls, 0);
}

TEST_F(HiiTest, RegisterFetchAndUnregister) {
  struct Row {
    const char* name;
    bool refuse_skip_blocks;  // U-Boot's database
    std::vector<HII_STRING_ROW> rows;
    // Two calls mean the list with skip blocks was refused and a second one, with the gap filled
    // by empty strings, was accepted. A table without gaps must not cause a retry.
    int new_package_list_calls;
    std::map<EFI_STRING_ID, std::u16string> stored;
  };
  const Row ROWS[] = {
      {"contiguous", false, {{1, u"English"}, {2, u"Hi"}}, 1, {{1, u"English"}, {2, u"Hi"}}},
      {"gaps_skipped", false, {{1, u"English"}, {4, u"Far"}}, 1, {{1, u"English"}, {4, u"Far"}}},
      {"gaps_refused_then_filled", true, {{1, u"English"}, {4, u"Far"}}, 2,
       {{1, u"English"}, {2, u""}, {3, u""}, {4, u"Far"}}},
      {"no_gaps_no_retry", true, {{1, u"English"}, {2, u"Hi"}}, 1, {{1, u"English"}, {2, u"Hi"}}},
  };
  auto* device = reinterpret_cast<EFI_HANDLE>(0x4242);
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // The fake is shared by the rows, so this counter restarts for each one. locate_calls is left
    // to run on for the check after the loop.
    hii.new_package_list_calls = 0;
    hii.refuse_skip_blocks = row.refuse_skip_blocks;
    HII_STRING_TABLE table{row.rows.data(), row.rows.size()};
    EFI_HII_HANDLE handle = RegisterHiiPackageList(LIST_GUID, device, table);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(hii.new_package_list_calls, row.new_package_list_calls);
    const FakeHii::PACKAGE_LIST& stored = hii.lists.at(handle);
    EXPECT_EQ(stored.guid, LIST_GUID);
    EXPECT_EQ(stored.driver, device);
    ASSERT_EQ(stored.packages.size(), 1u);
    EXPECT_EQ(stored.packages[0].language, "en-US");
    EXPECT_EQ(stored.packages[0].strings, row.stored);

    EXPECT_EQ(Fetch(handle, row.rows.back().Id), row.rows.back().Text);
    // Id 3 is in no table. It exists as an empty string just where the gap was filled, and is
    // missing where it was skipped or lies past the last id.
    EXPECT_EQ(Fetch(handle, 3), row.stored.count(3) ? u"" : u"<NULL>");

    EXPECT_EQ(UnregisterHiiPackageList(handle), EFI_SUCCESS);
    EXPECT_TRUE(hii.lists.empty());
  }
  EXPECT_EQ(UnregisterHiiPackageList(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hii.locate_calls, 2);  // each protocol located once
}

TEST_F(HiiTest, NoDatabaseGivesNoHandle) {
  // Set before the first registration, since a protocol that has been located is not looked up
  // again.
  hii.no_database = true;
  EXPECT_EQ(RegisterHiiPackageList(LIST_GUID, nullptr, MakeHiiStringTable(ENGLISH_ROWS)), nullptr);
  EXPECT_EQ(Fetch(reinterpret_cast<EFI_HII_HANDLE>(0x100), 1), u"<NULL>");
  EXPECT_EQ(hii.new_package_list_calls, 0);
}

TEST_F(HiiTest, FetchChoosesTheBestLanguage) {
  auto handle = reinterpret_cast<EFI_HII_HANDLE>(0x77);
  // Placed straight into the fake's map, because the kit's builder writes a single en-US package.
  // French comes first so that falling back to the first supported language differs from a match
  // on "en-US".
  hii.lists[handle] = {LIST_GUID, nullptr,
                       {{"fr-FR", {{1, u"Bonjour"}}}, {"en-US", {{1, u"Hello"}}}}};
  struct Row {
    const char* name;
    const char* language;           // asked for
    const char* platform_language;  // NULL: no "PlatformLang"
    const char* used;
    std::u16string text;
  };
  // The order is asked language, platform language, first supported one. "en-US-POSIX" is cut to
  // "en-US" and matches; "de-DE" matches nothing even when cut, so French is used.
  const Row ROWS[] = {
      {"first_supported_without_platform_language", nullptr, nullptr, "fr-FR", u"Bonjour"},
      {"platform_language", nullptr, "en-US", "en-US", u"Hello"},
      {"platform_language_cut_to_match", nullptr, "en-US-POSIX", "en-US", u"Hello"},
      {"platform_language_unsupported", nullptr, "de-DE", "fr-FR", u"Bonjour"},
      {"asked_language_first", "en-US", "fr-FR", "en-US", u"Hello"},
      {"asked_language_unsupported", "ja-JP", "en-US", "en-US", u"Hello"},
      {"empty_platform_language", nullptr, "", "fr-FR", u"Bonjour"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Keeps an absent variable (null) apart from one that exists but is empty; both must end at
    // the first supported language.
    hii.has_platform_language = row.platform_language != nullptr;
    hii.platform_language = row.platform_language ? row.platform_language : "";
    EXPECT_EQ(Fetch(handle, 1, row.language), row.text);
    EXPECT_EQ(hii.last_string_language, row.used);
  }
}

TEST_F(HiiTest, FetchOfMissingStringsGivesNull) {
  EFI_HII_HANDLE handle =
      RegisterHiiPackageList(LIST_GUID, nullptr, MakeHiiStringTable(ENGLISH_ROWS));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Fetch(handle, 2), u"Hi");
  // Id 3 is past the last string and id 0 is never a valid id. The null and unregistered handles
  // below must also give null rather than fail.
  EXPECT_EQ(Fetch(handle, 3), u"<NULL>");
  EXPECT_EQ(Fetch(handle, 0), u"<NULL>");
  EXPECT_EQ(Fetch(nullptr, 1), u"<NULL>");
  EXPECT_EQ(Fetch(reinterpret_cast<EFI_HII_HANDLE>(0x9999), 1), u"<NULL>");
  UnregisterHiiPackageList(handle);
}

}  // namespace
