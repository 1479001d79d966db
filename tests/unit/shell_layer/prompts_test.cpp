// Questions to the user: which keys answer each kind, what is echoed, what is handed out, and
// that a console which fails or runs dry ends a question without a made-up answer.
#include "support/shell_layer/prompts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_boot_services.h"
#include "fakes/fake_hii.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

// A printable key carries a character and no scan code, while ESC and UP carry a scan code and
// character 0. The echo expectations rest on this difference: a key with character 0 has nothing
// to show.
constexpr EFI_INPUT_KEY Char(char16_t c) { return {SCAN_NULL, c}; }
constexpr EFI_INPUT_KEY ESC = {SCAN_ESC, 0};
constexpr EFI_INPUT_KEY UP = {SCAN_UP, 0};
constexpr EFI_INPUT_KEY ENTER = {SCAN_NULL, CHAR_CARRIAGE_RETURN};
constexpr EFI_INPUT_KEY BACKSPACE = {SCAN_NULL, CHAR_BACKSPACE};

// Makes control characters visible, so a mismatch in line ends can be read in a failure message:
// y, carriage return, line feed becomes y<0D><0A>. The widest code, <FFFF>, takes 7 bytes with its
// terminator and fits the buffer.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof(code), "<%02X>", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

class PromptTest : public ::testing::Test {
 protected:
  PromptTest() {
    firmware.Install();
    // These pointers live outside the fixture, so a value set by another test would otherwise
    // carry over into this one.
    BoundShell = nullptr;
    BoundParameters = nullptr;
  }
  void TearDown() override {
    // Runs after the test body, so every response a test receives must have gone through
    // TakeResponse by then, or it is counted as a leak.
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << "a question left memory behind";
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }
  // Appends to the queue without clearing it. Tests that loop over rows clear it first, so that
  // keys left by one row do not answer the next.
  void Type(const std::vector<EFI_INPUT_KEY>& keys) {
    for (const EFI_INPUT_KEY& key : keys) firmware.pending_keys.push_back(key);
  }

  FakeFirmware firmware;
};

// What a question handed out: nothing, an answer, or a text.
struct HANDED_OUT {
  // Kept apart from the text, so that "no text handed out" and "an empty text handed out" are not
  // confused.
  bool present = false;
  std::optional<ASK_ANSWER> answer;
  std::u16string text;
};

// Copies the response out and frees it, so the caller has nothing left to release. The kind must
// be the one the question was asked with, since it decides whether the block is read as a
// null-terminated text or as an ASK_ANSWER. A null response gives a result with present false.
HANDED_OUT TakeResponse(ASK_KIND kind, VOID* response) {
  HANDED_OUT out;
  if (response == nullptr) return out;
  out.present = true;
  if (kind == ASK_FREE_TEXT)
    out.text = static_cast<const CHAR16*>(response);
  else
    out.answer = *static_cast<const ASK_ANSWER*>(response);
  PoolFree(response);
  return out;
}

// ---- Each kind answered each way -------------------------------------------------------------

struct ANSWER_ROW {
  const char* name;
  ASK_KIND kind;
  std::vector<EFI_INPUT_KEY> keys;
  ASK_ANSWER answer;
  std::u16string echo;  // everything written, the closing line end included
  size_t keys_left;     // keys the question must not have read
};

