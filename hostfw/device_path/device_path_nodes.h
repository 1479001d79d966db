// Device-path bytes on the host side: node builders for the simulated devices, and the bounded
// walk every firmware area uses on a path it did not build itself.
//
// A path is a byte vector: nodes back to back, each with its 4-byte header, ending in EndNode().
// For example the boot disk's first partition:
//   Concat({PciRootNode(), PciNode(0x1F, 0x2), SataNode(0), HardDriveGptNode(1, ...), EndNode()})
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

// No path an image hands in is walked further than this many bytes: a path without an end node
// stops here rather than running through memory.
inline constexpr size_t DEVICE_PATH_SIZE_LIMIT = 1u << 20;
inline constexpr size_t DEVICE_PATH_HEADER_SIZE = 4;

// ---- Builders: one node each, header included ---------------------------------------------
std::vector<uint8_t> MakeNode(UINT8 type, UINT8 subtype, const std::vector<uint8_t>& data = {});

std::vector<uint8_t> PciRootNode(UINT32 uid = 0);   // ACPI PNP0A03
std::vector<uint8_t> PcieRootNode(UINT32 uid = 0);  // ACPI PNP0A08
std::vector<uint8_t> AcpiNode(UINT32 hid, UINT32 uid);
std::vector<uint8_t> PciNode(UINT8 device, UINT8 function);
std::vector<uint8_t> ControllerNode(UINT32 number);
// A vendor node of the hardware, messaging or media type (the sub-type follows from the type).
std::vector<uint8_t> VendorNode(UINT8 type, const EFI_GUID& guid,
                                const std::vector<uint8_t>& data = {});

std::vector<uint8_t> AtaNode(bool secondary, bool slave, UINT16 lun = 0);
std::vector<uint8_t> SataNode(UINT16 hba_port, UINT16 multiplier_port = 0xFFFF, UINT16 lun = 0);
std::vector<uint8_t> ScsiNode(UINT16 pun, UINT16 lun);
std::vector<uint8_t> NvmeNode(UINT32 namespace_id, UINT64 eui64);
std::vector<uint8_t> UsbNode(UINT8 parent_port, UINT8 interface_number);
std::vector<uint8_t> MacNode(const std::array<uint8_t, 6>& address, UINT8 if_type = 1);
// Parity: 0 default, 1 none, 2 even, 3 odd...; stop bits: 0 default, 1 one, 2 one and a half, 3 two.
std::vector<uint8_t> UartNode(UINT64 baud_rate = 115200, UINT8 data_bits = 8, UINT8 parity = 1,
                              UINT8 stop_bits = 1);
// A terminal type below a Uart node: VendorNode(MESSAGING_DEVICE_PATH, EFI_VT_100_GUID) and the
// like; no builder of its own.

std::vector<uint8_t> HardDriveGptNode(UINT32 partition, UINT64 start_lba, UINT64 size_lba,
                                      const EFI_GUID& partition_guid);
std::vector<uint8_t> HardDriveMbrNode(UINT32 partition, UINT64 start_lba, UINT64 size_lba,
                                      UINT32 disk_signature);
std::vector<uint8_t> CdromNode(UINT32 boot_entry, UINT64 start_lba, UINT64 size_lba);
// The name is stored with its terminating 0.
std::vector<uint8_t> FilePathNode(std::u16string_view path);
std::vector<uint8_t> FirmwareVolumeNode(const EFI_GUID& volume);
std::vector<uint8_t> FirmwareFileNode(const EFI_GUID& file);

std::vector<uint8_t> EndInstanceNode();
std::vector<uint8_t> EndNode();

// The parts one after the other: nodes, or whole paths whose end node was already left off.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);
// A path's bytes without its final end node, ready to be extended with Concat.
std::vector<uint8_t> WithoutEnd(const std::vector<uint8_t>& path);

inline const EFI_DEVICE_PATH_PROTOCOL* AsDevicePath(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// ---- Little-endian fields at any byte offset (nodes are unaligned) ------------------------------
inline uint64_t ReadLe(const uint8_t* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}
inline void WriteLe(uint8_t* bytes, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i, value >>= 8) bytes[i] = uint8_t(value);
}

// ---- Walking ---------------------------------------------------------------------------------
inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return UINT16(node->Length[0] | (node->Length[1] << 8));
}
inline bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
inline bool IsEndInstanceNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// The size of a well-formed path in bytes, its end node included; 0 when it is malformed: a
// node shorter than its header, a node reaching past `limit` bytes from the start, or no end node
// within them. Never reads past `limit`.
size_t PathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit = DEVICE_PATH_SIZE_LIMIT);

// The nodes of a well-formed path in order, end-of-instance nodes included and the final end node
// left out; false (and `nodes` empty) when the path is malformed as for PathSize.
bool SplitNodes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit,
                std::vector<const EFI_DEVICE_PATH_PROTOCOL*>* nodes);

// A copy of a well-formed path, end node included; empty when it is malformed.
std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path,
                               size_t limit = DEVICE_PATH_SIZE_LIMIT);

// A copy in pool memory (BootServices.AllocatePool) for an image to free; nullptr when the pool
// is exhausted.
EFI_DEVICE_PATH_PROTOCOL* CopyToPool(const std::vector<uint8_t>& bytes);

}  // namespace hostfw
