// A tiny image for the host firmware's end-to-end tests. It prints "hello from <arch>" and its
// load options; the first word after its file name says what it does next:
//   (none)   return EFI_SUCCESS
//   N        return the error status N (14: EFI_NOT_FOUND); 0 returns EFI_SUCCESS
//   exit N   leave through Exit with the error status N
//   fault    write to address 16
//   int3     print "instruction at 0x<address>", then run an int3 there
//   ud2      the same with a ud2 (an invalid instruction)
//   overflow recurse until the stack runs out
//   nested   load itself again from its own device path, start that copy with "exit 21" and
//            return what it returned
//   wait     wait for a key
//   idle     wait for a key while an unrelated periodic timer runs
//   ticks    count a 100 ms periodic timer through a 1 s stall, then wait for a 5 s timer
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"
#include "tests/images/load_option_words.h"
#include "uefi/uefi.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"hello", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

namespace {

#if defined(UEFI_TARGET_X64)
constexpr const CHAR16* ARCH = u"x64";
#else
constexpr const CHAR16* ARCH = u"ia32";
#endif

void Print(const CHAR16* text) {
  if (gST->ConOut) gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(text));
}

void PrintHex(UINTN value) {
  CHAR16 text[2 + sizeof(UINTN) * 2 + 1];
  text[0] = u'0';
  text[1] = u'x';
  UINTN at = 2;
  for (int shift = int(sizeof(UINTN) * 8) - 4; shift >= 0; shift -= 4)
    text[at++] = u"0123456789ABCDEF"[(value >> shift) & 0xF];
  text[at] = 0;
  Print(text);
}

void PrintDecimal(UINTN value) {
  CHAR16 text[24];
  UINTN at = sizeof(text) / sizeof(text[0]) - 1;
  text[at] = 0;
  do {
    text[--at] = CHAR16(u'0' + value % 10);
    value /= 10;
  } while (value && at > 0);
  Print(text + at);
}

bool Same(const CHAR16* a, const CHAR16* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

UINTN Number(const CHAR16* text) {
  UINTN value = 0;
  for (; text && *text >= u'0' && *text <= u'9'; ++text) value = value * 10 + UINTN(*text - u'0');
  return value;
}

EFI_STATUS ErrorOf(UINTN code) { return code ? EfiErrorCode(code) : EFI_SUCCESS; }

// Each level keeps a page of stack alive, so the recursion reaches the guard page quickly.
volatile UINTN RecursionLimit = ~UINTN(0);  // never reached; keeps the recursion finite in name
UINTN Recurse(UINTN depth) {
  volatile UINT8 page[4096];
  page[depth % sizeof(page)] = UINT8(depth);
  if (depth == RecursionLimit) return page[0];
  return Recurse(depth + 1) + page[0];
}

// Each faulting instruction stands alone in a function, so its address is the function's.
[[gnu::naked]] void Breakpoint() { asm volatile("int3\n\tret"); }
[[gnu::naked]] void InvalidInstruction() { asm volatile("ud2\n\tret"); }

EFI_STATUS FaultAt(void (*instruction)()) {
  Print(u"instruction at ");
  PrintHex(reinterpret_cast<UINTN>(instruction));
  Print(u"\r\n");
  instruction();
  return EFI_ABORTED;  // not reached: the firmware ends the run
}

UINTN Ticks = 0;
VOID EFIAPI CountTick(EFI_EVENT, VOID*) { ++Ticks; }
VOID EFIAPI Nothing(EFI_EVENT, VOID*) {}

EFI_STATUS WaitForKey() {
  if (!gST->ConIn) return EFI_UNSUPPORTED;
  UINTN index = 0;
  return gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
}

// Waits for a key or for 5 s, whichever comes first, and says which it was.
EFI_STATUS WaitForKeyOrTimeout() {
  if (!gST->ConIn) return EFI_UNSUPPORTED;
  EFI_EVENT events[2] = {gST->ConIn->WaitForKey, nullptr};
  EFI_STATUS status = gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &events[1]);
  if (EFI_ERROR(status)) return status;
  gBS->SetTimer(events[1], TimerRelative, 50000000);
  UINTN index = 0;
  status = gBS->WaitForEvent(2, events, &index);
  gBS->CloseEvent(events[1]);
  if (EFI_ERROR(status)) return status;
  Print(index == 0 ? u"key came first\r\n" : u"timeout came first\r\n");
  return EFI_SUCCESS;
}

