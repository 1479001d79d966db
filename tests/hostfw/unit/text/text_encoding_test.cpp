// The text helpers: UTF-8 and UCS-2 both ways (bad input becomes U+FFFD), GUID texts, status
// names.
#include <gtest/gtest.h>

#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// Checks the conversions against exact expected values, each test standing alone with no shared
// state. The UTF-8 decoder runs over a table of valid and malformed inputs, and the encoder is
// then checked alone and fed back through the decoder. GUID texts are written, parsed back and
// compared, and status names are compared as C strings.
TEST(TextEncodingTest, Utf8ToUcs2ReplacesWhatUcs2CannotHold) {
  struct ROW {
    const char* what;
    std::string utf8;
    std::u16string ucs2;
  };
  // The forms ahead of "outside the basic plane" decode exactly; E2 82 AC gives 0x2000 + 0x80 +
  // 0x2C = 0x20AC. A malformed sequence yields one U+FFFD however many bytes it had, and a
  // character that cuts it short is kept, as the z after E2 82 shows.
  const ROW rows[] = {
      {"ascii", "Shell.efi", u"Shell.efi"},
      {"two and three byte forms", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"outside the basic plane", "a\xF0\x9F\x98\x80z", u"a\uFFFDz"},
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"cut short at the end", "ab\xE2\x82", u"ab\uFFFD"},
      {"cut short by a new character", "\xE2\x82z", u"\uFFFDz"},
      {"byte that never starts a character", "\xFF", u"\uFFFD"},
  };
  for (const ROW& row : rows) EXPECT_EQ(Utf8ToUcs2(row.utf8), row.ucs2) << row.what;
}

TEST(TextEncodingTest, Ucs2ToUtf8RoundTripsTheBasicPlane) {
  const std::u16string text = u"A\u00E9\u20AC\uFFFD";
  EXPECT_EQ(Ucs2ToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUcs2(Ucs2ToUtf8(text)), text);
  EXPECT_EQ(Ucs2ToUtf8(std::u16string(u"x\xD800y")), "x\xEF\xBF\xBDy") << "a lone surrogate";
  EXPECT_EQ(Ucs2ToUtf8(u"stops\0here"), "stops");
  EXPECT_EQ(Ucs2ToUtf8(static_cast<const CHAR16*>(nullptr)), "");
}

TEST(TextEncodingTest, GuidTextsBothWays) {
  const EFI_GUID global = EFI_GLOBAL_VARIABLE;
  EXPECT_EQ(GuidToText(global), "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  EFI_GUID parsed{};
  ASSERT_TRUE(TextToGuid("8be4df61-93ca-11d2-aa0d-00e098032b8c", &parsed));
  EXPECT_TRUE(parsed == global);
  // In turn: one digit short, a plus for the last hyphen, a digit that is not hexadecimal, braces
  // around the text, and nothing at all.
  for (const char* bad :
       {"8BE4DF61-93CA-11D2-AA0D-00E098032B8", "8BE4DF61-93CA-11D2-AA0D+00E098032B8C",
        "8BE4DF61-93CA-11D2-AA0D-00E098032B8G", "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}", ""})
    EXPECT_FALSE(TextToGuid(bad, &parsed)) << bad;
}

TEST(TextEncodingTest, StatusNames) {
  EXPECT_STREQ(StatusName(EFI_SUCCESS), "EFI_SUCCESS");
  EXPECT_STREQ(StatusName(EFI_NOT_FOUND), "EFI_NOT_FOUND");
  EXPECT_STREQ(StatusName(EFI_HTTP_ERROR), "EFI_HTTP_ERROR");
  EXPECT_STREQ(StatusName(EFI_WARN_RESET_REQUIRED), "EFI_WARN_RESET_REQUIRED");
  // A code without a name gives nullptr rather than a placeholder, so callers have to test the
  // result before printing it.
  EXPECT_EQ(StatusName(EfiErrorCode(99)), nullptr);
}

}  // namespace
}  // namespace hostfw
