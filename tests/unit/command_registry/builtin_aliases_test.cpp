/*
 * Checks the list that pairs a command with its built-in alias. AddBuiltInAlias appends a pair,
 * DeclaredAliasPairs reads the list back in order, and IsBuiltInCommandOrAlias matches a text
 * against both halves of each pair. The tests cover copying, order, matching in any case, the
 * empty list, and failures that must leave no half-added pair.
 */
#include "support/command_registry/builtin_aliases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "fixtures/registry_listing.h"

namespace {

class BuiltInAliasTest : public CommandLibraryTest {
 protected:
  void DeclareLevel2Aliases() {
    for (const auto& [command, alias] : PAIRS)
      ASSERT_EQ(AddBuiltInAlias(command, alias), EFI_SUCCESS);
  }
  // The order matters, since one test expects exactly this sequence, with the repeated rm pair
  // listed twice.
  static constexpr std::pair<const CHAR16*, const CHAR16*> PAIRS[] = {
      {u"rm", u"del"},
      {u"cd ..", u"cd.."},
      {u"cd \\", u"cd\\"},
      {u"rm", u"del"},  // no dedup
      {u"caf\u00C9", u"\u00C9t\u00E9"},
  };
};

TEST_F(BuiltInAliasTest, PairsAreCopiedInDeclarationOrder) {
  CHAR16 command[] = u"mv";
  CHAR16 alias[] = u"move";
  ASSERT_EQ(AddBuiltInAlias(command, alias), EFI_SUCCESS);
  // Both buffers are changed after the call. The list must still say mv and move, which it can
  // only do if it holds copies.
  command[0] = alias[0] = u'x';
  DeclareLevel2Aliases();
  EXPECT_EQ(DeclaredAliasPairs(), (std::vector<ALIAS_PAIR>{{u"mv", u"move"},
                                                           {u"rm", u"del"},
                                                           {u"cd ..", u"cd.."},
                                                           {u"cd \\", u"cd\\"},
                                                           {u"rm", u"del"},
                                                           {u"caf\u00C9", u"\u00C9t\u00E9"}}));
}

TEST_F(BuiltInAliasTest, CommandOrAliasTextIsRecognisedInAnyCase) {
  DeclareLevel2Aliases();
  // The whole text has to match: cd is only the start of "cd ..", and a second space makes another
  // text. The accented rows need case folding beyond ASCII.
  const struct {
    const CHAR16* text;
    BOOLEAN expected;
  } rows[] = {
      {u"CD..", TRUE}, {u"cd ..", TRUE},     {u"Del", TRUE},
      {u"RM", TRUE},   {u"CAF\u00E9", TRUE}, {u"\u00E9T\u00C9", TRUE},
      {u"cd", FALSE},  {u"cd.", FALSE},      {u"dele", FALSE},
      {u"", FALSE},    {u"cd  ..", FALSE},   {nullptr, FALSE},
  };
  for (const auto& row : rows) {
    std::string trace = row.text == nullptr ? "<NULL>" : "";
    for (const CHAR16* c = row.text; c != nullptr && *c != 0; ++c)
      trace += *c < 0x80 ? char(*c) : '?';
    SCOPED_TRACE(trace);
    EXPECT_EQ(IsBuiltInCommandOrAlias(row.text), row.expected);
  }
}

TEST_F(BuiltInAliasTest, EmptyListKnowsNothing) {
  EXPECT_TRUE(DeclaredAliasPairs().empty());
  EXPECT_FALSE(IsBuiltInCommandOrAlias(u"del"));
}

TEST_F(BuiltInAliasTest, OutOfMemoryAddsNoPartialPair) {
  // Failing after 0, 1 and 2 successful allocations must each refuse the pair, so adding one takes
  // at least three allocations. What the earlier ones obtained must not show up in the list.
  for (UINTN successes = 0; successes < 3; ++successes) {
    firmware.FailAllocationAfter(successes);
    EXPECT_EQ(AddBuiltInAlias(u"rm", u"del"), EFI_OUT_OF_RESOURCES) << successes;
  }
  // A count this large puts the next failure out of reach, so the refusals below come from the
  // null arguments and not from memory.
  firmware.FailAllocationAfter(static_cast<UINTN>(-2));
  EXPECT_TRUE(DeclaredAliasPairs().empty());
  EXPECT_EQ(AddBuiltInAlias(nullptr, u"del"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddBuiltInAlias(u"rm", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(DeclaredAliasPairs().empty());
}

}  // namespace
