/*
 * Turns a device path into a compact text of alternating letter and digit groups, and notes the
 * kind of media it leads to. SerializeDevicePath clears the text, walks the path and hands a node
 * to the first NodeSerializerTable row with its type and subtype. The serializers append chosen
 * fields as numbers or hex groups, and Context->Toggle selects the notation and flips after each
 * group. Media and Toggle carry over from node to node, so the result depends on path order. A
 * failed allocation marks the text Incomplete and the walk continues.
 */
#include "support/command_registry/consistent_name_nodes.h"

#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"

namespace {

// Bounds one formatted append, not the whole text: 4096 bytes hold 2048 CHAR16 units including the
// terminator.
constexpr UINTN APPEND_SCRATCH_BYTES = 4096;
// 32 bytes of a MAC address, two digits each, is the longest hex group a node gives.
constexpr UINTN HEX_GROUP_CHARS = 2 * sizeof(EFI_MAC_ADDRESS) + 1;

// The node as its record when it is long enough for the fields read from it, else NULL: node
// lengths come from drivers, and a short node must not be read past its end.
template <typename RECORD>
const RECORD* NodeFields(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Needed = sizeof(RECORD)) {
  if (!IsPathNodeAtLeast(Node, Needed)) return nullptr;
  return reinterpret_cast<const RECORD*>(Node);
}

// The end of Field in RECORD, for nodes whose older, shorter form is still in use.
#define FIELDS_UP_TO(RECORD, Field) (__builtin_offsetof(RECORD, Field) + sizeof(RECORD::Field))

// The mask keeps the low four bits, so a caller can pass a whole byte to get its second digit.
CHAR16 HexDigit(UINT8 Value) { return static_cast<CHAR16>(u"0123456789abcdef"[Value & 0xF]); }

// Writes the bytes in memory order, high digit first, so 0x1B 0x04 becomes "1b04". The run goes
// out as a single group and flips the toggle once, whatever its length.
VOID AppendHexBytes(CONSISTENT_NAME_CONTEXT* Context, const UINT8* Bytes, UINTN Count) {
  CHAR16 digits[HEX_GROUP_CHARS];
  UINTN used = 0;
  // The bound keeps one place for the terminator: with 65 places the last pair starts at index 62,
  // and the terminator lands at 64. Bytes beyond the 32nd are left out.
  for (UINTN i = 0; i < Count && used + 2 < HEX_GROUP_CHARS; ++i) {
    digits[used++] = HexDigit(static_cast<UINT8>(Bytes[i] >> 4));
    digits[used++] = HexDigit(Bytes[i]);
  }
  digits[used] = u'\0';
  AppendAlternatingHexText(Context, digits);
}

// ---- The serializers, one per kind of node ---------------------------------------------------

VOID SerializeNothing(const EFI_DEVICE_PATH_PROTOCOL*, CONSISTENT_NAME_CONTEXT*) {}

VOID SerializeAcpiNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* acpi = NodeFields<ACPI_HID_DEVICE_PATH>(Node);
  // Only PNP0604, the floppy controller ID, contributes. Other ACPI nodes return before the
  // append, so they leave both the media and the toggle alone.
  if (acpi == nullptr || acpi->HID != EISA_PNP_ID(0x0604)) return;
  Context->Media = CONSISTENT_MEDIA_FLOPPY;
  AppendAlternatingNumber(Context, acpi->UID);
}

VOID SerializeAtapiNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* atapi = NodeFields<ATAPI_DEVICE_PATH>(Node);
  if (atapi == nullptr) return;
  // Folds the two selectors into one drive number: primary master 0, primary slave 1, secondary
  // master 2, secondary slave 3.
  AppendAlternatingNumber(Context, atapi->PrimarySecondary * 2u + atapi->SlaveMaster);
}

// Two numbers flip the toggle twice, so the next node starts in the same notation as this one.
// With the toggle FALSE, Pun 3 and Lun 0 give "d0".
VOID SerializeScsiNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* scsi = NodeFields<SCSI_DEVICE_PATH>(Node);
  if (scsi == nullptr) return;
  AppendAlternatingNumber(Context, scsi->Pun);
  AppendAlternatingNumber(Context, scsi->Lun);
}

