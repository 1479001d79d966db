// The OEM code page of FAT short names (code page 437) in both directions.
#include <gtest/gtest.h>

#include "hostfw/text/oem_code_page.h"

namespace hostfw {
namespace {

// A byte whose character is off by one row or column of the table fails here.
TEST(FatOemCodePage, Landmarks) {
  struct ROW {
    UINT8 byte;
    CHAR16 character;
  };
  const ROW rows[] = {
      {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x00C7}, {0x82, 0x00E9}, {0x90, 0x00C9},
      {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA0, 0x00E1}, {0xB0, 0x2591}, {0xC9, 0x2554},
      {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xEA, 0x03A9}, {0xF6, 0x00F7}, {0xFF, 0x00A0},
  };
  for (const ROW& row : rows) {
    EXPECT_EQ(OemToUnicode(row.byte), row.character) << std::hex << unsigned(row.byte);
    EXPECT_EQ(UnicodeToOem(row.character), std::optional<UINT8>(row.byte))
        << std::hex << unsigned(row.character);
  }
}

// Every byte comes back as itself (no character stands twice in the table), and none of the
// upper half reads as ASCII.
TEST(FatOemCodePage, EveryByteRoundTrips) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    CHAR16 c = OemToUnicode(UINT8(byte));
    ASSERT_EQ(UnicodeToOem(c), std::optional<UINT8>(UINT8(byte))) << std::hex << byte;
    if (byte >= 0x80) {
      ASSERT_GE(c, 0x80) << std::hex << byte;
    }
  }
}

TEST(FatOemCodePage, CharactersWithoutAnOemForm) {
  for (CHAR16 c : {CHAR16(0x00C0), CHAR16(0x00D7), CHAR16(0x0416), CHAR16(0x1E9E), CHAR16(0x20AC),
                   CHAR16(0xFFFF)})
    EXPECT_EQ(UnicodeToOem(c), std::nullopt) << std::hex << unsigned(c);
}

}  // namespace
}  // namespace hostfw
