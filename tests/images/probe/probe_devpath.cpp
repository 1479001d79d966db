// Device paths: the texts of the boot volume's and the probe's own paths, the text forms of a
// table of nodes built here, the text-to-path direction and multi-instance paths.
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

namespace {

// Builds binary device path nodes in local buffers and prints how the firmware renders them. Small
// builder functions each write one node and return its size, so the same builders serve
// single-node facts and whole paths joined by BuildPath. The to-text protocol is looked up first
// and passed to every helper, since each of them reports through it; the from-text and utilities
// protocols are looked up where they are needed. Blocks from the pool are put in PoolHolder
// objects, while the buffers for quoted text are local.
constexpr const CHAR16* AREA = u"devpath";
// Room for one node, and also the largest instance ReportInstance will copy. A builder added here
// must write no more than this.
constexpr UINTN NODE_BUFFER_BYTES = 128;
constexpr EFI_GUID PROBE_VENDOR_GUID = {
    0x3d6f0a52, 0x1c4e, 0x4b7a, {0x8e, 0x90, 0x61, 0x2f, 0x5a, 0xc4, 0x07, 0xd3}};
constexpr UINT8 GPT_PARTITION_GUID[16] = {0x28, 0x73, 0x2a, 0xc1, 0x1f, 0xf8, 0xd2, 0x11,
                                          0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e, 0xc9, 0x3b};

// Starts a node at At, which must have Length writable bytes. Zeroing comes before the header, so
// fields a builder does not set are zero and the text does not depend on old stack contents. A
// node with data after its structure passes the longer Length, as the header has to cover that
// data too.
template <typename NODE>
NODE* StartNode(UINT8* At, UINT8 Type, UINT8 SubType, UINTN Length = sizeof(NODE)) {
  ZeroBytes(At, Length);
  auto* node = reinterpret_cast<NODE*>(At);
  SetPathNodeHeader(&node->Header, Type, SubType, static_cast<UINT16>(Length));
  return node;
}

// Like the other builders, returns the bytes written, which BuildPath adds to its offset to place
// the next node.
UINTN BuildPciRoot(UINT8* At) {
  auto* n = StartNode<ACPI_HID_DEVICE_PATH>(At, ACPI_DEVICE_PATH, ACPI_DP);
  // PNP0A03 is the PCI host bridge, which the UEFI text form writes as PciRoot with the UID as its
  // argument.
  n->HID = EISA_PNP_ID(0x0A03);
  n->UID = 0;
  return sizeof(*n);
}

UINTN BuildPci(UINT8* At) {
  auto* n = StartNode<PCI_DEVICE_PATH>(At, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  n->Device = 0x1F;
  n->Function = 0x2;
  return sizeof(*n);
}

// With BuildPciRoot and BuildPci this makes the binary form of the path that ProbeFromText parses
// from text; keep the values in step if the two are to be compared.
UINTN BuildSata(UINT8* At) {
  auto* n = StartNode<SATA_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_SATA_DP);
  n->HBAPortNumber = 0;
  n->PortMultiplierPortNumber = 0xFFFF;
  n->Lun = 0;
  return sizeof(*n);
}

UINTN BuildUsb(UINT8* At) {
  auto* n = StartNode<USB_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_USB_DP);
  n->ParentPortNumber = 1;
  n->InterfaceNumber = 0;
  return sizeof(*n);
}

// The signature type tells a reader how to take the 16 signature bytes; here they hold a GUID, so
// all of them are filled.
UINTN BuildHdGpt(UINT8* At) {
  auto* n = StartNode<HARDDRIVE_DEVICE_PATH>(At, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  n->PartitionNumber = 1;
  n->PartitionStart = 0x800;
  n->PartitionSize = 0x100000;
  CopyBytes(n->Signature, GPT_PARTITION_GUID, sizeof(GPT_PARTITION_GUID));
  n->MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
  n->SignatureType = SIGNATURE_TYPE_GUID;
  return sizeof(*n);
}

// An MBR signature uses only the first four signature bytes; the other twelve stay zero from
// StartNode.
UINTN BuildHdMbr(UINT8* At) {
  auto* n = StartNode<HARDDRIVE_DEVICE_PATH>(At, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  n->PartitionNumber = 2;
  n->PartitionStart = 0x800;
  n->PartitionSize = 0x1F800;
  const UINT8 signature[4] = {0x78, 0x56, 0x34, 0x12};
  CopyBytes(n->Signature, signature, sizeof(signature));
  n->MBRType = MBR_TYPE_PCAT;
  n->SignatureType = SIGNATURE_TYPE_MBR;
  return sizeof(*n);
}

// The address field is larger than a six-byte Ethernet address, so the bytes after it rely on
// StartNode's zeroing.
UINTN BuildMac(UINT8* At) {
  auto* n = StartNode<MAC_ADDR_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP);
  const UINT8 mac[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  CopyBytes(n->MacAddress.Addr, mac, sizeof(mac));
  n->IfType = 1;
  return sizeof(*n);
}

UINTN BuildIpv4(UINT8* At) {
  auto* n = StartNode<IPv4_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_IPv4_DP);
  const UINT8 local[4] = {192, 168, 0, 2}, remote[4] = {192, 168, 0, 1};
  const UINT8 mask[4] = {255, 255, 255, 0};
  CopyBytes(n->LocalIpAddress.Addr, local, 4);
  CopyBytes(n->RemoteIpAddress.Addr, remote, 4);
  n->LocalPort = 0;
  n->RemotePort = 0;
  n->Protocol = 6;
  n->StaticIpAddress = TRUE;
  CopyBytes(n->SubnetMask.Addr, mask, 4);
  return sizeof(*n);
}

UINTN BuildUart(UINT8* At) {
  auto* n = StartNode<UART_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_UART_DP);
  n->BaudRate = 115200;
  n->DataBits = 8;
  n->Parity = 1;    // none
  n->StopBits = 1;  // one
  return sizeof(*n);
}

