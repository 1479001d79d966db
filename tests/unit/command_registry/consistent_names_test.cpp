// Consistent mapping names: the re-coding of numbers and hex digits into alternating letter and
// digit groups, identity nodes and paths, the identity table, every node serializer, and whole
// names composed for small machines of device paths.
#include "support/command_registry/consistent_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/path_fixture.h"
#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "support/command_registry/consistent_name_nodes.h"

namespace {

using BYTES = std::vector<std::uint8_t>;

// The pointer borrows the vector's storage, so Bytes must outlive its use. A temporary passed
// inline lasts until the end of the full expression, which covers one call but not a pointer
// stored for later.
const EFI_DEVICE_PATH_PROTOCOL* AsPath(const BYTES& Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes.data());
}

// Two routes lead to a result: a bare CONSISTENT_NAME_CONTEXT driven directly and read back by
// TakeText, or a whole name composed by NameOf from the handles added to fake.
class ConsistentNamesTest : public PoolCheckedTest {
 protected:
  // The context's text, freed.
  static std::string TakeText(CONSISTENT_NAME_CONTEXT* Context) {
    // A context that had nothing appended still has a null Text, which reads as the empty string
    // here instead of going through NarrowText.
    std::string text = Context->Text.Text == nullptr ? "" : NarrowText(Context->Text.Text);
    PoolFree(Context->Text.Text);
    // Clearing the text leaves no pointer to the freed block in the context. Toggle and Media are
    // left alone, so a test may still check them after taking the text.
    Context->Text = {};
    return text;
  }
  // The name of Path with an identity table built from every handle of the machine.
  std::string NameOf(const BYTES& Path) {
    // The table is rebuilt on each call, so handles added since the last call count. It is freed
    // before the name is read, which means the name must own its characters and not point into the
    // table.
    EFI_DEVICE_PATH_PROTOCOL** table = nullptr;
    EXPECT_EQ(BuildIdentityTable(&table), EFI_SUCCESS);
    CHAR16* name = ConsistentMappingName(AsPath(Path), table);
    FreeIdentityTable(table);
    // A missing name comes out as "<null>" here, so a test can compare for it as for any other
    // text. PoolFree is then called with that null pointer too.
    const std::string text = NarrowText(name);
    PoolFree(name);
    return text;
  }

  // Starts with no handles; a test adds the ones it needs before it asks for a table.
  FakePathFirmware fake{firmware};
};

// ---- Re-coding -------------------------------------------------------------------------------

TEST_F(ConsistentNamesTest, HexDigitsAreRecodedInTheToggleModeThenTheToggleFlips) {
  // Toggle TRUE writes a digit's value in decimal, FALSE writes one letter from a for 0 to p for
  // 15. For "1a0F" the decimal pieces are 16, 10, 0 and 15, giving "1610015"; the letters are b,
  // k, a and p. Writing 1 as 16 keeps hex "10", which gives "160", apart from hex "a", which gives
  // "10".
  struct ROW {
    const char* name;
    const CHAR16* hex;
    BOOLEAN digits;
    const char* expected;
  } rows[] = {
      {"mixed case as digits, 1 becomes 16", u"1a0F", TRUE, "1610015"},
      {"mixed case as letters", u"1a0F", FALSE, "bkap"},
      {"every digit as digits", u"0123456789abcdef", TRUE, "01623456789101112131415"},
      {"every digit as letters, both cases", u"0123456789abcdefABCDEF", FALSE,
       "abcdefghijklmnopklmnop"},
      {"separators and non-hex characters dropped", u"d4-8g x7", FALSE, "neih"},
      {"empty text appends nothing", u"", TRUE, ""},
  };
  for (const ROW& row : rows) {
    CONSISTENT_NAME_CONTEXT context = {};
    context.Toggle = row.digits;
    EXPECT_EQ(AppendAlternatingHexText(&context, row.hex), EFI_SUCCESS) << row.name;
    // The flip belongs to the call and not to the digits: the empty row appends nothing and still
    // changes the mode for whatever comes next.
    EXPECT_EQ(context.Toggle, !row.digits) << row.name << ": flips once for the whole text";
    EXPECT_EQ(TakeText(&context), row.expected) << row.name;
  }
}

