// The HII package walks: package lists, string packages and their blocks, the SCSU text form,
// and the encoding of changed string packages.
//
// Every read goes through one bounded reader, so a length or a text that runs past its package
// makes the package malformed instead of reading beyond it.
#include "hostfw/hii/hii_packages.h"

#include <cstddef>
#include <cstring>

namespace hostfw::hii {
namespace {

// Turns package-list bytes into PACKAGE values and back. ReadPackageList cuts a list into packages
// and hands string packages to ReadStringPackage, which checks the header and lets ReadBlocks
// collect the texts by string id. One READER carries the position through the blocks and the SCSU
// decoder. In the other direction, EncodeStringPackage writes texts as UCS-2 blocks whatever form
// they came in. ExportPackageList copies each package's stored bytes and not its parsed strings,
// so changed strings show up in an export only after they have been encoded back into those bytes.
constexpr size_t LANGUAGE_OFFSET = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
constexpr size_t PACKAGE_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);

// A cursor over borrowed bytes, which must outlive it. The offset never passes size, so size -
// offset cannot wrap.
class READER {
 public:
  READER(const UINT8* bytes, size_t size) : bytes(bytes), size(size) {}
  size_t Offset() const { return offset; }
  bool AtEnd() const { return offset == size; }
  bool Byte(UINT8* value) { return Copy(value, 1); }
  bool Word(UINT16* value) { return Copy(value, 2); }
  bool Dword(UINT32* value) { return Copy(value, 4); }
  bool Skip(size_t count) {
    // Compared with what is left instead of adding to the offset, so a huge count cannot overflow
    // the check. A failed read or skip leaves the position unchanged.
    if (count > size - offset) return false;
    offset += count;
    return true;
  }
  // Not checked here: callers must pass from <= to <= size, as two values taken from Offset in
  // that order are.
  std::vector<UINT8> Slice(size_t from, size_t to) const {
    return std::vector<UINT8>(bytes + from, bytes + to);
  }
  // A 0-terminated UCS-2 text (units need not be aligned).
  bool Ucs2Text(std::u16string* text) {
    text->clear();
    for (;;) {
      UINT16 unit;
      if (!Word(&unit)) return false;
      if (unit == 0) return true;
      text->push_back(char16_t(unit));
    }
  }