// A vendor node without data whose GUID is a standard terminal type. It shows whether the firmware
// gives that GUID a name of its own, where BuildVenMsg uses one the firmware has no reason to
// know.
UINTN BuildVt100(UINT8* At) {
  auto* n = StartNode<VENDOR_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
  n->Guid = EFI_VT_100_GUID;
  return sizeof(*n);
}

// Two data bytes follow the 20-byte vendor structure, so the node is 22 bytes long. The return
// value has to include them, or the next node in a path would overwrite them.
UINTN BuildVenMsg(UINT8* At) {
  const UINT8 data[2] = {0x01, 0xAB};
  auto* n = StartNode<VENDOR_DEVICE_PATH>(At, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP,
                                          sizeof(VENDOR_DEVICE_PATH) + sizeof(data));
  n->Guid = PROBE_VENDOR_GUID;
  CopyBytes(At + sizeof(VENDOR_DEVICE_PATH), data, sizeof(data));
  return sizeof(VENDOR_DEVICE_PATH) + sizeof(data);
}

UINTN BuildVenHw(UINT8* At) {
  auto* n = StartNode<VENDOR_DEVICE_PATH>(At, HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
  n->Guid = PROBE_VENDOR_GUID;
  return sizeof(*n);
}

// The name's size includes its terminator: nine characters and the null make 10 units, or 20
// bytes, after the fixed part.
UINTN BuildFilePath(UINT8* At) {
  const CHAR16 name[] = u"\\EFI\\BOOT";
  const UINTN length = SIZE_OF_FILEPATH_DEVICE_PATH + sizeof(name);
  auto* n = StartNode<FILEPATH_DEVICE_PATH>(At, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, length);
  CopyBytes(n->PathName, name, sizeof(name));
  return length;
}

// Pairs a fact name with a builder. ProbeNodeTexts puts "node_" before the name and ignores the
// size Build returns, since the node's header carries its length.
struct NODE_CASE {
  const CHAR16* Name;
  UINTN (*Build)(UINT8* At);
};

constexpr NODE_CASE NodeCases[] = {
    {u"pci_root", BuildPciRoot},
    {u"pci", BuildPci},
    {u"sata", BuildSata},
    {u"usb", BuildUsb},
    {u"hd_gpt", BuildHdGpt},
    {u"hd_mbr", BuildHdMbr},
    {u"mac", BuildMac},
    {u"ipv4", BuildIpv4},
    {u"uart", BuildUart},
    {u"vt100", BuildVt100},
    {u"ven_msg", BuildVenMsg},
    {u"ven_hw", BuildVenHw},
    {u"file_path", BuildFilePath},
};

// The nodes given, each built in turn, as one path with an end node in a pool block.
// A null builder stands for an instance end.
EFI_DEVICE_PATH_PROTOCOL* BuildPath(UINTN (*const* Builders)(UINT8*), UINTN Count) {
  // Offsets are not checked against this buffer, so the nodes and the closing end node must fit in
  // its 512 bytes. The disk path in ProbeNodeTexts takes 12 + 6 + 10 + 42 + 24 + 4 = 98.
  UINT8 bytes[NODE_BUFFER_BYTES * 4];
  UINTN at = 0;
  for (UINTN i = 0; i < Count; ++i) {
    if (Builders[i] == nullptr) {
      // An instance end is a bare header. It separates two paths within one block, while the end
      // node after the loop closes the whole.
      SetPathNodeHeader(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes + at),
                        END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                        DEVICE_PATH_HEADER_BYTES);
      at += DEVICE_PATH_HEADER_BYTES;
      continue;
    }
    at += Builders[i](bytes + at);
  }
  SetPathEndNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes + at));
  at += DEVICE_PATH_HEADER_BYTES;
  // The bytes are on the stack, so the caller gets a pool copy to own. The result can be null,
  // which both callers test before using it.
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolDuplicate(bytes, at));
}