VOID SerializeFibreNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* fibre = NodeFields<FIBRECHANNEL_DEVICE_PATH>(Node);
  if (fibre == nullptr) return;
  AppendAlternatingNumber(Context, fibre->WWN);
  AppendAlternatingNumber(Context, fibre->Lun);
}

VOID Serialize1394Node(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* f1394 = NodeFields<F1394_DEVICE_PATH>(Node);
  if (f1394 == nullptr) return;
  CHAR16 digits[HEX_GROUP_CHARS];
  const UINT64 guid = f1394->Guid;
  // A 64-bit value has at most sixteen hex digits, well within the buffer. It goes out as a hex
  // group, not as a number, so its digits are recoded one by one.
  FormatWide(digits, sizeof(digits), u"%lx", guid);
  AppendAlternatingHexText(Context, digits);
}

VOID SerializeUsbNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* usb = NodeFields<USB_DEVICE_PATH>(Node);
  if (usb == nullptr) return;
  AppendAlternatingNumber(Context, usb->ParentPortNumber);
  AppendAlternatingNumber(Context, usb->InterfaceNumber);
}

VOID SerializeI2oNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* i2o = NodeFields<I2O_DEVICE_PATH>(Node);
  if (i2o == nullptr) return;
  AppendAlternatingNumber(Context, i2o->Tid);
}

VOID SerializeMacNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* mac = NodeFields<MAC_ADDR_DEVICE_PATH>(Node);
  if (mac == nullptr) return;
  // Ethernet (0) and IEEE 802 (1) addresses are six bytes; other kinds use the whole field.
  const UINTN count = (mac->IfType == 0 || mac->IfType == 1) ? 6 : sizeof(mac->MacAddress);
  AppendHexBytes(Context, mac->MacAddress.Addr, count);
}

VOID SerializeIpv4Node(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  // Only the fields up to RemotePort are read, so a shorter node that ends there is still
  // accepted. Requiring the full record would silently drop such a node from the name.
  const auto* ip = NodeFields<IPv4_DEVICE_PATH>(Node, FIELDS_UP_TO(IPv4_DEVICE_PATH, RemotePort));
  if (ip == nullptr) return;
  AppendHexBytes(Context, ip->LocalIpAddress.Addr, sizeof(ip->LocalIpAddress));
  AppendAlternatingNumber(Context, ip->LocalPort);
  AppendHexBytes(Context, ip->RemoteIpAddress.Addr, sizeof(ip->RemoteIpAddress));
  AppendAlternatingNumber(Context, ip->RemotePort);
}

VOID SerializeIpv6Node(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  // As for IPv4, a node that ends right after RemotePort is long enough.
  const auto* ip = NodeFields<IPv6_DEVICE_PATH>(Node, FIELDS_UP_TO(IPv6_DEVICE_PATH, RemotePort));
  if (ip == nullptr) return;
  AppendHexBytes(Context, ip->LocalIpAddress.Addr, sizeof(ip->LocalIpAddress));
  AppendAlternatingNumber(Context, ip->LocalPort);
  AppendHexBytes(Context, ip->RemoteIpAddress.Addr, sizeof(ip->RemoteIpAddress));
  AppendAlternatingNumber(Context, ip->RemotePort);
}

VOID SerializeInfinibandNode(const EFI_DEVICE_PATH_PROTOCOL* Node,
                             CONSISTENT_NAME_CONTEXT* Context) {
  const auto* ib = NodeFields<INFINIBAND_DEVICE_PATH>(Node);
  if (ib == nullptr) return;
  AppendHexBytes(Context, ib->PortGid, sizeof(ib->PortGid));
  AppendAlternatingNumber(Context, ib->ServiceId);
  AppendAlternatingNumber(Context, ib->TargetPortId);
  AppendAlternatingNumber(Context, ib->DeviceId);
}

VOID SerializeUartNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* uart = NodeFields<UART_DEVICE_PATH>(Node);
  if (uart == nullptr) return;
  AppendAlternatingNumber(Context, uart->BaudRate);
  AppendAlternatingNumber(Context, uart->DataBits);
  AppendAlternatingNumber(Context, uart->Parity);
  AppendAlternatingNumber(Context, uart->StopBits);
}

