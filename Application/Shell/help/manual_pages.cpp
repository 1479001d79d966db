#include "Application/Shell/help/manual_pages.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/open_file_registry.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 CR = u'\r';
constexpr CHAR16 LF = u'\n';
constexpr CHAR16 QUOTE = u'"';
constexpr CHAR16 COMMENT_SIGN = u'#';
constexpr const CHAR16* TITLE_MARK = u".TH";
constexpr const CHAR16* SECTION_MARK = u".SH";
constexpr UINTN MARK_LENGTH = 3;
constexpr const CHAR16* MAN_EXTENSION = u".man";
constexpr UINTN MAN_EXTENSION_LENGTH = 4;
constexpr UINTN FIRST_PAGE_BYTES = 256;

BOOLEAN BeginsWith(const CHAR16* Text, const CHAR16* Start) {
  return WideCompareN(Text, Start, WideLength(Start)) == 0;
}

// The growing page text. The length is kept beside the buffer and the buffer doubles, so a page
// of many lines (a large file) costs time in proportion to its size.
class PAGE_BUILDER {
 public:
  PAGE_BUILDER(CHAR16** Text, UINTN* Size) : Text(Text), Size(Size) {
    if (*Size == 0) *Text = nullptr;
    Length = *Text != nullptr ? WideLength(*Text) : 0;
  }
  // Appends Count characters of Line and CR LF; FALSE when memory runs out, the text then freed.
  bool AppendLine(const CHAR16* Line, UINTN Count) {
    const UINTN needed = (Length + Count + 3) * sizeof(CHAR16);
    if (needed > *Size) {
      UINTN grown = *Size < FIRST_PAGE_BYTES ? FIRST_PAGE_BYTES : *Size;
      while (grown < needed) grown *= 2;
      auto* text = static_cast<CHAR16*>(PoolResize(*Text, *Size, grown));
      if (text == nullptr) {
        Drop();
        return false;
      }
      *Text = text;
      *Size = grown;
    }
    CopyBytes(*Text + Length, Line, Count * sizeof(CHAR16));
    Length += Count;
    (*Text)[Length++] = CR;
    (*Text)[Length++] = LF;
    (*Text)[Length] = 0;
    return true;
  }
  VOID Drop() {
    PoolFree(*Text);
    *Text = nullptr;
    *Size = 0;
  }

 private:
  CHAR16** Text;
  UINTN* Size;
  UINTN Length;
};

// The walk over a page's lines that the text and the file share: comments are skipped, a title
// ends the page, a section line switches taking on or off by its name.
class SECTION_WALK {
 public:
  SECTION_WALK(const CHAR16* Sections, CHAR16** HelpText, UINTN* HelpSize)
      : Sections(Sections), Page(HelpText, HelpSize) {}

  enum LINE_KIND { BODY, COMMENT, TITLE, SECTION };

  // The line's kind; for a section line *Name and *NameLength give its name.
  static LINE_KIND Classify(const CHAR16* Line, BOOLEAN FromFile, const CHAR16** Name,
                            UINTN* NameLength) {
    if (Line[0] == COMMENT_SIGN) return COMMENT;
    if (BeginsWith(Line, TITLE_MARK)) return TITLE;
    if (!BeginsWith(Line, SECTION_MARK)) return BODY;
    const CHAR16* name = Line + MARK_LENGTH;
    if (FromFile) {
      // In a file the name is the rest of the line after any blanks.
      while (*name == BLANK) ++name;
      *Name = name;
      *NameLength = WideLength(name);
      return SECTION;
    }
    // In a page held in memory the mark is ".SH " and the name ends at a blank or a line end.
    if (*name != BLANK) return BODY;
    ++name;
    const CHAR16* end = name;
    while (*end != 0 && *end != BLANK && *end != CR && *end != LF) ++end;
    *Name = name;
    *NameLength = static_cast<UINTN>(end - name);
    return SECTION;
  }