// Prints the path twice, in full form and in display form (second argument TRUE), with shortcuts
// off in both. Each text needs its own quote buffer because both are read by the same Fact call.
VOID ReportPathText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText, const CHAR16* Name,
                    const EFI_DEVICE_PATH_PROTOCOL* Path) {
  CHAR16 quoted[512], quoted_display[512];
  PoolHolder<CHAR16> full(ToText->ConvertDevicePathToText(Path, FALSE, FALSE));
  PoolHolder<CHAR16> display(ToText->ConvertDevicePathToText(Path, TRUE, FALSE));
  Fact(AREA, Name, u"%s display=%s", QuoteText(full.Get(), quoted, sizeof(quoted)),
       QuoteText(display.Get(), quoted_display, sizeof(quoted_display)));
}

VOID ProbeOwnPaths(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = ProbeLoadedImage();
  if (loaded == nullptr) return;
  EFI_DEVICE_PATH_PROTOCOL* volume = PathOfHandle(loaded->DeviceHandle);
  if (volume) ReportPathText(ToText, u"boot_volume", volume);
  const EFI_DEVICE_PATH_PROTOCOL* file = loaded->FilePath;
  // A size of zero marks a path that could not be measured. The test comes before the walk and the
  // conversion, which both follow node lengths.
  if (file == nullptr || PathByteSize(file) == 0) {
    Fact(AREA, u"image_file_path_nodes", u"malformed");
    return;
  }
  TEXT_LIST kinds;
  ClearList(&kinds);
  // Lists each node as type/subtype in decimal, so a single file path node gives 4/4. This shows
  // the structure even where firmwares word the text differently.
  WalkPathNodes(file, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
    CHAR16 kind[16];
    FormatWide(kind, sizeof(kind), u"%u/%u", UINT32(PathNodeType(node)),
               UINT32(PathNodeSubType(node)));
    AppendToList(&kinds, kind);
  });
  Fact(AREA, u"image_file_path_nodes", u"%s", kinds.Text);
  ReportPathText(ToText, u"image_file_path", file);
}

VOID ProbeNodeTexts(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText) {
  for (const NODE_CASE& test : NodeCases) {
    // The node stands alone with no end node behind it, which is enough because
    // ConvertDeviceNodeToText reads one node only.
    UINT8 node[NODE_BUFFER_BYTES];
    test.Build(node);
    const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node);
    CHAR16 name[48], quoted[256], quoted_display[256];
    FormatWide(name, sizeof(name), u"node_%s", test.Name);
    PoolHolder<CHAR16> full(ToText->ConvertDeviceNodeToText(header, FALSE, FALSE));
    PoolHolder<CHAR16> display(ToText->ConvertDeviceNodeToText(header, TRUE, FALSE));
    Fact(AREA, name, u"%s display=%s", QuoteText(full.Get(), quoted, sizeof(quoted)),
         QuoteText(display.Get(), quoted_display, sizeof(quoted_display)));
  }
  // The same builders joined into one path, to show how the firmware puts separators between
  // nodes.
  UINTN (*const disk[])(UINT8*) = {BuildPciRoot, BuildPci, BuildSata, BuildHdGpt, BuildFilePath};
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(BuildPath(disk, sizeof(disk) / sizeof(disk[0])));
  if (path) ReportPathText(ToText, u"built_path", path.Get());
}

VOID ProbeFromText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText) {
  auto* from_text = static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(
      LocateProbeProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID));
  Fact(AREA, u"from_text_protocol", u"%s", YesNo(from_text != nullptr));
  if (from_text == nullptr) return;
  // Parses a text and converts the result back, so a difference in the fact can come from either
  // direction. The size helps tell them apart: the three nodes and an end node take 12 + 6 + 10 +
  // 4 = 32 bytes.
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(
      from_text->ConvertTextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"));
  CHAR16 quoted[256];
  if (!path) {
    Fact(AREA, u"from_text_path", u"(null)");
    return;
  }
  PoolHolder<CHAR16> text(ToText->ConvertDevicePathToText(path.Get(), FALSE, FALSE));
  Fact(AREA, u"from_text_path", u"size=%u text=%s", PathByteSize(path.Get()),
       QuoteText(text.Get(), quoted, sizeof(quoted)));
}

