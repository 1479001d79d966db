// Device paths: the generic node header, every node type and sub-type, and the node records.
//
// Nodes sit back to back at any byte offset, so every node record is packed; read multi-byte
// fields of a node in place only through these packed types. Nodes whose tail is variable (names,
// strings, vendor data) declare the fixed part; the SIZE_OF_... constants give its length where
// the record ends in a one-element array.
#pragma once

#include "uefi/base.h"

// Describes the byte layout of device paths, the chains of variable-length nodes that say where a
// device or file is found. A reader starts at the generic header, picks a record from Type and
// SubType together, casts the node to that record, and steps forward by Length until it meets an
// end node. Vendor nodes need one more step, a comparison of their GUID. The records carry no
// behaviour; the assertions at the bottom hold each layout to the sizes and offsets that firmware
// and stored paths use.
inline constexpr EFI_GUID EFI_DEVICE_PATH_PROTOCOL_GUID = {
    0x09576e91, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

// ---- Network address types that nodes carry --------------------------------------------------
struct EFI_MAC_ADDRESS {
  // Fixed at 32 bytes whatever the length of the real address, so a 6-byte Ethernet address uses
  // only the front of the array.
  UINT8 Addr[32];
};
struct EFI_IPv4_ADDRESS {
  UINT8 Addr[4];
};
struct EFI_IPv6_ADDRESS {
  UINT8 Addr[16];
};
// Takes 16 bytes for either family, so an IPv4 address uses only the first 4. It is declared
// outside the packed region and keeps the 4-byte alignment of its UINT32 array; copy it out of a
// node rather than pointing at it there.
union EFI_IP_ADDRESS {
  UINT32 Addr[4];
  EFI_IPv4_ADDRESS v4;
  EFI_IPv6_ADDRESS v6;
};

// ---- Node types ------------------------------------------------------------------------------
inline constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
inline constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
inline constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
inline constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
inline constexpr UINT8 BBS_DEVICE_PATH = 0x05;
inline constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7f;

// Hardware sub-types
inline constexpr UINT8 HW_PCI_DP = 0x01;
inline constexpr UINT8 HW_PCCARD_DP = 0x02;
inline constexpr UINT8 HW_MEMMAP_DP = 0x03;
inline constexpr UINT8 HW_VENDOR_DP = 0x04;
inline constexpr UINT8 HW_CONTROLLER_DP = 0x05;
inline constexpr UINT8 HW_BMC_DP = 0x06;

// ACPI sub-types
inline constexpr UINT8 ACPI_DP = 0x01;
inline constexpr UINT8 ACPI_EXTENDED_DP = 0x02;
inline constexpr UINT8 ACPI_ADR_DP = 0x03;
inline constexpr UINT8 ACPI_NVDIMM_DP = 0x04;

// Messaging sub-types
inline constexpr UINT8 MSG_ATAPI_DP = 0x01;
inline constexpr UINT8 MSG_SCSI_DP = 0x02;
inline constexpr UINT8 MSG_FIBRECHANNEL_DP = 0x03;
inline constexpr UINT8 MSG_1394_DP = 0x04;
inline constexpr UINT8 MSG_USB_DP = 0x05;
inline constexpr UINT8 MSG_I2O_DP = 0x06;
// The values jump from 0x06 to 0x09 here, so a table indexed by messaging sub-type must allow for
// holes.
inline constexpr UINT8 MSG_INFINIBAND_DP = 0x09;
// This one sub-type covers several layouts, among them UART flow control and SAS; only the GUID
// after the header tells them apart.
inline constexpr UINT8 MSG_VENDOR_DP = 0x0a;
inline constexpr UINT8 MSG_MAC_ADDR_DP = 0x0b;
inline constexpr UINT8 MSG_IPv4_DP = 0x0c;
inline constexpr UINT8 MSG_IPv6_DP = 0x0d;
inline constexpr UINT8 MSG_UART_DP = 0x0e;
inline constexpr UINT8 MSG_USB_CLASS_DP = 0x0f;
inline constexpr UINT8 MSG_USB_WWID_DP = 0x10;
inline constexpr UINT8 MSG_DEVICE_LOGICAL_UNIT_DP = 0x11;
inline constexpr UINT8 MSG_SATA_DP = 0x12;
inline constexpr UINT8 MSG_ISCSI_DP = 0x13;
inline constexpr UINT8 MSG_VLAN_DP = 0x14;
inline constexpr UINT8 MSG_FIBRECHANNELEX_DP = 0x15;
inline constexpr UINT8 MSG_SASEX_DP = 0x16;
inline constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
inline constexpr UINT8 MSG_URI_DP = 0x18;
inline constexpr UINT8 MSG_UFS_DP = 0x19;
inline constexpr UINT8 MSG_SD_DP = 0x1a;
inline constexpr UINT8 MSG_BLUETOOTH_DP = 0x1b;
inline constexpr UINT8 MSG_WIFI_DP = 0x1c;
inline constexpr UINT8 MSG_EMMC_DP = 0x1d;
inline constexpr UINT8 MSG_BLUETOOTH_LE_DP = 0x1e;
inline constexpr UINT8 MSG_DNS_DP = 0x1f;
inline constexpr UINT8 MSG_NVDIMM_NAMESPACE_DP = 0x20;
inline constexpr UINT8 MSG_REST_SERVICE_DP = 0x21;
inline constexpr UINT8 MSG_NVME_OF_NAMESPACE_DP = 0x22;

// Media sub-types
inline constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
inline constexpr UINT8 MEDIA_CDROM_DP = 0x02;
inline constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
inline constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
inline constexpr UINT8 MEDIA_PROTOCOL_DP = 0x05;
inline constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;
inline constexpr UINT8 MEDIA_PIWG_FW_VOL_DP = 0x07;
inline constexpr UINT8 MEDIA_RELATIVE_OFFSET_RANGE_DP = 0x08;
inline constexpr UINT8 MEDIA_RAM_DISK_DP = 0x09;

// BIOS boot specification sub-types
inline constexpr UINT8 BBS_BBS_DP = 0x01;

// End sub-types
inline constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;
// Closes one instance of a multi-instance path, with another instance following, whereas the 0xff
// sub-type closes the whole path. A walk that tests only for type 0x7f would stop at the first
// instance.
inline constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

// ---- ACPI identifiers ------------------------------------------------------------------------
// A compressed EISA id: "PNP" in the low 16 bits, the product number in the high 16 bits.
inline constexpr UINT32 PNP_EISA_ID_CONST = 0x41d0;
// An id belongs to the PNP vendor when (id & PNP_EISA_ID_MASK) == PNP_EISA_ID_CONST.
inline constexpr UINT32 PNP_EISA_ID_MASK = 0xffff;
// Moves the product number above the vendor code: 0x0a03 becomes 0x0a030000, then 0x0a0341d0. Only
// the low 16 bits of the argument survive the shift.
constexpr UINT32 EISA_PNP_ID(UINT32 PnpId) { return (PnpId << 16) | PNP_EISA_ID_CONST; }
// Gives the same value as EISA_PNP_ID, so ids built with either one compare equal.
constexpr UINT32 EFI_PNP_ID(UINT32 PnpId) { return EISA_PNP_ID(PnpId); }
// Reverses EISA_PNP_ID, turning 0x0a0341d0 back into 0x0a03. The vendor half is lost, so check it
// with the mask first if ids from other vendors can occur.
constexpr UINT32 EISA_ID_TO_NUM(UINT32 Id) { return Id >> 16; }

// ---- Vendor GUIDs that name standard nodes ---------------------------------------------------
inline constexpr EFI_GUID EFI_PC_ANSI_GUID = {
    0xe0c14753, 0xf9be, 0x11d2, {0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID EFI_VT_100_GUID = {
    0xdfa66065, 0xb419, 0x11d3, {0x9a, 0x2d, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID EFI_VT_100_PLUS_GUID = {
    0x7baec70b, 0x57e0, 0x4c76, {0x8e, 0x87, 0x2f, 0x9e, 0x28, 0x08, 0x83, 0x43}};
inline constexpr EFI_GUID EFI_VT_UTF8_GUID = {
    0xad15a0d6, 0x8bec, 0x4acf, {0xa0, 0x73, 0xd0, 0x1d, 0xe7, 0x7e, 0x2d, 0x88}};
inline constexpr EFI_GUID DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL = {
    0x37499a9d, 0x542f, 0x4c89, {0xa0, 0x26, 0x35, 0xda, 0x14, 0x20, 0x94, 0xe4}};
inline constexpr EFI_GUID EFI_SAS_DEVICE_PATH_GUID = {
    0xd487ddb4, 0x008b, 0x11d9, {0xaf, 0xdc, 0x00, 0x10, 0x83, 0xff, 0xca, 0x4d}};

// ---- Node records ----------------------------------------------------------------------------
#pragma pack(push, 1)

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  // Has meaning only together with Type, because the numbering restarts for each type: 0x01 is PCI
  // under hardware, ATAPI under messaging and a hard drive under media.
  UINT8 SubType;
  // Kept as two bytes so that it can be read at any address: Length[0] | (Length[1] << 8), so a
  // 42-byte node stores 0x2a, 0x00. The next node begins this many bytes after the start of this
  // one. A value below 4 cannot cover the header, and zero would keep a walk on the same node
  // forever, so check it before stepping.
  UINT8 Length[2];  // Length of this node in bytes, header included, little-endian
};
typedef EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH;

// Hardware
struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Function comes before Device, the reverse of the usual device.function notation: 1f.2 is
  // stored as 0x02, 0x1f. Mind this order in positional initialisers.
  UINT8 Function;
  UINT8 Device;
};

struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  // Offset 8 within the node does not make this field aligned, since the node itself may start at
  // any byte.
  UNALIGNED_UINT64 StartingAddress;
  UNALIGNED_UINT64 EndingAddress;
};

// Shared by the hardware, messaging and media vendor nodes; vendor data follows.
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Vendor data starts at offset 20, so its size is Length - 20, which is zero for a node that
  // carries the GUID alone.
  EFI_GUID Guid;
};

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};

struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  // A 64-bit address held as bytes; it starts at offset 5, so copy it out instead of casting to an
  // integer pointer.
  UINT8 BaseAddress[8];
};

// ACPI
struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Holds a compressed EISA id, so compare it with EISA_PNP_ID(0x0a03) and not with the bare
  // product number 0x0a03.
  UINT32 HID;
  UINT32 UID;
};

// HIDSTR, UIDSTR and CIDSTR follow as three NUL-terminated CHAR8 strings.
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  // The strings start right after this field, at offset 16. An empty string still occupies its
  // NUL, so a node with three empty strings is 19 bytes long.
  UINT32 CID;
};

// Further _ADR values may follow.
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // The first value only; the node holds (Length - 4) / 4 of them, so a Length of 12 means two.
  UINT32 ADR;
};

struct ACPI_NVDIMM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NFITDeviceHandle;
};

// Messaging
struct ATAPI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT16 Lun;
};

struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;
  UINT16 Lun;
};

struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UNALIGNED_UINT64 WWN;
  UNALIGNED_UINT64 Lun;
};

struct FIBRECHANNELEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  // Same offsets and total size as FIBRECHANNEL_DEVICE_PATH, but held as byte arrays. Loading one
  // as a UINT64 on a little-endian machine would reverse its byte order, so the two records are
  // not interchangeable.
  UINT8 WWN[8];
  UINT8 Lun[8];
};