EFI_STATUS RunNested(EFI_HANDLE image) {
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
                                          reinterpret_cast<VOID**>(&path));
  if (EFI_ERROR(status)) return status;
  EFI_HANDLE child = nullptr;
  status = gBS->LoadImage(FALSE, image, path, nullptr, 0, &child);
  Print(u"nested load: ");
  PrintHex(status);
  Print(u"\r\n");
  if (EFI_ERROR(status)) return status;
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  gBS->HandleProtocol(child, &EFI_LOADED_IMAGE_PROTOCOL_GUID, reinterpret_cast<VOID**>(&loaded));
  static CHAR16 options[] = u"hello.efi exit 21";
  loaded->LoadOptions = options;
  loaded->LoadOptionsSize = sizeof(options);
  status = gBS->StartImage(child, nullptr, nullptr);
  Print(u"child returned ");
  PrintHex(status);
  Print(u"\r\n");
  return status;
}

EFI_STATUS RunTicks() {
  EFI_EVENT periodic = nullptr, single = nullptr;
  EFI_STATUS status =
      gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTick, nullptr, &periodic);
  if (EFI_ERROR(status)) return status;
  gBS->SetTimer(periodic, TimerPeriodic, 1000000);  // 100 ms
  gBS->Stall(1000000);                              // 1 s
  gBS->SetTimer(periodic, TimerCancel, 0);
  Print(u"ticks: ");
  PrintDecimal(Ticks);
  Print(u"\r\n");
  gBS->CloseEvent(periodic);

  status = gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &single);
  if (EFI_ERROR(status)) return status;
  gBS->SetTimer(single, TimerRelative, 50000000);  // 5 s
  UINTN index = 1;
  status = gBS->WaitForEvent(1, &single, &index);
  gBS->CloseEvent(single);
  if (EFI_ERROR(status)) return status;
  Print(u"timer fired\r\n");
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  Print(u"hello from ");
  Print(ARCH);
  Print(u"\r\n");

  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                          reinterpret_cast<VOID**>(&loaded));
  if (EFI_ERROR(status)) return status;
  Print(u"load options: ");
  Print(loaded->LoadOptionsSize ? static_cast<const CHAR16*>(loaded->LoadOptions) : u"(none)");
  Print(u"\r\n");

  OPTION_WORDS words;
  SplitLoadOptions(loaded, &words);
  if (words.Count == 0) return EFI_SUCCESS;
  const CHAR16* command = words.Word[0];
  const CHAR16* argument = words.Count > 1 ? words.Word[1] : nullptr;
  if (Same(command, u"exit")) return gBS->Exit(ImageHandle, ErrorOf(Number(argument)), 0, nullptr);
  if (Same(command, u"fault")) {
    *reinterpret_cast<volatile UINT32*>(UINTN(16)) = 1;
    return EFI_SUCCESS;
  }
  if (Same(command, u"int3")) return FaultAt(Breakpoint);
  if (Same(command, u"ud2")) return FaultAt(InvalidInstruction);
  if (Same(command, u"overflow")) return Recurse(0) ? EFI_SUCCESS : EFI_ABORTED;
  if (Same(command, u"nested")) return RunNested(ImageHandle);
  if (Same(command, u"wait")) return WaitForKey();
  if (Same(command, u"keyortimeout")) return WaitForKeyOrTimeout();
  if (Same(command, u"idle")) {
    EFI_EVENT timer = nullptr;
    gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, nullptr, &timer);
    gBS->SetTimer(timer, TimerPeriodic, 100000);  // 10 ms
    return WaitForKey();
  }
  if (Same(command, u"ticks")) return RunTicks();
  return ErrorOf(Number(command));
}