TEST_F(ConsistentNamesTest, LetterNumbersAreBase25FromAToY) {
  // The most significant digit comes first and z is not used. 65535 is 4*15625 + 4*625 + 21*25 +
  // 10, so the digits 4, 4, 21, 10 read "eevk". Zero still gives one letter, so a group is not
  // lost.
  struct ROW {
    UINT64 value;
    const char* expected;
  } rows[] = {
      {0, "a"},
      {24, "y"},
      {25, "ba"},
      {26, "bb"},
      {625, "baa"},
      {65535, "eevk"},
      {0xFFFFFFFFFFFFFFFFull, "mjmddgyawvlhop"},
  };
  for (const ROW& row : rows) {
    GROWING_TEXT text = {};
    EXPECT_EQ(AppendLetterNumber(&text, row.value), EFI_SUCCESS);
    EXPECT_EQ(NarrowText(text.Text), row.expected) << row.value;
    // Size is in bytes: with two-byte characters "y" takes 4, one character plus the terminator.
    EXPECT_EQ(text.Size, (std::string(row.expected).size() + 1) * sizeof(CHAR16))
        << "the size counts the terminator";
    PoolFree(text.Text);
  }
}

TEST_F(ConsistentNamesTest, NumbersAlternateBetweenLettersAndDecimalStartingWithLetters) {
  CONSISTENT_NAME_CONTEXT context = {};
  // A zeroed context has Toggle FALSE, so the first number is in letters. The values are written
  // as a, 65535, a, 1, ba and 25; the two 25s differ because they fall on different turns. The
  // change of alphabet marks where one number ends, so no separator is needed.
  for (UINT64 value : {0ull, 65535ull, 0ull, 1ull, 25ull, 25ull})
    AppendAlternatingNumber(&context, value);
  EXPECT_EQ(TakeText(&context), "a65535a1ba25");
}

TEST_F(ConsistentNamesTest, GuidsGiveTheir32DigitsAsOneGroup) {
  CONSISTENT_NAME_CONTEXT context = {};
  EXPECT_EQ(AppendGuidText(&context, &EFI_SAS_DEVICE_PATH_GUID), EFI_SUCCESS);
  // Each hex digit maps to one letter, in the order the GUID is printed: the leading "neih" stands
  // for d487. The dashes of the printed form leave no trace.
  EXPECT_EQ(TakeText(&context), "neihnnleaailbbnjkpnmaabaidppmken");
  // The dashes do not split the GUID into several groups: one flip has happened, so a number
  // appended next is written in decimal.
  EXPECT_TRUE(context.Toggle);
}