struct F1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  // A 64-bit identifier, not an EFI_GUID, despite the field name.
  UNALIGNED_UINT64 Guid;
};

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};

struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};

// The serial number follows as CHAR16 without a terminator.
struct USB_WWID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Two bytes wide here but one byte in USB_DEVICE_PATH. The serial number begins at offset 10 and
  // has (Length - 10) / 2 characters; with no terminator, that count is its only bound.
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
};

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
};
// PortMultiplierPortNumber when the device is attached directly to the HBA port.
inline constexpr UINT16 SATA_HBA_DIRECT_CONNECT_FLAG = 0x8000;

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Tid;
};

struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_MAC_ADDRESS MacAddress;
  UINT8 IfType;
};

struct IPv4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  BOOLEAN StaticIpAddress;
  // The one-byte flag before it puts this address at the odd offset 19: 4 header, 8 for two
  // addresses, 6 for three UINT16 fields and 1 for the flag. Without packing it would still land
  // there, but the UINT16 fields would force a trailing pad byte.
  EFI_IPv4_ADDRESS GatewayIpAddress;
  EFI_IPv4_ADDRESS SubnetMask;
};

struct IPv6_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv6_ADDRESS LocalIpAddress;
  EFI_IPv6_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 IpAddressOrigin;
  UINT8 PrefixLength;
  // Offset 44: 4 header, 32 for two addresses, 6 for ports and protocol, then two single bytes.
  EFI_IPv6_ADDRESS GatewayIpAddress;
};

struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ResourceFlags;
  UINT8 PortGid[16];
  UNALIGNED_UINT64 ServiceId;
  UNALIGNED_UINT64 TargetPortId;
  UNALIGNED_UINT64 DeviceId;
};

struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UNALIGNED_UINT64 BaudRate;
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};

// A messaging vendor node with Guid == DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL.
struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Sits at offset 4, just as in VENDOR_DEVICE_PATH, so a reader can compare the GUID through that
  // record first and cast to this one only on a match.
  EFI_GUID Guid;
  UINT32 FlowControlMap;
};

// A messaging vendor node with Guid == EFI_SAS_DEVICE_PATH_GUID.
struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 Reserved;
  UNALIGNED_UINT64 SasAddress;
  UNALIGNED_UINT64 Lun;
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};

struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Unlike SAS_DEVICE_PATH, this node has its own sub-type and needs no GUID; the address
  // therefore starts at offset 4 instead of 24, and it is a byte array rather than an integer.
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};

// The iSCSI target name follows as CHAR8 without a terminator.
struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;
  UINT16 LoginOption;
  UNALIGNED_UINT64 Lun;
  // The target name starts at offset 18 and runs for Length - 18 bytes; string functions that look
  // for a NUL would read into the next node.
  UINT16 TargetPortalGroupTag;
};

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};

struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  // Only 64 bits wide, so it holds an EUI-64 and cannot take a 16-byte UUID.
  UNALIGNED_UINT64 NamespaceUuid;
};

// The URI follows as CHAR8 without a terminator, filling the rest of the node.
struct URI_DEVICE_PATH {
  // The URI length is Length - 4; a Length of exactly 4 means an empty URI.
  EFI_DEVICE_PATH_PROTOCOL Header;
};

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun;
  UINT8 Lun;
};

struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};

struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};

struct BLUETOOTH_ADDRESS {
  UINT8 Address[6];
};

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  BLUETOOTH_ADDRESS BD_ADDR;
};

struct BLUETOOTH_LE_ADDRESS {
  UINT8 Address[6];
  // This extra byte makes the node 11 bytes against 10 for BLUETOOTH_DEVICE_PATH, so the two need
  // separate handling.
  UINT8 Type;
};

struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  BLUETOOTH_LE_ADDRESS Address;
};

struct WIFI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A name of the full 32 bytes leaves no room for a NUL, so bound reads by the array size.
  UINT8 SSId[32];
};

// One or more EFI_IP_ADDRESS values follow.
struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Selects how all the following addresses are read. Each takes 16 bytes even for IPv4, so the
  // count is (Length - 5) / 16: a Length of 37 gives two.
  UINT8 IsIPv6;
};

// Media
struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UNALIGNED_UINT64 PartitionStart;
  UNALIGNED_UINT64 PartitionSize;
  // SignatureType decides how this is read: a GUID fills all 16 bytes, while an MBR signature uses
  // only the first 4. Compare the type along with the bytes when matching partitions.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};
// MBRType and SignatureType both use 0x01 and 0x02 with different meanings, so take care not to
// swap the two sets of constants.
inline constexpr UINT8 MBR_TYPE_PCAT = 0x01;
inline constexpr UINT8 MBR_TYPE_EFI_PARTITION_TABLE_HEADER = 0x02;
inline constexpr UINT8 NO_DISK_SIGNATURE = 0x00;
inline constexpr UINT8 SIGNATURE_TYPE_MBR = 0x01;
inline constexpr UINT8 SIGNATURE_TYPE_GUID = 0x02;

struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UNALIGNED_UINT64 PartitionStart;
  UNALIGNED_UINT64 PartitionSize;
};

typedef VENDOR_DEVICE_PATH MEDIA_VENDOR_DEVICE_PATH;

// PathName is NUL-terminated and fills the rest of the node.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
};
// Use this rather than sizeof, which counts the one-element array and gives 6. A path of two
// characters plus its NUL needs 4 + 3 * 2 = 10 bytes.
inline constexpr UINTN SIZE_OF_FILEPATH_DEVICE_PATH =
    __builtin_offsetof(FILEPATH_DEVICE_PATH, PathName);

struct MEDIA_PROTOCOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Protocol;
};

struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};

struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
};

struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UNALIGNED_UINT64 StartingOffset;
  UNALIGNED_UINT64 EndingOffset;
};

struct MEDIA_RAM_DISK_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Low half first on a little-endian machine: the address is StartingAddr[0] |
  // ((UINT64)StartingAddr[1] << 32). Widen before shifting, or the high half is lost.
  UINT32 StartingAddr[2];  // 64-bit, unaligned
  UINT32 EndingAddr[2];    // 64-bit, unaligned
  EFI_GUID TypeGuid;
  UINT16 Instance;
};

// BIOS boot specification; String is a NUL-terminated CHAR8 description.
struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  // The text begins at offset 8 and sizeof already includes one character, so a node for "USB" is
  // 8 + 3 + 1 = 12 bytes.
  CHAR8 String[1];
};
inline constexpr UINT16 BBS_TYPE_FLOPPY = 0x01;
inline constexpr UINT16 BBS_TYPE_HARDDRIVE = 0x02;
inline constexpr UINT16 BBS_TYPE_CDROM = 0x03;
inline constexpr UINT16 BBS_TYPE_PCMCIA = 0x04;
inline constexpr UINT16 BBS_TYPE_USB = 0x05;
inline constexpr UINT16 BBS_TYPE_EMBEDDED_NETWORK = 0x06;
inline constexpr UINT16 BBS_TYPE_BEV = 0x80;
inline constexpr UINT16 BBS_TYPE_UNKNOWN = 0xff;

#pragma pack(pop)

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "EFI_DEVICE_PATH_PROTOCOL size");
// Both records contain 64-bit fields, so an alignment of 1 shows that the packing took effect.
// Without it, a cast to a node at an odd address would promise the compiler an alignment that the
// data lacks.
static_assert(alignof(HARDDRIVE_DEVICE_PATH) == 1 && alignof(UART_DEVICE_PATH) == 1,
              "device-path nodes are byte-aligned");
static_assert(sizeof(EFI_MAC_ADDRESS) == 32 && sizeof(EFI_IPv4_ADDRESS) == 4 &&
                  sizeof(EFI_IPv6_ADDRESS) == 16 && sizeof(EFI_IP_ADDRESS) == 16,
              "network address sizes");