// Serves both the messaging and the media vendor rows. The GUID is appended for every vendor node
// of sufficient length, and only the SAS GUID leads on to more fields.
VOID SerializeVendorNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* vendor = NodeFields<VENDOR_DEVICE_PATH>(Node);
  if (vendor == nullptr) return;
  const EFI_GUID guid = vendor->Guid;
  AppendGuidText(Context, &guid);
  if (!CompareGuid(&guid, &EFI_SAS_DEVICE_PATH_GUID)) return;
  // The first length check covered just the vendor header, so the longer SAS record needs its own.
  // A node with the SAS GUID that is too short for it contributes the GUID alone.
  const auto* sas = NodeFields<SAS_DEVICE_PATH>(Node);
  if (sas == nullptr) return;
  AppendAlternatingNumber(Context, sas->SasAddress);
  AppendAlternatingNumber(Context, sas->Lun);
  AppendAlternatingNumber(Context, sas->DeviceTopology);
  AppendAlternatingNumber(Context, sas->RelativeTargetPort);
}

VOID SerializeLogicalUnitNode(const EFI_DEVICE_PATH_PROTOCOL* Node,
                              CONSISTENT_NAME_CONTEXT* Context) {
  const auto* unit = NodeFields<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(Node);
  if (unit == nullptr) return;
  AppendAlternatingNumber(Context, unit->Lun);
}

VOID SerializeSataNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* sata = NodeFields<SATA_DEVICE_PATH>(Node);
  if (sata == nullptr) return;
  AppendAlternatingNumber(Context, sata->HBAPortNumber);
  AppendAlternatingNumber(Context, sata->PortMultiplierPortNumber);
  AppendAlternatingNumber(Context, sata->Lun);
}

VOID SerializeHardDriveNode(const EFI_DEVICE_PATH_PROTOCOL* Node,
                            CONSISTENT_NAME_CONTEXT* Context) {
  const auto* disk = NodeFields<HARDDRIVE_DEVICE_PATH>(Node);
  if (disk == nullptr) return;
  // A partition under a floppy or a CD keeps that media's prefix.
  if (Context->Media == CONSISTENT_MEDIA_UNKNOWN) Context->Media = CONSISTENT_MEDIA_HARD_DISK;
  AppendAlternatingNumber(Context, disk->PartitionNumber);
}

VOID SerializeCdromNode(const EFI_DEVICE_PATH_PROTOCOL* Node, CONSISTENT_NAME_CONTEXT* Context) {
  const auto* cd = NodeFields<CDROM_DEVICE_PATH>(Node);
  if (cd == nullptr) return;
  // Set without looking at the earlier value, unlike the hard-drive serializer, so a CD node
  // overrides a kind noted before it.
  Context->Media = CONSISTENT_MEDIA_CD;
  AppendAlternatingNumber(Context, cd->BootEntry);
}

// One hex-digit character in the toggle's mode; NULL for a character that is not a hex digit.
const CHAR16* RecodeHexDigit(CHAR16 Digit, BOOLEAN AsDigits) {
  // Digit 1 becomes "16" so that the pieces stay separable without a delimiter: each "1" that
  // starts a piece is followed by a second character. Hex "10" gives "160", while hex "a" gives
  // "10".
  static const CHAR16* const AS_DIGITS[16] = {u"0",  u"16", u"2",  u"3", u"4",  u"5",
                                              u"6",  u"7",  u"8",  u"9", u"10", u"11",
                                              u"12", u"13", u"14", u"15"};
  // One letter per value, "a" for 0 to "p" for 15, so that a group in this mode contains no
  // decimal digits.
  static const CHAR16* const AS_LETTERS[16] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h",
                                               u"i", u"j", u"k", u"l", u"m", u"n", u"o", u"p"};
  UINTN value;
  if (Digit >= u'0' && Digit <= u'9')
    value = Digit - u'0';
  else if (Digit >= u'a' && Digit <= u'f')
    value = Digit - u'a' + 10;
  else if (Digit >= u'A' && Digit <= u'F')
    value = Digit - u'A' + 10;
  else
    return nullptr;
  return AsDigits ? AS_DIGITS[value] : AS_LETTERS[value];
}

}  // namespace