TEST_F(ConsistentNamesTest, NullArgumentsAreRefusedAndAppendNothing) {
  CONSISTENT_NAME_CONTEXT context = {};
  EXPECT_EQ(AppendAlternatingHexText(nullptr, u"1"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendAlternatingHexText(&context, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendAlternatingNumber(nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendLetterNumber(nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendGuidText(nullptr, &EFI_SAS_DEVICE_PATH_GUID), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendGuidText(&context, nullptr), EFI_INVALID_PARAMETER);
  // The refused calls on the valid context must neither allocate text nor flip Toggle. A stray
  // flip would change the alphabet of the groups that follow and so the name.
  EXPECT_EQ(context.Text.Text, nullptr);
  EXPECT_FALSE(context.Toggle);
}

// ---- Identity nodes and paths ----------------------------------------------------------------

TEST_F(ConsistentNamesTest, IdentityNodesAreHardwareAndAcpiOtherThanLegacyControllers) {
  // An ACPI node is judged by the upper 16 bits of the 32-bit value after its header, whatever its
  // subtype. That is why 0x06041234 counts as a floppy and an _ADR of 0x05010000 as a serial port,
  // while 0x80010100 stays an identity node.
  struct ROW {
    const char* name;
    BYTES path;
    BOOLEAN identity;
  } rows[] = {
      {"PCI", PATH_BUILDER().Pci(1).Bytes(), TRUE},
      {"hardware vendor",
       PATH_BUILDER().Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, VENDOR_DEVICE_PATH{}).Bytes(), TRUE},
      {"PCI root PNP0A03", PATH_BUILDER().PciRoot().Bytes(), TRUE},
      {"keyboard PNP0301", PATH_BUILDER().Acpi(EISA_PNP_ID(0x0301)).Bytes(), FALSE},
      {"parallel PNP0401", PATH_BUILDER().Acpi(EISA_PNP_ID(0x0401)).Bytes(), FALSE},
      {"serial PNP0501", PATH_BUILDER().Acpi(EISA_PNP_ID(0x0501)).Bytes(), FALSE},
      {"floppy PNP0604", PATH_BUILDER().Acpi(EISA_PNP_ID(0x0604)).Bytes(), FALSE},
      {"floppy id with other low bits", PATH_BUILDER().Acpi(0x06041234).Bytes(), FALSE},
      {"ACPI _ADR whose value looks like a serial port",
       PATH_BUILDER()
           .Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, ACPI_ADR_DEVICE_PATH{{}, 0x05010000})
           .Bytes(),
       FALSE},
      {"ACPI _ADR of a display",
       PATH_BUILDER()
           .Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, ACPI_ADR_DEVICE_PATH{{}, 0x80010100})
           .Bytes(),
       TRUE},
      {"USB", PATH_BUILDER().Usb(1).Bytes(), FALSE},
      {"hard drive", PATH_BUILDER().HardDrive(1).Bytes(), FALSE},
      {"instance end", PATH_BUILDER().InstanceEnd().Bytes(), FALSE},
  };
  for (const ROW& row : rows) EXPECT_EQ(IsIdentityNode(AsPath(row.path)), row.identity) << row.name;
}

TEST_F(ConsistentNamesTest, IdentityPathsKeepHardwareNodesBehindAGrowingCountOfInstanceEnds) {
  // The count of skipped nodes is written as instance ends before the next kept node and is not
  // reset afterwards. In the first row Usb(1) makes it 1, so one end precedes Pci(2); Usb(3) makes
  // it 2, so two ends precede Pci(4). Paths that differ in where nodes were skipped therefore stay
  // distinct. A count with no kept node after it is not written.
  struct ROW {
    const char* name;
    BYTES path;
    BYTES identity;
  } rows[] = {
      {"skipped count keeps growing", PATH_BUILDER().PciRoot().Usb(1).Pci(2).Usb(3).Pci(4).Bytes(),
       PATH_BUILDER().PciRoot().InstanceEnd().Pci(2).InstanceEnd().InstanceEnd().Pci(4).Bytes()},
      {"trailing non-identity nodes leave nothing",
       PATH_BUILDER().PciRoot().Pci(0x1F, 2).Sata(0).HardDrive(1).Bytes(),
       PATH_BUILDER().PciRoot().Pci(0x1F, 2).Bytes()},
      {"no identity node gives the end node alone", PATH_BUILDER().Usb(1).HardDrive(1).Bytes(),
       PATH_BUILDER().Bytes()},
      {"an instance end counts as skipped", PATH_BUILDER().InstanceEnd().Pci(1).Bytes(),
       PATH_BUILDER().InstanceEnd().Pci(1).Bytes()},
  };
  for (const ROW& row : rows) {
    // The identity path is a separate pool block that the caller frees; the input path is only
    // read.
    EFI_DEVICE_PATH_PROTOCOL* identity = BuildIdentityPath(AsPath(row.path));
    ASSERT_NE(identity, nullptr) << row.name;
    EXPECT_EQ(PathBytes(identity), row.identity) << row.name;
    PoolFree(identity);
  }
}

TEST_F(ConsistentNamesTest, MalformedPathsGiveNoIdentityPathAndNoName) {
  BYTES zero_length = PATH_BUILDER().PciRoot().Bytes();
  // Bytes 2 and 3 of a node are its little-endian length. With zero there, a walk that steps by
  // the length would stay on the same node for ever.
  zero_length[2] = zero_length[3] = 0;
  BYTES long_end = PATH_BUILDER().PciRoot().Bytes();
  // The end node is the last four bytes, so this is the low byte of its length. The four zeros
  // inserted next keep the claimed 8 bytes inside the buffer, leaving the wrong length as the only
  // defect.
  long_end[long_end.size() - 2] = 8;  // an end node longer than a header
  long_end.insert(long_end.end(), {0, 0, 0, 0});
  // A table ends at its first null entry, so this one is valid and empty.
  EFI_DEVICE_PATH_PROTOCOL* table[] = {nullptr};
  for (const BYTES* path : {&zero_length, &long_end}) {
    EXPECT_EQ(BuildIdentityPath(AsPath(*path)), nullptr);
    EXPECT_EQ(ConsistentMappingName(AsPath(*path), table), nullptr);
  }
  EXPECT_EQ(BuildIdentityPath(nullptr), nullptr);
}

// ---- Node serializers ------------------------------------------------------------------------

template <typename RECORD>
BYTES OneNode(UINT8 Type, UINT8 SubType, RECORD Record, UINT16 Length = sizeof(RECORD)) {
  // The builder gets the type, subtype and length separately, so callers leave the record's own
  // header zeroed. A Length below the record's size makes a node that is cut short.
  return PATH_BUILDER().Node(Type, SubType, Record, Length).Bytes();
}

TEST_F(ConsistentNamesTest, EveryNodeKindSerializesItsFieldsStartingInLetters) {
  // The fields are written in the order GUID, address, LUN, topology, port. Alternation gives GUID
  // letters, 5764607523034234881, a, 3 and b, so each later field depends on how many groups came
  // before it.
  SAS_DEVICE_PATH sas{};
  sas.Guid = EFI_SAS_DEVICE_PATH_GUID;
  sas.SasAddress = 0x5000000000000001ull;
  sas.Lun = 0;
  sas.DeviceTopology = 3;
  sas.RelativeTargetPort = 1;
  VENDOR_DEVICE_PATH vt100{};
  vt100.Guid = EFI_VT_100_GUID;
  MAC_ADDR_DEVICE_PATH ethernet{};
  // Each byte gives two letters, high half first: 00 1a 2b is "aabkcl". With interface type 1 only
  // these six bytes are written, 12 letters in total.
  const UINT8 mac[] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(ethernet.MacAddress.Addr, mac, sizeof(mac));
  ethernet.IfType = 1;
  MAC_ADDR_DEVICE_PATH other_mac = ethernet;
  // With type 2 the whole 32-byte address field is written: 64 letters, the same 12 followed by 52
  // times a for the zero bytes.
  other_mac.IfType = 2;
  IPv4_DEVICE_PATH ipv4{};
  ipv4.LocalIpAddress = {{10, 0, 0, 1}};
  ipv4.LocalPort = 80;
  ipv4.RemoteIpAddress = {{1, 2, 3, 4}};
  ipv4.RemotePort = 8;
  IPv6_DEVICE_PATH ipv6{};
  // Fifteen zero bytes and a 1 give 30 times a and then "ab". The unset local port still writes
  // its 0, which keeps the remote address on a letter turn.
  ipv6.LocalIpAddress.Addr[15] = 1;
  ipv6.RemotePort = 443;
  // Four groups: the port GID as hex letters ending in "pp" for FF, service 1 in decimal, target
  // port 25 as "ba", and device 7 in decimal.
  INFINIBAND_DEVICE_PATH infiniband{};
  infiniband.PortGid[15] = 0xFF;
  infiniband.ServiceId = 1;
  infiniband.TargetPortId = 25;
  infiniband.DeviceId = 7;
  UART_DEVICE_PATH uart{};
  // 115200 is 7*15625 + 9*625 + 8*25 + 0, which reads "hjia". Data bits 8, parity b and stop bits
  // 1 follow in turn.
  uart.BaudRate = 115200;
  uart.DataBits = 8;
  uart.Parity = 1;
  uart.StopBits = 1;
  FIBRECHANNEL_DEVICE_PATH fibre{};
  fibre.WWN = 0x5000000000000001ull;
  fibre.Lun = 2;
  F1394_DEVICE_PATH f1394{};
  // The value is written as hex digits without leading zeros, so it gives "bkap" and not a base 25
  // number or 16 letters.
  f1394.Guid = 0x1a0F;

  // Each path holds one node, so each text shows that node's groups from a fresh context. The
  // ATAPI row has channel 1 and drive 1, giving 1*2 + 1 = 3, written d; its LUN of 7 does not
  // appear. SATA writes its three numbers as a, 65535, a.
  struct ROW {
    const char* name;
    BYTES path;
    std::string text;
    CONSISTENT_MEDIA_TYPE media;
  } rows[] = {
      {"PCI", PATH_BUILDER().Pci(0x1F, 2).Bytes(), "", CONSISTENT_MEDIA_UNKNOWN},
      {"ACPI other than floppy", PATH_BUILDER().PciRoot().Bytes(), "", CONSISTENT_MEDIA_UNKNOWN},
      {"ACPI floppy: its UID", PATH_BUILDER().Acpi(EISA_PNP_ID(0x0604), 3).Bytes(), "d",
       CONSISTENT_MEDIA_FLOPPY},
      {"ATAPI: channel times two plus drive",
       OneNode(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, ATAPI_DEVICE_PATH{{}, 1, 1, 7}), "d",
       CONSISTENT_MEDIA_UNKNOWN},
      {"SCSI", OneNode(MESSAGING_DEVICE_PATH, MSG_SCSI_DP, SCSI_DEVICE_PATH{{}, 2, 3}), "c3",
       CONSISTENT_MEDIA_UNKNOWN},
      {"Fibre Channel", OneNode(MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, fibre),
       "dvrvhgvoirqaug2", CONSISTENT_MEDIA_UNKNOWN},
      {"1394: the GUID as hex", OneNode(MESSAGING_DEVICE_PATH, MSG_1394_DP, f1394), "bkap",
       CONSISTENT_MEDIA_UNKNOWN},
      {"USB", PATH_BUILDER().Usb(3, 1).Bytes(), "d1", CONSISTENT_MEDIA_UNKNOWN},
      {"I2O", OneNode(MESSAGING_DEVICE_PATH, MSG_I2O_DP, I2O_DEVICE_PATH{{}, 25}), "ba",
       CONSISTENT_MEDIA_UNKNOWN},
      {"MAC of an Ethernet: six bytes", OneNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, ethernet),
       "aabkcldmenfo", CONSISTENT_MEDIA_UNKNOWN},
      {"MAC of another kind: all 32 bytes",
       OneNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, other_mac),
       "aabkcldmenfo" + std::string(52, 'a'), CONSISTENT_MEDIA_UNKNOWN},
      {"IPv4", OneNode(MESSAGING_DEVICE_PATH, MSG_IPv4_DP, ipv4), "akaaaaab80abacadae8",
       CONSISTENT_MEDIA_UNKNOWN},
      {"IPv4 in its older 19-byte form", OneNode(MESSAGING_DEVICE_PATH, MSG_IPv4_DP, ipv4, 19),
       "akaaaaab80abacadae8", CONSISTENT_MEDIA_UNKNOWN},
      {"IPv6", OneNode(MESSAGING_DEVICE_PATH, MSG_IPv6_DP, ipv6),
       std::string(30, 'a') + "ab0" + std::string(32, 'a') + "443", CONSISTENT_MEDIA_UNKNOWN},
      {"InfiniBand", OneNode(MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP, infiniband),
       std::string(30, 'a') + "pp1ba7", CONSISTENT_MEDIA_UNKNOWN},
      {"UART", OneNode(MESSAGING_DEVICE_PATH, MSG_UART_DP, uart), "hjia8b1",
       CONSISTENT_MEDIA_UNKNOWN},
      {"messaging vendor: its GUID", OneNode(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, vt100),
       "npkggagflebjbbndjkcnaajachdpmben", CONSISTENT_MEDIA_UNKNOWN},
      {"SAS vendor: GUID then address, LUN, topology, port",
       OneNode(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sas),
       "neihnnleaailbbnjkpnmaabaidppmken5764607523034234881a3b", CONSISTENT_MEDIA_UNKNOWN},
      {"logical unit",
       OneNode(MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP,
               DEVICE_LOGICAL_UNIT_DEVICE_PATH{{}, 5}),
       "f", CONSISTENT_MEDIA_UNKNOWN},
      {"SATA", PATH_BUILDER().Sata(0, 0xFFFF, 0).Bytes(), "a65535a", CONSISTENT_MEDIA_UNKNOWN},
      {"iSCSI adds nothing", OneNode(MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, ISCSI_DEVICE_PATH{}), "",
       CONSISTENT_MEDIA_UNKNOWN},
      {"hard drive", PATH_BUILDER().HardDrive(1).Bytes(), "b", CONSISTENT_MEDIA_HARD_DISK},
      {"CD-ROM", PATH_BUILDER().Cdrom(2).Bytes(), "c", CONSISTENT_MEDIA_CD},
      {"media vendor as messaging vendor", OneNode(MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, vt100),
       "npkggagflebjbbndjkcnaajachdpmben", CONSISTENT_MEDIA_UNKNOWN},
      {"a node without a row adds nothing",
       OneNode(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, NVME_NAMESPACE_DEVICE_PATH{{}, 1, 2}),
       "", CONSISTENT_MEDIA_UNKNOWN},
      {"an instance end adds nothing", PATH_BUILDER().InstanceEnd().Bytes(), "",
       CONSISTENT_MEDIA_UNKNOWN},
  };
  for (const ROW& row : rows) {
    CONSISTENT_NAME_CONTEXT context = {};
    SerializeDevicePath(&context, AsPath(row.path));
    // Besides the text, a node may set the media type, from which the name's prefix is later
    // chosen. Here only the floppy, hard drive and CD-ROM rows change it.
    EXPECT_EQ(context.Media, row.media) << row.name;
    EXPECT_EQ(TakeText(&context), row.text) << row.name;
  }
}