 private:
  // The bytes are copied instead of being read through a cast pointer, because fields inside
  // blocks fall at odd addresses.
  bool Copy(void* value, size_t count) {
    if (count > size - offset) return false;
    std::memcpy(value, bytes + offset, count);
    offset += count;
    return true;
  }
  const UINT8* bytes;
  size_t size;
  size_t offset = 0;
};

// ---- SCSU (Unicode Technical Standard #6), decoding only ---------------------------------------

constexpr char16_t STATIC_WINDOWS[8] = {0x0000, 0x0080, 0x0100, 0x0300,
                                        0x2000, 0x2080, 0x2100, 0x3000};
// What the eight movable windows hold at the start of each text, until a tag redefines them.
constexpr char16_t DEFAULT_DYNAMIC_WINDOWS[8] = {0x0080, 0x00C0, 0x0400, 0x0600,
                                                 0x0900, 0x3040, 0x30A0, 0xFF00};
constexpr char16_t REPLACEMENT = 0xFFFD;
// The window offsets that a window-definition byte from 0xF9 names.
constexpr char16_t SPECIAL_WINDOWS[] = {0x00C0, 0x0250, 0x0370, 0x0530, 0x3040, 0x30A0, 0xFF60};

// Single-byte mode tags.
constexpr UINT8 SQ0 = 0x01, SDX = 0x0B, SQU = 0x0E, SCU = 0x0F, SC0 = 0x10, SD0 = 0x18;
// Unicode mode tags.
constexpr UINT8 UC0 = 0xE0, UD0 = 0xE8, UQU = 0xF0, UDX = 0xF1, UNICODE_RESERVED = 0xF2;

struct SCSU_STATE {
  char16_t windows[8];
  bool extended[8] = {};  // defined by SDX/UDX: beyond UCS-2, read as U+FFFD
  unsigned active = 0;
  bool unicode_mode = false;
};

// Codes below 0x68 count in steps of 0x80, so 0x08 gives 0x0400. From 0x68 on the range jumps over
// the middle of UCS-2: 0x68 gives 0x3400 + 0xAC00 = 0xE000. Codes from 0xF9 index the table, so
// 0xF9 gives 0x00C0. Defining a window also selects it.
bool DefineWindow(SCSU_STATE* state, unsigned window, UINT8 code) {
  if (code == 0 || (code >= 0xA8 && code < 0xF9)) return false;  // reserved codes
  char16_t offset = code < 0x68   ? char16_t(code * 0x80)
                    : code < 0xA8 ? char16_t(code * 0x80 + 0xAC00)
                                  : SPECIAL_WINDOWS[code - 0xF9];
  state->windows[window] = offset;
  state->extended[window] = false;
  state->active = window;
  return true;
}

// The byte must be 0x80 or more, which both callers check. Window 0x0400 with byte 0x90 gives
// 0x0410.
char16_t FromWindow(const SCSU_STATE& state, unsigned window, UINT8 byte) {
  return state.extended[window] ? REPLACEMENT : char16_t(state.windows[window] + (byte - 0x80));
}

// Decodes one 0-terminated SCSU text (the terminator is a decoded U+0000).
bool ScsuText(READER* reader, std::u16string* text) {
  // Each text starts from fresh state, so windows and mode set in one string do not carry over
  // into the next.
  SCSU_STATE state;
  std::memcpy(state.windows, DEFAULT_DYNAMIC_WINDOWS, sizeof state.windows);
  text->clear();
  for (;;) {
    UINT8 byte, argument;
    UINT16 unit;
    if (!reader->Byte(&byte)) return false;
    if (state.unicode_mode) {
      // 0xE2 selects window 2 and returns to single-byte mode.
      if (byte >= UC0 && byte < UD0) {
        state.active = byte - UC0;
        state.unicode_mode = false;
      } else if (byte >= UD0 && byte < UQU) {
        if (!reader->Byte(&argument) || !DefineWindow(&state, byte - UD0, argument)) return false;
        state.unicode_mode = false;
      } else if (byte == UQU) {
        if (!reader->Word(&unit)) return false;
        // SCSU puts the high byte first while Word reads the low byte first, so the halves are
        // swapped: bytes 04 10 are read as 0x1004 and become 0x0410.
        text->push_back(char16_t(unit >> 8 | unit << 8));
      } else if (byte == UDX) {
        if (!reader->Word(&unit)) return false;
        // The first byte is the low half of unit, and its top three bits are the window number:
        // 0x45 means window 2. The other bits, which place the window beyond UCS-2, are not kept.
        state.active = (unit & 0xFF) >> 5;
        state.extended[state.active] = true;
        state.unicode_mode = false;
      } else if (byte == UNICODE_RESERVED) {
        return false;
      } else {
        if (!reader->Byte(&argument)) return false;
        // In this mode a plain character takes two bytes, so a single zero byte is no terminator:
        // 00 41 is the letter A, and only 00 00 ends the text.
        char16_t code = char16_t(byte << 8 | argument);
        if (code == 0) return true;
        text->push_back(code);
      }
      continue;
    }
    if (byte == 0) return true;
    if (byte >= 0x80) {
      text->push_back(FromWindow(state, state.active, byte));
    } else if (byte >= 0x20 || byte == 0x09 || byte == 0x0A || byte == 0x0D) {
      // ASCII stands for itself whatever window is active; of the control codes only tab, line
      // feed and carriage return do.
      text->push_back(char16_t(byte));
    } else if (byte >= SQ0 && byte < SQ0 + 8) {
      if (!reader->Byte(&argument)) return false;
      // Quotes one character and leaves the active window alone. An argument below 0x80 counts
      // from the static window, so 05 14 gives 0x2000 + 0x14 = 0x2014; a higher one uses the
      // dynamic window of the same number.
      unsigned window = byte - SQ0;
      text->push_back(argument < 0x80 ? char16_t(STATIC_WINDOWS[window] + argument)
                                      : FromWindow(state, window, argument));
    } else if (byte == SQU) {
      if (!reader->Word(&unit)) return false;
      text->push_back(char16_t(unit >> 8 | unit << 8));
    } else if (byte == SCU) {
      state.unicode_mode = true;
    } else if (byte >= SC0 && byte < SC0 + 8) {
      state.active = byte - SC0;
    } else if (byte >= SD0) {
      // Only 0x18 to 0x1F arrive here, since bytes from 0x20 up were handled above, so the window
      // number stays below 8.
      if (!reader->Byte(&argument) || !DefineWindow(&state, byte - SD0, argument)) return false;
    } else if (byte == SDX) {
      if (!reader->Word(&unit)) return false;
      state.active = (unit & 0xFF) >> 5;
      state.extended[state.active] = true;
    } else {
      return false;  // 0x0C is reserved
    }
  }
}

// ---- String blocks ---------------------------------------------------------------------------

struct TEXT_BLOCK {
  UINT8 type;
  bool scsu;
  bool font;
  bool many;
};
// The flags describe what follows the type byte: a font byte if font, a 16-bit count if many, then
// the texts in SCSU or UCS-2. ReadBlocks handles all eight forms with one path.
constexpr TEXT_BLOCK TEXT_BLOCKS[] = {
    {EFI_HII_SIBT_STRING_SCSU, true, false, false},
    {EFI_HII_SIBT_STRING_SCSU_FONT, true, true, false},
    {EFI_HII_SIBT_STRINGS_SCSU, true, false, true},
    {EFI_HII_SIBT_STRINGS_SCSU_FONT, true, true, true},
    {EFI_HII_SIBT_STRING_UCS2, false, false, false},
    {EFI_HII_SIBT_STRING_UCS2_FONT, false, true, false},
    {EFI_HII_SIBT_STRINGS_UCS2, false, false, true},
    {EFI_HII_SIBT_STRINGS_UCS2_FONT, false, true, true},
};

// Moves `id` on by `count` ids; false past the last id a package can have.
bool AdvanceId(unsigned* id, unsigned count) {
  *id += count;
  // 0x10000 is allowed because id names the next string, not one in use: a package may skip up to
  // the end, but storing a string there is refused.
  return *id <= 0x10000;
}

// The Length of an extended block (the whole block's), read after its BlockType2.
bool ReadExtendedLength(READER* reader, UINT8 type, UINT32* length) {
  UINT8 length8;
  UINT16 length16;
  switch (type) {
    case EFI_HII_SIBT_EXT1:
      if (!reader->Byte(&length8)) return false;
      *length = length8;
      return true;
    case EFI_HII_SIBT_EXT2:
      if (!reader->Word(&length16)) return false;
      *length = length16;
      return true;
    default:
      return reader->Dword(length);
  }
}

bool ReadBlocks(READER* reader, STRING_PACKAGE* package) {
  // Ids are not written in the blocks but counted from 1: a SKIP1 of 2 followed by one text gives
  // that text id 3.
  unsigned id = 1;
  for (;;) {
    size_t block_start = reader->Offset();
    UINT8 type;
    if (!reader->Byte(&type)) return false;  // no END block
    if (type == EFI_HII_SIBT_END) return true;
    const TEXT_BLOCK* form = nullptr;
    for (const TEXT_BLOCK& row : TEXT_BLOCKS)
      if (row.type == type) form = &row;
    if (form) {
      // Font 0 stands for no font. A font byte is read once and applies to all texts of its block.
      UINT8 font = 0;
      UINT16 count = 1;
      if (form->font && !reader->Byte(&font)) return false;
      if (form->many && !reader->Word(&count)) return false;
      // A count of 0 stores nothing and leaves the id where it was.
      for (unsigned i = 0; i < count; ++i) {
        STRING_ENTRY entry{{}, font};
        bool read = form->scsu ? ScsuText(reader, &entry.text) : reader->Ucs2Text(&entry.text);
        // Checked before storing, as the 16-bit id would otherwise wrap to 0.
        if (!read || id > 0xFFFF) return false;
        package->strings[EFI_STRING_ID(id)] = std::move(entry);
        ++id;
      }
      continue;
    }
    UINT8 skip1;
    UINT16 skip2, original;
    switch (type) {
      case EFI_HII_SIBT_SKIP1:
        if (!reader->Byte(&skip1) || !AdvanceId(&id, skip1)) return false;
        break;
      case EFI_HII_SIBT_SKIP2:
        if (!reader->Word(&skip2) || !AdvanceId(&id, skip2)) return false;
        break;
      case EFI_HII_SIBT_DUPLICATE: {
        if (!reader->Word(&original) || id > 0xFFFF) return false;
        // Only strings already read can be found, so a reference forward or into a gap stores
        // nothing. The id is used up either way, which keeps the later ids right.
        auto found = package->strings.find(original);
        if (found != package->strings.end()) {
          STRING_ENTRY copy = found->second;
          package->strings[EFI_STRING_ID(id)] = std::move(copy);
        }
        ++id;
        break;
      }
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        UINT8 block_type2;
        UINT32 length;
        // The length counts from the type byte, so the bytes already read are subtracted. An EXT2
        // block has read 4: length 10 skips 6 more, and length 3 is refused before the subtraction
        // could wrap. Extended blocks take no string id.
        if (!reader->Byte(&block_type2) || !ReadExtendedLength(reader, type, &length) ||
            length < reader->Offset() - block_start ||
            !reader->Skip(length - (reader->Offset() - block_start)))
          return false;
        // Font definitions are kept whole: the strings' font identifiers refer to them.
        if (type == EFI_HII_SIBT_EXT2 && block_type2 == EFI_HII_SIBT_FONT)
          package->font_blocks.push_back(reader->Slice(block_start, reader->Offset()));
        break;
      }
      default:
        // An unknown block has no known size, so the walk cannot step over it.
        return false;
    }
  }
}