// One instance as GetNextDevicePathInstance returned it: its size, the end node it closes with
// and its text. The text is taken from a copy closed with an end-of-path node, since a firmware
// may close the instance with an end-of-instance node, which a path walk does not stop at.
VOID ReportInstance(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText, const CHAR16* Name,
                    const EFI_DEVICE_PATH_PROTOCOL* Instance, UINTN Size, bool Last) {
  UINT8 copy[NODE_BUFFER_BYTES];
  const CHAR16* rest = Last ? u"none" : u"more";
  // The size comes from the firmware and is checked before use. Below one header the end pointer
  // would fall before the copy, and above 128 bytes the copy would overrun; in these cases only
  // the size and the rest are reported.
  if (Instance == nullptr || Size < DEVICE_PATH_HEADER_BYTES || Size > sizeof(copy)) {
    Fact(AREA, Name, u"size=%u rest=%s", Size, rest);
    return;
  }
  CopyBytes(copy, Instance, Size);
  // The size is taken to include the closing node, so that node is the last header's worth of
  // bytes.
  auto* end = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy + Size - DEVICE_PATH_HEADER_BYTES);
  // Must be read before SetPathEndNode overwrites the node, or every instance would report
  // "entire".
  const CHAR16* end_kind = IsPathEnd(end)           ? u"entire"
                           : IsPathEndInstance(end) ? u"instance"
                                                    : u"other";
  SetPathEndNode(end);
  CHAR16 quoted[256];
  const auto* closed = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(copy);
  // Converts only if walking the closed copy covers exactly Size bytes. Node lengths that stop
  // short or run past the end leave the holder with nullptr instead of a text.
  PoolHolder<CHAR16> text(PathByteSizeWithin(closed, Size) == Size
                              ? ToText->ConvertDevicePathToText(closed, FALSE, FALSE)
                              : nullptr);
  Fact(AREA, Name, u"size=%u end=%s text=%s rest=%s", Size, end_kind,
       QuoteText(text.Get(), quoted, sizeof(quoted)), rest);
}

VOID ProbeInstances(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText) {
  auto* utilities = static_cast<EFI_DEVICE_PATH_UTILITIES_PROTOCOL*>(
      LocateProbeProtocol(EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID));
  Fact(AREA, u"utilities_protocol", u"%s", YesNo(utilities != nullptr));
  // The nullptr becomes the instance end between the two paths. With the UEFI node sizes the whole
  // takes 12 + 6 + 4 + 12 + 6 + 4 = 44 bytes, and each instance with its closing node takes 22.
  UINTN (*const two[])(UINT8*) = {BuildPciRoot, BuildPci, nullptr, BuildPciRoot, BuildUsb};
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(BuildPath(two, sizeof(two) / sizeof(two[0])));
  if (!path) return;
  // Reported ahead of the utilities check because it needs only the to-text protocol.
  ReportPathText(ToText, u"two_instances", path.Get());
  if (utilities == nullptr) return;
  Fact(AREA, u"two_instances_size", u"%u", utilities->GetDevicePathSize(path.Get()));
  Fact(AREA, u"two_instances_multi", u"%s",
       YesNo(utilities->IsDevicePathMultiInstance(path.Get())));
  // GetNextDevicePathInstance moves this pointer forward and sets it to null after the last
  // instance. It is a separate variable so that path still holds the start of the block to free.
  EFI_DEVICE_PATH_PROTOCOL* cursor = path.Get();
  // Bounded by the number of instances built, so a firmware that never sets the cursor to null
  // cannot keep the loop running; the break covers one that ends early.
  for (UINTN i = 1; i <= 2; ++i) {
    UINTN size = 0;
    // Each instance is a new pool block the caller must free, so the holder lives for one pass
    // only.
    PoolHolder<EFI_DEVICE_PATH_PROTOCOL> instance(
        utilities->GetNextDevicePathInstance(&cursor, &size));
    CHAR16 name[32];
    FormatWide(name, sizeof(name), u"next_instance_%u", i);
    ReportInstance(ToText, name, instance.Get(), size, cursor == nullptr);
    if (cursor == nullptr) break;
  }
}

}  // namespace

VOID ProbeDevicePaths() {
  auto* to_text = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(
      LocateProbeProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID));
  Fact(AREA, u"to_text_protocol", u"%s", YesNo(to_text != nullptr));
  // Ends the area with just the presence fact, as even the from-text and instance checks print
  // their results through this protocol.
  if (to_text == nullptr) return;
  ProbeOwnPaths(to_text);
  ProbeNodeTexts(to_text);
  ProbeFromText(to_text);
  ProbeInstances(to_text);
}
