/*
 * Checks the help pages of the registered commands against what the shell prints for them. For
 * each command with a page, the expected text is built from the raw page and compared with the
 * captured output of the matching help command lines. The lines gathered along the way are at last
 * compared with the output of plain help. A mismatch is reported and clears one flag that all
 * checks share, and the run goes on, so one run can show several faults. The shell protocols must
 * be set up first, since capturing output goes through BoundShell.
 */
#include "tests/images/shell_test_commands/help_pages.h"

#include "Application/Shell/runner/command_runner.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/command_registry.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/standard_output.h"

namespace {

// Each capture overwrites this variable and removes it, so a value set under this name before the
// run is lost.
constexpr const CHAR16* OUTPUT_VARIABLE = u"helppagesout";
constexpr UINTN LINE_CHARS = 256;
// The sections a page can't do without; CheckCommand also compares the output of further sections
// it finds.
constexpr const CHAR16* REQUIRED_SECTIONS[] = {u"NAME", u"SYNOPSIS", u"DESCRIPTION",
                                               u"RETURNVALUES", u"EXAMPLES"};
constexpr CHAR16 BYTE_ORDER_MARK = 0xFEFF;

// A growing text that frees itself.
class TEXT {
 public:
  TEXT() = default;
  // The destructor frees the buffer, so a copy would free it a second time.
  TEXT(const TEXT&) = delete;
  TEXT& operator=(const TEXT&) = delete;
  ~TEXT() { PoolFree(Text); }
  // Adding nothing leaves Text as it is, possibly still NULL; Get then stands in an empty text for
  // it.
  VOID Add(const CHAR16* Source, UINTN Count) {
    if (Count != 0) AppendGrowingText(&Text, &Size, Source, Count);
  }
  VOID Add(const CHAR16* Source) { Add(Source, WideLength(Source)); }
  // Good only until the next Add, which may replace the buffer.
  const CHAR16* Get() const { return Text != nullptr ? Text : u""; }
  BOOLEAN Equals(const TEXT& Other) const { return WideCompare(Get(), Other.Get()) == 0; }

