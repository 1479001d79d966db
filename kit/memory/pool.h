// Pool allocation over the boot services (boot-services data). Every function is safe to call
// before the platform holders are set or after a failed allocation: it gives NULL.
#pragma once
#include "uefi/base.h"

VOID* PoolAllocate(UINTN Size);
VOID* PoolAllocateZeroed(UINTN Size);
// A pool copy of Size bytes of Source; NULL for a NULL Source or no memory.
VOID* PoolDuplicate(const VOID* Source, UINTN Size);
// Frees a block from the functions above; NULL is ignored.
VOID PoolFree(VOID* Buffer);
// Moves OldBuffer (OldSize bytes, may be NULL) into a new block of NewSize bytes: the common
// part is copied and a grown tail is zeroed. On success the old block is freed; on failure it
// is left as it was and NULL is returned, so `p = PoolResize(p, ...)` loses the old block.
VOID* PoolResize(VOID* OldBuffer, UINTN OldSize, UINTN NewSize);
