// Pipes: the two sides of a bar joined by a memory file.
#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"

namespace {

// The head is all zero until start-up makes it a list; native callers may run a line earlier.
LIST_ENTRY* PipeStack() {
  LIST_ENTRY* head = &ShellAppState.PipeStack;
  if (head->ForwardLink == nullptr) InitializeListHead(head);
  return head;
}

}  // namespace

PIPE_NODE* InnermostPipe() {
  LIST_ENTRY* head = PipeStack();
  if (IsListEmpty(head)) return nullptr;
  return RecordFromLink<PIPE_NODE, &PIPE_NODE::Link>(GetFirstNode(head));
}

const CHAR16* FindPipeBar(const CHAR16* Line) {
  if (Line == nullptr) return nullptr;
  for (const CHAR16* at = Line; *at != 0; ++at)
    if (*at == u'|' && (at == Line || at[-1] != u'^')) return at;
  return nullptr;
}

EFI_STATUS RunPipeline(const CHAR16* Line, SHELL_FILE_HANDLE Input, SHELL_FILE_HANDLE) {
  const CHAR16* bar = FindPipeBar(Line);
  if (bar == nullptr) return EFI_INVALID_PARAMETER;
  PoolHolder<CHAR16> left(WideDuplicateN(Line, static_cast<UINTN>(bar - Line)));
  PoolHolder<CHAR16> right(WideDuplicate(bar + 1));
  if (!left || !right) return EFI_OUT_OF_RESOURCES;
  const CHAR16* right_side = right.Get();
  const BOOLEAN ascii = right_side[0] == u'a' && right_side[1] == u' ';
  if (ascii) ++right_side;

  PoolHolder<PIPE_NODE> node(static_cast<PIPE_NODE*>(PoolAllocateZeroed(sizeof(PIPE_NODE))));
  if (!node) return EFI_OUT_OF_RESOURCES;
  EFI_FILE_PROTOCOL* memory = NewMemoryFile(!ascii);
  if (memory == nullptr) return EFI_OUT_OF_RESOURCES;

  node->Input = Input;
  node->Output = memory;
  InsertHeadList(PipeStack(), &node->Link);
  EFI_STATUS status = RunOneLine(left.Get());

  node->Output = nullptr;
  node->Input = memory;
  memory->SetPosition(memory, 0);
  if (!EFI_ERROR(status)) status = RunOneLine(right_side);

  RemoveEntryList(&node->Link);
  // The memory file is the shell's own object and was never registered by path, so its own
  // Close is the whole of closing it.
  memory->Close(memory);
  return status;
}
