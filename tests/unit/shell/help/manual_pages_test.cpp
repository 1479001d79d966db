// The steps of reading a manual page: which sections a request selects, the ".man" name, and
// the title and the sections of a page held in memory and of a file, good and bad.
#include "Application/Shell/help/manual_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/fake_bytes_file.h"
#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/memory/record.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(SectionRequest, SelectsANameFollowedByACommaOrTheEnd) {
  const struct {
    const char* name;
    const char16_t* section;
    const char16_t* request;
    bool selected;
  } rows[] = {
      {"alone", u"NAME", u"NAME", true},
      {"first_of_two", u"NAME", u"NAME,SYNOPSIS", true},
      {"second_of_two", u"SYNOPSIS", u"NAME,SYNOPSIS", true},
      {"not_asked", u"EXAMPLES", u"NAME,SYNOPSIS", false},
      {"longer_word_asked", u"NAME", u"NAMES", false},
      // The name only has to end a piece of the request: XNAME selects NAME.
      {"ending_a_longer_word", u"NAME", u"XNAME", true},
      // Only the first occurrence counts.
      {"first_occurrence_decides", u"NAME", u"NAMES,NAME", false},
      {"with_case", u"NAME", u"name", false},
      {"every_section", u"NAME", nullptr, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::u16string section = row.section;
    EXPECT_EQ(IsSectionRequested(section.c_str(), section.size(), row.request) != FALSE,
              row.selected);
  }
}

class ManualPagesTest : public PoolCheckedTest {};

TEST_F(ManualPagesTest, ManExtensionIsAddedOnce) {
  const struct {
    const char* name;
    const char16_t* given;
    const char16_t* file;
  } rows[] = {
      {"plain", u"ls", u"ls.man"},
      {"already_there", u"ShellCommands.man", u"ShellCommands.man"},
      {"capitals_are_another_extension", u"ls.MAN", u"ls.MAN.man"},
      {"just_the_extension", u".man", u".man"},
      {"short_name", u"man", u"man.man"},
      {"empty", u"", u".man"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CHAR16* file = AddManExtension(row.given);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::u16string(file), row.file);
    PoolFree(file);
  }
  EXPECT_EQ(AddManExtension(nullptr), nullptr);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(AddManExtension(u"ls"), nullptr);
}

// Two pages in one text, the way a command set's string holds them.
constexpr const char16_t* PAGES =
    u".TH cmd 0 \"Does a thing.\"\r\n"
    u".SH NAME\r\n"
    u"Does a thing.\r\n"
    u"# a comment, never shown\r\n"
    u".SH SYNOPSIS\r\n"
    u" \r\n"
    u"CMD [-x]\r\n"
    u".SH DESCRIPTION\r\n"
    u"Line one.\r\n"
    u"\r\n"
    u"Line two.\r\n"
    u".TH other 0 \"Another page.\"\r\n"
    u".SH NAME\r\n"
    u"The other page.";

struct TEXT_ROW {
  const char* name;
  const char16_t* text;
  const char16_t* command;
  const char16_t* sections;
  EFI_STATUS status;
  const char16_t* help;  // the result on success
};

class TextPagesTest : public ManualPagesTest, public ::testing::WithParamInterface<TEXT_ROW> {};

