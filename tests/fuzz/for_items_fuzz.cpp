// Fuzz target: what a `for` line loops over (commands/level1/for_items.cpp).
//
// Each input is read twice. As the range of a run loop ("(1 10 2)"), it must be refused or give
// a loop that ends: a step other than 0, bounds of the size six characters allow, and as many
// passes as the bounds and the step say, each still inside the range. As the items of an in loop
// (the input split at line feeds), the loop's state must give every item back exactly, in order,
// and again after a restart. An input that begins with 0xFF makes the allocation that its second
// byte counts fail; nothing may then be half kept.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/level1/for_items.h"
#include "kit/memory/pool.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::Finding;

// Six characters of hexadecimal digits after a leading digit, and a sign.
constexpr INT64 LARGEST_BOUND = 0x9FFFFF;
constexpr INT64 PASSES_SIMULATED = 100000;

void CheckRange(const std::u16string& Text, long FailAt) {
  INT64 current = 0, end = 0, step = 0;
  shell_fuzz::AllocationsLeft = FailAt;
  const EFI_STATUS status = ParseRunRange(Text.c_str(), &current, &end, &step);
  shell_fuzz::AllocationsLeft = -1;
  if (status == EFI_OUT_OF_RESOURCES && FailAt >= 0) return;
  if (status == EFI_INVALID_PARAMETER) return;
  if (status != EFI_SUCCESS) Finding("a range answered neither yes nor no");
  if (Text.empty() || Text[0] != u'(') Finding("a range without its parenthesis");
  if (step == 0) Finding("a loop with step 0");
  for (INT64 value : {current, end, step})
    if (value > LARGEST_BOUND || value < -LARGEST_BOUND) Finding("a bound too large for its shape");

  const INT64 distance = end - current;
  const INT64 expected = (distance != 0 && (distance > 0) != (step > 0)) ? 0 : distance / step + 1;
  if (expected > PASSES_SIMULATED) return;
  FOR_LOOP_STATE state{};
  state.Current = current;
  state.End = end;
  state.Step = step;
  INT64 passes = 0;
  for (; !RunLoopIsPast(state); state.Current += state.Step) {
    const INT64 low = current < end ? current : end, high = current < end ? end : current;
    if (state.Current < low || state.Current > high) Finding("a pass outside the range");
    if (++passes > expected) Finding("more passes than the range holds");
  }
  if (passes != expected) Finding("fewer passes than the range holds");
}

void CheckItems(const uint8_t* Data, size_t Size, long FailAt) {
  std::vector<std::u16string> items(1);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == '\n')
      items.emplace_back();
    else if (Data[i] != 0)
      items.back() += static_cast<char16_t>(Data[i]);
  }
  FOR_ITEM_LIST list{};
  shell_fuzz::AllocationsLeft = FailAt;
  for (const std::u16string& item : items) {
    if (!AppendForItem(&list, item.c_str())) {
      shell_fuzz::AllocationsLeft = -1;
      if (FailAt < 0) Finding("no memory for an item with memory to spare");
      if (list.Text != nullptr || list.Length != 0) Finding("a list kept half after no memory");
      return;
    }
  }
  FOR_LOOP_STATE* state = NewInLoopState(items[0].c_str(), list);
  shell_fuzz::AllocationsLeft = -1;
  FreeForItems(&list);
  if (state == nullptr) {
    if (FailAt < 0) Finding("no memory for a state with memory to spare");
    return;
  }
  if (state->Signature != FOR_LOOP_SIGNATURE || state->Step != 0)
    Finding("an in loop's state is not marked as one");
  if (std::u16string(state->VariableName) != items[0]) Finding("the variable's name changed");
  for (int round = 0; round < 2; ++round) {
    size_t taken = 0;
    const CHAR16* item = nullptr;
    while (TakeNextForItem(state, &item)) {
      if (taken >= items.size()) Finding("more items than went in");
      if (std::u16string(item) != items[taken]) Finding("an item came back changed");
      ++taken;
    }
    if (taken != items.size()) Finding("fewer items than went in");
    RestartForItems(state);
  }
  PoolFree(state);
  for (const std::u16string& item : items) {
    LooksLikeLoopBound(item.c_str());
    const bool name =
        item.size() == 2 && item[0] == u'%' &&
        ((item[1] >= u'a' && item[1] <= u'z') || (item[1] >= u'A' && item[1] <= u'Z'));
    if ((IsIndexVariableName(item.c_str()) != FALSE) != name)
      Finding("an index variable misjudged");
  }
}

}  // namespace

// A `for` line's range and items from bytes; the entry point of the target.
int FuzzForItems(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  const long fail_at = shell_fuzz::TakeFailurePrefix(&Data, &Size);
  std::u16string text;
  for (size_t i = 0; i < Size && Data[i] != 0; ++i) text += static_cast<char16_t>(Data[i]);
  CheckRange(text, fail_at);
  CheckItems(Data, Size, fail_at);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzForItems(Data, Size);
}