// The echo shows which keys were read: a character that is no valid answer is still echoed, as in
// cAqy, while Esc and the arrow leave no trace. Enter echoes its own carriage return before the
// closing line end, hence \r\r\n. ASK_ANY_KEY echoes no key, just the line end.
const ANSWER_ROW ANSWER_ROWS[] = {
    {"yes_no_other_key_echoed_then_Y", ASK_YES_NO, {Char('x'), Char('Y')}, ANSWER_YES,
     u"xY\r\n", 0},
    {"yes_no_lower_y", ASK_YES_NO, {Char('y')}, ANSWER_YES, u"y\r\n", 0},
    {"yes_no_N", ASK_YES_NO, {Char('N')}, ANSWER_NO, u"N\r\n", 0},
    {"yes_no_lower_n_ends_before_later_keys", ASK_YES_NO, {Char('n'), Char('y')}, ANSWER_NO,
     u"n\r\n", 1},
    {"yes_no_takes_no_cancel_or_all", ASK_YES_NO, {Char('c'), Char('A'), Char('q'), Char('y')},
     ANSWER_YES, u"cAqy\r\n", 0},
    {"yes_no_esc_and_arrow_ignored", ASK_YES_NO, {ESC, UP, Char('n')}, ANSWER_NO, u"n\r\n",
     0},
    {"yes_no_enter_ignored", ASK_YES_NO, {ENTER, Char('y')}, ANSWER_YES, u"\ry\r\n", 0},
    {"yes_no_cancel_Y", ASK_YES_NO_CANCEL, {Char('Y')}, ANSWER_YES, u"Y\r\n", 0},
    {"yes_no_cancel_n", ASK_YES_NO_CANCEL, {Char('n')}, ANSWER_NO, u"n\r\n", 0},
    {"yes_no_cancel_C", ASK_YES_NO_CANCEL, {Char('C')}, ANSWER_CANCEL, u"C\r\n", 0},
    {"yes_no_cancel_lower_c", ASK_YES_NO_CANCEL, {Char('c')}, ANSWER_CANCEL, u"c\r\n", 0},
    {"yes_no_cancel_takes_no_all", ASK_YES_NO_CANCEL, {Char('a'), ESC, Char('C')},
     ANSWER_CANCEL, u"aC\r\n", 0},
    {"all_cancel_lower_a", ASK_YES_NO_ALL_CANCEL, {Char('a')}, ANSWER_ALL, u"a\r\n", 0},
    {"all_cancel_A", ASK_YES_NO_ALL_CANCEL, {Char('A')}, ANSWER_ALL, u"A\r\n", 0},
    {"all_cancel_C", ASK_YES_NO_ALL_CANCEL, {Char('C')}, ANSWER_CANCEL, u"C\r\n", 0},
    {"all_cancel_y", ASK_YES_NO_ALL_CANCEL, {Char('y')}, ANSWER_YES, u"y\r\n", 0},
    {"all_cancel_N", ASK_YES_NO_ALL_CANCEL, {Char('N')}, ANSWER_NO, u"N\r\n", 0},
    {"all_cancel_bad_keys_then_c", ASK_YES_NO_ALL_CANCEL, {Char('q'), ESC, Char('1'), Char('c')},
     ANSWER_CANCEL, u"q1c\r\n", 0},
    {"quit_continue_enter_continues_after_one_key", ASK_QUIT_CONTINUE, {ENTER, Char('q')},
     ANSWER_CONTINUE, u"\r\r\n", 1},
    {"quit_continue_q", ASK_QUIT_CONTINUE, {Char('q')}, ANSWER_QUIT, u"q\r\n", 0},
    {"quit_continue_Q", ASK_QUIT_CONTINUE, {Char('Q')}, ANSWER_QUIT, u"Q\r\n", 0},
    {"quit_continue_other_letter", ASK_QUIT_CONTINUE, {Char('x')}, ANSWER_CONTINUE, u"x\r\n", 0},
    {"quit_continue_esc_continues", ASK_QUIT_CONTINUE, {ESC}, ANSWER_CONTINUE, u"\r\n", 0},
    {"enter_after_other_keys", ASK_ENTER, {Char('a'), Char('b'), ENTER}, ANSWER_CONTINUE,
     u"ab\r\r\n", 0},
    {"enter_q_does_not_end_it", ASK_ENTER, {Char('q'), ESC, ENTER}, ANSWER_CONTINUE,
     u"q\r\r\n", 0},
    {"any_key_echoes_nothing", ASK_ANY_KEY, {Char('z'), Char('y')}, ANSWER_CONTINUE, u"\r\n", 1},
    {"any_key_esc", ASK_ANY_KEY, {ESC}, ANSWER_CONTINUE, u"\r\n", 0},
};

TEST_F(PromptTest, EachKindAnsweredEachWay) {
  for (const ANSWER_ROW& row : ANSWER_ROWS) {
    SCOPED_TRACE(row.name);
    // Some rows leave a key unread on purpose, and it would be the first key of the next row.
    firmware.pending_keys.clear();
    firmware.console_text.clear();
    Type(row.keys);
    VOID* response = nullptr;
    EXPECT_EQ(AskUser(row.kind, nullptr, &response), EFI_SUCCESS);
    const HANDED_OUT out = TakeResponse(row.kind, response);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_EQ(*out.answer, row.answer);
    EXPECT_EQ(Narrow(firmware.console_text), Narrow(row.echo));
    // Shows that the question stopped at the key that answered it: n then y under ASK_YES_NO must
    // leave the y queued.
    EXPECT_EQ(firmware.pending_keys.size(), row.keys_left);
  }
}

// ---- Free text ------------------------------------------------------------------------------

struct TEXT_ROW {
  const char* name;
  std::vector<EFI_INPUT_KEY> keys;
  bool answered;  // whether a text is handed out
  std::u16string text;
  std::u16string echo;
};

