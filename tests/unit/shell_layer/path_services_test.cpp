/*
 * Table-driven checks of two routines that edit a CHAR16 path in the caller's own buffer:
 * NormalizePath, which resolves separators, "." and "..", and DropLastPathElement, which cuts the
 * last element off. Each row's literal is copied into a std::u16string, the routine works on that
 * copy, and the result is read back up to its terminator. Null input has tests of its own, because
 * a row's path has to build a string first.
 */
#include "support/shell_layer/path_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PATH_ROW {
  const char* name;
  const CHAR16* path;
  const CHAR16* expected;
};

// The result becomes part of the test's name, so row names must be unique within a table and use
// letters, digits and underscores.
std::string RowName(const ::testing::TestParamInfo<PATH_ROW>& info) { return info.param.name; }

class NormalizePathTest : public ::testing::TestWithParam<PATH_ROW> {};

TEST_P(NormalizePathTest, ResolvesInPlace) {
  // The literal is const, so the in-place edit needs this writable copy.
  std::u16string text = GetParam().path;
  CHAR16* buffer = text.data();
  EXPECT_EQ(NormalizePath(buffer), buffer);
  EXPECT_EQ(std::u16string(buffer), GetParam().expected);
}

// A kept ".." is not a name that a later ".." can take. In ..\a\..\..\x the second ".." removes a,
// the third finds only the kept one before it and stays, which gives ..\..\x.
const PATH_ROW NORMALIZE_ROWS[] = {
    {"slashes_dots_and_parent", u"FS0:/a/./b/../c", u"FS0:\\a\\c"},
    {"parent_inside", u"FS0:\\a\\b\\..\\c", u"FS0:\\a\\c"},
    {"trailing_parent_leaves_the_directory", u"FS0:\\a\\..", u"FS0:\\"},
    {"trailing_parent_deeper", u"FS0:\\a\\b\\..", u"FS0:\\a\\"},
    {"trailing_dot_keeps_the_backslash", u"FS0:\\a\\.", u"FS0:\\a\\"},
    {"dot_inside", u"FS0:\\a\\.\\b", u"FS0:\\a\\b"},
    // ".." at a volume's root stays at the root: FS0:c would be relative to FS0's directory.
    {"parent_of_the_root_stays_at_the_root", u"FS0:\\..\\c", u"FS0:\\c"},
    {"parent_of_the_root_alone", u"FS0:\\..", u"FS0:\\"},
    // "." is dropped before ".." takes the element in front of it.
    {"dot_then_parent", u"FS0:\\a\\.\\..\\b", u"FS0:\\b"},
    {"two_dots_then_two_parents", u"FS0:\\a\\b\\.\\..\\..\\c", u"FS0:\\c"},
    {"root_unchanged", u"FS0:\\", u"FS0:\\"},
    {"mapping_alone_unchanged", u"FS0:", u"FS0:"},
    {"trailing_backslash_kept", u"FS0:\\efi\\", u"FS0:\\efi\\"},
    {"double_backslash_kept", u"FS0:\\\\efi\\..\\x", u"FS0:\\\\x"},
    {"relative_keeps_leading_dot", u".\\a.txt", u".\\a.txt"},
    {"relative_keeps_unresolvable_parent", u"..\\a", u"..\\a"},
    // Every ".." that has nothing before it to take stays, however many there are.
    {"relative_keeps_two_unresolvable_parents", u"..\\..\\x", u"..\\..\\x"},
    {"relative_keeps_two_unresolvable_parents_alone", u"..\\..", u"..\\.."},
    {"relative_resolves_one_parent_and_keeps_the_next", u"a\\..\\..\\x", u"..\\x"},
    {"relative_parent_after_kept_parent_takes_the_name", u"..\\a\\..\\..\\x", u"..\\..\\x"},
    {"relative_leading_dot_keeps_two_parents", u".\\..\\..\\x", u".\\..\\..\\x"},
    {"mapping_relative_keeps_two_parents", u"FS0:..\\..\\x", u"FS0:..\\..\\x"},
    {"relative_parent_resolved", u"a\\..\\b", u"b"},
    {"relative_to_nothing_is_the_current_directory", u"a\\..", u"."},
    {"mapping_relative_parent", u"FS0:a\\..\\b", u"FS0:b"},
    {"rooted_without_mapping", u"\\a\\..\\b", u"\\b"},
    {"special_names_unchanged", u">v", u">v"},
    {"empty", u"", u""},
};
INSTANTIATE_TEST_SUITE_P(Rows, NormalizePathTest, ::testing::ValuesIn(NORMALIZE_ROWS), RowName);

TEST(NormalizePathNull, GivesNull) { EXPECT_EQ(NormalizePath(nullptr), nullptr); }

struct DROP_ROW {
  const char* name;
  const CHAR16* path;
  const CHAR16* expected;
  // Expected return value; FALSE goes with a path that comes back unchanged.
  BOOLEAN cut;
};

class DropLastPathElementTest : public ::testing::TestWithParam<DROP_ROW> {};

TEST_P(DropLastPathElementTest, CutsAfterTheLastInnerBackslash) {
  std::u16string text = GetParam().path;
  EXPECT_EQ(DropLastPathElement(text.data()), GetParam().cut);
  EXPECT_EQ(std::u16string(text.c_str()), GetParam().expected);
}

const DROP_ROW DROP_ROWS[] = {
    {"file_element", u"FS0:\\a\\b", u"FS0:\\a\\", TRUE},
    {"directory_element", u"FS0:\\a\\", u"FS0:\\", TRUE},
    {"root_left_alone", u"FS0:\\", u"FS0:\\", FALSE},
    {"no_backslash", u"FS0:", u"FS0:", FALSE},
    {"relative", u"a\\b", u"a\\", TRUE},
};
INSTANTIATE_TEST_SUITE_P(Rows, DropLastPathElementTest, ::testing::ValuesIn(DROP_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DropLastPathElementNull, GivesFalse) { EXPECT_FALSE(DropLastPathElement(nullptr)); }

}  // namespace
