// The values of standard-format records as they stand between their quotes, and as a reader
// takes them back out of a record.
#include "support/shell_layer/standard_format.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"

namespace {

class StandardFormatTest : public PoolCheckedTest {};

TEST_F(StandardFormatTest, QuotesAValueSoThatItsRecordSplitsBack) {
  // The quoted column leaves out the enclosing quotes. Each line break character is replaced by
  // itself, so "\r\n" gives two blanks, and a value of two quotes becomes four.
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
    // The result is a pool allocation that the caller frees, also for an empty or null value,
    // which gives an empty string and not NULL.
    CHAR16* quoted = QuoteStandardFormatValue(row.value);
    // Stops the test here on NULL, because building a std::u16string from a null pointer is
    // undefined.
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(std::u16string(quoted), row.quoted);
    PoolFree(quoted);
  }
}

TEST_F(StandardFormatTest, GivesNothingWhenMemoryRunsOut) {
  // Makes the very next allocation fail, so the call has no buffer to return.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(QuoteStandardFormatValue(u"a\"b"), nullptr);
}

TEST_F(StandardFormatTest, ReadsAColumnBackAsItWasWritten) {
  // This line has a blank after each comma and the next has none; the reader must accept both.
  const CHAR16* const mappings =
      u"Mappings, \"FS0:\", \"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)\", \"BLK1:;HD0b:\"";
  const CHAR16* const volume =
      u"VolumeInfo,\"DATA \"\"1\"\"\",\"67,108,864\",\" TRUE\",\"67,108,864\",\"512\"";
  // Columns count from 1 and the table name is the first. In volume, column 3 is 67,108,864 in
  // full, because commas between quotes do not split. Quotes have this meaning only at the start
  // of a value: a"b" keeps them, while "ab"cd loses its pair and reads abcd.
  const struct {
    const char* name;
    const CHAR16* line;
    UINT64 column;
    const CHAR16* value;  // NULL: no such column
  } rows[] = {
      {"column_1_is_the_table_name", volume, 1, u"VolumeInfo"},
      {"doubled_quotes_are_one_quote", volume, 2, u"DATA \"1\""},
      {"a_size_keeps_its_thousands_separators", volume, 3, u"67,108,864"},
      {"blanks_inside_the_quotes_stay", volume, 4, u" TRUE"},
      {"the_last_column", volume, 6, u"512"},
      {"past_the_last_column", volume, 7, nullptr},
      {"column_0_is_none", volume, 0, nullptr},
      {"the_largest_column_is_none", volume, ~static_cast<UINT64>(0), nullptr},
      {"a_blank_after_the_comma_is_skipped", mappings, 2, u"FS0:"},
      {"commas_of_a_device_path_stay_in_it", mappings, 3,
       u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
      {"a_column_after_a_device_path", mappings, 4, u"BLK1:;HD0b:"},
      {"an_empty_quoted_value", u"Mappings, \"BLK4:\", \"\", \"\"", 4, u""},
      {"a_name_with_a_comma_and_quotes", u"FileInfo,\"FS1:\\a, \"\"b\"\".txt\",\"6\"", 2,
       u"FS1:\\a, \"b\".txt"},
      {"bare_values_split_at_commas", u"MemoryMap,BS_Data,1000,2000", 3, u"1000"},
      {"a_bare_value_keeps_its_quotes", u"Drivers, a\"b\", c", 2, u"a\"b\""},
      {"text_after_a_closing_quote_stays", u"T,\"ab\"cd,e", 2, u"abcd"},
      {"an_unclosed_quote_runs_to_the_end", u"T,\"a,b", 2, u"a,b"},
      {"an_empty_last_column", u"T,", 2, u""},
      {"a_line_of_the_table_name_alone", u"T", 2, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set to null for each row, so that a pointer from the row before cannot be mistaken for a
    // result.
    CHAR16* value = nullptr;
    const EFI_STATUS status = CopyStandardFormatColumn(row.line, row.column, &value);
    if (row.value == nullptr) {
      EXPECT_EQ(status, EFI_NOT_FOUND);
      EXPECT_EQ(value, nullptr);
      // A missing column leaves value null, so there is nothing to free. An empty column differs:
      // it succeeds with an empty string that must be freed.
      continue;
    }
    ASSERT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(std::u16string(value), row.value);
    // The caller owns the copied column, and each row has to release its own.
    PoolFree(value);
  }
}

TEST_F(StandardFormatTest, KnowsHeadersAndTheRecordsOfATable) {
  // The blank after the comma is part of what marks a header: the next line differs only in
  // lacking it and is refused, as is a line with a blank in front.
  EXPECT_TRUE(IsStandardFormatHeader(u"ShellCommand, \"ls\""));
  EXPECT_FALSE(IsStandardFormatHeader(u"ShellCommand,\"ls\""));
  EXPECT_FALSE(IsStandardFormatHeader(u" ShellCommand, \"ls\""));
  EXPECT_FALSE(IsStandardFormatHeader(nullptr));

  // The table name must end at a comma or, as in the next check, at the end of the line.
  EXPECT_TRUE(IsStandardFormatRecordOf(u"FileInfo,\"a\"", u"FileInfo"));
  EXPECT_TRUE(IsStandardFormatRecordOf(u"FileInfo", u"FileInfo"));
  // A table name that begins another is another table: MemoryMap is not MemoryMapSummary.
  EXPECT_FALSE(IsStandardFormatRecordOf(u"FileInfo,\"a\"", u"File"));
  EXPECT_FALSE(IsStandardFormatRecordOf(u"MemoryMapSummary,1", u"MemoryMap"));
  // Table names are matched with regard to case.
  EXPECT_FALSE(IsStandardFormatRecordOf(u"fileinfo,\"a\"", u"FileInfo"));
  // Here the line ends before the name does, which is no match either.
  EXPECT_FALSE(IsStandardFormatRecordOf(u"File", u"FileInfo"));
}

TEST_F(StandardFormatTest, GivesNoColumnWhenMemoryRunsOut) {
  firmware.FailAllocationAfter(0);
  CHAR16* value = nullptr;
  // Column 2 exists in this line, so the status tells a failed allocation apart from a missing
  // column, which gives EFI_NOT_FOUND.
  EXPECT_EQ(CopyStandardFormatColumn(u"T,\"a\"", 2, &value), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(value, nullptr);
}

}  // namespace