 private:
  CHAR16* Text = nullptr;
  UINTN Size = 0;
};

// Only ever clears Good, so a later check that passes can't hide an earlier failure.
VOID Report(const CHAR16* Name, const CHAR16* What, const CHAR16* Detail, BOOLEAN* Good) {
  CHAR16 line[LINE_CHARS];
  FormatWide(line, sizeof(line), u"helppages: %s: %s%s\r\n", Name, What, Detail);
  WriteToStandardOutput(line);
  *Good = FALSE;
}

// What Line prints, through a redirection into a variable, which goes again afterwards.
VOID OutputOf(const CHAR16* Line, TEXT* Out) {
  CHAR16 line[LINE_CHARS];
  // For "help cp" the line run is "help cp >v helppagesout".
  FormatWide(line, sizeof(line), u"%s >v %s", Line, OUTPUT_VARIABLE);
  RunOneLine(line);
  // The value belongs to the shell, so it is copied into Out before the variable is removed. With
  // no value Out stays as it was.
  const CHAR16* value = BoundShell->GetEnv(OUTPUT_VARIABLE);
  if (value != nullptr) Out->Add(value[0] == BYTE_ORDER_MARK ? value + 1 : value);
  BoundShell->SetEnv(OUTPUT_VARIABLE, u"", TRUE);
}

// Calls Visit(line, length) for each line of the page after its title line, split plainly at
// CR LF, until a further title; empty lines and comments are left out.
template <typename VISIT>
VOID ForEachPageLine(const CHAR16* Page, VISIT&& Visit) {
  // Starting at the first CR LF skips the title line; a page without one has no lines to visit.
  for (const CHAR16* line = WideFind(Page, u"\r\n"); line != nullptr;) {
    line += 2;
    const CHAR16* end = WideFind(line, u"\r\n");
    // A last line without CR LF runs to the page's end, and the NULL end then stops the loop. The
    // line handed to Visit isn't terminated at its end, so Visit must go by the length.
    const UINTN length = end != nullptr ? static_cast<UINTN>(end - line) : WideLength(line);
    if (WideCompareN(line, u".TH", 3) == 0) return;
    if (length != 0 && line[0] != u'#') Visit(line, length);
    line = end;
  }
}

// The blank is part of the match, so a matching line has at least four characters and Length - 4
// can't fall below zero.
BOOLEAN IsSectionLine(const CHAR16* Line) { return WideCompareN(Line, u".SH ", 4) == 0; }

// The body lines of Section (NULL: of every section), each with CR LF.
VOID SectionText(const CHAR16* Page, const CHAR16* Section, TEXT* Out) {
  // Lines before the first section heading belong to no section and are left out. Each heading
  // decides anew, so two sections of one name are joined.
  BOOLEAN taking = FALSE;
  ForEachPageLine(Page, [&](const CHAR16* Line, UINTN Length) {
    if (IsSectionLine(Line)) {
      const UINTN name_length = Length - 4;
      // Both length and characters must agree, or NAME would also match a heading that only begins
      // with it.
      taking = Section == nullptr || (WideLength(Section) == name_length &&
                                      WideCompareN(Line + 4, Section, name_length) == 0);
    } else if (taking) {
      Out->Add(Line, Length);
      Out->Add(u"\r\n");
    }
  });
}

// The line help prints for a command: its name padded to ten, a dash, and the text without the
// line ends and blanks at its end.
VOID HelpLine(const CHAR16* Name, const TEXT& Text, TEXT* Out) {
  const CHAR16* text = Text.Get();
  UINTN length = WideLength(text);
  // Only the end is trimmed; line breaks inside the text stay. "a\r\nb\r\n" becomes "a\r\nb" and
  // gets one CR LF back below.
  while (length > 0 &&
         (text[length - 1] == u'\r' || text[length - 1] == u'\n' || text[length - 1] == u' '))
    --length;
  CHAR16 start[LINE_CHARS];
  // Pads on the right: "cp" is followed by eight blanks and the dash. A name longer than ten is
  // not cut.
  FormatWide(start, sizeof(start), u"%-10s-", Name);
  Out->Add(start);
  Out->Add(text, length);
  Out->Add(u"\r\n");
}

// Runs Line and checks that it prints Want.
VOID ExpectOutput(const CHAR16* Name, const CHAR16* Line, const TEXT& Want, BOOLEAN* Good) {
  TEXT got;
  OutputOf(Line, &got);
  if (!got.Equals(Want)) Report(Name, u"another text from ", Line, Good);
}

// With Section NULL the whole page is expected, from -verbose; otherwise one section's body, from
// -section.
VOID ExpectSection(const CHAR16* Name, const CHAR16* Page, const CHAR16* Section, BOOLEAN* Good) {
  TEXT text, want;
  SectionText(Page, Section, &text);
  HelpLine(Name, text, &want);
  CHAR16 line[LINE_CHARS];
  if (Section != nullptr)
    FormatWide(line, sizeof(line), u"help %s -section %s", Name, Section);
  else
    FormatWide(line, sizeof(line), u"help %s -verbose", Name);
  ExpectOutput(Name, line, want, Good);
}

// Checks one command of a set and adds the line help's list shows for it to List.
VOID CheckCommand(const CHAR16* Name, TEXT* List, BOOLEAN* Good) {
  // The holder frees the page on each way out, so page must not be used beyond this function.
  PoolHolder<CHAR16> held(CommandHelpText(Name));
  // Without a page nothing else can be compared, and no line is added to List.
  if (!held) return Report(Name, u"no page", u"", Good);
  const CHAR16* page = held.Get();
  CHAR16 text[LINE_CHARS];
  // The page must begin with the command's own name in its title; what follows the opening quote
  // isn't checked.
  FormatWide(text, sizeof(text), u".TH %s 0 \"", Name);
  if (WideCompareN(page, text, WideLength(text)) != 0) Report(Name, u"no title", u"", Good);
  for (const CHAR16* section : REQUIRED_SECTIONS) {
    // The line ends on both sides make the heading match as a whole line, so a longer name doesn't
    // pass for it.
    FormatWide(text, sizeof(text), u"\r\n.SH %s\r\n", section);
    if (WideFind(page, text) == nullptr) Report(Name, u"no section ", section, Good);
  }

  ExpectSection(Name, page, nullptr, Good);
  ForEachPageLine(page, [&](const CHAR16* Line, UINTN Length) {
    if (!IsSectionLine(Line)) return;
    // The heading runs on into the page, so its name is copied to get a terminated text for the
    // command line.
    PoolHolder<CHAR16> section(WideDuplicateN(Line + 4, Length - 4));
    if (section) ExpectSection(Name, page, section.Get(), Good);
  });

  TEXT name_text, want;
  SectionText(page, u"NAME", &name_text);
  HelpLine(Name, name_text, &want);
  FormatWide(text, sizeof(text), u"help %s", Name);
  ExpectOutput(Name, text, want, Good);
  // The -? option must print the same line as help with the command's name.
  FormatWide(text, sizeof(text), u"%s -?", Name);
  ExpectOutput(Name, text, want, Good);
  List->Add(want.Get());
}

}  // namespace

SHELL_STATUS HelpPages(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  BOOLEAN good = TRUE;
  // Counts the commands with a page, so that a run which found none fails instead of passing with
  // nothing checked.
  UINTN checked = 0;
  TEXT list;
  const LIST_ENTRY* commands = GetCommandList();
  for (const LIST_ENTRY* link = GetFirstNode(commands); !IsListHead(commands, link);
       link = GetNextNode(commands, link)) {
    const auto* record = RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(link);
    if (record->HiiHandle != nullptr) {
      CheckCommand(record->CommandName, &list, &good);
      ++checked;
      continue;
    }
    // The test set's own commands have no page.
    CHAR16 line[LINE_CHARS];
    // Help's list is expected to show this message in the command's place, so it goes into the
    // list at the same position.
    FormatWide(line, sizeof(line), u"No help could be found for command '%s'.\r\n",
               record->CommandName);
    list.Add(line);
  }
  if (checked == 0) Report(u"help", u"no command of a set registered", u"", &good);
  // Compared as one text, so the order counts: help must list the commands in the order of
  // GetCommandList.
  ExpectOutput(u"help", u"help", list, &good);
  if (good) WriteToStandardOutput(u"helppages: every page checked\r\n");
  return good ? SHELL_SUCCESS : SHELL_NOT_FOUND;
}
