/*
 * Counts a path's instances and nodes through the shared bounded walk.
 */
#include "kit/device_path/path_nodes.h"

UINTN PathInstanceCount(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN instance_ends = 0;
  UINTN size =
      WalkPathNodes(Path, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
        if (IsPathEndInstance(node)) ++instance_ends;
      });
  // One separator means two instances; a size of 0 discards what was counted before the fault.
  return size == 0 ? 0 : instance_ends + 1;
}

UINTN PathNodeCount(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN nodes = 0;
  UINTN size =
      WalkPathNodes(Path, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL*) { ++nodes; });
  return size == 0 ? 0 : nodes;
}
