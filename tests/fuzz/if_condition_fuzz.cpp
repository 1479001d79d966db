// Fuzz target: the condition language of `if` (commands/level1/if_condition.cpp).
//
// The input is the rest of an `if` line, its words split at blanks. The condition is evaluated
// with a world that answers every file and profile question from the text asked, and each
// verdict is checked for what a caller relies on: a decided condition names one of the line's
// words, a malformed one has said why, and every message is one a condition may print, with
// its text when it needs one. The first two words are also compared with every operator, whose
// answers must agree with one another. An input that begins with 0xFF makes the allocation
// that its second byte counts fail.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/level1/if_condition.h"
#include "commands/level1/level1_set.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::Finding;

struct HEARD {
  int reports = 0;
};
HEARD Heard;

// Answers from the text alone, so that the same line always gets the same answers.
BOOLEAN FileExists(const CHAR16* Pattern) {
  if (Pattern == nullptr) Finding("file question without a name");
  return Pattern[0] != 0 && (Pattern[0] & 1) != 0;
}
BOOLEAN FileAvailable(const CHAR16* Name) {
  if (Name == nullptr) Finding("path question without a name");
  return Name[0] == u't';
}
BOOLEAN ProfileListed(const CHAR16* Name) {
  if (Name == nullptr) Finding("profile question without a name");
  return ProfileIsListedIn(u";Driver1;Debug1;Install;network1;", Name);
}
VOID Report(EFI_STRING_ID Id, const CHAR16* Text) {
  ++Heard.reports;
  switch (Id) {
    case STR_LEVEL1_SYNTAX_AFTER_ANALYZING:
    case STR_LEVEL1_NO_BINARY_OPERATOR:
    case STR_LEVEL1_SYNTAX_AFTER_STATEMENT:
      if (Text == nullptr) Finding("a message that names a word was given none");
      break;
    case STR_LEVEL1_THEN_FOLLOWED:
    case STR_LEVEL1_NO_MATCHING_STATEMENT:
      break;
    default:
      Finding("a message a condition never prints");
  }
}
constexpr CONDITION_SERVICES Services{FileExists, FileAvailable, ProfileListed, Report};

BOOLEAN Holds(const CHAR16* Left, const CHAR16* Right, CompareOperator Relation,
              const CONDITION_FLAGS& Flags) {
  return CompareConditionOperands(Left, Right, Relation, Flags.CaseInsensitive,
                                  Flags.StringCompare);
}

// The operators of one kind (signed, unsigned) must describe one order.
void CheckOrder(const CHAR16* A, const CHAR16* B, const CONDITION_FLAGS& Flags, CompareOperator Gt,
                CompareOperator Lt, CompareOperator Ge, CompareOperator Le) {
  const BOOLEAN gt = Holds(A, B, Gt, Flags), lt = Holds(A, B, Lt, Flags);
  const BOOLEAN ge = Holds(A, B, Ge, Flags), le = Holds(A, B, Le, Flags);
  const BOOLEAN eq = Holds(A, B, COMPARE_EQ, Flags), ne = Holds(A, B, COMPARE_NE, Flags);
  if (eq == ne) Finding("eq and ne agree");
  if (gt && lt) Finding("greater and less at once");
  if (ge != (gt || eq) || le != (lt || eq)) Finding("ge or le is not gt or lt with eq");
  if (!gt && !lt && !eq) Finding("neither greater, less nor equal");
  if (gt != Holds(B, A, Lt, Flags)) Finding("gt is not lt turned round");
  if (eq != Holds(B, A, COMPARE_EQ, Flags)) Finding("eq is not symmetric");
}

}  // namespace

// One `if` line's condition from bytes; the entry point of the target.
int FuzzIfCondition(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  const long fail_at = shell_fuzz::TakeFailurePrefix(&Data, &Size);
  std::vector<std::u16string> words = shell_fuzz::WordsOf(Data, Size);
  words.insert(words.begin(), u"if");
  std::vector<CHAR16*> argv;
  for (std::u16string& word : words) argv.push_back(word.data());
  const CONDITION_WORDS line{argv.data(), argv.size()};

  Heard = {};
  shell_fuzz::AllocationsLeft = fail_at;
  const CONDITION_VERDICT verdict = EvaluateIfCondition(line, Services);
  shell_fuzz::AllocationsLeft = -1;
  switch (verdict.Outcome) {
    case CONDITION_DECIDED: {
      bool named = false;
      for (CHAR16* word : argv) named = named || word == verdict.DecidingWord;
      if (!named) Finding("a decided condition names no word of its line");
      break;
    }
    case CONDITION_MALFORMED:
      if (Heard.reports == 0) Finding("a malformed condition said nothing");
      break;
    case CONDITION_NOTHING:
      if (Heard.reports != 0) Finding("a condition that evaluated nothing reported a fault");
      break;
    case CONDITION_NO_MEMORY:
      if (fail_at < 0) Finding("out of memory with memory to spare");
      break;
    default:
      Finding("an outcome that does not exist");
  }

  if (fail_at < 0) {
    const int reports = Heard.reports;
    Heard = {};
    const CONDITION_VERDICT again = EvaluateIfCondition(line, Services);
    if (again.Outcome != verdict.Outcome || again.Value != verdict.Value ||
        again.DecidingWord != verdict.DecidingWord || Heard.reports != reports)
      Finding("the same line judged twice differently");
  }

  if (words.size() >= 3) {
    const CHAR16* a = words[1].c_str();
    const CHAR16* b = words[2].c_str();
    for (int flags = 0; flags < 4; ++flags) {
      const CONDITION_FLAGS f{static_cast<BOOLEAN>(flags & 1), static_cast<BOOLEAN>(flags >> 1)};
      CheckOrder(a, b, f, COMPARE_GT, COMPARE_LT, COMPARE_GE, COMPARE_LE);
      CheckOrder(a, b, f, COMPARE_UGT, COMPARE_ULT, COMPARE_UGE, COMPARE_ULE);
    }
    const CHAR16* cursor = a;
    if (TakeKeyword(&cursor, b) && (cursor < a || cursor > a + words[1].size()))
      Finding("a keyword taken past its word");
    ProfileIsListedIn(a, b);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzIfCondition(Data, Size);
}