void AppendBytes(std::vector<UINT8>* out, const void* data, size_t size) {
  const UINT8* bytes = static_cast<const UINT8*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void AppendSkip(std::vector<UINT8>* out, unsigned count) {
  // A gap of 5 becomes SKIP1 with 5, and a gap of 300 becomes SKIP2 with bytes 2C 01, low byte
  // first. Zero writes nothing, and a gap above 0xFFFF takes several blocks.
  while (count > 0) {
    unsigned step = count > 0xFFFF ? 0xFFFF : count;
    if (step <= 0xFF) {
      out->insert(out->end(), {EFI_HII_SIBT_SKIP1, UINT8(step)});
    } else {
      out->insert(out->end(), {EFI_HII_SIBT_SKIP2, UINT8(step), UINT8(step >> 8)});
    }
    count -= step;
  }
}

void SetLanguages(const std::string& languages, STRING_PACKAGE* package) {
  // "en-US;en;fr" gives the language "en-US" and the secondary list "en;fr"; without a semicolon
  // the secondary list is empty.
  size_t separator = languages.find(';');
  package->language = PrimaryLanguage(languages);
  package->secondary = separator == std::string::npos ? "" : languages.substr(separator + 1);
}

}  // namespace

std::string PrimaryLanguage(const std::string& languages) {
  return languages.substr(0, languages.find(';'));
}

