// Device-path node builders and the bounded walk.
#include "hostfw/device_path/device_path_nodes.h"

#include <algorithm>
#include <cstring>

#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// A node of `size` bytes with its header filled and the rest zero; fields are written in place.
std::vector<uint8_t> BlankNode(UINT8 type, UINT8 subtype, size_t size) {
  // Zero fill is part of the result: builders leave reserved bytes, padding and string terminators
  // unwritten and count on them being 0 here.
  std::vector<uint8_t> node(size, 0);
  node[0] = type;
  node[1] = subtype;
  // Length covers the whole node, header included, in two little-endian bytes, so a node can be at
  // most 65535 bytes. A 12-byte node stores 0C 00.
  WriteLe(&node[2], size, 2);
  return node;
}

// memcpy, because GUID fields sit at offsets with no alignment guarantee.
void WriteGuid(uint8_t* bytes, const EFI_GUID& guid) { std::memcpy(bytes, &guid, sizeof guid); }

}  // namespace

// `data` is the payload only; the 4 header bytes are added here. Empty data gives a bare header
// with Length 4.
std::vector<uint8_t> MakeNode(UINT8 type, UINT8 subtype, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> node = BlankNode(type, subtype, DEVICE_PATH_HEADER_SIZE + data.size());
  std::copy(data.begin(), data.end(), node.begin() + DEVICE_PATH_HEADER_SIZE);
  return node;
}

std::vector<uint8_t> AcpiNode(UINT32 hid, UINT32 uid) {
  std::vector<uint8_t> node = BlankNode(ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH));
  WriteLe(&node[4], hid, 4);
  WriteLe(&node[8], uid, 4);
  return node;
}
// Both root builders differ only in the HID. AcpiExText compares HID and CID with the same two
// constants to recognise a root bridge.
std::vector<uint8_t> PciRootNode(UINT32 uid) { return AcpiNode(EISA_PNP_ID(0x0A03), uid); }
std::vector<uint8_t> PcieRootNode(UINT32 uid) { return AcpiNode(EISA_PNP_ID(0x0A08), uid); }

std::vector<uint8_t> PciNode(UINT8 device, UINT8 function) {
  // The function byte comes first in the node, the reverse of the parameter order: PciNode(0x1F,
  // 0x2) has payload 02 1F.
  return MakeNode(HARDWARE_DEVICE_PATH, HW_PCI_DP, {function, device});
}

std::vector<uint8_t> ControllerNode(UINT32 number) {
  std::vector<uint8_t> node = BlankNode(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 8);
  WriteLe(&node[4], number, 4);
  return node;
}

std::vector<uint8_t> VendorNode(UINT8 type, const EFI_GUID& guid,
                                const std::vector<uint8_t>& data) {
  // A type other than hardware or messaging gets the media sub-type, while the type byte stays as
  // passed in, so pass only one of the three.
  UINT8 subtype = type == HARDWARE_DEVICE_PATH    ? HW_VENDOR_DP
                  : type == MESSAGING_DEVICE_PATH ? MSG_VENDOR_DP
                                                  : MEDIA_VENDOR_DP;
  // The GUID ends the fixed part of the node, and the vendor data follows it directly, with no
  // length field of its own: readers derive its size from the node's Length.
  std::vector<uint8_t> node = BlankNode(type, subtype, sizeof(VENDOR_DEVICE_PATH) + data.size());
  WriteGuid(&node[4], guid);
  std::copy(data.begin(), data.end(), node.begin() + sizeof(VENDOR_DEVICE_PATH));
  return node;
}

std::vector<uint8_t> AtaNode(bool secondary, bool slave, UINT16 lun) {
  std::vector<uint8_t> node = BlankNode(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, 8);
  node[4] = secondary ? 1 : 0;
  node[5] = slave ? 1 : 0;
  WriteLe(&node[6], lun, 2);
  return node;
}

// Fixed 10-byte node: the 4-byte header and three 16-bit fields.
std::vector<uint8_t> SataNode(UINT16 hba_port, UINT16 multiplier_port, UINT16 lun) {
  std::vector<uint8_t> node = BlankNode(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10);
  WriteLe(&node[4], hba_port, 2);
  WriteLe(&node[6], multiplier_port, 2);
  WriteLe(&node[8], lun, 2);
  return node;
}

