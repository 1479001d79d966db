// Device-path text: each node's bytes against its standard text (full and display-only), the
// text read back into the same bytes, whole paths through the protocols.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core_services_fixture.h"
#include "hostfw/device_path/device_path_forms.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/device_path/device_path_text.h"

namespace hostfw {
namespace {

using BYTES = std::vector<uint8_t>;

// Lays out `value` low byte first in exactly `size` bytes, the order device-path nodes use for
// numbers: Le(0xCA2, 8) is A2 0C and six zero bytes. The width must be the field's width in the
// node, since every later field's place depends on it.
BYTES Le(uint64_t value, size_t size) {
  BYTES bytes(size);
  WriteLe(bytes.data(), value, size);
  return bytes;
}
// Copies the GUID as it lies in memory. On a little-endian host the first three fields come out
// low byte first, so G starts 61 DF E4 8B although its text starts 8BE4DF61.
BYTES GuidBytes(const EFI_GUID& guid) {
  BYTES bytes(sizeof guid);
  std::memcpy(bytes.data(), &guid, sizeof guid);
  return bytes;
}
// Adds no terminator, so a caller whose field needs one appends {0} itself. `padded_to` widens a
// short text with zeros and cuts nothing off: Ascii("HomeNet", 32) is 7 letters and 25 zeros.
BYTES Ascii(std::string_view text, size_t padded_to = 0) {
  BYTES bytes(text.begin(), text.end());
  if (bytes.size() < padded_to) bytes.resize(padded_to, 0);
  return bytes;
}
BYTES Repeat(uint8_t byte, size_t count) { return BYTES(count, byte); }
// Joins the parts and puts the 4-byte node header in front. Each part is a byte list, so {{3}} is
// one data byte holding 3, not three bytes, and makes a 5-byte node.
BYTES Node(UINT8 type, UINT8 subtype, std::initializer_list<BYTES> parts = {}) {
  return MakeNode(type, subtype, Concat(parts));
}
// Octets stay in the order they are written, unlike the numbers Le lays out.
BYTES Ip(std::initializer_list<uint8_t> octets) { return BYTES(octets); }

// The GUID shared by the rows that need one without a name of its own. GT is its text, so the two
// must change together.
constexpr EFI_GUID G = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
// A macro rather than a constant, so that it joins the string literals on either side of it at
// compile time.
#define GT "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
// With this type GUID a RAM disk node is written as VirtualDisk and the GUID is left out of the
// text; with G the same node is written as RamDisk with the GUID at its end.
constexpr EFI_GUID VIRTUAL_DISK = {
    0x77ab535a, 0x45fc, 0x624b, {0x55, 0x60, 0xf7, 0xb2, 0x81, 0xd1, 0xf9, 0x6e}};
// A messaging vendor node with this GUID becomes DebugPort() instead of the general VenMsg form.
constexpr EFI_GUID DEBUG_PORT = {
    0xeba4e8d2, 0x3858, 0x41ec, {0xa2, 0x81, 0x26, 0x47, 0xba, 0x96, 0x60, 0xd0}};

constexpr UINT8 HW = HARDWARE_DEVICE_PATH, ACPI = ACPI_DEVICE_PATH, MSG = MESSAGING_DEVICE_PATH,
                MEDIA = MEDIA_DEVICE_PATH;

// The node holds HID, UID, CID, while the text gives HID, CID, UID; the three strings differ in
// the same way. Hence hid_text "ACPI0007" with uid_text "CPU0" reads ACPI0007,,CPU0, the gap being
// the empty CID string. Each string keeps its terminator even when empty, so the smallest node is
// 4 + 12 + 3 = 19 bytes.
BYTES AcpiEx(uint32_t hid, uint32_t uid, uint32_t cid, std::string_view hid_text,
             std::string_view uid_text, std::string_view cid_text) {
  return Node(ACPI, ACPI_EXTENDED_DP,
              {Le(hid, 4),
               Le(uid, 4),
               Le(cid, 4),
               Ascii(hid_text),
               {0},
               Ascii(uid_text),
               {0},
               Ascii(cid_text),
               {0}});
}
// Writes each group high byte first, so 0xDB8 becomes 0D B8. Le would swap the two bytes and the
// address text with them.
BYTES Ipv6(std::initializer_list<uint16_t> groups) {
  BYTES bytes;
  for (uint16_t group : groups) bytes.insert(bytes.end(), {uint8_t(group >> 8), uint8_t(group)});
  return bytes;
}
// A vendor node whose GUID marks it as SAS, with a fixed address, LUN 0 and port 1, so the rows
// differ in topology alone. In 0x0212 the low nibble 2 says the high byte counts too: bit 4 gives
// SATA, bits 5 and 6 are clear for Internal and Direct, and the high byte 2 is written one higher
// as 0x3. In 0x0061 the nibble is 1, so the bay is written 0, and bits 5 and 6 give External and
// Expanded. Nibble 0 is NoTopology; the 3 in 0x0083 has no name, so the byte is written as a
// number.
BYTES Sas(uint16_t topology) {
  return Node(MSG, MSG_VENDOR_DP,
              {GuidBytes(EFI_SAS_DEVICE_PATH_GUID), Le(0, 4), Le(0x5000C50012345678ULL, 8),
               Le(0, 8), Le(topology, 2), Le(1, 2)});
}
// The target name runs to the end of the node without a terminator. In `options`, 0x080A sets bits
// 1 and 3, one CRC32C digest each, and bit 11, no authentication. 0x1000 sets bit 12 for CHAP_UNI,
// and 0 leaves both digests off and means CHAP_BI.
BYTES Iscsi(uint16_t options) {
  return Node(MSG, MSG_ISCSI_DP,
              {Le(0, 2), Le(options, 2), Le(0, 8), Le(1, 2), Ascii("iqn.2004-01.com.example:d1")});
}

// One case for both NodeText tests. Rows are filled by position, so the order of the fields
// matters: a row that wants `display_round_trip` has to spell out `round_trip` before it, as the
// AcpiExNumbers row does.
struct TEXT_ROW {
  const char* name;
  // The whole node, header included, so a wrong type, subtype or length fails the comparison as
  // much as wrong data does.
  BYTES node;
  // Serves as the expected output of one test and the input of the other, so it must match to the
  // letter, including case and leading zeros.
  const char* text;
  const char* display = nullptr;  // nullptr: as `text`
  bool round_trip = true;         // the text reads back into exactly `node`
  // When set, the display-only text reads back into exactly `node` too.
  bool display_round_trip = false;
};

// The table of node forms. Adding a row here is enough to test a form in both directions, as long
// as its name is new. The strings are literals, so the pointers in the returned rows stay good
// after the call.
std::vector<TEXT_ROW> TextRows() {
  // The address nodes hold the local address before the remote one, but their text starts with the
  // remote one. The two addresses differ in every row that has both, so a swap shows up.
  const BYTES ipv6_remote = Ipv6({0x2001, 0xDB8, 0, 0, 0, 0, 0, 1});
  const BYTES ipv6_local = Ipv6({0xFE80, 0, 0, 0, 0, 0, 0, 1});
  // Follows the prefix-length byte 64, written 0x40, at the end of the IPv6 node.
  const BYTES ipv6_gateway = Ipv6({0xFE80, 0, 0, 0, 0, 0, 0, 0xFF});
  // ACPI ids pack three letters into five bits each: in 0x000222F0 the low half 0x22F0 splits into
  // 8, 23 and 16, H, W and P, and the high half gives 0002. 0xFFFF splits into three 31s, past Z
  // at 26, so that id is written as a plain number. For USB classes, class 8 chooses the name
  // UsbMassStorage and drops out of the text, while 0xFE with subclass 1 drops both. A node too
  // short for its form, or of unknown type, becomes Path with decimal type and subtype: 0x99 is
  // 153.
  return {
      // Hardware
      {"Pci", PciNode(0x1F, 0x2), "Pci(0x1F,0x2)"},
      {"PcCard", Node(HW, HW_PCCARD_DP, {{3}}), "PcCard(0x3)"},
      {"MemoryMapped", Node(HW, HW_MEMMAP_DP, {Le(11, 4), Le(0xFED00000, 8), Le(0xFED003FF, 8)}),
       "MemoryMapped(0xB,0xFED00000,0xFED003FF)"},
      {"VenHw", VendorNode(HW, G), "VenHw(" GT ")"},
      {"VenHwWithData", VendorNode(HW, G, {0xDE, 0xAD}), "VenHw(" GT ",DEAD)"},
      {"Ctrl", ControllerNode(1), "Ctrl(0x1)"},
      {"Bmc", Node(HW, HW_BMC_DP, {{1}, Le(0xCA2, 8)}), "BMC(0x1,0xCA2)"},
      // ACPI
      {"PciRoot", PciRootNode(0), "PciRoot(0x0)"},
      {"PcieRoot", PcieRootNode(1), "PcieRoot(0x1)"},
      {"Floppy", AcpiNode(EISA_PNP_ID(0x0604), 0), "Floppy(0x0)"},
      {"Keyboard", AcpiNode(EISA_PNP_ID(0x0301), 0), "Keyboard(0x0)"},
      {"Serial", AcpiNode(EISA_PNP_ID(0x0501), 1), "Serial(0x1)"},
      {"ParallelPort", AcpiNode(EISA_PNP_ID(0x0401), 0), "ParallelPort(0x0)"},
      {"AcpiPs2Keyboard", AcpiNode(EISA_PNP_ID(0x0303), 0), "Acpi(PNP0303,0x0)"},
      {"AcpiOtherVendor", AcpiNode(0x000222F0, 0), "Acpi(HWP0002,0x0)"},
      {"AcpiNotEisa", AcpiNode(0x0000FFFF, 2), "Acpi(0x0000FFFF,0x2)"},
      {"AcpiExNumbers", AcpiEx(EISA_PNP_ID(0x0501), 1, EISA_PNP_ID(0x0500), "", "", ""),
       "AcpiEx(PNP0501,PNP0500,0x1,,,)", "AcpiEx(PNP0501,PNP0500,0x1)", true, true},
      {"AcpiExStrings", AcpiEx(0, 0, 0, "ACPI0007", "CPU0", ""),
       "AcpiEx(0x00000000,0x00000000,0x0,ACPI0007,,CPU0)", "AcpiEx(ACPI0007,,CPU0)", true, true},
      {"AcpiExp", AcpiEx(EISA_PNP_ID(0x0C09), 0, 0, "", "EC0", ""), "AcpiExp(PNP0C09,0,EC0)"},
      {"AcpiExPcieRoot", AcpiEx(EISA_PNP_ID(0x0A08), 0, EISA_PNP_ID(0x0A03), "", "", ""),
       "AcpiEx(PNP0A08,PNP0A03,0x0,,,)", "PcieRoot(0x0)"},
      {"AcpiAdr", Node(ACPI, ACPI_ADR_DP, {Le(0x80010100, 4)}), "AcpiAdr(0x80010100)"},
      {"AcpiAdrTwo", Node(ACPI, ACPI_ADR_DP, {Le(0x80010100, 4), Le(0x80010200, 4)}),
       "AcpiAdr(0x80010100,0x80010200)"},
      // Messaging
      {"AtaPrimaryMaster", AtaNode(false, false, 0), "Ata(Primary,Master,0x0)", "Ata(0x0)"},
      {"AtaSecondarySlave", AtaNode(true, true, 1), "Ata(Secondary,Slave,0x1)", "Ata(0x1)"},
      {"Scsi", ScsiNode(2, 0), "Scsi(0x2,0x0)"},
      {"Fibre", Node(MSG, MSG_FIBRECHANNEL_DP, {Le(0, 4), Le(0x20000000C9A1B2C3ULL, 8), Le(0, 8)}),
       "Fibre(0x20000000C9A1B2C3,0x0)"},
      {"FibreEx",
       Node(MSG, MSG_FIBRECHANNELEX_DP,
            {Le(0, 4), {0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}}),
       "FibreEx(0x0001020304050607,0x08090A0B0C0D0E0F)"},
      {"I1394", Node(MSG, MSG_1394_DP, {Le(0, 4), Le(0x0001020304050607ULL, 8)}),
       "I1394(0001020304050607)"},
      {"Usb", UsbNode(1, 0), "USB(0x1,0x0)"},
      {"I2O", Node(MSG, MSG_I2O_DP, {Le(5, 4)}), "I2O(0x5)"},
      {"Infiniband",
       Node(MSG, MSG_INFINIBAND_DP,
            {Le(1, 4), GuidBytes(G), Le(0x10, 8), Le(0x20, 8), Le(0x30, 8)}),
       "Infiniband(0x1," GT ",0x10,0x20,0x30)"},
      {"VenPcAnsi", VendorNode(MSG, EFI_PC_ANSI_GUID), "VenPcAnsi()"},
      {"VenVt100", VendorNode(MSG, EFI_VT_100_GUID), "VenVt100()"},
      {"VenVt100Plus", VendorNode(MSG, EFI_VT_100_PLUS_GUID), "VenVt100Plus()"},
      {"VenUtf8", VendorNode(MSG, EFI_VT_UTF8_GUID), "VenUtf8()"},
      {"DebugPort", VendorNode(MSG, DEBUG_PORT), "DebugPort()"},
      {"UartFlowCtrl", VendorNode(MSG, DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL, Le(1, 4)),
       "UartFlowCtrl(Hardware)"},
      {"UartFlowCtrlXonXoff", VendorNode(MSG, DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL, Le(2, 4)),
       "UartFlowCtrl(XonXoff)"},
      {"SasSataBay", Sas(0x0212), "SAS(0x5000C50012345678,0x0,0x1,SATA,Internal,Direct,0x3,0x0)"},
      {"SasExternalExpanded", Sas(0x0061),
       "SAS(0x5000C50012345678,0x0,0x1,SAS,External,Expanded,0,0x0)"},
      {"SasNoTopology", Sas(0), "SAS(0x5000C50012345678,0x0,0x1,NoTopology,0,0,0,0x0)"},
      {"SasUnnamedTopology", Sas(0x0083), "SAS(0x5000C50012345678,0x0,0x1,0x83,0,0,0,0x0)"},
      {"VenMsg", VendorNode(MSG, G, {1, 2}), "VenMsg(" GT ",0102)"},
      {"Mac", MacNode({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), "MAC(001122334455,0x1)"},
      {"IPv4",
       Node(MSG, MSG_IPv4_DP,
            {Ip({192, 168, 0, 10}),
             Ip({192, 168, 0, 1}),
             Le(0, 2),
             Le(0, 2),
             Le(6, 2),
             {1},
             Ip({192, 168, 0, 254}),
             Ip({255, 255, 255, 0})}),
       "IPv4(192.168.0.1,TCP,Static,192.168.0.10,192.168.0.254,255.255.255.0)",
       "IPv4(192.168.0.1)"},
      {"IPv4ShortNode",
       Node(MSG, MSG_IPv4_DP,
            {Ip({0, 0, 0, 0}), Ip({10, 0, 0, 1}), Le(0, 2), Le(0, 2), Le(17, 2), {0}}),
       "IPv4(10.0.0.1,UDP,DHCP,0.0.0.0)", "IPv4(10.0.0.1)", false},
      {"IPv6",
       Node(MSG, MSG_IPv6_DP,
            {ipv6_local, ipv6_remote, Le(0, 2), Le(0, 2), Le(17, 2), {1}, {64}, ipv6_gateway}),
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001,UDP,StatelessAutoConfigure,"
       "FE80:0000:0000:0000:0000:0000:0000:0001,0x40,FE80:0000:0000:0000:0000:0000:0000:00FF)",
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0001)"},
      {"Uart", UartNode(115200, 8, 1, 1), "Uart(115200,8,N,1)"},
      {"UartDefaults", UartNode(0, 0, 0, 0), "Uart(DEFAULT,DEFAULT,D,D)"},
      {"UartTwoStopBits", UartNode(9600, 7, 2, 3), "Uart(9600,7,E,2)"},
      {"UsbMassStorage", Node(MSG, MSG_USB_CLASS_DP, {Le(0x781, 2), Le(0x5567, 2), {8, 6, 0x50}}),
       "UsbMassStorage(0x781,0x5567,0x6,0x50)"},
      {"UsbHid", Node(MSG, MSG_USB_CLASS_DP, {Le(0, 2), Le(0, 2), {3, 1, 1}}),
       "UsbHID(0x0,0x0,0x1,0x1)"},
      {"UsbFirmwareUpdate", Node(MSG, MSG_USB_CLASS_DP, {Le(1, 2), Le(2, 2), {0xFE, 1, 3}}),
       "UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
      {"UsbClassOther",
       Node(MSG, MSG_USB_CLASS_DP, {Le(0xFFFF, 2), Le(0xFFFF, 2), {0xFF, 0xFF, 0xFF}}),
       "UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
      {"UsbWwid",
       Node(MSG, MSG_USB_WWID_DP, {Le(0, 2), Le(0x781, 2), Le(0x5567, 2), {'4', 0, 'C', 0}}),
       "UsbWwid(0x781,0x5567,0x0,\"4C\")"},
      {"Unit", Node(MSG, MSG_DEVICE_LOGICAL_UNIT_DP, {{0}}), "Unit(0x0)"},
      {"Sata", SataNode(0, 0xFFFF, 0), "Sata(0x0,0xFFFF,0x0)"},
      {"IscsiDigests", Iscsi(0x080A),
       "iSCSI(iqn.2004-01.com.example:d1,0x1,0x0000000000000000,CRC32C,CRC32C,None,TCP)"},
      {"IscsiChapUni", Iscsi(0x1000),
       "iSCSI(iqn.2004-01.com.example:d1,0x1,0x0000000000000000,None,None,CHAP_UNI,TCP)"},
      {"IscsiChapBi", Iscsi(0),
       "iSCSI(iqn.2004-01.com.example:d1,0x1,0x0000000000000000,None,None,CHAP_BI,TCP)"},
      {"Vlan", Node(MSG, MSG_VLAN_DP, {Le(100, 2)}), "Vlan(100)"},
      {"SasEx",
       Node(MSG, MSG_SASEX_DP,
            {{0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x78}, Le(0, 8), Le(0, 2), Le(0, 2)}),
       "SasEx(0x5000C50012345678,0x0000000000000000,0x0,NoTopology,0,0,0)"},
      {"NVMe", NvmeNode(1, 0x0011223344556677ULL), "NVMe(0x1,00-11-22-33-44-55-66-77)"},
      {"Uri", Node(MSG, MSG_URI_DP, {Ascii("http://example.com/boot.efi")}),
       "Uri(http://example.com/boot.efi)"},
      {"Ufs", Node(MSG, MSG_UFS_DP, {{0, 1}}), "UFS(0x0,0x1)"},
      {"Sd", Node(MSG, MSG_SD_DP, {{0}}), "SD(0x0)"},
      {"Emmc", Node(MSG, MSG_EMMC_DP, {{1}}), "eMMC(0x1)"},
      {"Bluetooth", Node(MSG, MSG_BLUETOOTH_DP, {{1, 2, 3, 4, 5, 6}}), "Bluetooth(010203040506)"},
      {"BluetoothLE", Node(MSG, MSG_BLUETOOTH_LE_DP, {{1, 2, 3, 4, 5, 6}, {1}}),
       "BluetoothLE(010203040506,0x1)"},
      {"WiFi", Node(MSG, MSG_WIFI_DP, {Ascii("HomeNet", 32)}), "Wi-Fi(HomeNet)"},
      {"Dns",
       Node(MSG, MSG_DNS_DP,
            {{0}, Ip({8, 8, 8, 8}), Repeat(0, 12), Ip({1, 1, 1, 1}), Repeat(0, 12)}),
       "Dns(8.8.8.8,1.1.1.1)"},
      {"DnsIpv6", Node(MSG, MSG_DNS_DP, {{1}, ipv6_remote}),
       "Dns(2001:0DB8:0000:0000:0000:0000:0000:0001)"},
      {"Nvdimm", Node(MSG, MSG_NVDIMM_NAMESPACE_DP, {GuidBytes(G)}), "NVDIMM(" GT ")"},
      // Media
      {"HdGpt", HardDriveGptNode(1, 0x800, 0x100000, G), "HD(1,GPT," GT ",0x800,0x100000)"},
      {"HdMbr", HardDriveMbrNode(1, 0x800, 0x1000, 0x12345678),
       "HD(1,MBR,0x12345678,0x800,0x1000)"},
      {"HdMbrSmallSignature", HardDriveMbrNode(2, 0x3F, 0xFA0C1, 0xABCD),
       "HD(2,MBR,0x0000ABCD,0x3F,0xFA0C1)"},
      {"HdNoSignature",
       Node(MEDIA, MEDIA_HARDDRIVE_DP,
            {Le(2, 4), Le(0x22, 8), Le(0x800, 8), Repeat(0, 16), {0, 0}}),
       "HD(2,0,0,0x22,0x800)"},
      {"Cdrom", CdromNode(1, 0x10, 0x2000), "CDROM(0x1,0x10,0x2000)", "CDROM(0x1)"},
      {"VenMedia", VendorNode(MEDIA, G), "VenMedia(" GT ")"},
      {"FilePath", FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"), "\\EFI\\BOOT\\BOOTX64.EFI"},
      {"MediaProtocol", Node(MEDIA, MEDIA_PROTOCOL_DP, {GuidBytes(G)}), "Media(" GT ")"},
      {"FvFile", FirmwareFileNode(G), "FvFile(" GT ")"},
      {"Fv", FirmwareVolumeNode(G), "Fv(" GT ")"},
      {"Offset",
       Node(MEDIA, MEDIA_RELATIVE_OFFSET_RANGE_DP, {Le(0, 4), Le(0x200, 8), Le(0x3FF, 8)}),
       "Offset(0x200,0x3FF)"},
      {"VirtualDisk",
       Node(MEDIA, MEDIA_RAM_DISK_DP,
            {Le(0x10000000, 8), Le(0x10FFFFFF, 8), GuidBytes(VIRTUAL_DISK), Le(0, 2)}),
       "VirtualDisk(0x10000000,0x10FFFFFF,0)"},
      {"RamDisk",
       Node(MEDIA, MEDIA_RAM_DISK_DP, {Le(0x1000, 8), Le(0x1FFF, 8), GuidBytes(G), Le(1, 2)}),
       "RamDisk(0x1000,0x1FFF,1," GT ")"},
      // BIOS boot specification
      {"Bbs", Node(BBS_DEVICE_PATH, BBS_BBS_DP, {Le(2, 2), Le(1, 2), Ascii("SATA disk"), {0}}),
       "BBS(HD,SATA disk,0x1)", "BBS(HD,SATA disk)"},
      {"BbsUnnamedType", Node(BBS_DEVICE_PATH, BBS_BBS_DP, {Le(0x80, 2), Le(0, 2), {0}}),
       "BBS(0x80,,0x0)", "BBS(0x80,)"},
      // Nodes no form takes
      {"UnknownSubtype", Node(HW, 0x99, {{0xAB, 0xCD}}), "Path(1,153,ABCD)"},
      {"UnknownTypeNoData", Node(0x10, 1), "Path(16,1)"},
      {"PciTooShort", Node(HW, HW_PCI_DP, {{1}}), "Path(1,1,01)"},
      {"UartFlowCtrlTooShort", VendorNode(MSG, DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL),
       "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4)"},
  };
}

// Keeps no state of its own; every row becomes one run of each TEST_P below.
class NodeText : public ::testing::TestWithParam<TEXT_ROW> {};

// Converts the same node twice, the flag choosing the display-only text. Both checks are EXPECT,
// so one run shows whether one or both texts are wrong.
TEST_P(NodeText, FullAndDisplayOnly) {
  const TEXT_ROW& row = GetParam();
  const auto* node = AsDevicePath(row.node);
  EXPECT_EQ(Ucs2ToUtf8(NodeToText(node, false)), row.text);
  // A row without `display` claims that the short text equals the full one, which is checked here
  // rather than skipped.
  EXPECT_EQ(Ucs2ToUtf8(NodeToText(node, true)), row.display ? row.display : row.text);
}

// Parses the full text first and then the display text, if there is one, with the strictness the
// row's two flags ask for.
TEST_P(NodeText, ReadsBack) {
  const TEXT_ROW& row = GetParam();
  BYTES node;
  // Stops the test on refusal, because the comparisons below would then look at a node that was
  // not built.
  ASSERT_TRUE(TextToNode(Utf8ToUcs2(row.text), &node)) << row.text;
  if (row.round_trip) {
    EXPECT_EQ(node, row.node);
  } else {  // an older, shorter node: the text gives its fields in the current, longer node
    // Must stop the test when it fails: the next line takes row.node.size() bytes from `node` and
    // would run past its end.
    ASSERT_GE(node.size(), row.node.size());
    // Skips the 4 header bytes, whose length field differs by design. The short IPv4 node has 4 +
    // 15 = 19 bytes and the current one 8 more for gateway and mask, so bytes 4 to 18 are
    // compared.
    EXPECT_EQ(BYTES(node.begin() + 4, node.begin() + row.node.size()),
              BYTES(row.node.begin() + 4, row.node.end()));
  }
  // The display text must at least be accepted, even where it has lost fields.
  if (row.display) {
    EXPECT_TRUE(TextToNode(Utf8ToUcs2(row.display), &node)) << row.display;
    // Not asked of every row, since a short text can name a different node: Ata(0x1), written for
    // a secondary slave, reads back as primary master. PcieRoot(0x0), written for an extended ACPI
    // node, reads back as the plain PcieRoot form.
    if (row.display_round_trip) {
      EXPECT_EQ(node, row.node) << row.display;
    }
  }
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Forms, NodeText, ::testing::ValuesIn(TextRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts that to-text never writes but a user may type.
struct PARSE_ROW {
  const char* name;
  const char* text;
  std::optional<BYTES> node;  // nullopt: the text is refused
};

// A PCI node stores the function before the device, which is why the raw data 021F means
// Pci(0x1F,0x2) and 0201 means device 1, function 2. Arguments left out become zero bytes:
// IPv6(::1) fills the 16 local bytes and the 24 after the remote address with zeros. A text whose
// name matches no form is taken as a file name, parentheses and all.
std::vector<PARSE_ROW> ParseRows() {
  // The refusals cover a value too wide for its field (0x100 in one byte), one argument too many,
  // and words or addresses that do not parse. Empty text is refused here because it names no node,
  // although as a path it is valid and gives a lone end node.
  return {
      {"DecimalNumbers", "Pci(31,2)", PciNode(0x1F, 2)},
      {"NameWithoutRegardToCase", "pci(0x1f,0x2)", PciNode(0x1F, 2)},
      {"MissingArgumentsAreZero", "Pci(0x3)", PciNode(3, 0)},
      {"AcpiPnpIsPciRoot", "Acpi(PNP0A03,0)", PciRootNode(0)},
      {"AtaDisplayOnlyForm", "Ata(0x1)", AtaNode(false, false, 1)},
      {"Ipv6Compressed", "IPv6(::1)",
       Node(MSG, MSG_IPv6_DP, {Repeat(0, 16), Ipv6({0, 0, 0, 0, 0, 0, 0, 1}), Repeat(0, 24)})},
      {"GenericPath", "Path(1,1,021F)", PciNode(0x1F, 2)},
      {"HardwarePath", "HardwarePath(1,0201)", PciNode(1, 2)},
      {"FileNameWithParentheses", "notes(1).txt", FilePathNode(u"notes(1).txt")},
      {"BadHexDigit", "Pci(0xZZ,0x0)", std::nullopt},
      {"NumberTooWide", "Pci(0x100,0x0)", std::nullopt},
      {"ExtraArgument", "Pci(0x1,0x2,0x3)", std::nullopt},
      {"UnknownPartitionFormat", "HD(1,XYZ,0,0x0,0x0)", std::nullopt},
      {"UnknownParity", "Uart(115200,8,Q,1)", std::nullopt},
      {"BadAddress", "IPv4(300.1.1.1)", std::nullopt},
      {"BadGuid", "VenHw(not-a-guid)", std::nullopt},
      {"EmptyText", "", std::nullopt},
  };
}

class NodeFromText : public ::testing::TestWithParam<PARSE_ROW> {};

// Checks first whether the text is accepted at all, then the bytes it gives.
TEST_P(NodeFromText, Reads) {
  const PARSE_ROW& row = GetParam();
  BYTES node;
  bool read = TextToNode(Utf8ToUcs2(row.text), &node);
  // Has to be an ASSERT: it ends the test when a text meant to be refused is accepted, so the
  // dereference of row.node below is reached only when it holds a value.
  ASSERT_EQ(read, row.node.has_value()) << row.text;
  if (read) {
    EXPECT_EQ(node, *row.node);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, NodeFromText, ::testing::ValuesIn(ParseRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// A form whose fields reached past its fixed part would make both directions read or write
// outside the node.
TEST(NodeForms, FieldsLieInsideTheirNode) {
  // Checks the form table itself, without converting anything, so a new form is covered as soon as
  // NodeForms lists it.
  for (const NODE_FORM& form : NodeForms()) {
    for (const FIELD& field : form.fields) {
      // These two kinds are exempt from the size and offset checks; every other kind, including
      // one added later, is held to them.
      if (field.kind == FIELD_NONE || field.kind == FIELD_LITERAL) continue;
      if (field.kind == FIELD_NUMBER || field.kind == FIELD_HEX_DIGITS) {
        // Numbers and hex digits must have the width of an ordinary integer. Other kinds may have
        // any size that fits the node.
        EXPECT_TRUE(field.size == 1 || field.size == 2 || field.size == 4 || field.size == 8)
            << form.name;
      }
      // Fields every node of the form holds lie in its shortest node; optional ones in the node
      // from-text builds.
      size_t shortest = form.min_length != 0 ? form.min_length : form.length;
      // One past the field's last byte, so equality with the limit is allowed: with a limit of 6,
      // a one-byte field at offset 5 ends at 6 and passes, and one at offset 6 ends at 7 and
      // fails.
      size_t end = field.offset + field.size;
      EXPECT_LE(end, (field.flags & FIELD_OPTIONAL) ? form.length : shortest)
          << form.name << " field at " << int(field.offset);
    }
  }
}

// ---- Whole paths -----------------------------------------------------------------------------
struct PATH_ROW {
  const char* name;
  // Includes the closing end node, which has no text of its own.
  BYTES path;
  const char* text;
  // nullptr: the display-only text is the same as `text`.
  const char* display;
};

// A slash joins nodes and a comma stands for the end-instance node between two instances. The URI
// row shows that a slash inside parentheses must not split the text, and the file rows that a
// backslash does not either. The rows also pin the builders' defaults: UartNode() has to mean
// 115200,8,N,1.
std::vector<PATH_ROW> PathRows() {
  return {
      {"BootFile",
       Concat({PciRootNode(), PciNode(0x1F, 2), SataNode(0),
               HardDriveGptNode(1, 0x800, 0x100000, G), FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"),
               EndNode()}),
       "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT," GT
       ",0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
       nullptr},
      {"IdeDisk",
       Concat({PciRootNode(), PciNode(1, 1), AtaNode(false, false),
               HardDriveMbrNode(1, 0x3F, 0xFBFC1, 0xBE1AFDFA), EndNode()}),
       "PciRoot(0x0)/Pci(0x1,0x1)/Ata(Primary,Master,0x0)/HD(1,MBR,0xBE1AFDFA,0x3F,0xFBFC1)",
       "PciRoot(0x0)/Pci(0x1,0x1)/Ata(0x0)/HD(1,MBR,0xBE1AFDFA,0x3F,0xFBFC1)"},
      {"TwoInstances",
       Concat({PciRootNode(), PciNode(1, 0), AcpiNode(EISA_PNP_ID(0x0303), 0), EndInstanceNode(),
               PciRootNode(), PciNode(0x1E, 0), UartNode(), VendorNode(MSG, EFI_VT_100_GUID),
               EndNode()}),
       "PciRoot(0x0)/Pci(0x1,0x0)/Acpi(PNP0303,0x0),PciRoot(0x0)/Pci(0x1E,0x0)/Uart(115200,8,N,1)/"
       "VenVt100()",
       nullptr},
      {"UriWithSlashes",
       Concat(
           {MacNode({2, 0, 0, 0, 0, 1}), Node(MSG, MSG_URI_DP, {Ascii("http://a/b")}), EndNode()}),
       "MAC(020000000001,0x1)/Uri(http://a/b)", nullptr},
      {"EndOnly", EndNode(), "", nullptr},
  };
}

class PathText : public ::testing::TestWithParam<PATH_ROW> {};

// Goes from bytes to both texts and from the full text back to bytes. The display text is not read
// back, since it may have dropped fields, as Ata(0x0) does.
TEST_P(PathText, ConvertsBothWays) {
  const PATH_ROW& row = GetParam();
  std::u16string text;
  // The byte count bounds the walk over the nodes, so it has to be the size of the whole path, end
  // node included.
  ASSERT_TRUE(PathToText(AsDevicePath(row.path), row.path.size(), false, &text));
  EXPECT_EQ(Ucs2ToUtf8(text), row.text);
  // Reuses `text`, so this also relies on the conversion replacing the old contents rather than
  // adding to them.
  ASSERT_TRUE(PathToText(AsDevicePath(row.path), row.path.size(), true, &text));
  EXPECT_EQ(Ucs2ToUtf8(text), row.display ? row.display : row.text);
  BYTES path;
  ASSERT_TRUE(TextToPath(Utf8ToUcs2(row.text), &path));
  // Equal only if the parser has added the end node, because the text does not mention it.
  EXPECT_EQ(path, row.path);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathText, ::testing::ValuesIn(PathRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Through the protocols -------------------------------------------------------------------
class DevicePathTextProtocol : public testing_support::CoreServicesTest {
 protected:
  // The text, freed; nullopt for NULL.
  std::optional<std::string> Take(CHAR16* text) {
    if (text == nullptr) return std::nullopt;
    // Copied before the free below, after which `text` must not be touched. That FreePool succeeds
    // is the check that the string really came from the pool.
    std::string utf8 = Ucs2ToUtf8(text);
    EXPECT_EQ(BootServices.FreePool(text), EFI_SUCCESS);
    return utf8;
  }
  // Takes the size from the caller because a single node has no end node to measure by. It must
  // not exceed the allocation. Callers expecting NULL pass 0: an unexpected result is then an
  // empty value, which still differs from nullopt.
  std::optional<BYTES> Take(EFI_DEVICE_PATH_PROTOCOL* path, size_t size) {
    if (path == nullptr) return std::nullopt;
    BYTES bytes(reinterpret_cast<uint8_t*>(path), reinterpret_cast<uint8_t*>(path) + size);
    EXPECT_EQ(BootServices.FreePool(path), EFI_SUCCESS);
    return bytes;
  }
  // Bound to the global protocol tables, so the tests call through the same function pointers a
  // client would use.
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL& to_text = DevicePathToTextProtocol;
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL& from_text = DevicePathFromTextProtocol;
};

TEST_F(DevicePathTextProtocol, PathAndNodeTextsArePoolStrings) {
  BYTES path = Concat({PciRootNode(), PciNode(1, 1), AtaNode(false, false), EndNode()});
  // The first flag asks for display-only text and the second allows shortcuts. The next call swaps
  // them, and the ATA node comes out in full, so the second flag alone does not shorten it.
  EXPECT_EQ(Take(to_text.ConvertDevicePathToText(AsDevicePath(path), TRUE, FALSE)),
            "PciRoot(0x0)/Pci(0x1,0x1)/Ata(0x0)");
  EXPECT_EQ(Take(to_text.ConvertDevicePathToText(AsDevicePath(path), FALSE, TRUE)),
            "PciRoot(0x0)/Pci(0x1,0x1)/Ata(Primary,Master,0x0)");
  // Given the start of a whole path, the node conversion takes the first node and stops there.
  EXPECT_EQ(Take(to_text.ConvertDeviceNodeToText(AsDevicePath(path), FALSE, FALSE)),
            "PciRoot(0x0)");
  // On its own, an end-instance node becomes the comma that separates instances in a path's text.
  BYTES separator = EndInstanceNode();
  EXPECT_EQ(Take(to_text.ConvertDeviceNodeToText(AsDevicePath(separator), FALSE, FALSE)), ",");
}

TEST_F(DevicePathTextProtocol, RefusesNullAndMalformedPaths) {
  // NULL input gives a NULL result instead of an empty string, so a caller can tell it from a path
  // with no nodes.
  EXPECT_EQ(Take(to_text.ConvertDevicePathToText(nullptr, FALSE, FALSE)), std::nullopt);
  EXPECT_EQ(Take(to_text.ConvertDeviceNodeToText(nullptr, FALSE, FALSE)), std::nullopt);
  // A node claiming 2 bytes, then zeros: no walk can step past it.
  BYTES bad = Concat({PciRootNode(), {HW, HW_PCI_DP, 2, 0}, Repeat(0, 16)});
  // The protocol is given no size, so the bad length is what has to stop it. A result holding just
  // PciRoot(0x0) would fail too, since a partial text is not accepted.
  EXPECT_EQ(Take(to_text.ConvertDevicePathToText(AsDevicePath(bad), FALSE, FALSE)), std::nullopt);
  // Length 3 is less than the 4-byte header itself, and the buffer has nothing after that header
  // to read.
  BYTES short_node = {HW, HW_PCI_DP, 3, 0};
  EXPECT_EQ(Take(to_text.ConvertDeviceNodeToText(AsDevicePath(short_node), FALSE, FALSE)),
            std::nullopt);
}

// Covers the three outcomes: a path closed by an end node, a bare node without one, and NULL for
// text that does not parse.
TEST_F(DevicePathTextProtocol, FromTextBuildsPoolPaths) {
  BYTES expected = Concat({PciRootNode(), PciNode(0x1F, 2), SataNode(1), EndNode()});
  EFI_DEVICE_PATH_PROTOCOL* path =
      from_text.ConvertTextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)");
  EXPECT_EQ(Take(path, expected.size()), expected);
  BYTES end = EndNode();
  // Empty text is a valid path of no nodes, so the result is the 4-byte end node and not NULL.
  EXPECT_EQ(Take(from_text.ConvertTextToDevicePath(u""), end.size()), end);
  BYTES sata = SataNode(1);
  EXPECT_EQ(Take(from_text.ConvertTextToDeviceNode(u"Sata(0x1,0xFFFF,0x0)"), sata.size()), sata);
  EXPECT_EQ(Take(from_text.ConvertTextToDeviceNode(u"Sata(0x1,0xFFFF,0x0,0x4)"), 0), std::nullopt);
  // One bad node refuses the whole text, even though the node before it is good.
  EXPECT_EQ(Take(from_text.ConvertTextToDevicePath(u"PciRoot(0x0)/Pci(0xZZ)"), 0), std::nullopt);
  EXPECT_EQ(Take(from_text.ConvertTextToDevicePath(nullptr), 0), std::nullopt);
}

}  // namespace
}  // namespace hostfw