// Ignores case for ASCII letters only, independent of the locale. Whole tags are compared, so "en"
// does not match "en-US".
bool SameLanguage(const std::string& left, const std::string& right) {
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    char a = left[i], b = right[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool ReadStringPackage(const UINT8* bytes, size_t size, STRING_PACKAGE* package) {
  *package = STRING_PACKAGE{};
  // The fixed fields and at least one language byte must be present before the offsets below are
  // read.
  if (size < LANGUAGE_OFFSET + 1) return false;
  UINT32 header_size, info_offset;
  std::memcpy(&header_size, bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize), 4);
  std::memcpy(&info_offset, bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), 4);
  // The string blocks must start after the header and inside the package. An offset equal to size
  // passes here, but ReadBlocks then fails because there is no END block.
  if (header_size < LANGUAGE_OFFSET + 1 || header_size > size || info_offset < header_size ||
      info_offset > size)
    return false;
  const char* language = reinterpret_cast<const char*>(bytes + LANGUAGE_OFFSET);
  size_t language_room = header_size - LANGUAGE_OFFSET;
  size_t language_length = strnlen(language, language_room);
  // Filling all the room means that no terminator was found inside the header.
  if (language_length == language_room || language_length == 0) return false;
  SetLanguages(std::string(language, language_length), package);
  // A text such as ";en" is not empty but has no primary language.
  if (package->language.empty()) return false;
  package->header.assign(bytes, bytes + header_size);

  READER reader(bytes + info_offset, size - info_offset);
  return ReadBlocks(&reader, package);
}

// Builds a package without strings. The common package header and StringInfoOffset stay zero until
// EncodeStringPackage writes them.
STRING_PACKAGE MakeStringPackage(const std::string& language, EFI_STRING_ID language_name) {
  STRING_PACKAGE package;
  SetLanguages(language, &package);
  package.header.assign(LANGUAGE_OFFSET + language.size() + 1, 0);
  UINT32 header_size = UINT32(package.header.size());
  std::memcpy(package.header.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize), &header_size,
              4);
  std::memcpy(package.header.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName),
              &language_name, 2);
  // The terminator is not copied; the extra zero byte allotted above serves as it.
  std::memcpy(package.header.data() + LANGUAGE_OFFSET, language.c_str(), language.size());
  return package;
}