std::vector<uint8_t> ScsiNode(UINT16 pun, UINT16 lun) {
  std::vector<uint8_t> node = BlankNode(MESSAGING_DEVICE_PATH, MSG_SCSI_DP, 8);
  WriteLe(&node[4], pun, 2);
  WriteLe(&node[6], lun, 2);
  return node;
}

std::vector<uint8_t> NvmeNode(UINT32 namespace_id, UINT64 eui64) {
  std::vector<uint8_t> node = BlankNode(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, 16);
  WriteLe(&node[4], namespace_id, 4);
  // Stored low byte first. The FIELD_EUI64 case in the text code prints from the last byte to the
  // first, so 0x0011223344556677 reads 00-11-22-33-44-55-66-77.
  WriteLe(&node[8], eui64, 8);
  return node;
}

std::vector<uint8_t> UsbNode(UINT8 parent_port, UINT8 interface_number) {
  return MakeNode(MESSAGING_DEVICE_PATH, MSG_USB_DP, {parent_port, interface_number});
}

std::vector<uint8_t> MacNode(const std::array<uint8_t, 6>& address, UINT8 if_type) {
  std::vector<uint8_t> node =
      BlankNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, sizeof(MAC_ADDR_DEVICE_PATH));
  // The address field is 32 bytes wide; the 6 address bytes go at its start and the other 26 stay
  // 0. That puts the interface type at 4 + 32 = 36.
  std::copy(address.begin(), address.end(), node.begin() + 4);
  node[36] = if_type;
  return node;
}

std::vector<uint8_t> UartNode(UINT64 baud_rate, UINT8 data_bits, UINT8 parity, UINT8 stop_bits) {
  std::vector<uint8_t> node =
      BlankNode(MESSAGING_DEVICE_PATH, MSG_UART_DP, sizeof(UART_DEVICE_PATH));
  // Bytes 4 to 7 are a reserved field left at 0, so the baud rate starts at 8 rather than right
  // after the header.
  WriteLe(&node[8], baud_rate, 8);
  node[16] = data_bits;
  node[17] = parity;
  node[18] = stop_bits;
  return node;
}

namespace {
// The part GPT and MBR partitions share. Bytes 24 to 41 (signature, table format, signature type)
// are still 0 on return, and the caller has to fill them.
std::vector<uint8_t> HardDriveNode(UINT32 partition, UINT64 start, UINT64 size) {
  std::vector<uint8_t> node =
      BlankNode(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_DEVICE_PATH));
  WriteLe(&node[4], partition, 4);
  WriteLe(&node[8], start, 8);
  WriteLe(&node[16], size, 8);
  return node;
}
}  // namespace

std::vector<uint8_t> HardDriveGptNode(UINT32 partition, UINT64 start_lba, UINT64 size_lba,
                                      const EFI_GUID& partition_guid) {
  std::vector<uint8_t> node = HardDriveNode(partition, start_lba, size_lba);
  // The GUID takes the whole 16-byte signature field, 24 to 39, just before the two format bytes.
  WriteGuid(&node[24], partition_guid);
  node[40] = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
  node[41] = SIGNATURE_TYPE_GUID;
  return node;
}

std::vector<uint8_t> HardDriveMbrNode(UINT32 partition, UINT64 start_lba, UINT64 size_lba,
                                      UINT32 disk_signature) {
  std::vector<uint8_t> node = HardDriveNode(partition, start_lba, size_lba);
  // An MBR signature uses only the first 4 of the 16 signature bytes; the other 12 keep the zeros
  // from BlankNode.
  WriteLe(&node[24], disk_signature, 4);
  node[40] = MBR_TYPE_PCAT;
  node[41] = SIGNATURE_TYPE_MBR;
  return node;
}

std::vector<uint8_t> CdromNode(UINT32 boot_entry, UINT64 start_lba, UINT64 size_lba) {
  std::vector<uint8_t> node = BlankNode(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, 24);
  WriteLe(&node[4], boot_entry, 4);
  WriteLe(&node[8], start_lba, 8);
  WriteLe(&node[16], size_lba, 8);
  return node;
}