// The row with the NULL prefix ends the search in MediaPrefix and must stay last.
const MEDIA_PREFIX_ROW MediaPrefixTable[] = {
    {CONSISTENT_MEDIA_UNKNOWN, u"F"},    {CONSISTENT_MEDIA_FLOPPY, u"FP"},
    {CONSISTENT_MEDIA_HARD_DISK, u"HD"}, {CONSISTENT_MEDIA_CD, u"CD"},
    {CONSISTENT_MEDIA_END, nullptr},
};

// Gives NULL for the end marker and for a value without a row, so a caller has to expect it.
const CHAR16* MediaPrefix(CONSISTENT_MEDIA_TYPE Media) {
  for (const MEDIA_PREFIX_ROW* row = MediaPrefixTable; row->Prefix != nullptr; ++row)
    if (row->Media == Media) return row->Prefix;
  return nullptr;
}

// The first row that matches type and subtype is used, and the row with a NULL serializer ends the
// search. A SerializeNothing row adds no text and does not flip the toggle, the same result as for
// a node without a row.
const NODE_SERIALIZER_ROW NodeSerializerTable[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, SerializeNothing},
    {ACPI_DEVICE_PATH, ACPI_DP, SerializeAcpiNode},
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, SerializeAtapiNode},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, SerializeScsiNode},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, SerializeFibreNode},
    {MESSAGING_DEVICE_PATH, MSG_1394_DP, Serialize1394Node},
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, SerializeUsbNode},
    {MESSAGING_DEVICE_PATH, MSG_I2O_DP, SerializeI2oNode},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, SerializeMacNode},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, SerializeIpv4Node},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, SerializeIpv6Node},
    {MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP, SerializeInfinibandNode},
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, SerializeUartNode},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, SerializeVendorNode},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, SerializeLogicalUnitNode},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, SerializeSataNode},
    {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, SerializeNothing},
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, SerializeHardDriveNode},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, SerializeCdromNode},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, SerializeVendorNode},
    {0, 0, nullptr},
};

// Formats into a scratch buffer first, because the length to add is known only afterwards, and
// then grows the text to fit exactly. Returns the new text, which may have moved, so pointers into
// the old one must not be kept. On failure it returns NULL and leaves the Text and Size fields
// unchanged.
CHAR16* AppendFormattedV(GROWING_TEXT* Text, const CHAR16* Format, const FORMAT_ARG* Args,
                         UINTN ArgCount) {
  if (Text == nullptr) return nullptr;
  PoolHolder<CHAR16> scratch(static_cast<CHAR16*>(PoolAllocate(APPEND_SCRATCH_BYTES)));
  if (!scratch) {
    Text->Incomplete = TRUE;
    return nullptr;
  }
  const UINTN added = FormatWideV(scratch.Get(), APPEND_SCRATCH_BYTES, Format, Args, ArgCount);
  const UINTN kept = Text->Text == nullptr ? 0 : WideLength(Text->Text);
  // Size counts bytes with the terminator: 2 characters kept and 3 added need (2 + 3 + 1) * 2 =
  // 12.
  const UINTN new_size = (kept + added + 1) * sizeof(CHAR16);
  auto* grown = static_cast<CHAR16*>(PoolResize(Text->Text, Text->Size, new_size));
  if (grown == nullptr) {
    Text->Incomplete = TRUE;
    return nullptr;
  }
  // Starts on the old terminator and brings the new one along, so the pieces join without a gap.
  CopyBytes(grown + kept, scratch.Get(), (added + 1) * sizeof(CHAR16));
  Text->Text = grown;
  Text->Size = new_size;
  return grown;
}

