// The parameter parser against one table that holds every kind of row. A parsed list is shown as
// one line, newest entry first: "-d(V)=b" is a named entry with its kind letter and value (no
// "=" for a NULL value), "[1]x" the positional word at position 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"
#include "uefi/protocol/unicode_collation.h"

namespace {

// A collation that also folds the Latin-1 letters, which the kit's ASCII folding does not: a
// match of "-\u00C9" with "-\u00E9" shows that names compare through the firmware's collation.
CHAR16 FoldLatin1(CHAR16 c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  // Upper case lies 0x20 below lower case here too: 0xE9 becomes 0xC9. 0xF7 is the division sign,
  // not a letter, and 0xFF is left out because its upper case lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

// Gives 0 for texts equal after folding, otherwise the sign of the first difference. The loop
// tests only the end of a: if b ends first, its terminator differs from a's character and stops
// the loop.
INTN EFIAPI FakeStriColl(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* a, const CHAR16* b) {
  while (*a != 0 && FoldLatin1(*a) == FoldLatin1(*b)) ++a, ++b;
  return static_cast<INTN>(FoldLatin1(*a)) - static_cast<INTN>(FoldLatin1(*b));
}

// The comparison code keeps the located collation for the whole run, so it must outlive every
// test.
EFI_UNICODE_COLLATION_PROTOCOL gFakeCollation = [] {
  EFI_UNICODE_COLLATION_PROTOCOL collation{};
  // The other members stay null, so code under test may call StriColl and nothing else of this
  // protocol.
  collation.StriColl = FakeStriColl;
  return collation;
}();

// Answers for the collation protocol alone; a lookup of any other protocol fails and leaves the
// interface pointer unwritten.
EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID* protocol, VOID*, VOID** interface) {
  if (std::memcmp(protocol, &EFI_UNICODE_COLLATION_PROTOCOL2_GUID, sizeof(EFI_GUID)) != 0)
    return EFI_NOT_FOUND;
  *interface = &gFakeCollation;
  return EFI_SUCCESS;
}

// Page-break switches of the fake shell protocol (its members take no instance).
UINTN gPageBreakOnCalls = 0;
// Counts the calls instead of keeping an on/off state, so a test also notices a switch made twice.
VOID EFIAPI FakeEnablePageBreak() { ++gPageBreakOnCalls; }
VOID EFIAPI FakeDisablePageBreak() {}

// Names of flags match as whole words, while the "-a" row also matches longer words that begin
// with it. "-?" and "-b" are missing on purpose: the parser accepts them with any table. The row
// with a null name ends the table.
constexpr PARAMETER_TABLE_ROW TABLE[] = {
    {u"-r", PARAM_FLAG},
    {u"-sfo", PARAM_FLAG},
    {u"-d", PARAM_VALUE},
    {u"-a", PARAM_ATTACHED_VALUE},
    {u"-t", PARAM_TWO_VALUES},
    {u"-s", PARAM_REST_OF_LINE},
    {u"-v", PARAM_FLAG},
    {u"/b", PARAM_FLAG},
    {u"+x", PARAM_FLAG},
    {u"-\u00E9", PARAM_FLAG},
    {nullptr, PARAM_END},
};

std::string Narrow(const CHAR16* text) {
  std::string narrow;
  for (; *text != 0; ++text) {
    if (*text < 0x80) {
      narrow.push_back(static_cast<char>(*text));
    } else {
      // Holds the backslash, the u, four hex digits and the terminator, 7 characters in all.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(*text));
      narrow += escape;
    }
  }
  return narrow;
}

// Turns a list into one line, so that a row can check order, names, kinds, values and positions
// with a single string comparison.
std::string Render(const PARAMETER_LIST* list) {
  if (list == nullptr) return "<null>";
  // Indexed by the numeric value of Kind, so the letters have to follow the order of the kinds; a
  // kind inserted among them needs its letter at the same place.
  static const char KIND_LETTERS[] = "FVPATRE";
  std::string line;
  for (const LIST_ENTRY* node = GetFirstNode(list); !IsListHead(list, node);
       node = GetNextNode(list, node)) {
    auto* entry = RecordFromLink<PARSED_PARAMETER, &PARSED_PARAMETER::Link>(node);
    if (!line.empty()) line += ' ';
    // A null name marks a positional word. It is finished here, before the lookup of a kind
    // letter.
    if (entry->Name == nullptr) {
      line += "[" + std::to_string(entry->Position) + "]" + Narrow(entry->Value);
      continue;
    }
    line += Narrow(entry->Name) + "(" + KIND_LETTERS[entry->Kind] + ")";
    // Keeps a missing value apart from an empty one: "-d" at the end gives "-d(V)", while "-d"
    // followed by an empty word gives "-d(V)=".
    if (entry->Value != nullptr) line += "=" + Narrow(entry->Value);
    // A named entry has to carry the reserved position. The added mark occurs in no expected text,
    // so a wrong position makes the row fail.
    if (entry->Position != NAMED_PARAMETER_POSITION) line += "!position";
  }
  return line;
}

class ParameterParserTest : public PoolCheckedTest {
 protected:
  ParameterParserTest() {
    // Has to be in place before the first parse, since the names are compared through the
    // collation found here.
    firmware.boot_services.LocateProtocol = FakeLocateProtocol;
    shell.EnablePageBreak = FakeEnablePageBreak;
    shell.DisablePageBreak = FakeDisablePageBreak;
    BoundShell = &shell;
    gPageBreakOnCalls = 0;
  }
  // The bound shell is a member of this fixture, and a test may have bound parameters from its own
  // stack; neither pointer may outlive the test.
  ~ParameterParserTest() override {
    BoundShell = nullptr;
    BoundParameters = nullptr;
  }