// Drivers hand out nodes whose length may be shorter than the record; no field beyond the
// length is read (the sanitizer sees any read past the node's bytes).
TEST_F(ConsistentNamesTest, NodesShorterThanTheirFieldsAddOnlyWhatTheyHold) {
  SAS_DEVICE_PATH sas{};
  sas.Guid = EFI_SAS_DEVICE_PATH_GUID;
  // The lengths stop at telling places. 36 bytes hold a header and a 32-byte MAC address but not
  // the interface type that decides how many bytes to write, so nothing is added. A SAS node of 20
  // bytes ends after its GUID and is written like a plain vendor node. The 8-byte hard drive does
  // hold its partition number, yet still adds no text.
  struct ROW {
    const char* name;
    BYTES path;
    std::string text;
  } rows[] = {
      {"MAC without its interface type",
       OneNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, MAC_ADDR_DEVICE_PATH{}, 36), ""},
      {"SAS vendor with its GUID only",
       OneNode(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sas, sizeof(VENDOR_DEVICE_PATH)),
       "neihnnleaailbbnjkpnmaabaidppmken"},
      {"vendor without a whole GUID",
       OneNode(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, VENDOR_DEVICE_PATH{}, 12), ""},
      {"SATA header only", OneNode(MESSAGING_DEVICE_PATH, MSG_SATA_DP, SATA_DEVICE_PATH{}, 4), ""},
      {"IPv6 without its ports",
       OneNode(MESSAGING_DEVICE_PATH, MSG_IPv6_DP, IPv6_DEVICE_PATH{}, 36), ""},
      {"hard drive cut short",
       OneNode(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, HARDDRIVE_DEVICE_PATH{}, 8), ""},
  };
  for (const ROW& row : rows) {
    CONSISTENT_NAME_CONTEXT context = {};
    SerializeDevicePath(&context, AsPath(row.path));
    EXPECT_EQ(TakeText(&context), row.text) << row.name;
    // A drive node that is cut short must not set the media type either, or it would choose a
    // prefix without adding its group.
    EXPECT_EQ(context.Media, CONSISTENT_MEDIA_UNKNOWN) << row.name;
  }
}