static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI_DEVICE_PATH size");
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5, "PCCARD_DEVICE_PATH size");
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "MEMMAP_DEVICE_PATH size");
static_assert(__builtin_offsetof(MEMMAP_DEVICE_PATH, StartingAddress) == 8, "MEMMAP start");
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20, "VENDOR_DEVICE_PATH size");
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "CONTROLLER_DEVICE_PATH size");
static_assert(sizeof(BMC_DEVICE_PATH) == 13, "BMC_DEVICE_PATH size");
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12, "ACPI_HID_DEVICE_PATH size");
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16, "ACPI_EXTENDED_HID_DEVICE_PATH size");
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8, "ACPI_ADR_DEVICE_PATH size");
static_assert(sizeof(ACPI_NVDIMM_DEVICE_PATH) == 8, "ACPI_NVDIMM_DEVICE_PATH size");
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8, "ATAPI_DEVICE_PATH size");
static_assert(sizeof(SCSI_DEVICE_PATH) == 8, "SCSI_DEVICE_PATH size");
static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24, "FIBRECHANNEL_DEVICE_PATH size");
static_assert(sizeof(FIBRECHANNELEX_DEVICE_PATH) == 24, "FIBRECHANNELEX_DEVICE_PATH size");
static_assert(sizeof(F1394_DEVICE_PATH) == 16, "F1394_DEVICE_PATH size");
static_assert(sizeof(USB_DEVICE_PATH) == 6, "USB_DEVICE_PATH size");
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11, "USB_CLASS_DEVICE_PATH size");
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10, "USB_WWID_DEVICE_PATH size");
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5, "DEVICE_LOGICAL_UNIT size");
static_assert(sizeof(SATA_DEVICE_PATH) == 10, "SATA_DEVICE_PATH size");
static_assert(sizeof(I2O_DEVICE_PATH) == 8, "I2O_DEVICE_PATH size");
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37, "MAC_ADDR_DEVICE_PATH size");
static_assert(sizeof(IPv4_DEVICE_PATH) == 27, "IPv4_DEVICE_PATH size");
static_assert(__builtin_offsetof(IPv4_DEVICE_PATH, GatewayIpAddress) == 19, "IPv4 gateway");
static_assert(sizeof(IPv6_DEVICE_PATH) == 60, "IPv6_DEVICE_PATH size");
static_assert(__builtin_offsetof(IPv6_DEVICE_PATH, GatewayIpAddress) == 44, "IPv6 gateway");
static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48, "INFINIBAND_DEVICE_PATH size");
static_assert(sizeof(UART_DEVICE_PATH) == 19, "UART_DEVICE_PATH size");
static_assert(__builtin_offsetof(UART_DEVICE_PATH, BaudRate) == 8, "UART BaudRate");
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24, "UART_FLOW_CONTROL size");
static_assert(sizeof(SAS_DEVICE_PATH) == 44, "SAS_DEVICE_PATH size");
static_assert(sizeof(SASEX_DEVICE_PATH) == 24, "SASEX_DEVICE_PATH size");
static_assert(sizeof(ISCSI_DEVICE_PATH) == 18, "ISCSI_DEVICE_PATH size");
static_assert(sizeof(VLAN_DEVICE_PATH) == 6, "VLAN_DEVICE_PATH size");
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16, "NVME_NAMESPACE_DEVICE_PATH size");
static_assert(__builtin_offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceUuid) == 8, "NVMe EUI-64");
static_assert(sizeof(URI_DEVICE_PATH) == 4, "URI_DEVICE_PATH size");
static_assert(sizeof(UFS_DEVICE_PATH) == 6, "UFS_DEVICE_PATH size");
static_assert(sizeof(SD_DEVICE_PATH) == 5 && sizeof(EMMC_DEVICE_PATH) == 5, "SD/eMMC size");
static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10, "BLUETOOTH_DEVICE_PATH size");
static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11, "BLUETOOTH_LE_DEVICE_PATH size");
static_assert(sizeof(WIFI_DEVICE_PATH) == 36, "WIFI_DEVICE_PATH size");
static_assert(sizeof(DNS_DEVICE_PATH) == 5, "DNS_DEVICE_PATH size");
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "HARDDRIVE_DEVICE_PATH size");
static_assert(__builtin_offsetof(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8, "HD start");
static_assert(__builtin_offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24, "HD signature");
static_assert(__builtin_offsetof(HARDDRIVE_DEVICE_PATH, MBRType) == 40, "HD MBRType");
static_assert(sizeof(CDROM_DEVICE_PATH) == 24, "CDROM_DEVICE_PATH size");
static_assert(SIZE_OF_FILEPATH_DEVICE_PATH == 4, "FILEPATH_DEVICE_PATH name offset");
static_assert(sizeof(MEDIA_PROTOCOL_DEVICE_PATH) == 20, "MEDIA_PROTOCOL_DEVICE_PATH size");
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20, "PIWG firmware file size");
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20, "PIWG firmware volume size");
static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24, "relative offset size");
static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38, "MEDIA_RAM_DISK_DEVICE_PATH size");
// Checks the offset of String and not the record size, because the fixed part ends there and
// sizeof would add the placeholder character.
static_assert(__builtin_offsetof(BBS_BBS_DEVICE_PATH, String) == 8, "BBS_BBS_DEVICE_PATH string");
