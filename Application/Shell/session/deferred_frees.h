// The free-at-next-prompt list: pool blocks that the shell protocol hands out but keeps owning
// (the texts of GetEnv, GetAlias, GetCurDir, GetMapFromDevicePath). Callers of those members must
// not free them; the prompt loop frees them all before it shows the next prompt.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

struct DEFERRED_FREE_NODE {
  LIST_ENTRY Link;  // new nodes go at the tail
  VOID* Buffer;     // owned pool block
  BOOLEAN IsText;   // one terminated string, which an equal text may share
};

// Queues Buffer and returns it. NULL is returned as NULL and queues nothing. When no node can be
// allocated the block is freed at once and NULL is returned: the caller sees the same
// out-of-memory answer as for any other failed read, and nothing leaks.
VOID* FreeAtNextPrompt(VOID* Buffer);

// The same for a text (one terminated string): when the last few queued blocks hold an equal
// text, Text is freed and that one is returned instead, so a script that asks for the same
// variable at every pass of a loop does not pile up copies until the next prompt.
const CHAR16* FreeTextAtNextPrompt(CHAR16* Text);

// Frees every queued block and empties the list (before each prompt, and at teardown).
VOID FreeDeferredBuffers();