// ---- The identity table and whole names ------------------------------------------------------

TEST_F(ConsistentNamesTest, TheIdentityTableHoldsEachDistinctIdentityPathOnceSortedByText) {
  // This handle and the next differ only below Pci(2), so they reduce to the same identity path
  // and share one entry.
  fake.AddHandle(PATH_BUILDER().PciRoot().Pci(2).Sata(1).HardDrive(1).Bytes());
  fake.AddHandle(PATH_BUILDER().PciRoot().Pci(2).Sata(0).HardDrive(1).Bytes());
  fake.AddHandle({});  // no device path: skipped
  fake.AddHandle(PATH_BUILDER().PciRoot().Pci(1).Bytes());
  fake.AddHandle(PATH_BUILDER().Usb(1).Bytes());  // no identity node: the end node alone
  EFI_DEVICE_PATH_PROTOCOL** table = nullptr;
  ASSERT_EQ(BuildIdentityTable(&table), EFI_SUCCESS);
  ASSERT_NE(table, nullptr);
  std::vector<BYTES> entries;
  // The table carries no count; the null entry marks its end.
  for (UINTN i = 0; table[i] != nullptr; ++i) entries.push_back(PathBytes(table[i]));
  // The order must not follow the order of the handles, which began with Pci(2). An entry's index
  // becomes the number in the mapping name, so sorting keeps that number independent of the order
  // in which handles are found.
  EXPECT_EQ(entries,
            (std::vector<BYTES>{PATH_BUILDER().Bytes(), PATH_BUILDER().PciRoot().Pci(1).Bytes(),
                                PATH_BUILDER().PciRoot().Pci(2).Bytes()}));
  FreeIdentityTable(table);
}