  // Takes one line (Length characters at Line); FALSE when the walk ends here (a title line),
  // *Status then the walk's result.
  bool Take(const CHAR16* Line, UINTN Length, BOOLEAN FromFile, EFI_STATUS* Status) {
    const CHAR16* name = nullptr;
    UINTN name_length = 0;
    switch (Classify(Line, FromFile, &name, &name_length)) {
      case COMMENT:
        return true;
      case TITLE:
        *Status = Result();
        return false;
      case SECTION:
        Taking = IsSectionRequested(name, name_length, Sections);
        return true;
      case BODY:
        break;
    }
    if (!Taking) return true;
    if (!Page.AppendLine(Line, Length)) {
      OutOfMemory = true;
      *Status = EFI_OUT_OF_RESOURCES;
      return false;
    }
    Found = true;
    return true;
  }

  EFI_STATUS Result() const {
    if (OutOfMemory) return EFI_OUT_OF_RESOURCES;
    return Found ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  VOID Drop() { Page.Drop(); }

 private:
  const CHAR16* Sections;
  PAGE_BUILDER Page;
  bool Taking = false;
  bool Found = false;
  bool OutOfMemory = false;
};

// One line of a manual file into Buffer (MANUAL_LINE_CHARS and a terminator). *Got is FALSE at
// the file's end: where AtEndOfFile says so, and where a read does not move the file on, which
// also ends a file whose information cannot be read (AtEndOfFile never says yes to it).
EFI_STATUS ReadManualLine(SHELL_FILE_HANDLE File, CHAR16* Buffer, LINE_ENCODING* Encoding,
                          BOOLEAN* Got) {
  *Got = FALSE;
  Buffer[0] = 0;
  if (AtEndOfFile(File)) return EFI_SUCCESS;
  UINT64 before = 0;
  EFI_STATUS status = BoundShell->GetFilePosition(File, &before);
  if (EFI_ERROR(status)) return status;
  UINTN size = (MANUAL_LINE_CHARS + 1) * sizeof(CHAR16);
  status = ReadLineInto(File, Buffer, &size, TRUE, Encoding);
  // A line too long for the buffer is read all the same, cut to its beginning.
  if (status == EFI_BUFFER_TOO_SMALL) status = EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  UINT64 after = before;
  status = BoundShell->GetFilePosition(File, &after);
  if (EFI_ERROR(status)) return status;
  *Got = after != before ? TRUE : FALSE;
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN IsSectionRequested(const CHAR16* Name, UINTN Length, const CHAR16* Sections) {
  if (Sections == nullptr) return TRUE;
  for (const CHAR16* at = Sections;; ++at) {
    if (WideCompareN(at, Name, Length) == 0 && WideLengthN(at, Length) == Length)
      return at[Length] == u',' || at[Length] == 0 ? TRUE : FALSE;
    if (*at == 0) return FALSE;
  }
}

CHAR16* AddManExtension(const CHAR16* Name) {
  if (Name == nullptr) return nullptr;
  const UINTN length = WideLength(Name);
  const BOOLEAN has_extension =
      length >= MAN_EXTENSION_LENGTH &&
      WideCompare(Name + length - MAN_EXTENSION_LENGTH, MAN_EXTENSION) == 0;
  const UINTN total = length + (has_extension ? 0 : MAN_EXTENSION_LENGTH);
  auto* file_name = static_cast<CHAR16*>(PoolAllocate((total + 1) * sizeof(CHAR16)));
  if (file_name == nullptr) return nullptr;
  WideCopy(file_name, Name);
  if (!has_extension) WideAppend(file_name, MAN_EXTENSION);
  return file_name;
}

EFI_STATUS FindTitleInText(const CHAR16** Position, const CHAR16* Command, CHAR16** BriefDesc) {
  if (Position == nullptr || *Position == nullptr || Command == nullptr)
    return EFI_INVALID_PARAMETER;
  const UINTN command_length = WideLength(Command);
  const CHAR16* title = nullptr;
  for (const CHAR16* at = WideFind(*Position, u".TH "); at != nullptr;
       at = WideFind(at + 1, u".TH ")) {
    const CHAR16* name = at + MARK_LENGTH + 1;
    if (WideCompareN(name, Command, command_length) == 0 &&
        WideLengthN(name, command_length) == command_length &&
        WideCompareN(name + command_length, u" 0 ", 3) == 0) {
      title = name + command_length + 3;
      break;
    }
  }
  if (title == nullptr) return EFI_NOT_FOUND;

  const CHAR16* brief = title;
  while (*brief == BLANK || *brief == u'0' || *brief == u'1' || *brief == QUOTE) ++brief;
  const CHAR16* brief_end = brief;
  while (*brief_end != 0 && *brief_end != QUOTE) ++brief_end;
  if (*brief_end != QUOTE) return EFI_DEVICE_ERROR;
  if (BriefDesc != nullptr) {
    *BriefDesc = WideDuplicateN(brief, static_cast<UINTN>(brief_end - brief));
    if (*BriefDesc == nullptr) return EFI_OUT_OF_RESOURCES;
  }

  const CHAR16* next = title;
  while (*next != 0 && *next != LF) ++next;
  while (*next == BLANK || *next == CR || *next == LF) ++next;
  *Position = next;
  return EFI_SUCCESS;
}

EFI_STATUS TakeSectionsFromText(const CHAR16* Position, const CHAR16* Sections, CHAR16** HelpText,
                                UINTN* HelpSize) {
  if (Position == nullptr || HelpText == nullptr || HelpSize == nullptr)
    return EFI_INVALID_PARAMETER;
  SECTION_WALK walk(Sections, HelpText, HelpSize);
  EFI_STATUS status = EFI_SUCCESS;
  for (const CHAR16* line = Position;;) {
    while (*line == CR || *line == LF) ++line;
    const CHAR16* end = line;
    while (*end != 0 && *end != CR && *end != LF) ++end;
    if (*line != 0 && !walk.Take(line, static_cast<UINTN>(end - line), FALSE, &status))
      return status;
    const CHAR16* next = WideFind(line, u"\r\n");
    if (next == nullptr) return walk.Result();
    line = next + 2;
  }
}

EFI_STATUS FindTitleInFile(SHELL_FILE_HANDLE File, const CHAR16* Command, CHAR16** BriefDesc,
                           LINE_ENCODING* Encoding) {
  if (File == nullptr || Command == nullptr || Encoding == nullptr) return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  const UINTN command_length = WideLength(Command);
  CHAR16 line[MANUAL_LINE_CHARS + 1];
  for (;;) {
    BOOLEAN got = FALSE;
    const EFI_STATUS status = ReadManualLine(File, line, Encoding, &got);
    if (EFI_ERROR(status)) return status;
    if (!got) return EFI_NOT_FOUND;
    if (WideCompareN(line, u".TH ", 4) != 0 ||
        WideCompareN(line + 4, Command, command_length) != 0 ||
        WideLengthN(line + 4, command_length) != command_length)
      continue;
    if (BriefDesc != nullptr) {
      const CHAR16* brief = line + 4 + command_length;
      while (*brief == BLANK || *brief == u'0' || *brief == u'1') ++brief;
      *BriefDesc = WideDuplicate(brief);
      if (*BriefDesc == nullptr) return EFI_OUT_OF_RESOURCES;
    }
    return EFI_SUCCESS;
  }
}

EFI_STATUS TakeSectionsFromFile(SHELL_FILE_HANDLE File, const CHAR16* Sections, CHAR16** HelpText,
                                UINTN* HelpSize, LINE_ENCODING* Encoding) {
  if (File == nullptr || HelpText == nullptr || HelpSize == nullptr || Encoding == nullptr)
    return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  SECTION_WALK walk(Sections, HelpText, HelpSize);
  CHAR16 line[MANUAL_LINE_CHARS + 1];
  for (;;) {
    BOOLEAN got = FALSE;
    EFI_STATUS status = ReadManualLine(File, line, Encoding, &got);
    if (EFI_ERROR(status)) {
      walk.Drop();
      return status;
    }
    if (!got) return walk.Result();
    if (!walk.Take(line, WideLength(line), TRUE, &status)) return status;
  }
}
