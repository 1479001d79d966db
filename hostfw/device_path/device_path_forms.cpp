// The table of device-path node text forms.
//
// Rows of one node type are tried in order by FindFormForNode, so the named forms (PciRoot,
// UsbMassStorage, VenPcAnsi, VirtualDisk...) come before the general one of their node. The
// named forms are the standard text of those nodes whatever AllowShortcuts says: firmwares print
// "PciRoot(0x0)" in every mode, and tools compare such texts.
#include "hostfw/device_path/device_path_forms.h"

#include <cstring>

#include "hostfw/device_path/device_path_nodes.h"

namespace hostfw {
namespace {

// ---- Field builders --------------------------------------------------------------------------
constexpr FIELD Hex(uint8_t offset, uint8_t size, std::span<const VALUE_NAME> names = {}) {
  // Offsets count from the start of the node, including its four-byte header, so the first byte of
  // a node's own data is at offset 4. Sizes are in bytes.
  return FIELD{FIELD_NUMBER, offset, size, 0, names};
}
constexpr FIELD Dec(uint8_t offset, uint8_t size, std::span<const VALUE_NAME> names = {}) {
  return FIELD{FIELD_NUMBER, offset, size, FIELD_DECIMAL, names};
}
// A number packed inside a larger integer: the integer is shifted right, then masked. With iSCSI
// login options of 0x0802, shift 1 and mask 1 give 1 (CRC32C), shift 3 and mask 1 give 0 (None),
// and shift 11 and mask 3 give 1 (None).
constexpr FIELD Bits(uint8_t offset, uint8_t size, uint8_t shift, uint32_t mask,
                     std::span<const VALUE_NAME> names) {
  return FIELD{FIELD_NUMBER, offset, size, 0, names, shift, mask};
}
// A size of 0 stands for a field of variable length that starts at the offset and may run to the
// end of the node, as in the Uri and Dns rows.
constexpr FIELD Of(FIELD_KIND kind, uint8_t offset, uint8_t size, uint8_t flags = 0) {
  return FIELD{kind, offset, size, flags};
}
constexpr FIELD Guid(uint8_t offset) { return Of(FIELD_GUID, offset, 16); }
constexpr FIELD Ipv4(uint8_t offset) { return Of(FIELD_IPV4, offset, 4); }
constexpr FIELD Ipv6(uint8_t offset) { return Of(FIELD_IPV6, offset, 16); }
constexpr FIELD Literal(const char* word) {
  FIELD field{FIELD_LITERAL};
  field.literal = word;
  return field;
}
// Works on its own copy of the field and adds a flag without touching the others, so wrappers
// nest: FullOnly(Optional(Ipv4(19))) carries both flags.
constexpr FIELD FullOnly(FIELD field) {
  field.flags |= FIELD_FULL_ONLY;
  return field;
}
// Marks a field that a shorter node may lack; FieldPresent decides from the node's length. Fields
// without this flag count as present, so the row's minimum length has to cover them.
constexpr FIELD Optional(FIELD field) {
  field.flags |= FIELD_OPTIONAL;
  return field;
}
// Vendor data: hex bytes after the GUID, shown only when there are some.
constexpr FIELD VendorData() { return Optional(Of(FIELD_BYTES, 20, 0)); }

// A condition for choosing the row: FindFormForNode passes over the row when the node holds
// another value here.
constexpr CONSTANT Is(uint8_t offset, uint8_t size, uint64_t value) {
  return CONSTANT{offset, size, value};
}
// The value stays 0 and is not looked at, because ConstantHolds compares the GUID whenever the
// pointer is set.
constexpr CONSTANT IsGuid(uint8_t offset, const EFI_GUID& guid) {
  return CONSTANT{offset, 16, 0, &guid};
}
// Unlike Is, this does not take part in matching. A hard-drive node with an MBR signature gets the
// MBR row whatever its byte 40 holds; the row merely records which value belongs there, as the
// text does not show that byte.
constexpr CONSTANT Builds(uint8_t offset, uint8_t size, uint64_t value) {
  return CONSTANT{offset, size, value, nullptr, true};
}

// ---- Names of values -------------------------------------------------------------------------
constexpr VALUE_NAME PRIMARY_SECONDARY[] = {{0, "Primary"}, {1, "Secondary"}};
constexpr VALUE_NAME MASTER_SLAVE[] = {{0, "Master"}, {1, "Slave"}};
constexpr VALUE_NAME IP_PROTOCOLS[] = {{6, "TCP"}, {17, "UDP"}};
constexpr VALUE_NAME IPV4_ADDRESS_TYPES[] = {{0, "DHCP"}, {1, "Static"}};
constexpr VALUE_NAME IPV6_ADDRESS_ORIGINS[] = {
    {0, "Static"}, {1, "StatelessAutoConfigure"}, {2, "StatefulAutoConfigure"}};
// Only 0 has a word; other baud rates and data bits have no entry here and remain numbers.
constexpr VALUE_NAME UART_DEFAULT[] = {{0, "DEFAULT"}};
constexpr VALUE_NAME UART_PARITY[] = {{0, "D"}, {1, "N"}, {2, "E"}, {3, "O"}, {4, "M"}, {5, "S"}};
constexpr VALUE_NAME UART_STOP_BITS[] = {{0, "D"}, {1, "1"}, {2, "1.5"}, {3, "2"}};
constexpr VALUE_NAME FLOW_CONTROL[] = {{0, "None"}, {1, "Hardware"}, {2, "XonXoff"}};
constexpr VALUE_NAME ISCSI_DIGEST[] = {{0, "None"}, {1, "CRC32C"}};
// Login option bits 11 and 12: no authentication, one-way CHAP, or (neither) mutual CHAP.
constexpr VALUE_NAME ISCSI_AUTHENTICATION[] = {{0, "CHAP_BI"}, {1, "None"}, {2, "CHAP_UNI"}};
constexpr VALUE_NAME ISCSI_PROTOCOL[] = {{0, "TCP"}};
// Device types outside this list have no word and remain numbers.
constexpr VALUE_NAME BBS_DEVICE_TYPES[] = {{1, "Floppy"}, {2, "HD"},  {3, "CDROM"},
                                           {4, "PCMCIA"}, {5, "USB"}, {6, "Network"}};

// ---- GUIDs of named nodes that include/uefi does not define ----------------------------------
constexpr EFI_GUID DEBUG_PORT_GUID = {
    0xeba4e8d2, 0x3858, 0x41ec, {0xa2, 0x81, 0x26, 0x47, 0xba, 0x96, 0x60, 0xd0}};
constexpr EFI_GUID VIRTUAL_DISK_GUID = {
    0x77ab535a, 0x45fc, 0x624b, {0x55, 0x60, 0xf7, 0xb2, 0x81, 0xd1, 0xf9, 0x6e}};
constexpr EFI_GUID VIRTUAL_CD_GUID = {
    0x3d5abd30, 0x4175, 0x87ce, {0x6d, 0x64, 0xd2, 0xad, 0xe5, 0x23, 0xc4, 0xbb}};
constexpr EFI_GUID PERSISTENT_VIRTUAL_DISK_GUID = {
    0x5cea02c9, 0x4d07, 0x69d3, {0x26, 0x9f, 0x44, 0x96, 0xfb, 0xe0, 0x96, 0xf9}};
constexpr EFI_GUID PERSISTENT_VIRTUAL_CD_GUID = {
    0x08018188, 0x42cd, 0xbb48, {0x10, 0x0f, 0x53, 0x87, 0xd5, 0x3d, 0xed, 0x3d}};

constexpr UINT8 HW = HARDWARE_DEVICE_PATH;
constexpr UINT8 ACPI = ACPI_DEVICE_PATH;
constexpr UINT8 MSG = MESSAGING_DEVICE_PATH;
constexpr UINT8 MEDIA = MEDIA_DEVICE_PATH;
constexpr UINT8 BBS = BBS_DEVICE_PATH;

// USB class nodes: vendor, product, [class,] sub-class, protocol.
#define USB_CLASS_FORM(name, device_class) \
  { \
    name, MSG, MSG_USB_CLASS_DP, 11, {Hex(4, 2), Hex(6, 2), Hex(9, 1), Hex(10, 1)}, { \
      Is(8, 1, device_class) \
    } \
  }
// Here the class is fixed at 0xFE and the sub-class selects the name, so neither is a field of the
// text. A 0xFE node with a sub-class not listed, such as 0x04, falls through to the general
// UsbClass row.
#define USB_SUBCLASS_FORM(name, subclass) \
  { \
    name, MSG, MSG_USB_CLASS_DP, 11, {Hex(4, 2), Hex(6, 2), Hex(10, 1)}, { \
      Is(8, 1, 0xFE), Is(9, 1, subclass) \
    } \
  }
// The two 64-bit numbers at 4 and 12 come first, then the GUID at 20 and the 16-bit number at 36,
// which ends the 38 bytes. The GUID is left out of the fields because the name already implies it;
// the general RamDisk row has to show it.
#define RAM_DISK_FORM(name, guid) \
  { \
    name, MEDIA, MEDIA_RAM_DISK_DP, 38, {Hex(4, 8), Hex(12, 8), Dec(36, 2)}, { IsGuid(20, guid) } \
  }
// The hardware ID at offset 4 picks the name and only the number at offset 8 is shown: an ID of
// PNP0A03 with a 0 there is PciRoot(0x0).
#define ACPI_NAMED_FORM(name, pnp) \
  { \
    name, ACPI, ACPI_DP, 12, {Hex(8, 4)}, { Is(4, 4, EISA_PNP_ID(pnp)) } \
  }
// The GUID is the whole content, so there are no fields. A vendor node with any other GUID goes on
// to a later row, in the end to VenMsg.
#define VENDOR_NAMED_FORM(name, guid) \
  { \
    name, MSG, MSG_VENDOR_DP, 20, {}, { IsGuid(4, guid) } \
  }

// Each row gives the name, type, subtype, full length, fields, constants, codec and, where shorter
// nodes are accepted, the minimum length. Fields stand in the order of the text, not of the bytes:
// a PCI node with 2 in byte 4 and 0x1F in byte 5 is Pci(0x1F,0x2). A new named row must go above
// the general row of its subtype, or FindFormForNode will never reach it. The third HD row, for
// one, has no constants and takes the signature types that the MBR and GPT rows refuse.
constexpr NODE_FORM FORMS[] = {
    // Hardware
    {"Pci", HW, HW_PCI_DP, 6, {Hex(5, 1), Hex(4, 1)}},
    {"PcCard", HW, HW_PCCARD_DP, 5, {Hex(4, 1)}},
    {"MemoryMapped", HW, HW_MEMMAP_DP, 24, {Hex(4, 4), Hex(8, 8), Hex(16, 8)}},
    {"VenHw", HW, HW_VENDOR_DP, 20, {Guid(4), VendorData()}},
    {"Ctrl", HW, HW_CONTROLLER_DP, 8, {Hex(4, 4)}},
    {"BMC", HW, HW_BMC_DP, 13, {Hex(4, 1), Hex(5, 8)}},

    // ACPI
    ACPI_NAMED_FORM("PciRoot", 0x0A03),
    ACPI_NAMED_FORM("PcieRoot", 0x0A08),
    ACPI_NAMED_FORM("Floppy", 0x0604),
    ACPI_NAMED_FORM("Keyboard", 0x0301),
    ACPI_NAMED_FORM("Serial", 0x0501),
    ACPI_NAMED_FORM("ParallelPort", 0x0401),
    {"Acpi", ACPI, ACPI_DP, 12, {Of(FIELD_EISA_ID, 4, 4), Hex(8, 4)}},
    {"AcpiEx", ACPI, ACPI_EXTENDED_DP, 19, {}, {}, CODEC_ACPI_EX},
    {"AcpiExp", ACPI, ACPI_EXTENDED_DP, 19, {}, {}, CODEC_ACPI_EXP},
    {"AcpiAdr", ACPI, ACPI_ADR_DP, 8, {Of(FIELD_ADR_LIST, 4, 0)}},

    // Messaging
    {"Ata",
     MSG,
     MSG_ATAPI_DP,
     8,
     {FullOnly(Hex(4, 1, PRIMARY_SECONDARY)), FullOnly(Hex(5, 1, MASTER_SLAVE)), Hex(6, 2)}},
    {"Scsi", MSG, MSG_SCSI_DP, 8, {Hex(4, 2), Hex(6, 2)}},
    {"Fibre", MSG, MSG_FIBRECHANNEL_DP, 24, {Hex(8, 8), Hex(16, 8)}},
    {"FibreEx",
     MSG,
     MSG_FIBRECHANNELEX_DP,
     24,
     {Of(FIELD_BYTES, 8, 8, FIELD_HEX_PREFIX), Of(FIELD_BYTES, 16, 8, FIELD_HEX_PREFIX)}},
    {"I1394", MSG, MSG_1394_DP, 16, {Of(FIELD_HEX_DIGITS, 8, 8)}},
    {"USB", MSG, MSG_USB_DP, 6, {Hex(4, 1), Hex(5, 1)}},
    {"I2O", MSG, MSG_I2O_DP, 8, {Hex(4, 4)}},
    {"Infiniband",
     MSG,
     MSG_INFINIBAND_DP,
     48,
     {Hex(4, 4), Guid(8), Hex(24, 8), Hex(32, 8), Hex(40, 8)}},
    VENDOR_NAMED_FORM("VenPcAnsi", EFI_PC_ANSI_GUID),
    VENDOR_NAMED_FORM("VenVt100", EFI_VT_100_GUID),
    VENDOR_NAMED_FORM("VenVt100Plus", EFI_VT_100_PLUS_GUID),
    VENDOR_NAMED_FORM("VenUtf8", EFI_VT_UTF8_GUID),
    VENDOR_NAMED_FORM("DebugPort", DEBUG_PORT_GUID),
    {"UartFlowCtrl",
     MSG,
     MSG_VENDOR_DP,
     24,
     {Hex(20, 4, FLOW_CONTROL)},
     {IsGuid(4, DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL)}},
    {"SAS",
     MSG,
     MSG_VENDOR_DP,
     44,
     {Hex(24, 8), Hex(32, 8), Hex(42, 2), Of(FIELD_SAS_TOPOLOGY, 40, 2), Hex(20, 4)},
     {IsGuid(4, EFI_SAS_DEVICE_PATH_GUID)}},
    {"VenMsg", MSG, MSG_VENDOR_DP, 20, {Guid(4), VendorData()}},
    {"MAC", MSG, MSG_MAC_ADDR_DP, 37, {Of(FIELD_MAC, 4, 33), Hex(36, 1)}},
    // The ports are not part of the text.
    {"IPv4",
     MSG,
     MSG_IPv4_DP,
     27,
     {Ipv4(8), FullOnly(Hex(16, 2, IP_PROTOCOLS)), FullOnly(Hex(18, 1, IPV4_ADDRESS_TYPES)),
      FullOnly(Ipv4(4)), FullOnly(Optional(Ipv4(19))), FullOnly(Optional(Ipv4(23)))},
     {},
     CODEC_FIELDS,
     19},
    {"IPv6",
     MSG,
     MSG_IPv6_DP,
     60,
     {Ipv6(20), FullOnly(Hex(40, 2, IP_PROTOCOLS)), FullOnly(Hex(42, 1, IPV6_ADDRESS_ORIGINS)),
      FullOnly(Ipv6(4)), FullOnly(Optional(Hex(43, 1))), FullOnly(Optional(Ipv6(44)))},
     {},
     CODEC_FIELDS,
     43},
    {"Uart",
     MSG,
     MSG_UART_DP,
     19,
     {Dec(8, 8, UART_DEFAULT), Dec(16, 1, UART_DEFAULT), Hex(17, 1, UART_PARITY),
      Hex(18, 1, UART_STOP_BITS)}},
    USB_CLASS_FORM("UsbAudio", 0x01),
    USB_CLASS_FORM("UsbCDCControl", 0x02),
    USB_CLASS_FORM("UsbHID", 0x03),
    USB_CLASS_FORM("UsbImage", 0x06),
    USB_CLASS_FORM("UsbPrinter", 0x07),
    USB_CLASS_FORM("UsbMassStorage", 0x08),
    USB_CLASS_FORM("UsbHub", 0x09),
    USB_CLASS_FORM("UsbCDCData", 0x0A),
    USB_CLASS_FORM("UsbSmartCard", 0x0B),
    USB_CLASS_FORM("UsbVideo", 0x0E),
    USB_CLASS_FORM("UsbDiagnostic", 0xDC),
    USB_CLASS_FORM("UsbWireless", 0xE0),
    USB_SUBCLASS_FORM("UsbDeviceFirmwareUpdate", 0x01),
    USB_SUBCLASS_FORM("UsbIrdaBridge", 0x02),
    USB_SUBCLASS_FORM("UsbTestAndMeasurement", 0x03),
    {"UsbClass",
     MSG,
     MSG_USB_CLASS_DP,
     11,
     {Hex(4, 2), Hex(6, 2), Hex(8, 1), Hex(9, 1), Hex(10, 1)}},
    {"UsbWwid",
     MSG,
     MSG_USB_WWID_DP,
     10,
     {Hex(6, 2), Hex(8, 2), Hex(4, 2), Of(FIELD_UCS2, 10, 0, FIELD_QUOTED)}},
    {"Unit", MSG, MSG_DEVICE_LOGICAL_UNIT_DP, 5, {Hex(4, 1)}},
    {"Sata", MSG, MSG_SATA_DP, 10, {Hex(4, 2), Hex(6, 2), Hex(8, 2)}},
    {"iSCSI",
     MSG,
     MSG_ISCSI_DP,
     18,
     {Of(FIELD_ASCII, 18, 0), Hex(16, 2), Of(FIELD_BYTES, 8, 8, FIELD_HEX_PREFIX),
      Bits(6, 2, 1, 1, ISCSI_DIGEST), Bits(6, 2, 3, 1, ISCSI_DIGEST),
      Bits(6, 2, 11, 3, ISCSI_AUTHENTICATION), Hex(4, 2, ISCSI_PROTOCOL)}},
    {"Vlan", MSG, MSG_VLAN_DP, 6, {Dec(4, 2)}},
    {"SasEx",
     MSG,
     MSG_SASEX_DP,
     24,
     {Of(FIELD_BYTES, 4, 8, FIELD_HEX_PREFIX), Of(FIELD_BYTES, 12, 8, FIELD_HEX_PREFIX), Hex(22, 2),
      Of(FIELD_SAS_TOPOLOGY, 20, 2)}},
    {"NVMe", MSG, MSG_NVME_NAMESPACE_DP, 16, {Hex(4, 4), Of(FIELD_EUI64, 8, 8)}},
    {"Uri", MSG, MSG_URI_DP, 4, {Of(FIELD_ASCII, 4, 0)}},
    {"UFS", MSG, MSG_UFS_DP, 6, {Hex(4, 1), Hex(5, 1)}},
    {"SD", MSG, MSG_SD_DP, 5, {Hex(4, 1)}},
    {"Bluetooth", MSG, MSG_BLUETOOTH_DP, 10, {Of(FIELD_BYTES, 4, 6)}},
    {"Wi-Fi", MSG, MSG_WIFI_DP, 36, {Of(FIELD_ASCII, 4, 32)}},
    {"eMMC", MSG, MSG_EMMC_DP, 5, {Hex(4, 1)}},
    {"BluetoothLE", MSG, MSG_BLUETOOTH_LE_DP, 11, {Of(FIELD_BYTES, 4, 6), Hex(10, 1)}},
    {"Dns", MSG, MSG_DNS_DP, 5, {Of(FIELD_DNS_LIST, 4, 0)}},
    {"NVDIMM", MSG, MSG_NVDIMM_NAMESPACE_DP, 20, {Guid(4)}},

    // Media
    {"HD",
     MEDIA,
     MEDIA_HARDDRIVE_DP,
     42,
     {Dec(4, 4), Literal("MBR"), Of(FIELD_HEX_DIGITS, 24, 4, FIELD_HEX_PREFIX), Hex(8, 8),
      Hex(16, 8)},
     {Is(41, 1, SIGNATURE_TYPE_MBR), Builds(40, 1, MBR_TYPE_PCAT)}},
    {"HD",
     MEDIA,
     MEDIA_HARDDRIVE_DP,
     42,
     {Dec(4, 4), Literal("GPT"), Guid(24), Hex(8, 8), Hex(16, 8)},
     {Is(41, 1, SIGNATURE_TYPE_GUID), Builds(40, 1, MBR_TYPE_EFI_PARTITION_TABLE_HEADER)}},
    {"HD",
     MEDIA,
     MEDIA_HARDDRIVE_DP,
     42,
     {Dec(4, 4), Dec(41, 1), Literal("0"), Hex(8, 8), Hex(16, 8)}},
    {"CDROM", MEDIA, MEDIA_CDROM_DP, 24, {Hex(4, 4), FullOnly(Hex(8, 8)), FullOnly(Hex(16, 8))}},
    {"VenMedia", MEDIA, MEDIA_VENDOR_DP, 20, {Guid(4), VendorData()}},
    {"", MEDIA, MEDIA_FILEPATH_DP, 4, {}, {}, CODEC_FILE_PATH},
    {"Media", MEDIA, MEDIA_PROTOCOL_DP, 20, {Guid(4)}},
    {"FvFile", MEDIA, MEDIA_PIWG_FW_FILE_DP, 20, {Guid(4)}},
    {"Fv", MEDIA, MEDIA_PIWG_FW_VOL_DP, 20, {Guid(4)}},
    {"Offset", MEDIA, MEDIA_RELATIVE_OFFSET_RANGE_DP, 24, {Hex(8, 8), Hex(16, 8)}},
    RAM_DISK_FORM("VirtualDisk", VIRTUAL_DISK_GUID),
    RAM_DISK_FORM("VirtualCD", VIRTUAL_CD_GUID),
    RAM_DISK_FORM("PersistentVirtualDisk", PERSISTENT_VIRTUAL_DISK_GUID),
    RAM_DISK_FORM("PersistentVirtualCD", PERSISTENT_VIRTUAL_CD_GUID),
    {"RamDisk", MEDIA, MEDIA_RAM_DISK_DP, 38, {Hex(4, 8), Hex(12, 8), Dec(36, 2), Guid(20)}},

    // BIOS boot specification
    {"BBS",
     BBS,
     BBS_BBS_DP,
     8,
     {Hex(4, 2, BBS_DEVICE_TYPES), Of(FIELD_ASCII, 8, 0, FIELD_NUL_ENDED), FullOnly(Hex(6, 2))}},

    // Any node by its numbers; read only, FindFormForNode's callers fall back to "Path".
    {"Path", 0, 0, 4, {}, {}, CODEC_GENERIC},
    {"HardwarePath", HW, 0, 4, {}, {}, CODEC_GENERIC},
    {"AcpiPath", ACPI, 0, 4, {}, {}, CODEC_GENERIC},
    {"Msg", MSG, 0, 4, {}, {}, CODEC_GENERIC},
    {"MediaPath", MEDIA, 0, 4, {}, {}, CODEC_GENERIC},
    {"BbsPath", BBS, 0, 4, {}, {}, CODEC_GENERIC},
};

#undef USB_CLASS_FORM
#undef USB_SUBCLASS_FORM
#undef RAM_DISK_FORM
#undef ACPI_NAMED_FORM
#undef VENDOR_NAMED_FORM

// Does no length check of its own: the caller must already know that the node reaches past the
// constant. FindFormForNode ensures this by testing the row's minimum length first, so a row's
// constants must lie within that length.
bool ConstantHolds(const CONSTANT& constant, const uint8_t* node) {
  if (constant.guid != nullptr) return std::memcmp(node + constant.offset, constant.guid, 16) == 0;
  return ReadLe(node + constant.offset, constant.size) == constant.value;
}

}  // namespace

std::span<const NODE_FORM> NodeForms() { return FORMS; }

// Returns the first row that fits, or null. The length includes the header and is a lower bound,
// so longer nodes match too. A vendor node with the UART flow control GUID but only 20 bytes
// misses the 24-byte UartFlowCtrl row and becomes VenMsg. The type and subtype are read before the
// length is compared, so at least those two bytes must be readable.
const NODE_FORM* FindFormForNode(const uint8_t* node, size_t length) {
  for (const NODE_FORM& form : FORMS) {
    // AcpiEx and AcpiExp describe the same node type, and a node is given the AcpiEx row. In the
    // generic rows a zero type or subtype is a placeholder, not a value to compare with a node.
    if (form.codec == CODEC_ACPI_EXP || form.codec == CODEC_GENERIC) continue;
    // Only the IPv4 and IPv6 rows set a minimum. An IPv4 node may have 19 bytes instead of 27,
    // because the two addresses from offset 19 on are optional fields.
    size_t shortest = form.min_length != 0 ? form.min_length : form.length;
    if (form.type != node[0] || form.subtype != node[1] || length < shortest) continue;
    bool holds = true;
    // All matching constants must hold. An entry of size 0 is an unused slot, and build-only
    // entries say nothing about whether the node fits.
    for (const CONSTANT& constant : form.constants)
      if (constant.size != 0 && !constant.build_only && !ConstantHolds(constant, node))
        holds = false;
    if (holds) return &form;
  }
  return nullptr;
}

// Readers of a node must ask this before touching an optional field, since the row may have
// matched a node that ends earlier. In an IPv4 node of 23 bytes the address at 19 is present (19 +
// 4 is 23) and the one at 23 is not (it needs 27).
bool FieldPresent(const FIELD& field, size_t length) {
  if (!(field.flags & FIELD_OPTIONAL)) return true;
  // A field of variable length is present as soon as it has one byte: vendor data at offset 20 is
  // absent from a 20-byte node and present in one of 21.
  return field.size != 0 ? size_t(field.offset) + field.size <= length : length > field.offset;
}

// Three letters of five bits each ('A' is 1) in the low 15 bits, the product number above.
bool EisaIdText(uint32_t id, char text[8]) {
  // The first letter is in the highest five bits. For 0x0A0341D0 the low half 0x41D0 splits into
  // 16, 14 and 16, that is P, N and P, and the high half gives 0A03.
  const unsigned letters[3] = {(id >> 10) & 0x1F, (id >> 5) & 0x1F, id & 0x1F};
  // Bit 15 belongs to no letter, so an ID that has it set could not be rebuilt from its text and
  // is refused.
  if (id & 0x8000) return false;
  // Five bits can also hold 0 and 27 to 31, which are not letters. Both refusals come before the
  // first write, so the caller's buffer is unchanged on failure.
  for (unsigned letter : letters)
    if (letter < 1 || letter > 26) return false;
  static const char HEX[] = "0123456789ABCDEF";
  // '@' is the character just before 'A', so adding 1 gives 'A' and adding 26 gives 'Z'.
  for (int i = 0; i < 3; ++i) text[i] = char('@' + letters[i]);
  // The highest digit comes first, with shifts of 28, 24, 20 and 16.
  for (int i = 0; i < 4; ++i) text[3 + i] = HEX[(id >> (28 - 4 * i)) & 0xF];
  text[7] = 0;
  return true;
}

// The reverse of EisaIdText. It takes exactly three letters and four hex digits in either case,
// and writes the ID only on success. "PNP0A03" gives 0x4000, 0x1C0 and 0x10 for the letters,
// together 0x41D0, and with the product number above them 0x0A0341D0.
bool ParseEisaId(std::string_view text, uint32_t* id) {
  if (text.size() != 7) return false;
  uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    char c = text[i];
    // Lower-case ASCII letters lie 32 above their capitals; folding them here leaves a single
    // range to check.
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c < 'A' || c > 'Z') return false;
    // Shifts of 10, 5 and 0 put the first letter highest, where EisaIdText looks for it.
    value |= uint32_t(c - '@') << (10 - 5 * i);
  }
  uint32_t product = 0;
  for (int i = 3; i < 7; ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
    if (digit < 0) return false;
    // Four digits fill exactly 16 bits, so moving the product number up by 16 afterwards loses
    // nothing and leaves the letters' half free.
    product = (product << 4) | uint32_t(digit);
  }
  *id = (product << 16) | value;
  return true;
}

}  // namespace hostfw