  // Stores the results in the fixture's members, so Release has to run before the next successful
  // parse, or the earlier list is lost. The cast is needed because the parser takes pointers to
  // non-const words.
  EFI_STATUS Parse(std::vector<const CHAR16*> argv, BOOLEAN numbers_are_values = FALSE,
                   BOOLEAN auto_page_break = FALSE, const PARAMETER_TABLE_ROW* table = TABLE) {
    return ParseArgumentVector(table, &list, &problem, auto_page_break,
                               const_cast<CHAR16**>(argv.data()), argv.size(),
                               numbers_are_values);
  }
  // Frees what a parse handed over, so that TearDown sees every block that leaked.
  void Release() {
    // Runs after failed parses too, so either pointer may be null. Both are set to null
    // afterwards, which allows a second call and gives the next parse a known start.
    FreeParameterList(list);
    list = nullptr;
    PoolFree(problem);
    problem = nullptr;
  }

  EFI_SHELL_PROTOCOL shell{};
  PARAMETER_LIST* list = nullptr;
  // Starts as null, and a successful parse does not write it; the check for null after a success
  // depends on that.
  CHAR16* problem = nullptr;
};

struct ParseRow {
  const char* name;
  std::vector<const CHAR16*> argv;
  // When TRUE, a minus or plus followed by a hex number is a positional word: "-5", "+1F" and
  // "-fe". A slash does not qualify, and a table row still wins, so "-a5" is the option "-a".
  BOOLEAN numbers_are_values;
  EFI_STATUS status;
  std::string rendered;  // the list on success
  const char* problem = nullptr;  // the problem text on EFI_VOLUME_CORRUPTED
};

// An option takes the following words as its value until one looks like an option, so "-d -v"
// leaves "-d" without a value and "-t a -r" gives "-t" only "a". Several words are joined with
// single spaces. Words used as values do not count as positions: in "cmd -t a b c" the c is number
// 1. A caret is removed only from a positional word and only before an option sign, so "^-x"
// becomes "-x", but as the value of "-d" it stays "^-x".
const ParseRow PARSE_ROWS[] = {
    {"command_alone", {u"cmd"}, FALSE, EFI_SUCCESS, "[0]cmd"},
    {"positional_words_count_from_one", {u"cmd", u"a", u"b"}, FALSE, EFI_SUCCESS,
     "[2]b [1]a [0]cmd"},
    {"flag", {u"cmd", u"-r"}, FALSE, EFI_SUCCESS, "-r(F) [0]cmd"},
    {"flag_twice", {u"cmd", u"-r", u"-r"}, FALSE, EFI_SUCCESS, "-r(F) -r(F) [0]cmd"},
    {"flag_in_other_case", {u"cmd", u"-SFO"}, FALSE, EFI_SUCCESS, "-SFO(F) [0]cmd"},
    {"slash_and_plus_signs", {u"cmd", u"/B", u"+X"}, FALSE, EFI_SUCCESS,
     "+X(F) /B(F) [0]cmd"},
    {"case_folding_of_the_collation", {u"cmd", u"-\u00C9"}, FALSE, EFI_SUCCESS,
     "-\\u00C9(F) [0]cmd"},
    {"value", {u"cmd", u"-d", u"x"}, FALSE, EFI_SUCCESS, "-d(V)=x [0]cmd"},
    {"value_given_twice", {u"cmd", u"-d", u"a", u"-d", u"b"}, FALSE, EFI_SUCCESS,
     "-d(V)=b -d(V)=a [0]cmd"},
    {"value_then_positional", {u"cmd", u"-d", u"a", u"b"}, FALSE, EFI_SUCCESS,
     "[1]b -d(V)=a [0]cmd"},
    {"value_missing_at_end", {u"cmd", u"-d"}, FALSE, EFI_SUCCESS, "-d(V) [0]cmd"},
    {"value_missing_before_option", {u"cmd", u"-d", u"-v"}, FALSE, EFI_SUCCESS,
     "-v(F) -d(V) [0]cmd"},
    {"value_missing_before_unknown_option", {u"cmd", u"-d", u"-q"}, FALSE,
     EFI_VOLUME_CORRUPTED, "", "-q"},
    {"empty_value_word", {u"cmd", u"-d", u""}, FALSE, EFI_SUCCESS, "-d(V)= [0]cmd"},
    {"two_values", {u"cmd", u"-t", u"a", u"b", u"c"}, FALSE, EFI_SUCCESS,
     "[1]c -t(T)=a b [0]cmd"},
    {"two_values_cut_short", {u"cmd", u"-t", u"a", u"-r"}, FALSE, EFI_SUCCESS,
     "-r(F) -t(T)=a [0]cmd"},
    {"rest_of_line", {u"cmd", u"-s", u"a", u"b", u"c"}, FALSE, EFI_SUCCESS,
     "-s(R)=a b c [0]cmd"},
    {"rest_of_line_stops_at_option", {u"cmd", u"-s", u"a", u"b", u"-r", u"c"}, FALSE,
     EFI_SUCCESS, "[1]c -r(F) -s(R)=a b [0]cmd"},
    {"rest_of_line_unknown_option", {u"cmd", u"-s", u"a", u"-q"}, FALSE, EFI_VOLUME_CORRUPTED,
     "", "-q"},
    {"attached_value", {u"cmd", u"-ar"}, FALSE, EFI_SUCCESS, "-ar(A) [0]cmd"},
    {"attached_value_in_other_case", {u"cmd", u"-AR"}, FALSE, EFI_SUCCESS, "-AR(A) [0]cmd"},
    {"attached_nothing", {u"cmd", u"-a"}, FALSE, EFI_SUCCESS, "-a(A) [0]cmd"},
    {"word_shorter_than_attached_row", {u"cmd", u"-"}, FALSE, EFI_VOLUME_CORRUPTED, "", "-"},
    {"help_and_page_break_in_every_table", {u"cmd", u"-?", u"-b"}, FALSE, EFI_SUCCESS,
     "-b(F) -?(F) [0]cmd"},
    {"upper_case_page_break_is_not_universal", {u"cmd", u"-B"}, FALSE, EFI_VOLUME_CORRUPTED,
     "", "-B"},
    {"unknown_option", {u"cmd", u"x", u"-x"}, FALSE, EFI_VOLUME_CORRUPTED, "", "-x"},
    {"caret_escapes_option_signs", {u"cmd", u"^-x", u"^/y", u"^+z"}, FALSE, EFI_SUCCESS,
     "[3]+z [2]/y [1]-x [0]cmd"},
    {"caret_stays_before_other_characters", {u"cmd", u"^x", u"^^-x"}, FALSE, EFI_SUCCESS,
     "[2]^^-x [1]^x [0]cmd"},
    {"caret_stays_in_a_value_word", {u"cmd", u"-d", u"^-x"}, FALSE, EFI_SUCCESS,
     "-d(V)=^-x [0]cmd"},
    {"numbers_are_values", {u"cmd", u"-5", u"+1F", u"-fe"}, TRUE, EFI_SUCCESS,
     "[3]-fe [2]+1F [1]-5 [0]cmd"},
    {"numbers_are_options_otherwise", {u"cmd", u"-5"}, FALSE, EFI_VOLUME_CORRUPTED, "", "-5"},
    {"no_hex_digit_is_still_an_option", {u"cmd", u"-x"}, TRUE, EFI_VOLUME_CORRUPTED, "", "-x"},
    {"slash_number_is_still_an_option", {u"cmd", u"/5"}, TRUE, EFI_VOLUME_CORRUPTED, "", "/5"},
    {"table_row_beats_number", {u"cmd", u"-a5"}, TRUE, EFI_SUCCESS, "-a5(A) [0]cmd"},
    {"number_as_value_word", {u"cmd", u"-d", u"-5"}, TRUE, EFI_SUCCESS, "-d(V)=-5 [0]cmd"},
    {"number_where_value_expected", {u"cmd", u"-d", u"-5"}, FALSE, EFI_VOLUME_CORRUPTED, "",
     "-5"},
    {"empty_positional_word", {u"cmd", u""}, FALSE, EFI_SUCCESS, "[1] [0]cmd"},
    {"null_words_are_skipped", {u"cmd", nullptr, u"a"}, FALSE, EFI_SUCCESS, "[1]a [0]cmd"},
};

TEST_F(ParameterParserTest, ParsesEachKindOfWord) {
  for (const ParseRow& row : PARSE_ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Parse(row.argv, row.numbers_are_values), row.status);
    if (row.status == EFI_SUCCESS) {
      EXPECT_EQ(Render(list), row.rendered);
      EXPECT_EQ(problem, nullptr);
    } else {
      // A failed parse hands out no partial list, only the offending word.
      EXPECT_EQ(list, nullptr);
      // Stops the test before Narrow would read through a null pointer.
      ASSERT_NE(problem, nullptr);
      EXPECT_EQ(Narrow(problem), row.problem);
    }
    Release();
    // Checked after each row, so that a leak is reported under the row that caused it.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }
}

TEST_F(ParameterParserTest, RowsAreTriedInTableOrder) {
  // The first matching row wins. Here "-a" comes first and takes "-all" as an option with "ll"
  // attached, so the "-all" row is never reached. A table with both has to list the longer name
  // first.
  const PARAMETER_TABLE_ROW attached_first[] = {
      {u"-a", PARAM_ATTACHED_VALUE}, {u"-all", PARAM_FLAG}, {nullptr, PARAM_END}};
  const PARAMETER_TABLE_ROW flag_first[] = {
      {u"-all", PARAM_FLAG}, {u"-a", PARAM_ATTACHED_VALUE}, {nullptr, PARAM_END}};
  ASSERT_EQ(Parse({u"cmd", u"-all"}, FALSE, FALSE, attached_first), EFI_SUCCESS);
  EXPECT_EQ(Render(list), "-all(A) [0]cmd");
  Release();
  ASSERT_EQ(Parse({u"cmd", u"-all"}, FALSE, FALSE, flag_first), EFI_SUCCESS);
  EXPECT_EQ(Render(list), "-all(F) [0]cmd");
  Release();
  // Without a table only the universal flags are options.
  ASSERT_EQ(Parse({u"cmd", u"-b", u"-?", u"x"}, FALSE, FALSE, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Render(list), "[1]x -?(F) -b(F) [0]cmd");
  Release();
}

TEST_F(ParameterParserTest, EmptyAndMalformedVectors) {
  // The address of an object outside the pool is a marker that any write would change. It must not
  // reach PoolFree, so it is replaced with null before Release runs.
  problem = reinterpret_cast<CHAR16*>(&firmware);  // must stay as it is
  // An empty vector is no error: it succeeds with a null list.
  EXPECT_EQ(Parse({}), EFI_SUCCESS);
  EXPECT_EQ(list, nullptr);
  // A count of 2 without a vector is refused, and the list is still left null.
  EXPECT_EQ(ParseArgumentVector(TABLE, &list, &problem, FALSE, nullptr, 2, FALSE),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(list, nullptr);
  CHAR16* argv[] = {const_cast<CHAR16*>(u"cmd")};
  EXPECT_EQ(ParseArgumentVector(TABLE, nullptr, &problem, FALSE, argv, 1, FALSE),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(problem, reinterpret_cast<CHAR16*>(&firmware));
  problem = nullptr;
  // A caller that does not want the problem text still gets the status.
  EXPECT_EQ(ParseArgumentVector(TABLE, &list, nullptr, FALSE, argv, 1, FALSE), EFI_SUCCESS);
  Release();
  CHAR16* bad[] = {const_cast<CHAR16*>(u"cmd"), const_cast<CHAR16*>(u"-q")};
  // Without a place for the problem text the parse has to fail cleanly: no list is returned and no
  // copy of the word may be left in the pool.
  EXPECT_EQ(ParseArgumentVector(TABLE, &list, nullptr, FALSE, bad, 2, FALSE),
            EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ParameterParserTest, QueriesByName) {
  struct Row {
    const char* name;
    std::vector<const CHAR16*> argv;
    const CHAR16* key;
    BOOLEAN present;
    const CHAR16* value;  // NULL: no value
  };
  // The list starts with the newest entry, so the last "-d" given decides. For an attached value
  // the key only has to begin the word, and the rest is the value: "-ahs" holds "hs" and a bare
  // "-a" holds "", not NULL. A key longer than the word does not match, so "-ab" does not find
  // "-a". Presence and value are separate questions: "-d" without a word is present but has no
  // value.
  const Row ROWS[] = {
      {"newest_value_wins", {u"cmd", u"-d", u"a", u"-d", u"b"}, u"-d", TRUE, u"b"},
      {"key_in_other_case", {u"cmd", u"-d", u"a"}, u"-D", TRUE, u"a"},
      {"word_in_other_case", {u"cmd", u"-SFO"}, u"-sfo", TRUE, nullptr},
      {"option_without_value", {u"cmd", u"-d"}, u"-d", TRUE, nullptr},
      {"flag", {u"cmd", u"-r"}, u"-r", TRUE, nullptr},
      {"absent", {u"cmd", u"-r"}, u"-v", FALSE, nullptr},
      {"positional_words_are_no_names", {u"cmd", u"-r", u"x"}, u"x", FALSE, nullptr},
      {"attached_value", {u"cmd", u"-ar"}, u"-a", TRUE, u"r"},
      {"attached_value_in_other_case", {u"cmd", u"-AR"}, u"-a", TRUE, u"R"},
      {"attached_value_key_in_other_case", {u"cmd", u"-ar"}, u"-A", TRUE, u"r"},
      {"attached_nothing_is_empty", {u"cmd", u"-a"}, u"-a", TRUE, u""},
      {"attached_newest_wins", {u"cmd", u"-ahs", u"-ar"}, u"-a", TRUE, u"r"},
      {"key_longer_than_word", {u"cmd", u"-a"}, u"-ab", FALSE, nullptr},
      {"two_values_joined", {u"cmd", u"-t", u"a", u"b"}, u"-t", TRUE, u"a b"},
      {"rest_of_line_joined", {u"cmd", u"-s", u"a", u"b", u"c"}, u"-s", TRUE, u"a b c"},
      {"page_break_flag_stays_visible", {u"cmd", u"-b"}, u"-b", TRUE, nullptr},
      {"null_key", {u"cmd", u"-r"}, nullptr, FALSE, nullptr},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Parse(row.argv), EFI_SUCCESS);
    EXPECT_EQ(HasParameterFlag(list, row.key), row.present);
    const CHAR16* value = GetParameterValue(list, row.key);
    if (row.value == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      // Compares the characters, as the value is a different string from the row's. It is read
      // before Release frees the list it was taken from.
      EXPECT_EQ(Narrow(value), Narrow(row.value));
    }
    Release();
  }
}

TEST_F(ParameterParserTest, QueriesByPosition) {
  ASSERT_EQ(Parse({u"cmd", u"a", u"-d", u"v", u"b"}), EFI_SUCCESS);
  // The command word counts as well: cmd, a and b make 3, while v belongs to "-d" and is left out.
  EXPECT_EQ(CountPositionalParameters(list), 3u);
  const struct {
    UINT64 position;
    const CHAR16* word;
  } POSITIONS[] = {{0, u"cmd"}, {1, u"a"}, {2, u"b"}, {3, nullptr}, {~0ULL, nullptr}};
  for (const auto& row : POSITIONS) {
    SCOPED_TRACE(row.position);
    const CHAR16* word = GetPositionalParameter(list, row.position);
    if (row.word == nullptr) {
      EXPECT_EQ(word, nullptr);
    } else {
      ASSERT_NE(word, nullptr);
      EXPECT_EQ(Narrow(word), Narrow(row.word));
    }
  }
  Release();

  ASSERT_EQ(Parse({u"cmd"}), EFI_SUCCESS);
  EXPECT_EQ(CountPositionalParameters(list), 1u);
  EXPECT_EQ(GetPositionalParameter(list, 1), nullptr);
  Release();
}

// The queries and the release take a null list as an empty one, so a caller may use them after a
// parse that gave no list.
TEST_F(ParameterParserTest, QueriesOnNoList) {
  EXPECT_FALSE(HasParameterFlag(nullptr, u"-r"));
  EXPECT_EQ(GetParameterValue(nullptr, u"-d"), nullptr);
  EXPECT_EQ(GetPositionalParameter(nullptr, 0), nullptr);
  EXPECT_EQ(CountPositionalParameters(nullptr), 0u);
  FreeParameterList(nullptr);
}

TEST_F(ParameterParserTest, PageBreakSwitch) {
  struct Row {
    const char* name;
    std::vector<const CHAR16*> argv;
    BOOLEAN auto_page_break;
    EFI_STATUS status;
    UINTN switched_on;
  };
  // Both the "-b" flag and auto_page_break are needed for the switch. It waits until the whole
  // parse has succeeded: in "cmd -b -q" the "-b" comes first, yet the unknown "-q" keeps page
  // breaks off.
  const Row ROWS[] = {
      {"page_break_flag", {u"cmd", u"-b"}, TRUE, EFI_SUCCESS, 1},
      {"page_break_flag_without_auto", {u"cmd", u"-b"}, FALSE, EFI_SUCCESS, 0},
      {"no_page_break_flag", {u"cmd", u"-r"}, TRUE, EFI_SUCCESS, 0},
      {"failed_parse_leaves_page_break", {u"cmd", u"-b", u"-q"}, TRUE, EFI_VOLUME_CORRUPTED, 0},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // The counter is shared by all rows, so it goes back to 0 before each parse.
    gPageBreakOnCalls = 0;
    EXPECT_EQ(Parse(row.argv, FALSE, row.auto_page_break), row.status);
    EXPECT_EQ(gPageBreakOnCalls, row.switched_on);
    Release();
  }
  // Without a bound shell there is nothing to switch.
  BoundShell = nullptr;
  // The parse succeeds all the same; a missing shell only means that the switch is left out.
  EXPECT_EQ(Parse({u"cmd", u"-b"}, FALSE, TRUE), EFI_SUCCESS);
  EXPECT_EQ(gPageBreakOnCalls, 0u);
  Release();
}

TEST_F(ParameterParserTest, ParseCommandParametersReadsTheBoundVector) {
  CHAR16* argv[] = {const_cast<CHAR16*>(u"ls"), const_cast<CHAR16*>(u"-r"),
                    const_cast<CHAR16*>(u"fs0:\\")};
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};
  parameters.Argv = argv;
  parameters.Argc = 3;
  BoundParameters = &parameters;
  ASSERT_EQ(ParseCommandParameters(TABLE, &list, &problem, TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Render(list), "[1]fs0:\\ -r(F) [0]ls");
  Release();

  BoundParameters = nullptr;
  // A non-null marker shows that the call itself sets the list to null. Without bound parameters
  // the result is the same as for an empty vector: success and no list.
  list = reinterpret_cast<PARAMETER_LIST*>(&firmware);
  EXPECT_EQ(ParseCommandParameters(TABLE, &list, &problem, TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(list, nullptr);
}

// Every allocation of a parse that uses each kind of entry fails in turn: the parse reports
// EFI_OUT_OF_RESOURCES, hands out nothing, leaves the problem text alone and frees all it built.
TEST_F(ParameterParserTest, EachAllocationFailureFreesEverything) {
  // Parses into the command word, "-d" with v, "-t" with "a b", "-s" with "x y z", "-ar", the word
  // p, "-r", and a second "-s" with w. The three words after "-s" make the parser extend a value
  // more than once.
  const std::vector<const CHAR16*> argv = {u"cmd", u"-d", u"v", u"-t", u"a", u"b", u"-s",
                                           u"x", u"y", u"z", u"-ar", u"p", u"-r", u"-s", u"w"};
  UINTN before = firmware.AllocationCount();
  ASSERT_EQ(Parse(argv), EFI_SUCCESS);
  // Measured from a good run instead of written down, so the loop below still reaches every
  // allocation when the parser changes how many it makes.
  UINTN allocations = firmware.AllocationCount() - before;
  Release();
  // Guards the loop: with a count near zero it would pass while testing almost nothing.
  ASSERT_GT(allocations, 10u);

  CHAR16* const sentinel = reinterpret_cast<CHAR16*>(&firmware);
  for (UINTN successes = 0; successes < allocations; ++successes) {
    SCOPED_TRACE(successes);
    firmware.FailAllocationAfter(successes);
    problem = sentinel;
    list = reinterpret_cast<PARAMETER_LIST*>(&firmware);
    EXPECT_EQ(Parse(argv), EFI_OUT_OF_RESOURCES);
    // The list started as a marker, so null here means that the parser cleared it and did not
    // merely leave it alone.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(problem, sentinel);
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    // The marker is no pool block; clearing it keeps it away from any later release.
    problem = nullptr;
  }
}

// The copy of the offending word is the last allocation of a failing parse; without it the
// status stays EFI_VOLUME_CORRUPTED and the problem text NULL.
TEST_F(ParameterParserTest, ProblemTextCopyFailure) {
  const std::vector<const CHAR16*> argv = {u"cmd", u"-d", u"v", u"-q"};
  UINTN before = firmware.AllocationCount();
  ASSERT_EQ(Parse(argv), EFI_VOLUME_CORRUPTED);
  UINTN allocations = firmware.AllocationCount() - before;
  Release();

  // Lets all but the last allocation of the measured run succeed, so the parse gets as far as
  // copying "-q" and only that copy fails.
  firmware.FailAllocationAfter(allocations - 1);
  EXPECT_EQ(Parse(argv), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(problem, nullptr);
}

}  // namespace
