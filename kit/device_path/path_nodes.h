// Device-path nodes: field access and the bounded walk that every reader of a path goes through.
//
// A path comes from outside (drivers, variables, files), so no walk trusts it: each node must be
// at least a header long and lie wholly within the bound, the walk stops after
// DEVICE_PATH_MAX_NODES nodes, and the path must close with an end-of-path node of exactly a
// header's length. A path that breaks any rule has byte size 0. Once PathByteSize is nonzero, the
// nodes can be stepped through with NextPathNode up to IsPathEnd.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

inline constexpr UINTN DEVICE_PATH_HEADER_BYTES = sizeof(EFI_DEVICE_PATH_PROTOCOL);
// Far above any real path (a file node alone holds at most 64 KiB), far below a runaway read.
inline constexpr UINTN DEVICE_PATH_MAX_BYTES = 0x20000;
inline constexpr UINTN DEVICE_PATH_MAX_NODES = 4096;

inline UINT8 PathNodeType(const EFI_DEVICE_PATH_PROTOCOL* Node) { return Node->Type; }
inline UINT8 PathNodeSubType(const EFI_DEVICE_PATH_PROTOCOL* Node) { return Node->SubType; }
inline UINT16 PathNodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}
inline void SetPathNodeLength(EFI_DEVICE_PATH_PROTOCOL* Node, UINT16 Length) {
  Node->Length[0] = static_cast<UINT8>(Length);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}
// Writes a node header of the given kind and length.
inline void SetPathNodeHeader(EFI_DEVICE_PATH_PROTOCOL* Node, UINT8 Type, UINT8 SubType,
                              UINT16 Length) {
  Node->Type = Type;
  Node->SubType = SubType;
  SetPathNodeLength(Node, Length);
}
inline void SetPathEndNode(EFI_DEVICE_PATH_PROTOCOL* Node) {
  SetPathNodeHeader(Node, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                    DEVICE_PATH_HEADER_BYTES);
}

// Either end node (of the whole path or of one instance).
inline BOOLEAN IsPathEndType(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return PathNodeType(Node) == END_DEVICE_PATH_TYPE;
}
inline BOOLEAN IsPathEnd(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return IsPathEndType(Node) && PathNodeSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
inline BOOLEAN IsPathEndInstance(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return IsPathEndType(Node) && PathNodeSubType(Node) == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}
// TRUE when the node is long enough to hold a record of Size bytes: check before reading any
// field past the header.
inline BOOLEAN IsPathNodeAtLeast(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Size) {
  return PathNodeLength(Node) >= Size;
}

// The node after Node; NULL when Node is shorter than a header, where a walk would never move.
inline const EFI_DEVICE_PATH_PROTOCOL* NextPathNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  UINT16 length = PathNodeLength(Node);
  if (length < DEVICE_PATH_HEADER_BYTES) return nullptr;
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Node) +
                                                           length);
}
inline EFI_DEVICE_PATH_PROTOCOL* NextPathNode(EFI_DEVICE_PATH_PROTOCOL* Node) {
  return const_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      NextPathNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node)));
}

// The one bounded walk: calls Visit(node) for every node before the final end node, in order
// (instance ends included), and returns the path's byte size up to and including that end node,
// or 0 when the path is NULL or breaks a rule within Limit bytes. Nodes may have been visited
// before a fault further on is found; validate first when that matters.
template <typename VISIT>
UINTN WalkPathNodes(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Limit, VISIT&& Visit) {
  if (Path == nullptr) return 0;
  const auto* start = reinterpret_cast<const UINT8*>(Path);
  UINTN offset = 0;
  for (UINTN nodes = 0; nodes < DEVICE_PATH_MAX_NODES; ++nodes) {
    if (Limit - offset < DEVICE_PATH_HEADER_BYTES) return 0;
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(start + offset);
    UINTN length = PathNodeLength(node);
    if (length < DEVICE_PATH_HEADER_BYTES || length > Limit - offset) return 0;
    if (IsPathEnd(node)) return length == DEVICE_PATH_HEADER_BYTES ? offset + length : 0;
    Visit(node);
    offset += length;
  }
  return 0;
}

// The byte size up to and including the end node; 0 for NULL or a malformed path. The "Within"
// form bounds the walk by the data the path lies in (a variable, a file).
inline UINTN PathByteSizeWithin(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Limit) {
  return WalkPathNodes(Path, Limit, [](const EFI_DEVICE_PATH_PROTOCOL*) {});
}
inline UINTN PathByteSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return PathByteSizeWithin(Path, DEVICE_PATH_MAX_BYTES);
}

// The number of instances (a multi-instance path separates them with instance end nodes); 0 for
// NULL or a malformed path.
UINTN PathInstanceCount(const EFI_DEVICE_PATH_PROTOCOL* Path);
// The number of nodes before the final end node; 0 also for NULL or a malformed path.
UINTN PathNodeCount(const EFI_DEVICE_PATH_PROTOCOL* Path);