// Writes Value in base 25 with "a" as zero, so "z" is never used: 24 gives "y", 25 gives "ba" and
// 700 gives "bda" (1 * 625 + 3 * 25 + 0). The result of the append is not passed on; a shortage of
// memory there shows only in Text->Incomplete.
EFI_STATUS AppendLetterNumber(GROWING_TEXT* Text, UINT64 Value) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  // 25^14 exceeds 2^64, so fourteen letters hold any value.
  CHAR16 letters[15];
  UINTN start = 14;
  letters[start] = u'\0';
  // Division yields the lowest digit first, so the buffer is filled from its end. Testing after
  // the step makes zero come out as "a" instead of an empty text.
  do {
    letters[--start] = static_cast<CHAR16>(u'a' + Value % 25);
    Value /= 25;
  } while (Value != 0);
  AppendFormatted(Text, u"%s", static_cast<const CHAR16*>(&letters[start]));
  return EFI_SUCCESS;
}

// Switching notation marks the boundary between neighbouring numbers without a separator. From a
// FALSE toggle, 1 and 12 give "b12" while 11 and 2 give "l2"; plain decimal would give "112" for
// both.
EFI_STATUS AppendAlternatingNumber(CONSISTENT_NAME_CONTEXT* Context, UINT64 Value) {
  if (Context == nullptr) return EFI_INVALID_PARAMETER;
  if (Context->Toggle)
    AppendFormatted(&Context->Text, u"%ld", Value);
  else
    AppendLetterNumber(&Context->Text, Value);
  // Flipped even if the append ran out of memory, so the notation of later groups does not depend
  // on that failure.
  Context->Toggle = !Context->Toggle;
  return EFI_SUCCESS;
}

// Recodes a whole hex text in one notation and then flips the toggle once. "1a" becomes "1610"
// when the toggle is TRUE and "bk" when it is FALSE. An empty text adds nothing but still flips.
EFI_STATUS AppendAlternatingHexText(CONSISTENT_NAME_CONTEXT* Context, const CHAR16* HexText) {
  if (Context == nullptr || HexText == nullptr) return EFI_INVALID_PARAMETER;
  // Two characters per digit at most ("10" to "16").
  PoolHolder<CHAR16> recoded(
      static_cast<CHAR16*>(PoolAllocate((2 * WideLength(HexText) + 1) * sizeof(CHAR16))));
  if (!recoded) {
    Context->Text.Incomplete = TRUE;
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16* next = recoded.Get();
  for (const CHAR16* digit = HexText; *digit != u'\0'; ++digit) {
    const CHAR16* piece = RecodeHexDigit(*digit, Context->Toggle);
    // Characters that are not hex digits are dropped, which is how the hyphens of a GUID text
    // disappear.
    if (piece == nullptr) continue;
    while (*piece != u'\0') *next++ = *piece++;
  }
  *next = u'\0';
  AppendFormatted(&Context->Text, u"%s", static_cast<const CHAR16*>(recoded.Get()));
  Context->Toggle = !Context->Toggle;
  return EFI_SUCCESS;
}

EFI_STATUS AppendGuidText(CONSISTENT_NAME_CONTEXT* Context, const EFI_GUID* Guid) {
  if (Context == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  // A GUID in text form has 36 characters, 32 digits and four hyphens, so 40 places also hold the
  // terminator.
  CHAR16 text[40];
  FormatWide(text, sizeof(text), u"%g", Guid);
  return AppendAlternatingHexText(Context, text);
}

// Replaces the context's earlier text instead of adding to it. Media and Toggle are not reset
// here, so the caller's values decide the notation of the first group and the media kind in force
// at the start.
VOID SerializeDevicePath(CONSISTENT_NAME_CONTEXT* Context, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Context == nullptr) return;
  PoolFree(Context->Text.Text);
  // Reset right after the free, so a path rejected below leaves an empty text and not a pointer to
  // freed memory.
  Context->Text = {};
  // Validate the whole path before serializing any of it, so a fault further on adds nothing.
  if (PathByteSize(Path) == 0) return;
  WalkPathNodes(Path, DEVICE_PATH_MAX_BYTES, [Context](const EFI_DEVICE_PATH_PROTOCOL* Node) {
    for (const NODE_SERIALIZER_ROW* row = NodeSerializerTable; row->Serialize != nullptr; ++row) {
      if (row->Type == PathNodeType(Node) && row->SubType == PathNodeSubType(Node)) {
        row->Serialize(Node, Context);
        // Leaves only the lambda, so it ends the table search for this node and the walk moves on
        // to the next.
        return;
      }
    }
  });
}