// Enter ends the text and is echoed, but is not part of it. Backspace deletes nothing: a, b,
// Backspace, Enter gives three characters, the last being \b.
const TEXT_ROW TEXT_ROWS[] = {
    {"letters_up_to_enter", {Char('a'), Char('b'), Char('c'), ENTER}, true, u"abc",
     u"abc\r\r\n"},
    {"enter_alone_hands_out_nothing", {ENTER}, false, u"", u"\r\r\n"},
    {"backspace_is_a_character", {Char('a'), Char('b'), BACKSPACE, ENTER}, true, u"ab\b",
     u"ab\b\r\r\n"},
    {"keys_without_a_character_add_nothing", {UP, Char('x'), ESC, ENTER}, true, u"x",
     u"x\r\r\n"},
    {"blanks_and_percent_kept", {Char(' '), Char('%'), Char('H'), ENTER}, true, u" %H",
     u" %H\r\r\n"},
};

TEST_F(PromptTest, FreeText) {
  for (const TEXT_ROW& row : TEXT_ROWS) {
    SCOPED_TRACE(row.name);
    firmware.pending_keys.clear();
    firmware.console_text.clear();
    Type(row.keys);
    // A slot that still holds an earlier answer must not keep it: a caller that frees it and
    // asks again would otherwise free it twice.
    VOID* response = reinterpret_cast<VOID*>(0x1234);
    // Enter alone also succeeds; it differs from a typed text only in the slot, which must then be
    // null.
    EXPECT_EQ(AskUser(ASK_FREE_TEXT, nullptr, &response), EFI_SUCCESS);
    const HANDED_OUT out = TakeResponse(ASK_FREE_TEXT, response);
    EXPECT_EQ(out.present, row.answered);
    EXPECT_EQ(Narrow(out.text), Narrow(row.text));
    EXPECT_EQ(Narrow(firmware.console_text), Narrow(row.echo));
  }
}

// Whichever allocation fails, the question hands out the whole text or none, never a part.
TEST_F(PromptTest, FreeTextNeverHandsOutAPartWhenMemoryRunsOut) {
  const std::vector<EFI_INPUT_KEY> keys = {Char('a'), Char('b'), Char('c'), Char('d'), ENTER};
  Type(keys);
  // The first run has no failures and counts the allocations that one question makes. The loop
  // below then repeats the same question once for each of them, failing a different one each time.
  const UINTN start = firmware.AllocationCount();
  VOID* response = nullptr;
  ASSERT_EQ(AskUser(ASK_FREE_TEXT, nullptr, &response), EFI_SUCCESS);
  EXPECT_EQ(TakeResponse(ASK_FREE_TEXT, response).text, u"abcd");
  const UINTN needed = firmware.AllocationCount() - start;
  int lost = 0;
  for (UINTN failing = 0; failing < needed; ++failing) {
    SCOPED_TRACE(failing);
    firmware.pending_keys.clear();
    Type(keys);
    firmware.FailAllocationAfter(failing);
    response = nullptr;
    const EFI_STATUS status = AskUser(ASK_FREE_TEXT, nullptr, &response);
    // Switched off right after the question, so the failure touches nothing but AskUser.
    firmware.StopFailingAllocations();
    const HANDED_OUT out = TakeResponse(ASK_FREE_TEXT, response);
    // Success is accepted despite the failed allocation, provided the text is complete. Otherwise
    // the status must be EFI_OUT_OF_RESOURCES and the slot null.
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(out.text, u"abcd");
    } else {
      EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
      EXPECT_FALSE(out.present);
      // Counted so that the test cannot pass without a single run having lost its text.
      ++lost;
    }
    // Even when the text is lost, the keys up to Enter must be consumed, or the rest of the typed
    // line would be taken as input by whatever reads next.
    EXPECT_TRUE(firmware.pending_keys.empty()) << "the question stopped before Enter";
  }
  EXPECT_GT(lost, 0) << "no allocation of the text itself failed";
}

// ---- Prompts --------------------------------------------------------------------------------

TEST_F(PromptTest, PromptMarkersColourThePromptButNotTheEcho) {
  // A known starting attribute, so that the return to it after %N can be checked: "all" is written
  // in 0x0F, and the text after it, the echo and the line end in 0x07.
  firmware.con_out_mode.Attribute = 0x07;
  Type({Char('y')});
  EXPECT_EQ(AskUser(ASK_YES_NO, u"Delete %Hall%N files? ", nullptr), EFI_SUCCESS);
  std::vector<std::pair<std::string, INT32>> pieces;
  // Compares piece by piece, so both the text and the attribute it was written with count, as does
  // the place where the output is split.
  for (const auto& piece : firmware.console_pieces)
    pieces.emplace_back(Narrow(piece.text), piece.attribute);
  const std::vector<std::pair<std::string, INT32>> expected = {
      {"Delete ", 0x07}, {"all", 0x0F}, {" files? ", 0x07}, {"y", 0x07}, {"<0D><0A>", 0x07}};
  EXPECT_EQ(pieces, expected);
}