TEST_F(ConsistentNamesTest, AMachineWithoutHandlesGivesAnEmptyTable) {
  EFI_DEVICE_PATH_PROTOCOL** table = nullptr;
  ASSERT_EQ(BuildIdentityTable(&table), EFI_SUCCESS);
  // No handles is a success, and the table is still an allocated block holding just the null end
  // mark, so the caller frees it as usual.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(ConsistentMappingName(AsPath(PATH_BUILDER().PciRoot().Bytes()), table), nullptr);
  FreeIdentityTable(table);
}

TEST_F(ConsistentNamesTest, NamesJoinPrefixPositionAndTheWholePathsGroups) {
  // A name is the media prefix, the position of the identity path in decimal, the groups and a
  // colon. In the first row SATA gives a, 65535, a and the partition takes the next turn as 1, so
  // position 0 makes "HD0a65535a1:". In the last row Usb(1) gives b0, Usb(4, 0) gives e0 and the
  // partition d, although a PCI node lies between the two USB nodes.
  struct ROW {
    const char* name;
    std::vector<BYTES> machine;  // every handle's device path
    BYTES device;
    const char* expected;
  } rows[] = {
      {"worked example: a partition on SATA",
       {PATH_BUILDER().PciRoot().Pci(0x1F, 2).Sata(0, 0xFFFF, 0).HardDrive(1).Bytes()},
       PATH_BUILDER().PciRoot().Pci(0x1F, 2).Sata(0, 0xFFFF, 0).HardDrive(1).Bytes(),
       "HD0a65535a1:"},
      {"a CD-ROM node alone below the hardware",
       {PATH_BUILDER().PciRoot().Pci(1).Bytes()},
       PATH_BUILDER().PciRoot().Pci(1).Cdrom(0).Bytes(),
       "CD0a:"},
      {"a floppy keeps its prefix over a later hard drive",
       {PATH_BUILDER().PciRoot().Pci(1).Bytes()},
       PATH_BUILDER().PciRoot().Pci(1).Acpi(EISA_PNP_ID(0x0604), 0).HardDrive(1).Bytes(),
       "FP0a1:"},
      {"a CD-ROM after a hard drive wins",
       {PATH_BUILDER().PciRoot().Pci(1).Bytes()},
       PATH_BUILDER().PciRoot().Pci(1).HardDrive(2).Cdrom(1).Bytes(),
       "CD0c1:"},
      {"nothing serialized: prefix F and the position only",
       {PATH_BUILDER().PciRoot().Pci(1).Bytes(), PATH_BUILDER().PciRoot().Pci(2).Bytes(),
        PATH_BUILDER().PciRoot().Pci(3).Bytes()},
       PATH_BUILDER().PciRoot().Pci(3).Bytes(),
       "F2:"},
      {"every node of the path serializes in order, also between hardware nodes",
       {PATH_BUILDER().PciRoot().Usb(1).Pci(2).Bytes()},
       PATH_BUILDER().PciRoot().Usb(1).Pci(2).Usb(4, 0).HardDrive(3).Bytes(),
       "HD0b0e0d:"},
  };
  for (const ROW& row : rows) {
    // Each row gets its own machine because positions depend on the handles present; entries of an
    // earlier row could shift the number.
    FakePathFirmware machine(firmware);
    for (const BYTES& path : row.machine) machine.AddHandle(path);
    EXPECT_EQ(NameOf(row.device), row.expected) << row.name;
    // Once the name is freed no pool block may be left, so the table and any working copies made
    // on the way are gone too.
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << row.name;
  }
}

