// The shell's own state, help texts and Execute.
//   isrootshell | batchisactive | getpagebreak      TRUE or FALSE
//   enablepagebreak | disablepagebreak              "done"
//   gethelptext COMMAND SECTIONS|@null              status, then the text's lines
//   execute LINE                                    Execute with no environment
//   executeenv LINE [TEXT...]                       Execute with the texts as its environment
//   return CODE                                     the image returns the error status CODE
//                                                   (0: success) when its calls are done
#include "kit/memory/pool.h"
#include "kit/print/console_print.h"
#include "kit/string/wide_string.h"
#include "tests/images/shell_client/client.h"

namespace {

VOID PrintAnswer(const CLIENT_CALL& Call, BOOLEAN Answer) {
  PrintCallText(Call, Answer ? u"TRUE" : u"FALSE");
}

VOID PrintExecuted(const CLIENT_CALL& Call, EFI_STATUS Status, EFI_STATUS StatusCode) {
  PrintCallHead(Call);
  PrintToConsole(u" -> %r, status code %r\n", Status, StatusCode);
}

}  // namespace

VOID CallIsRootShell(const CLIENT_CALL& Call) { PrintAnswer(Call, Client.Shell->IsRootShell()); }

VOID CallBatchIsActive(const CLIENT_CALL& Call) {
  PrintAnswer(Call, Client.Shell->BatchIsActive());
}

VOID CallGetPageBreak(const CLIENT_CALL& Call) { PrintAnswer(Call, Client.Shell->GetPageBreak()); }

VOID CallEnablePageBreak(const CLIENT_CALL& Call) {
  Client.Shell->EnablePageBreak();
  PrintCallText(Call, u"done");
}

VOID CallDisablePageBreak(const CLIENT_CALL& Call) {
  Client.Shell->DisablePageBreak();
  PrintCallText(Call, u"done");
}

VOID CallGetHelpText(const CLIENT_CALL& Call) {
  CHAR16* text = nullptr;
  EFI_STATUS status =
      Client.Shell->GetHelpText(TextOrNull(Call.Words[0]), TextOrNull(Call.Words[1]), &text);
  PrintCallStatus(Call, status);
  if (text == nullptr) return;
  PrintTextLines(text);
  PoolFree(text);
}

VOID CallExecute(const CLIENT_CALL& Call) {
  EFI_STATUS code = EFI_SUCCESS;
  EFI_HANDLE parent = Client.ImageHandle;
  EFI_STATUS status = Client.Shell->Execute(&parent, TextOrNull(Call.Words[0]), nullptr, &code);
  PrintExecuted(Call, status, code);
}

VOID CallExecuteWithEnvironment(const CLIENT_CALL& Call) {
  // The texts after the line, NULL-terminated; none makes an empty environment.
  auto** environment = static_cast<CHAR16**>(PoolAllocateZeroed((Call.Count) * sizeof(CHAR16*)));
  if (environment == nullptr) return PrintCallStatus(Call, EFI_OUT_OF_RESOURCES);
  for (UINTN i = 1; i < Call.Count; ++i) environment[i - 1] = Call.Words[i];
  EFI_STATUS code = EFI_SUCCESS;
  EFI_HANDLE parent = Client.ImageHandle;
  EFI_STATUS status = Client.Shell->Execute(&parent, TextOrNull(Call.Words[0]), environment, &code);
  PrintExecuted(Call, status, code);
  PoolFree(environment);
}

VOID CallReturn(const CLIENT_CALL& Call) {
  UINT64 code = 0;
  if (!ParseNumber(Call.Words[0], &code)) {
    PrintCallHead(Call);
    PrintText(u": a number expected\n");
    return;
  }
  Client.ReturnStatus = code ? EfiErrorCode(UINTN(code)) : EFI_SUCCESS;
  PrintCallText(Call, u"done");
}