TEST_F(PromptTest, PromptFromAStringPackage) {
  FakeHii hii;
  hii.Install(gBS, gRT);
  constexpr EFI_GUID GUID = {0x9a1b, 0x2c3d, 0x4e5f, {1, 2, 3, 4, 5, 6, 7, 8}};
  constexpr HII_STRING_ROW STRINGS[] = {{1, u"English"}, {2, u"Overwrite? "}};
  EFI_HII_HANDLE package = RegisterHiiPackageList(GUID, nullptr, MakeHiiStringTable(STRINGS));
  ASSERT_NE(package, nullptr);

  struct ROW {
    const char* name;
    EFI_STRING_ID id;
    std::u16string shown;
  } rows[] = {
      {"string_of_the_package", 2, u"Overwrite? a\r\n"},
      {"missing_string_means_no_prompt", 7, u"a\r\n"},
  };
  // The package holds strings 1 and 2. Id 7 is not among them, yet the question is still asked and
  // answered; just the prompt is absent from the output.
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    firmware.console_text.clear();
    Type({Char('a')});
    VOID* response = nullptr;
    EXPECT_EQ(AskUserHii(ASK_YES_NO_ALL_CANCEL, row.id, package, &response), EFI_SUCCESS);
    // An empty optional compares unequal to a value, so a missing answer fails here without being
    // dereferenced.
    EXPECT_EQ(TakeResponse(ASK_YES_NO_ALL_CANCEL, response).answer, ANSWER_ALL);
    EXPECT_EQ(Narrow(firmware.console_text), Narrow(row.shown));
  }
  // Has to happen inside the test: hii is local and gone by the time TearDown counts the live
  // blocks.
  EXPECT_EQ(UnregisterHiiPackageList(package), EFI_SUCCESS);
}

// ---- Failures -------------------------------------------------------------------------------

// A console input whose reads follow a script of statuses; a successful read delivers the next
// queued key.
struct SCRIPTED_INPUT {
  // Static, because ReadKeyStroke is installed as a plain function pointer and has no other way to
  // reach the test's data. Each row therefore sets its own script before asking. Once the script
  // is used up, reads succeed.
  static inline std::vector<EFI_STATUS> reads;
  static inline FakeFirmware* firmware = nullptr;
  // The key is filled with y before the status is decided, so a question that ignored a failed
  // read would see a yes. A successful read needs a queued key, since it takes the front of the
  // queue unchecked.
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key) {
    // A failing firmware may leave anything in the key.
    *key = {SCAN_NULL, u'y'};
    EFI_STATUS status = EFI_SUCCESS;
    if (!reads.empty()) {
      status = reads.front();
      reads.erase(reads.begin());
    }
    // A failed read leaves the queue as it was, so the key is still there for a later attempt.
    // With two EFI_NOT_READY entries and q queued, the third read delivers the q.
    if (status != EFI_SUCCESS) return status;
    *key = firmware->pending_keys.front();
    firmware->pending_keys.pop_front();
    return EFI_SUCCESS;
  }
};

struct FAILURE_ROW {
  const char* name;
  ASK_KIND kind;
  std::vector<EFI_STATUS> reads;
  std::vector<EFI_INPUT_KEY> keys;
  EFI_STATUS status;
  std::optional<ASK_ANSWER> answer;
  std::u16string echo;
};

// EFI_NOT_READY from a read means try again; other errors end the question with that status. In
// failure_after_a_bad_key, x is read and echoed, the second read fails, and y is never taken. The
// line end is written after a failure too.
const FAILURE_ROW FAILURE_ROWS[] = {
    {"no_key_ready_is_no_key", ASK_QUIT_CONTINUE, {EFI_NOT_READY, EFI_NOT_READY}, {Char('q')},
     EFI_SUCCESS, ANSWER_QUIT, u"q\r\n"},
    {"failed_read_ends_the_question", ASK_YES_NO, {EFI_DEVICE_ERROR}, {Char('n')},
     EFI_DEVICE_ERROR, std::nullopt, u"\r\n"},
    {"failed_read_is_not_a_continue", ASK_QUIT_CONTINUE, {EFI_DEVICE_ERROR}, {Char('x')},
     EFI_DEVICE_ERROR, std::nullopt, u"\r\n"},
    {"failure_after_a_bad_key", ASK_YES_NO_CANCEL, {EFI_SUCCESS, EFI_UNSUPPORTED},
     {Char('x'), Char('y')}, EFI_UNSUPPORTED, std::nullopt, u"x\r\n"},
    {"failure_drops_the_typed_text", ASK_FREE_TEXT, {EFI_SUCCESS, EFI_DEVICE_ERROR},
     {Char('a'), ENTER}, EFI_DEVICE_ERROR, std::nullopt, u"a\r\n"},
};