TEST_F(ConsistentNamesTest, DevicesOnOneIdentityPathShareItsPositionAndDifferBelowIt) {
  const BYTES first = PATH_BUILDER().PciRoot().Pci(2).Sata(0).HardDrive(1).Bytes();
  const BYTES second = PATH_BUILDER().PciRoot().Pci(2).Sata(1).HardDrive(1).Bytes();
  // Pci(1) takes position 0, so both disks, which reduce to PciRoot and Pci(2), get position 1.
  // Only the SATA port tells them apart: 0 is written a and 1 is written b.
  fake.AddHandle(PATH_BUILDER().PciRoot().Pci(1).Bytes());
  fake.AddHandle(first);
  fake.AddHandle(second);
  EXPECT_EQ(NameOf(first), "HD1a65535a1:");
  EXPECT_EQ(NameOf(second), "HD1b65535a1:");
}

TEST_F(ConsistentNamesTest, AnIdentityPathMissingFromTheTableGivesNoName) {
  fake.AddHandle(PATH_BUILDER().PciRoot().Pci(1).Bytes());
  // Pci(9) belongs to no handle, so there is no position to write and the whole name is refused.
  EXPECT_EQ(NameOf(PATH_BUILDER().PciRoot().Pci(9).HardDrive(1).Bytes()), "<null>");
  // A null table is accepted as an argument and gives no name.
  EXPECT_EQ(ConsistentMappingName(AsPath(PATH_BUILDER().PciRoot().Bytes()), nullptr), nullptr);
}

