/*
 * Keeps one file-wide list of pool nodes, each pointing to a script record, with the newest at the
 * front. PushOrPopScript either adds a node or removes the front one, then reads the front again
 * to give its answer. Explicit pops and the unload path both go through PopTop, which releases the
 * record through FreeScriptRecord and then the node.
 */
#include "support/command_registry/script_stack.h"

#include "support/command_registry/script_variables.h"
#include "kit/memory/pool.h"

namespace {

// Linked to itself from the start, so the stack already reads as empty before ResetScriptStack
// runs.
LIST_ENTRY ScriptStack = {&ScriptStack, &ScriptStack};

SCRIPT_STACK_NODE* TopNode() {
  if (IsListEmpty(&ScriptStack)) return nullptr;
  return RecordFromLink<SCRIPT_STACK_NODE, &SCRIPT_STACK_NODE::Link>(GetFirstNode(&ScriptStack));
}

VOID PopTop() {
  SCRIPT_STACK_NODE* top = TopNode();
  if (top == nullptr) return;
  RemoveEntryList(&top->Link);
  FreeScriptRecord(top->Script);
  PoolFree(top);
}

}  // namespace

SCRIPT_RECORD* PushOrPopScript(SCRIPT_RECORD* Script) {
  if (Script == nullptr) {
    PopTop();
  } else {
    auto* node = static_cast<SCRIPT_STACK_NODE*>(PoolAllocateZeroed(sizeof(SCRIPT_STACK_NODE)));
    if (node == nullptr) return nullptr;
    node->Script = Script;
    InsertHeadList(&ScriptStack, &node->Link);
  }
  return GetCurrentScript();
}

SCRIPT_RECORD* GetCurrentScript() {
  SCRIPT_STACK_NODE* top = TopNode();
  return top != nullptr ? top->Script : nullptr;
}

VOID FreeScriptRecord(SCRIPT_RECORD* Script) {
  if (Script == nullptr) return;
  if (Script->ScriptArgv != nullptr) {
    for (UINTN i = 0; i < Script->ScriptArgc; ++i) PoolFree(Script->ScriptArgv[i]);
    PoolFree(Script->ScriptArgv);
  }
  // A record freed before its lists were set up (a failed build) has zeroed heads.
  if (Script->Lines.ForwardLink != nullptr) {
    while (!IsListEmpty(&Script->Lines)) {
      LIST_ENTRY* node = GetFirstNode(&Script->Lines);
      // The link lies inside the block about to be freed, so it leaves the list first and the loop
      // can read a valid front again.
      RemoveEntryList(node);
      SCRIPT_LINE* line = RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(node);
      PoolFree(line->Text);
      PoolFree(line->FlowData);
      PoolFree(line);
    }
  }
  // Tested apart from Lines, so a record with only one list set up is still freed correctly.
  if (Script->Variables.ForwardLink != nullptr) {
    while (!IsListEmpty(&Script->Variables)) {
      LIST_ENTRY* node = GetFirstNode(&Script->Variables);
      RemoveEntryList(node);
      SCRIPT_VARIABLE* variable = RecordFromLink<SCRIPT_VARIABLE, &SCRIPT_VARIABLE::Link>(node);
      PoolFree(variable->Name);
      PoolFree(variable->Value);
      PoolFree(variable);
    }
  }
  PoolFree(Script->ScriptName);
  PoolFree(Script);
}

// Relinks the head without freeing anything: nodes still on the stack would be lost.
VOID ResetScriptStack() { InitializeListHead(&ScriptStack); }

VOID FreeScriptStack() {
  while (!IsListEmpty(&ScriptStack)) PopTop();
}