// Expects a header made by ReadStringPackage or MakeStringPackage, since fixed fields are written
// into it by offset.
std::vector<UINT8> EncodeStringPackage(const STRING_PACKAGE& package) {
  std::vector<UINT8> out = package.header;
  UINT32 header_size = UINT32(package.header.size());
  // The blocks now follow the header directly, so the offset is set anew even if the package that
  // was read had a gap there.
  std::memcpy(out.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), &header_size, 4);
  for (const std::vector<UINT8>& font : package.font_blocks) AppendBytes(&out, font.data(), font.size());
  unsigned next_id = 1;
  for (const auto& [id, entry] : package.strings) {
    // Needs ids in ascending order, or the difference would wrap. For ids 1, 2 and 5 the only skip
    // is one of 2 before the last, which makes ReadBlocks count to the same ids.
    AppendSkip(&out, id - next_id);
    if (entry.font) {
      out.insert(out.end(), {EFI_HII_SIBT_STRING_UCS2_FONT, entry.font});
    } else {
      out.push_back(EFI_HII_SIBT_STRING_UCS2);
    }
    // The extra unit is the terminator that Ucs2Text stops at.
    AppendBytes(&out, entry.text.c_str(), (entry.text.size() + 1) * sizeof(CHAR16));
    next_id = id + 1u;
  }
  out.push_back(EFI_HII_SIBT_END);
  // Written last, because the package length is known only now.
  EFI_HII_PACKAGE_HEADER header = EFI_HII_PACKAGE_HEADER::Make(UINT32(out.size()), EFI_HII_PACKAGE_STRINGS);
  std::memcpy(out.data(), &header, sizeof header);
  return out;
}

// PackageLength is the only bound on the input, so the caller must provide that many readable
// bytes. After a failure packages may hold the part read so far.
bool ReadPackageList(const EFI_HII_PACKAGE_LIST_HEADER* header, std::vector<PACKAGE>* packages) {
  packages->clear();
  UINT32 list_length = header->PackageLength;
  if (list_length < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return false;
  const UINT8* bytes = reinterpret_cast<const UINT8*>(header);
  size_t offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  for (;;) {
    if (list_length - offset < PACKAGE_HEADER_SIZE) return false;  // no end package
    EFI_HII_PACKAGE_HEADER package_header;
    std::memcpy(&package_header, bytes + offset, sizeof package_header);
    size_t length = package_header.Length();
    // A length below the header size would stop the walk from advancing. The upper check keeps
    // offset within list_length, so the subtraction at the top of the loop cannot wrap.
    if (length < PACKAGE_HEADER_SIZE || length > list_length - offset) return false;
    UINT8 type = package_header.Type();
    // The end package is not stored, and bytes after it are ignored.
    if (type == EFI_HII_PACKAGE_END) return true;
    // The bytes are copied, so the caller may free its buffer afterwards.
    PACKAGE package{type, std::vector<UINT8>(bytes + offset, bytes + offset + length), {}};
    if (type == EFI_HII_PACKAGE_TYPE_GUID && length < sizeof(EFI_HII_GUID_PACKAGE_HDR)) return false;
    if (type == EFI_HII_PACKAGE_STRINGS) {
      package.strings.emplace();
      // One malformed string package fails the whole list.
      if (!ReadStringPackage(package.bytes.data(), length, &*package.strings)) return false;
    }
    packages->push_back(std::move(package));
    offset += length;
  }
}

std::vector<UINT8> ExportPackageList(const PACKAGE_LIST& list) {
  // Leaves room for the list header, which is filled in once the total is known. A list without
  // packages exports as 20 + 4 = 24 bytes.
  std::vector<UINT8> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  for (const PACKAGE& package : list.packages) AppendBytes(&out, package.bytes.data(), package.bytes.size());
  // Added here because ReadPackageList leaves it out of the stored packages and would refuse a
  // list without one.
  EFI_HII_PACKAGE_HEADER end = EFI_HII_PACKAGE_HEADER::Make(PACKAGE_HEADER_SIZE, EFI_HII_PACKAGE_END);
  AppendBytes(&out, &end, sizeof end);
  EFI_HII_PACKAGE_LIST_HEADER header{list.guid, UINT32(out.size())};
  std::memcpy(out.data(), &header, sizeof header);
  return out;
}

}  // namespace hostfw::hii