std::vector<uint8_t> FilePathNode(std::u16string_view path) {
  // The extra unit is the terminator: a 3-character name takes 4 + 2 * 4 = 12 bytes. The loop
  // below writes only the name and leaves that last unit 0.
  std::vector<uint8_t> node = BlankNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP,
                                        SIZE_OF_FILEPATH_DEVICE_PATH + 2 * (path.size() + 1));
  for (size_t i = 0; i < path.size(); ++i) WriteLe(&node[4 + 2 * i], path[i], 2);
  return node;
}

std::vector<uint8_t> FirmwareVolumeNode(const EFI_GUID& volume) {
  std::vector<uint8_t> node = BlankNode(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, 20);
  WriteGuid(&node[4], volume);
  return node;
}

std::vector<uint8_t> FirmwareFileNode(const EFI_GUID& file) {
  std::vector<uint8_t> node = BlankNode(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, 20);
  WriteGuid(&node[4], file);
  return node;
}

// Separates the instances of a multi-instance path. SplitNodes returns it like an ordinary node;
// only EndNode stops the walk.
std::vector<uint8_t> EndInstanceNode() {
  return BlankNode(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4);
}
std::vector<uint8_t> EndNode() {
  return BlankNode(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
}

// Plain joining with no checks. An EndNode in the middle would hide whatever follows it from
// SplitNodes.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const std::vector<uint8_t>& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::vector<uint8_t> WithoutEnd(const std::vector<uint8_t>& path) {
  // The end is found by walking, not by cutting the last 4 bytes, so anything stored after the end
  // node is dropped too.
  size_t size = PathSize(AsDevicePath(path), path.size());
  // PathSize gives 0 for a malformed path and at least 4 otherwise; without this test the
  // subtraction below would wrap. A path holding only its end node also comes back empty.
  if (size < DEVICE_PATH_HEADER_SIZE) return {};
  return std::vector<uint8_t>(path.begin(), path.begin() + (size - DEVICE_PATH_HEADER_SIZE));
}

// ---- Walking ---------------------------------------------------------------------------------
bool SplitNodes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit,
                std::vector<const EFI_DEVICE_PATH_PROTOCOL*>* nodes) {
  // Cleared before the null check so that each failing return leaves the list empty.
  nodes->clear();
  if (path == nullptr) return false;
  const uint8_t* start = reinterpret_cast<const uint8_t*>(path);
  size_t offset = 0;
  // Each step advances at least one header, so the walk ends within limit / 4 steps.
  while (limit - offset >= DEVICE_PATH_HEADER_SIZE) {
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(start + offset);
    size_t length = NodeLength(node);
    // Without this a Length of 0 would keep the walk on the same node forever.
    if (length < DEVICE_PATH_HEADER_SIZE) break;
    // Only the end node's header counts: its size is taken as 4 whatever its Length says.
    if (IsEndNode(node)) return true;
    // Keeps `offset` at or below `limit`, so the subtraction in the loop condition cannot wrap. A
    // node that exactly fills the rest is accepted, but then no room is left for an end node and
    // the walk fails.
    if (length > limit - offset) break;
    // The list points into the caller's bytes and is valid only as long as they are.
    nodes->push_back(node);
    offset += length;
  }
  nodes->clear();
  return false;
}

// Adds up the lengths SplitNodes accepted. ACPI root (12), PCI (6) and end node (4) give 22.
size_t PathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit) {
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  if (!SplitNodes(path, limit, &nodes)) return 0;
  size_t size = DEVICE_PATH_HEADER_SIZE;  // the end node
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes) size += NodeLength(node);
  return size;
}

std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit) {
  size_t size = PathSize(path, limit);
  const uint8_t* start = reinterpret_cast<const uint8_t*>(path);
  // On size 0 `start` may be null, so it is not used.
  return size == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(start, start + size);
}

EFI_DEVICE_PATH_PROTOCOL* CopyToPool(const std::vector<uint8_t>& bytes) {
  void* buffer = nullptr;
  // Empty input returns before allocating, so the empty result PathBytes gives for a malformed
  // path turns into nullptr here.
  if (bytes.empty() ||
      EFI_ERROR(BootServices.AllocatePool(EfiBootServicesData, bytes.size(), &buffer)))
    return nullptr;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(buffer);
}

}  // namespace hostfw
