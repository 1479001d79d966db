// The values of standard-format records as they stand between their quotes.
#include "support/shell_layer/standard_format.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"

namespace {

class StandardFormatTest : public PoolCheckedTest {};

TEST_F(StandardFormatTest, QuotesAValueSoThatItsRecordSplitsBack) {
  const struct {
    const char* name;
    const CHAR16* value;
    const CHAR16* quoted;
  } rows[] = {
      {"a_plain_name_stands_as_it_is", u"FS0:\\efi\\boot\\BootX64.EFI",
       u"FS0:\\efi\\boot\\BootX64.EFI"},
      {"commas_and_blanks_stand_inside_the_quotes", u" a, b ,", u" a, b ,"},
      {"a_double_quote_is_doubled", u"DATA \"1\"", u"DATA \"\"1\"\""},
      {"a_value_of_quotes_only", u"\"\"", u"\"\"\"\""},
      {"a_line_break_becomes_a_blank", u"two\r\nlines\n", u"two  lines "},
      {"markers_and_percent_signs_stand", u"%N%s%%", u"%N%s%%"},
      {"an_empty_value", u"", u""},
      {"no_value_is_the_empty_value", nullptr, u""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CHAR16* quoted = QuoteStandardFormatValue(row.value);
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(std::u16string(quoted), row.quoted);
    PoolFree(quoted);
  }
}

TEST_F(StandardFormatTest, GivesNothingWhenMemoryRunsOut) {
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(QuoteStandardFormatValue(u"a\"b"), nullptr);
}

}  // namespace
