/*
 * Turns a table of string ids and texts into the bytes of an HII package list. WritePackageList
 * runs twice over the same input: first with a writer that only counts, which gives the size and
 * rejects an oversized package, then with one that fills a block of that size. Lengths that stand
 * before their data are written as zero and patched once the end is known. A string's id is not
 * stored but follows from its position, so WriteGap must stand in for the ids the table leaves
 * out.
 */
#include "kit/hii/string_package.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

namespace {

// Offsets and sizes of the package formats, written field by field: blocks follow one another
// at odd offsets, so nothing here is stored through a record pointer.
constexpr UINTN LIST_HEADER_BYTES = 20;          // PackageListGuid, PackageLength
constexpr UINTN STRING_HEADER_FIXED_BYTES = 46;  // header, HdrSize, StringInfoOffset, window, name
constexpr UINTN LANGUAGE_WINDOW_BYTES = 32;
constexpr UINTN PACKAGE_HEADER_BYTES = 4;
constexpr UINT32 MAX_PACKAGE_LENGTH = 0xFFFFFF;  // the header's 24-bit length field
constexpr UINTN SKIP1_MOST = 0xFF;
constexpr UINTN SKIP2_MOST = 0xFFFF;

// The layout is written from these constants, so the build stops if the protocol structures
// disagree with them.
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == LIST_HEADER_BYTES, "package list header");
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) == STRING_HEADER_FIXED_BYTES,
              "string package header");

constexpr UINT32 PackageHeaderWord(UINTN length, UINT8 type) {
  return EFI_HII_PACKAGE_HEADER::Make(static_cast<UINT32>(length), type).LengthAndType;
}

// Writes into a buffer, or only counts when the buffer is NULL, so one routine both measures
// and fills the package.
class PACKAGE_WRITER {
 public:
  explicit PACKAGE_WRITER(UINT8* out) : Out(out) {}
  UINTN Offset() const { return At; }

  void Bytes(const VOID* data, UINTN count) {
    if (Out != nullptr) CopyBytes(Out + At, data, count);
    At += count;
  }
  void Zeros(UINTN count) {
    if (Out != nullptr) ZeroBytes(Out + At, count);
    At += count;
  }
  void U8(UINT8 value) { Bytes(&value, 1); }
  // Stores the low byte first, so 0x1234 becomes 34 12, and works at odd offsets.
  void U16(UINT16 value) {
    const UINT8 bytes[2] = {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8)};
    Bytes(bytes, 2);
  }
  void U32(UINT32 value) {
    U16(static_cast<UINT16>(value));
    U16(static_cast<UINT16>(value >> 16));
  }
  // Moves the position back to overwrite four bytes already laid out, then restores it. The offset
  // ends unchanged, so the measuring and filling passes stay in step.
  void PatchU32(UINTN at, UINT32 value) {
    UINTN end = At;
    At = at;
    U32(value);
    At = end;
  }

 private:
  UINT8* Out;
  UINTN At = 0;
};

void WriteString(PACKAGE_WRITER& writer, const CHAR16* text) {
  writer.U8(EFI_HII_SIBT_STRING_UCS2);
  writer.Bytes(text, WideSizeBytes(text));
}

void WriteGap(PACKAGE_WRITER& writer, UINTN missing, HII_GAP_FILL gaps) {
  if (gaps == HII_GAPS_AS_EMPTY_STRINGS) {
    for (; missing > 0; --missing) WriteString(writer, u"");
    return;
  }
  while (missing > 0) {
    // A gap of 200 ids takes one SKIP1 block, a gap of 300 one SKIP2 block. A gap of 0 writes
    // nothing.
    UINTN step = missing < SKIP2_MOST ? missing : SKIP2_MOST;
    if (step <= SKIP1_MOST) {
      writer.U8(EFI_HII_SIBT_SKIP1);
      writer.U8(static_cast<UINT8>(step));
    } else {
      writer.U8(EFI_HII_SIBT_SKIP2);
      writer.U16(static_cast<UINT16>(step));
    }
    missing -= step;
  }
}

// Lays out the whole package list; false when the string package outgrows its length field.
bool WritePackageList(PACKAGE_WRITER& writer, const EFI_GUID& guid, const HII_STRING_TABLE& table,
                      HII_GAP_FILL gaps) {
  writer.Bytes(&guid, sizeof(guid));
  writer.U32(0);  // PackageLength, patched below

  UINTN package_start = writer.Offset();
  // The language text counts with its terminator: 46 + 6 = 52 bytes.
  UINT32 header_size = STRING_HEADER_FIXED_BYTES + sizeof(HII_PACKAGE_LANGUAGE);
  // Ids rise from 1, so only the first row can hold the language name; without it the header's
  // name id is 0.
  bool names_language = table.Count > 0 && table.Rows[0].Id == HII_LANGUAGE_NAME_ID;
  writer.U32(0);  // package header, patched below
  writer.U32(header_size);
  writer.U32(header_size);  // StringInfoOffset: the blocks follow the header
  writer.Zeros(LANGUAGE_WINDOW_BYTES);
  writer.U16(names_language ? HII_LANGUAGE_NAME_ID : 0);
  writer.Bytes(HII_PACKAGE_LANGUAGE, sizeof(HII_PACKAGE_LANGUAGE));

  UINTN next_id = 1;
  for (UINTN i = 0; i < table.Count; ++i) {
    // Needs strictly rising ids, or the subtraction would wrap. Ids 1, 2, 5 give gaps of 0, 0 and
    // 2, the last standing for ids 3 and 4.
    WriteGap(writer, table.Rows[i].Id - next_id, gaps);
    WriteString(writer, table.Rows[i].Text);
    next_id = table.Rows[i].Id + 1;
  }
  writer.U8(EFI_HII_SIBT_END);

  // Taken before the end package is written, so it covers the string package alone, from its
  // header to its END block.
  UINTN package_length = writer.Offset() - package_start;
  if (package_length > MAX_PACKAGE_LENGTH) return false;
  writer.PatchU32(package_start, PackageHeaderWord(package_length, EFI_HII_PACKAGE_STRINGS));

  writer.U32(PackageHeaderWord(PACKAGE_HEADER_BYTES, EFI_HII_PACKAGE_END));
  // PackageLength sits right after the GUID and counts the whole list, both headers and the end
  // package included.
  writer.PatchU32(sizeof(EFI_GUID), static_cast<UINT32>(writer.Offset()));
  return true;
}

}  // namespace

BOOLEAN HiiStringTableHasGaps(const HII_STRING_TABLE& Table) {
  // Relies on an ordered table: without gaps the last id equals the row count, while ids 1, 2, 5
  // end at 5 with three rows.
  return Table.Count > 0 && Table.Rows[Table.Count - 1].Id != Table.Count;
}

EFI_HII_PACKAGE_LIST_HEADER* BuildHiiStringPackageList(const EFI_GUID& PackageListGuid,
                                                       const HII_STRING_TABLE& Table,
                                                       HII_GAP_FILL Gaps, UINTN* Size) {
  if (!IsHiiStringTableOrdered(Table)) return nullptr;
  PACKAGE_WRITER measure(nullptr);
  if (!WritePackageList(measure, PackageListGuid, Table, Gaps)) return nullptr;

  auto* buffer = static_cast<UINT8*>(PoolAllocate(measure.Offset()));
  if (buffer == nullptr) return nullptr;
  PACKAGE_WRITER writer(buffer);
  // The result needs no check, since the measuring pass accepted the same input.
  WritePackageList(writer, PackageListGuid, Table, Gaps);
  if (Size != nullptr) *Size = writer.Offset();
  return reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(buffer);
}