TEST_P(TextPagesTest, GiveTheLinesOfTheSectionsAsked) {
  const TEXT_ROW& row = GetParam();
  const CHAR16* position = row.text;
  EFI_STATUS status = FindTitleInText(&position, row.command, nullptr);
  CHAR16* help = nullptr;
  UINTN size = 0;
  if (!EFI_ERROR(status)) {
    EXPECT_NE(position, row.text);
    status = TakeSectionsFromText(position, row.sections, &help, &size);
  } else {
    EXPECT_EQ(position, row.text) << "a failed search leaves the position";
  }
  EXPECT_EQ(status, row.status);
  if (status == EFI_SUCCESS) {
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(Narrow(help), Narrow(row.help));
  } else {
    EXPECT_EQ(help, nullptr);
  }
  PoolFree(help);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TextPagesTest,
    ::testing::Values(
        TEXT_ROW{"one_section", PAGES, u"cmd", u"NAME", EFI_SUCCESS, u"Does a thing.\r\n"},
        // Page order, not request order; a comment is never taken.
        TEXT_ROW{"two_sections_in_page_order", PAGES, u"cmd", u"SYNOPSIS,NAME", EFI_SUCCESS,
                 u"Does a thing.\r\n \r\nCMD [-x]\r\n"},
        // Empty lines go; the page ends at the next title.
        TEXT_ROW{"every_section", PAGES, u"cmd", nullptr, EFI_SUCCESS,
                 u"Does a thing.\r\n \r\nCMD [-x]\r\nLine one.\r\nLine two.\r\n"},
        TEXT_ROW{"section_not_on_the_page", PAGES, u"cmd", u"EXAMPLES", EFI_NOT_FOUND, nullptr},
        TEXT_ROW{"longer_word_asked", PAGES, u"cmd", u"NAMES", EFI_NOT_FOUND, nullptr},
        // The last line needs no line end.
        TEXT_ROW{"second_page", PAGES, u"other", u"NAME", EFI_SUCCESS, u"The other page.\r\n"},
        TEXT_ROW{"name_with_other_case", PAGES, u"CMD", u"NAME", EFI_NOT_FOUND, nullptr},
        TEXT_ROW{"beginning_of_a_name", PAGES, u"cm", u"NAME", EFI_NOT_FOUND, nullptr},
        TEXT_ROW{"no_title", u".SH NAME\r\nx\r\n", u"cmd", u"NAME", EFI_NOT_FOUND, nullptr},
        TEXT_ROW{"description_never_closed", u".TH cmd 0 \"Open\r\n.SH NAME\r\nx\r\n", u"cmd",
                 nullptr, EFI_DEVICE_ERROR, nullptr},
        TEXT_ROW{"no_sections", u".TH cmd 0 \"A.\"\r\nText without a section.\r\n", u"cmd", nullptr,
                 EFI_NOT_FOUND, nullptr},
        // ".SH" needs its blank in a page held in memory; without it the line is text.
        TEXT_ROW{"section_mark_without_blank", u".TH cmd 0 \"A.\"\r\n.SH NAME\r\n.SHX\r\n", u"cmd",
                 u"NAME", EFI_SUCCESS, u".SHX\r\n"},
        TEXT_ROW{"title_alone", u".TH cmd 0 \"A.\"", u"cmd", nullptr, EFI_NOT_FOUND, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualPagesTest, TitleGivesTheDescriptionBetweenItsQuotes) {
  const CHAR16* position = PAGES;
  CHAR16* brief = nullptr;
  ASSERT_EQ(FindTitleInText(&position, u"other", &brief), EFI_SUCCESS);
  ASSERT_NE(brief, nullptr);
  EXPECT_EQ(Narrow(brief), "Another page.");
  EXPECT_EQ(Narrow(position).rfind(".SH NAME", 0), 0u);
  PoolFree(brief);
  CHAR16* help = nullptr;
  UINTN size = 0;
  EXPECT_EQ(TakeSectionsFromText(nullptr, nullptr, &help, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TakeSectionsFromText(PAGES, nullptr, nullptr, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TakeSectionsFromText(PAGES, nullptr, &help, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ManualPagesTest, NoMemoryLeavesNoText) {
  for (UINTN successes = 0; successes < 3; ++successes) {
    SCOPED_TRACE(successes);
    const CHAR16* position = PAGES;
    ASSERT_EQ(FindTitleInText(&position, u"cmd", nullptr), EFI_SUCCESS);
    CHAR16* help = nullptr;
    UINTN size = 0;
    firmware.FailAllocationAfter(successes);
    const EFI_STATUS status = TakeSectionsFromText(position, nullptr, &help, &size);
    firmware.StopFailingAllocations();
    if (status == EFI_SUCCESS) {
      EXPECT_NE(help, nullptr);
      PoolFree(help);
      continue;
    }
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(help, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

// ---- Manual files -------------------------------------------------------------------------------

std::string Ucs2(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

class ManualFilesTest : public ManualPagesTest {
 protected:
  ManualFilesTest() {
    shell.ReadFile = ReadFileObject;
    shell.GetFilePosition = GetFileObjectPosition;
    shell.SetFilePosition = SetFileObjectPosition;
    shell.GetFileInfo = GetFileObjectInfo;
    BoundShell = &shell;
  }
  ~ManualFilesTest() override { BoundShell = nullptr; }

  // The title's search and, when it succeeds, the sections' walk, as the reader runs them.
  EFI_STATUS Read(BYTES_FILE* File, const CHAR16* Command, const CHAR16* Sections,
                  std::string* Help, std::string* Brief = nullptr) {
    LINE_ENCODING encoding = LINE_ASCII;
    CHAR16* brief = nullptr;
    EFI_STATUS status =
        FindTitleInFile(&File->Protocol, Command, Brief ? &brief : nullptr, &encoding);
    if (brief != nullptr) *Brief = Narrow(brief);
    PoolFree(brief);
    if (EFI_ERROR(status)) return status;
    CHAR16* help = nullptr;
    UINTN size = 0;
    status = TakeSectionsFromFile(&File->Protocol, Sections, &help, &size, &encoding);
    if (EFI_ERROR(status)) {
      EXPECT_EQ(help, nullptr) << "no half page on a failure";
    }
    if (help != nullptr) *Help = Narrow(help);
    PoolFree(help);
    return status;
  }

  EFI_SHELL_PROTOCOL shell{};
};

constexpr const char* TOOL_PAGE =
    "# the tool's page\r\n"
    ".TH tool 0 \"Runs the tool.\"\r\n"
    ".SH NAME\r\n"
    "Runs the tool.\r\n"
    "#.SH NAME\r\n"
    ".SH   SYNOPSIS\r\n"
    "\r\n"
    "TOOL [-x]\r\n"
    ".SH DESCRIPTION\n"
    "Ends without a line end.";

struct FILE_ROW {
  const char* name;
  std::string content;
  const char16_t* command;
  const char16_t* sections;
  EFI_STATUS status;
  std::string help;  // on success
};

class ManualFileRowsTest : public ManualFilesTest,
                           public ::testing::WithParamInterface<FILE_ROW> {};

TEST_P(ManualFileRowsTest, GiveTheLinesOfTheSectionsAsked) {
  const FILE_ROW& row = GetParam();
  for (bool info_unreadable : {false, true}) {
    // A file whose size cannot be learned reads the same and still ends.
    SCOPED_TRACE(info_unreadable ? "information unreadable" : "information readable");
    BYTES_FILE file(row.content);
    file.info_unreadable = info_unreadable;
    std::string help;
    EXPECT_EQ(Read(&file, row.command, row.sections, &help), row.status);
    EXPECT_EQ(help, row.help);
  }
}

const std::string LONG_LINE(600, 'w');

INSTANTIATE_TEST_SUITE_P(
    Files, ManualFileRowsTest,
    ::testing::Values(
        // In a file ".SH" takes blanks before the name; an empty line is a line.
        FILE_ROW{"ascii_every_section", TOOL_PAGE, u"tool", nullptr, EFI_SUCCESS,
                 "Runs the tool.\r\n\r\nTOOL [-x]\r\nEnds without a line end.\r\n"},
        FILE_ROW{"ascii_one_section", TOOL_PAGE, u"tool", u"SYNOPSIS", EFI_SUCCESS,
                 "\r\nTOOL [-x]\r\n"},
        FILE_ROW{"ucs2_with_mark", Ucs2(TOOL_PAGE), u"tool", u"NAME,DESCRIPTION", EFI_SUCCESS,
                 "Runs the tool.\r\nEnds without a line end.\r\n"},
        // Wide text without its mark reads as bytes: no title is found.
        FILE_ROW{"ucs2_without_mark", Ucs2(TOOL_PAGE).substr(2), u"tool", nullptr, EFI_NOT_FOUND,
                 ""},
        // A title line need only begin with the name.
        FILE_ROW{"title_of_a_longer_name", ".TH toolbox 0 \"B.\"\n.SH NAME\nbox\n", u"tool",
                 nullptr, EFI_SUCCESS, "box\r\n"},
        FILE_ROW{"title_of_another_command", TOOL_PAGE, u"other", nullptr, EFI_NOT_FOUND, ""},
        FILE_ROW{"no_sections", ".TH tool 0 \"A.\"\ntext\n", u"tool", nullptr, EFI_NOT_FOUND, ""},
        FILE_ROW{"next_title_ends_the_page", ".TH tool 0\n.SH NAME\na\n.TH more\nb\n", u"tool",
                 nullptr, EFI_SUCCESS, "a\r\n"},
        // A line too long for the buffer is cut, and the next line is read as its own.
        FILE_ROW{"long_line_cut", ".TH tool\n.SH NAME\n" + LONG_LINE + "\nnext\n", u"tool", nullptr,
                 EFI_SUCCESS, std::string(511, 'w') + "\r\nnext\r\n"},
        FILE_ROW{"binary_bytes", std::string("\x01\x00\xFF\x80.TH\x00tool\n\x00\x00", 13), u"tool",
                 nullptr, EFI_NOT_FOUND, ""},
        FILE_ROW{"empty_file", "", u"tool", nullptr, EFI_NOT_FOUND, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualFilesTest, TitleGivesTheRestOfItsLine) {
  BYTES_FILE file(TOOL_PAGE);
  std::string help, brief;
  ASSERT_EQ(Read(&file, u"tool", u"NAME", &help, &brief), EFI_SUCCESS);
  EXPECT_EQ(brief, "\"Runs the tool.\"");
}

TEST_F(ManualFilesTest, AFailedReadEndsWithItsStatusAndNoText) {
  const std::string content = TOOL_PAGE;
  for (UINT64 from : {UINT64{0}, UINT64{40}, UINT64{content.size() - 3}}) {
    SCOPED_TRACE(from);
    BYTES_FILE file(content);
    file.fail_reads_from = from;
    std::string help;
    EXPECT_EQ(Read(&file, u"tool", nullptr, &help), EFI_DEVICE_ERROR);
  }
}

// Time grows with the page's size, not its square: a page of many lines reads whole, and one
// too large for memory gives no text.
TEST_F(ManualFilesTest, ALargePageReadsWhole) {
  std::string content = ".TH big 0 \"Big.\"\n.SH NAME\n";
  const std::string line = "a line of the large page, some forty chars\n";
  const size_t lines = 40000;
  for (size_t i = 0; i < lines; ++i) content += line;
  BYTES_FILE file(content);
  std::string help;
  ASSERT_EQ(Read(&file, u"big", u"NAME", &help), EFI_SUCCESS);
  EXPECT_EQ(help.size(), lines * (line.size() + 1));

  // Without the file's information nothing but the page's growth allocates.
  BYTES_FILE again(content);
  again.info_unreadable = true;
  firmware.FailAllocationAfter(5);
  EXPECT_EQ(Read(&again, u"big", u"NAME", &help), EFI_OUT_OF_RESOURCES);
  firmware.StopFailingAllocations();
}

}  // namespace
