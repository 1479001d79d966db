/*
 * Builds device paths by measuring the inputs, allocating one block for the sum and copying the
 * bytes in. Joining and appending share one route: BodyBytes validates a path and gives its length
 * without the end node, then Concatenate lays two parts side by side and writes a fresh end node.
 * Inputs are only read, so the caller still owns them.
 */
#include "kit/device_path/path_build.h"

#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

namespace {

// The bytes of a path before its end node; false for a malformed path. NULL is the empty path.
bool BodyBytes(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN* bytes) {
  if (path == nullptr) {
    *bytes = 0;
    return true;
  }
  UINTN size = PathByteSize(path);
  // A valid path holds at least its end node, so once 0 is ruled out the subtraction below cannot
  // wrap.
  if (size == 0) return false;
  *bytes = size - DEVICE_PATH_HEADER_BYTES;
  return true;
}

// A new path of the given parts followed by an end node.
EFI_DEVICE_PATH_PROTOCOL* Concatenate(const VOID* first, UINTN first_bytes, const VOID* second,
                                      UINTN second_bytes) {
  auto* path =
      static_cast<UINT8*>(PoolAllocate(first_bytes + second_bytes + DEVICE_PATH_HEADER_BYTES));
  if (path == nullptr) return nullptr;
  // A part passed as NULL comes with a count of 0, so two NULL parts leave just the end node at
  // offset 0.
  CopyBytes(path, first, first_bytes);
  CopyBytes(path + first_bytes, second, second_bytes);
  SetPathEndNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path + first_bytes + second_bytes));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* PathClone(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN size = PathByteSize(Path);
  if (size == 0) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolDuplicate(Path, size));
}

EFI_DEVICE_PATH_PROTOCOL* PathJoin(const EFI_DEVICE_PATH_PROTOCOL* First,
                                   const EFI_DEVICE_PATH_PROTOCOL* Second) {
  UINTN first_bytes, second_bytes;
  if (!BodyBytes(First, &first_bytes) || !BodyBytes(Second, &second_bytes)) return nullptr;
  return Concatenate(First, first_bytes, Second, second_bytes);
}

EFI_DEVICE_PATH_PROTOCOL* PathAddNode(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                      const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINTN path_bytes;
  if (!BodyBytes(Path, &path_bytes)) return nullptr;
  // The length is taken from the node's own header, so the caller must pass a node whose bytes are
  // all present.
  UINTN node_bytes = Node == nullptr ? 0 : PathNodeLength(Node);
  if (Node != nullptr && node_bytes < DEVICE_PATH_HEADER_BYTES) return nullptr;
  return Concatenate(Path, path_bytes, Node, node_bytes);
}

EFI_DEVICE_PATH_PROTOCOL* MakeFilePathNode(const CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  UINTN length = SIZE_OF_FILEPATH_DEVICE_PATH + WideSizeBytes(Text);
  // The sum stays in a UINTN until it is known to fit, so the cast to UINT16 below cannot cut it
  // short.
  if (length > 0xFFFF) return nullptr;
  auto* node = static_cast<FILEPATH_DEVICE_PATH*>(PoolAllocate(length));
  if (node == nullptr) return nullptr;
  SetPathNodeHeader(&node->Header, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP,
                    static_cast<UINT16>(length));
  CopyBytes(reinterpret_cast<UINT8*>(node) + SIZE_OF_FILEPATH_DEVICE_PATH, Text,
            WideSizeBytes(Text));
  return &node->Header;
}
