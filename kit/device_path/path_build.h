// Building device paths in pool memory. Every result is a new block the caller frees with
// PoolFree; NULL means no memory or a malformed input path (see path_nodes.h).
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

EFI_DEVICE_PATH_PROTOCOL* PathClone(const EFI_DEVICE_PATH_PROTOCOL* Path);
// First's nodes (its final end node dropped) followed by the whole of Second. A NULL side counts
// as an empty path, so two NULLs give a path of one end node.
EFI_DEVICE_PATH_PROTOCOL* PathJoin(const EFI_DEVICE_PATH_PROTOCOL* First,
                                   const EFI_DEVICE_PATH_PROTOCOL* Second);
// Path with one more node before its end. A NULL Node gives a copy of Path; a Node shorter than a
// header gives NULL.
EFI_DEVICE_PATH_PROTOCOL* PathAddNode(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                      const EFI_DEVICE_PATH_PROTOCOL* Node);
// A lone media file-path node (no end node) holding Text; NULL for NULL Text or a text too long
// for a node's 16-bit length.
EFI_DEVICE_PATH_PROTOCOL* MakeFilePathNode(const CHAR16* Text);
