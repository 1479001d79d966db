// How type turns one chunk of a file into characters: the encoding its first chunk decides, the
// byte-order mark, the stop at a null character, and the widening of ASCII bytes.
#include "commands/level3/type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RENDER_ROW {
  const char* name;
  std::vector<UINT8> chunk;
  TYPE_ENCODING given;  // UNDECIDED: neither -a nor -u
  // The encoding afterwards; it differs from the given one just in the rows that start undecided.
  TYPE_ENCODING decided;
  std::u16string text;
};

class RenderFileChunkTest : public ::testing::TestWithParam<RENDER_ROW> {};

TEST_P(RenderFileChunkTest, GivesTheCharactersToPrint) {
  const RENDER_ROW& row = GetParam();
  TYPE_ENCODING encoding = row.given;
  // One character per chunk byte is the most a chunk can give, reached when ASCII is widened.
  std::vector<CHAR16> text(FILE_CHUNK_BYTES, u'#');
  const UINTN count = RenderFileChunk(row.chunk.data(), row.chunk.size(), &encoding, text.data());
  EXPECT_EQ(encoding, row.decided);
  // The text is cut by the returned count because no terminator is written.
  EXPECT_EQ(std::u16string(text.data(), count), row.text);
}

// Undecided chunks need both mark bytes, 0xFF then 0xFE, to become UCS-2, and only then is the
// mark dropped. In ASCII a null byte prints as a dot, so 'h', 0, 'i', 0 gives "h.i.", and a byte
// from 0x80 up is sign-extended: 0xC3 becomes 0xFFC3. In UCS-2 the low byte comes first: 'a', 0x01
// gives 0x0161.
const RENDER_ROW RENDER_ROWS[] = {
    {"a_mark_decides_ucs2_and_is_left_out",
     {0xFF, 0xFE, 'h', 0, 'i', 0},
     TYPE_ENCODING_UNDECIDED,
     TYPE_ENCODING_UCS2,
     u"hi"},
    {"no_mark_decides_ascii",
     {'h', 0, 'i', 0},
     TYPE_ENCODING_UNDECIDED,
     TYPE_ENCODING_ASCII,
     u"h.i."},
    {"a_reversed_mark_is_ascii",
     {0xFE, 0xFF},
     TYPE_ENCODING_UNDECIDED,
     TYPE_ENCODING_ASCII,
     u"\uFFFE\uFFFF"},
    {"one_byte_of_a_mark_is_ascii",
     {0xFF},
     TYPE_ENCODING_UNDECIDED,
     TYPE_ENCODING_ASCII,
     u"\uFFFF"},
    {"nothing_read_decides_ascii", {}, TYPE_ENCODING_UNDECIDED, TYPE_ENCODING_ASCII, u""},
    {"ucs2_prints_a_mark_like_any_character",
     {0xFF, 0xFE, 'h', 0},
     TYPE_ENCODING_UCS2,
     TYPE_ENCODING_UCS2,
     u"\uFEFFh"},
    {"ucs2_stops_at_the_first_null_character",
     {'a', 0, 0, 0, 'b', 0},
     TYPE_ENCODING_UCS2,
     TYPE_ENCODING_UCS2,
     u"a"},
    {"ucs2_an_odd_last_byte_has_a_zero_high_byte",
     {'a', 0x01, 'b'},
     TYPE_ENCODING_UCS2,
     TYPE_ENCODING_UCS2,
     u"\u0161b"},
    {"ascii_widens_high_bytes_with_their_sign",
     {0x7F, 0x80, 0xC3, 0xA9, 0xFF},
     TYPE_ENCODING_ASCII,
     TYPE_ENCODING_ASCII,
     u"\u007F\uFF80\uFFC3\uFFA9\uFFFF"},
    {"ascii_prints_a_mark_as_two_bytes",
     {0xFF, 0xFE, 'x'},
     TYPE_ENCODING_ASCII,
     TYPE_ENCODING_ASCII,
     u"\uFFFF\uFFFEx"},
};

INSTANTIATE_TEST_SUITE_P(Chunks, RenderFileChunkTest, ::testing::ValuesIn(RENDER_ROWS),
                         [](const ::testing::TestParamInfo<RENDER_ROW>& info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// A full chunk fills the text to its last character and no further, with no terminator.
TEST(RenderFileChunk, AFullChunkFillsTheTextExactly) {
  for (const TYPE_ENCODING encoding : {TYPE_ENCODING_ASCII, TYPE_ENCODING_UCS2}) {
    SCOPED_TRACE(encoding == TYPE_ENCODING_ASCII ? "ascii" : "ucs2");
    // Two 'z' bytes make the character 0x7A7A, not a null, so the UCS-2 pass does not stop early
    // either.
    std::vector<UINT8> chunk(FILE_CHUNK_BYTES, 'z');
    // The one extra element gives the ASCII case a place where a write past the end would show.
    std::vector<CHAR16> text(FILE_CHUNK_BYTES + 1, u'#');
    TYPE_ENCODING decided = encoding;
    const UINTN count = RenderFileChunk(chunk.data(), chunk.size(), &decided, text.data());
    const UINTN expected =
        encoding == TYPE_ENCODING_ASCII ? FILE_CHUNK_BYTES : FILE_CHUNK_BYTES / 2;
    EXPECT_EQ(count, expected);
    EXPECT_EQ(text[expected], u'#');
  }
}

}  // namespace
