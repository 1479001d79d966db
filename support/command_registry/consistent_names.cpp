/*
 * Names a device by a media prefix, a position in a table and a text made from its whole path.
 * BuildIdentityPath reduces a path to the nodes IsIdentityNode accepts; BuildIdentityTable
 * collects these reduced paths for the system's handles, and ConsistentMappingName looks up its
 * own device's reduced path there to get the position. Devices behind the same hardware share a
 * position, so the serialized text has to tell them apart. The table must be built before the
 * first name and freed after the last.
 */
#include "support/command_registry/consistent_names.h"

#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/command_registry/consistent_name_nodes.h"
#include "support/shell_layer/sorting.h"

namespace {

// The EISA product numbers of legacy controllers that say nothing about where a device sits.
constexpr UINT32 NON_IDENTITY_ACPI_PRODUCTS[] = {0x0301, 0x0401, 0x0501, 0x0604};

// The text-equal entry of Table for Path (first match), or -1.
INTN PositionInTable(EFI_DEVICE_PATH_PROTOCOL* const* Table, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // Relies on the closing NULL; BuildIdentityTable can search its table while filling it because
  // the unused slots are zero.
  for (INTN index = 0; Table[index] != nullptr; ++index)
    if (CompareDevicePathsAsText(&Table[index], &Path) == 0) return index;
  return -1;
}

}  // namespace

BOOLEAN IsIdentityNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Node == nullptr) return FALSE;
  if (PathNodeType(Node) == HARDWARE_DEVICE_PATH) return TRUE;
  if (PathNodeType(Node) != ACPI_DEVICE_PATH) return FALSE;
  // Every ACPI sub-type is judged by the 32-bit value after the header (the _HID of a HID
  // node); a node too short to hold one has nothing that could exclude it.
  if (!IsPathNodeAtLeast(Node, DEVICE_PATH_HEADER_BYTES + sizeof(UINT32))) return TRUE;
  const UINT32 hid = reinterpret_cast<const ACPI_HID_DEVICE_PATH*>(Node)->HID;
  // Only the product half is compared, not the vendor half: a HID of 0x050141D0 gives 0x0501 and
  // is rejected.
  for (UINT32 product : NON_IDENTITY_ACPI_PRODUCTS)
    if (EISA_ID_TO_NUM(hid) == product) return FALSE;
  return TRUE;
}

EFI_DEVICE_PATH_PROTOCOL* BuildIdentityPath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (PathByteSize(DevicePath) == 0) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* identity = PathAddNode(nullptr, nullptr);
  EFI_DEVICE_PATH_PROTOCOL instance_end;
  SetPathNodeHeader(&instance_end, END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE,
                    DEVICE_PATH_HEADER_BYTES);
  UINTN skipped = 0;
  WalkPathNodes(DevicePath, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* Node) {
    if (identity == nullptr) return;
    if (!IsIdentityNode(Node)) {
      ++skipped;
      return;
    }
    // For the nodes A x x B, where only A and B identify hardware, i is 0 and 1 for two instance
    // ends and 2 for B. Nodes skipped after the last identity node leave no trace.
    for (UINTN i = 0; i <= skipped && identity != nullptr; ++i) {
      EFI_DEVICE_PATH_PROTOCOL* longer = PathAddNode(identity, i < skipped ? &instance_end : Node);
      PoolFree(identity);
      identity = longer;
    }
  });
  return identity;
}

EFI_STATUS BuildIdentityTable(EFI_DEVICE_PATH_PROTOCOL*** Table) {
  if (Table == nullptr) return EFI_INVALID_PARAMETER;
  *Table = nullptr;
  UINTN count = 0;
  EFI_HANDLE* found = nullptr;
  // A failed search hands out no buffer, whatever it left in the pointer.
  if (gBS == nullptr ||
      EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &found))) {
    count = 0;
    found = nullptr;
  }
  PoolHolder<EFI_HANDLE> handles(found);
  // One slot per handle covers the case of no duplicates, and the extra one stays NULL as the end.
  // Without handles the result is an empty table and success.
  auto** table = static_cast<EFI_DEVICE_PATH_PROTOCOL**>(
      PoolAllocateZeroed((count + 1) * sizeof(EFI_DEVICE_PATH_PROTOCOL*)));
  if (table == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN filled = 0;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL* path = PathOfHandle(handles.Get()[i]);
    if (path == nullptr) continue;
    EFI_DEVICE_PATH_PROTOCOL* identity = BuildIdentityPath(path);
    if (identity == nullptr) continue;
    if (PositionInTable(table, identity) >= 0)
      PoolFree(identity);
    else
      table[filled++] = identity;
  }
  // The index becomes the number in the name, so it must not follow handle order. A new path that
  // sorts first turns HD0 into HD1.
  SortElements(table, filled, sizeof(table[0]), CompareDevicePathsAsText);
  *Table = table;
  return EFI_SUCCESS;
}

VOID FreeIdentityTable(EFI_DEVICE_PATH_PROTOCOL** Table) {
  if (Table == nullptr) return;
  for (UINTN i = 0; Table[i] != nullptr; ++i) PoolFree(Table[i]);
  PoolFree(Table);
}

CHAR16* ConsistentMappingName(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                              EFI_DEVICE_PATH_PROTOCOL** Table) {
  if (Table == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* identity = BuildIdentityPath(DevicePath);
  if (identity == nullptr) return nullptr;
  const INTN position = PositionInTable(Table, identity);
  PoolFree(identity);
  if (position < 0) return nullptr;

  CONSISTENT_NAME_CONTEXT context = {};
  context.Position = static_cast<UINT64>(position);
  context.Media = CONSISTENT_MEDIA_UNKNOWN;
  // Starting with letters keeps the position apart from the first group; in digits, position 1
  // followed by 0 would read as 10.
  context.Toggle = FALSE;
  SerializeDevicePath(&context, DevicePath);

  GROWING_TEXT name = {};
  // The prefix is chosen after the walk because the serializers are handed the context, Media
  // included. "HD", 0 and "a65535a1" give HD0a65535a1: once the colon is added.
  AppendFormatted(&name, u"%s%d", MediaPrefix(context.Media), context.Position);
  if (context.Text.Text != nullptr)
    AppendFormatted(&name, u"%s", static_cast<const CHAR16*>(context.Text.Text));
  AppendFormatted(&name, u":");
  const BOOLEAN incomplete = name.Incomplete || context.Text.Incomplete;
  PoolFree(context.Text.Text);
  if (incomplete) {
    PoolFree(name.Text);
    return nullptr;
  }
  return name.Text;
}