TEST_F(PromptTest, AFailingConsoleEndsTheQuestionWithoutAnAnswer) {
  SCRIPTED_INPUT::firmware = &firmware;
  // Replaces the reader for this test alone, since the fixture builds a new firmware for each
  // test.
  firmware.con_in.ReadKeyStroke = SCRIPTED_INPUT::ReadKeyStroke;
  for (const FAILURE_ROW& row : FAILURE_ROWS) {
    SCOPED_TRACE(row.name);
    firmware.pending_keys.clear();
    firmware.console_text.clear();
    SCRIPTED_INPUT::reads = row.reads;
    Type(row.keys);
    // A non-null start value shows that a failed question clears the slot. Left as it was,
    // TakeResponse would read and free this bogus address.
    VOID* response = reinterpret_cast<VOID*>(0x1234);
    EXPECT_EQ(AskUser(row.kind, nullptr, &response), row.status);
    const HANDED_OUT out = TakeResponse(row.kind, response);
    EXPECT_EQ(out.present, row.answer.has_value() || (row.status == EFI_SUCCESS));
    // Two empty optionals compare equal, so this also checks that a failing row yields no answer.
    EXPECT_EQ(out.answer, row.answer);
    EXPECT_EQ(Narrow(firmware.console_text), Narrow(row.echo));
  }
}

// The fake's wait answers EFI_NOT_READY once no key is left, as a console at its end may.
TEST_F(PromptTest, KeysRunningOutEndTheQuestion) {
  // x is echoed but is no answer, so the question waits for another key and the wait fails. Here
  // EFI_NOT_READY ends the question, unlike the same status from a read, which is retried.
  Type({Char('x')});
  VOID* response = reinterpret_cast<VOID*>(0x1234);
  EXPECT_EQ(AskUser(ASK_YES_NO, nullptr, &response), EFI_NOT_READY);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(Narrow(firmware.console_text), "x<0D><0A>");
}

TEST_F(PromptTest, UnknownKindReadsNoKey) {
  Type({Char('y')});
  VOID* response = reinterpret_cast<VOID*>(0x1234);
  // An unknown kind is refused after the prompt is shown and before a key is read, so the prompt
  // and line end appear while y stays queued.
  EXPECT_EQ(AskUser(static_cast<ASK_KIND>(7), u"Sure? ", &response), EFI_UNSUPPORTED);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(firmware.pending_keys.size(), 1u);
  EXPECT_EQ(Narrow(firmware.console_text), "Sure? <0D><0A>");
}

TEST_F(PromptTest, NoAnswerBlockMeansNothingShownOrRead) {
  Type({Char('y')});
  // Fails the very first allocation. With no output and the key still queued, the block for the
  // answer must be obtained before the prompt is written.
  firmware.FailAllocationAfter(0);
  VOID* response = reinterpret_cast<VOID*>(0x1234);
  EXPECT_EQ(AskUser(ASK_YES_NO, u"Sure? ", &response), EFI_OUT_OF_RESOURCES);
  firmware.StopFailingAllocations();
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(firmware.pending_keys.size(), 1u);
  EXPECT_TRUE(firmware.console_text.empty());
}

TEST_F(PromptTest, WithoutASlotTheAnswerIsDiscarded) {
  const ASK_KIND kinds[] = {ASK_YES_NO, ASK_FREE_TEXT, ASK_ANY_KEY};
  for (ASK_KIND kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    Type({Char('y'), Char('z'), ENTER});
    // Leaves just the keys this kind consumes: all three up to Enter for free text, only the y for
    // the others.
    firmware.pending_keys.resize(kind == ASK_FREE_TEXT ? 3 : 1);
    EXPECT_EQ(AskUser(kind, nullptr, nullptr), EFI_SUCCESS);
    // Checked for each kind here, so a leak is reported under the kind that caused it; TearDown
    // sees only the total.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    firmware.pending_keys.clear();
  }
}

}  // namespace