// A name with a group missing could be another device's name: short of memory, a name comes out
// whole or not at all, and nothing leaks.
TEST_F(ConsistentNamesTest, OutOfMemoryGivesTheWholeNameOrNone) {
  const BYTES device =
      PATH_BUILDER().PciRoot().Pci(0x1F, 2).Sata(0, 0xFFFF, 0).HardDrive(1).Bytes();
  fake.AddHandle(device);
  // Built before failures start, so only allocations made while composing the name can fail.
  EFI_DEVICE_PATH_PROTOCOL** table = nullptr;
  ASSERT_EQ(BuildIdentityTable(&table), EFI_SUCCESS);
  int whole = 0;
  // Each round lets one more allocation succeed before the failure, so it strikes at each step in
  // turn until the count exceeds what a name needs.
  for (UINTN successes = 0; successes < 60; ++successes) {
    firmware.FailAllocationAfter(successes);
    CHAR16* name = ConsistentMappingName(AsPath(device), table);
    // Switched off before the checks, so that they do not run short of memory themselves.
    firmware.StopFailingAllocations();
    if (name != nullptr) {
      EXPECT_EQ(NarrowText(name), "HD0a65535a1:") << successes;
      ++whole;
    }
    PoolFree(name);
  }
  // Without this the loop would also pass if no round produced a name.
  EXPECT_GT(whole, 0);
  FreeIdentityTable(table);
}

}  // namespace
