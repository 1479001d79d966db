// shellclient.efi's entry: finds the shell's two protocols, cuts its words into calls at ";" and
// runs each by its row of the call table. See client.h for the output form.
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "tests/images/shell_client/client.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"shellclient", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

// Shared by the Call functions, which use Client.Shell without testing it. ImageMain therefore
// fills it and leaves early when FindProtocols fails, before a call can run.
CLIENT_CONTEXT Client;

namespace {

// The word counts leave out the call's own name. Handlers index Call.Words without looking at
// Call.Count, so MinWords must cover the highest index a handler reads: writefile reads Words[1]
// and needs 2.
struct CALL_ROW {
  const CHAR16* Name;  // the member's name in small letters
  UINTN MinWords;
  UINTN MaxWords;
  CLIENT_CALL_FUNCTION Function;
};

// The largest UINTN, so Count > MaxWords can't hold and the call takes as many words as follow.
constexpr UINTN ANY_NUMBER = ~UINTN(0);

constexpr CALL_ROW CALLS[] = {
    {u"getenv", 1, 1, CallGetEnv},
    {u"setenv", 3, 3, CallSetEnv},
    {u"getalias", 1, 1, CallGetAlias},
    {u"setalias", 4, 4, CallSetAlias},
    {u"getcurdir", 1, 1, CallGetCurDir},
    {u"setcurdir", 2, 2, CallSetCurDir},
    {u"getdevicepathfrommap", 1, 1, CallGetDevicePathFromMap},
    {u"getmapfromdevicepath", 1, 1, CallGetMapFromDevicePath},
    {u"getdevicepathfromfilepath", 1, 1, CallGetDevicePathFromFilePath},
    {u"getfilepathfromdevicepath", 1, 1, CallGetFilePathFromDevicePath},
    {u"setmap", 2, 2, CallSetMap},
    {u"getdevicename", 3, 3, CallGetDeviceName},
    {u"openroot", 1, 1, CallOpenRoot},
    {u"openrootbyhandle", 1, 1, CallOpenRootByHandle},
    {u"openfilebyname", 2, 2, CallOpenFileByName},
    {u"createfile", 1, 1, CallCreateFile},
    {u"writefile", 2, 2, CallWriteFile},
    {u"deletefilebyname", 1, 1, CallDeleteFileByName},
    {u"getfilesize", 1, 1, CallGetFileSize},
    {u"getfileinfo", 1, 1, CallGetFileInfo},
    {u"findfiles", 1, 1, CallFindFiles},
    {u"readstdin", 1, 1, CallReadStdIn},
    {u"findfilesindir", 1, 1, CallFindFilesInDir},
    {u"openfilelist", 2, 2, CallOpenFileList},
    {u"removedupinfilelist", 2, 2, CallRemoveDupInFileList},
    {u"isrootshell", 0, 0, CallIsRootShell},
    {u"batchisactive", 0, 0, CallBatchIsActive},
    {u"getpagebreak", 0, 0, CallGetPageBreak},
    {u"enablepagebreak", 0, 0, CallEnablePageBreak},
    {u"disablepagebreak", 0, 0, CallDisablePageBreak},
    {u"gethelptext", 2, 2, CallGetHelpText},
    {u"execute", 1, 1, CallExecute},
    {u"executeenv", 1, ANY_NUMBER, CallExecuteWithEnvironment},
    {u"return", 1, 1, CallReturn},
};

constexpr const CHAR16* CALL_SEPARATOR = u";";

// FALSE when the call names no row or has the wrong number of words; it is reported and the
// calls after it still run.
BOOLEAN RunCall(const CLIENT_CALL& Call) {
  // The first row with the name decides; a wrong count there ends the search.
  for (const CALL_ROW& row : CALLS) {
    if (!WordIs(Call.Name, row.Name)) continue;
    if (Call.Count < row.MinWords || Call.Count > row.MaxWords) {
      PrintCallHead(Call);
      PrintText(u": wrong number of words\n");
      return FALSE;
    }
    // TRUE means only that the handler ran. A failing status from the shell is printed by the
    // handler and doesn't count as an unknown call.
    row.Function(Call);
    return TRUE;
  }
  PrintCallHead(Call);
  PrintText(u": no such call\n");
  return FALSE;
}

EFI_STATUS FindProtocols(EFI_HANDLE ImageHandle) {
  VOID* found = nullptr;
  // The parameters protocol sits on this image's own handle, while the shell protocol is looked up
  // system-wide below. GET_PROTOCOL opens need no matching close.
  EFI_STATUS status = gBS->OpenProtocol(ImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &found,
                                        ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    PrintToConsole(u"shellclient: no shell parameters protocol on its image: %r\n", status);
    return status;
  }
  Client.Parameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(found);
  status = gBS->LocateProtocol(&EFI_SHELL_PROTOCOL_GUID, nullptr, &found);
  if (EFI_ERROR(status)) {
    PrintToConsole(u"shellclient: no shell protocol: %r\n", status);
    return status;
  }
  Client.Shell = static_cast<EFI_SHELL_PROTOCOL*>(found);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  // The status starts as success, so a run without a "return" call reports success.
  Client = CLIENT_CONTEXT{ImageHandle, nullptr, nullptr, EFI_SUCCESS};
  EFI_STATUS status = FindProtocols(ImageHandle);
  if (EFI_ERROR(status)) return status;

  BOOLEAN allKnown = TRUE;
  CHAR16** argv = Client.Parameters->Argv;
  // Without an Argv the count is taken as 0, so the loop makes no call.
  const UINTN argc = argv ? Client.Parameters->Argc : 0;
  // Argv[0] is the image's own name.
  UINTN at = 1;
  // With the words shellclient getenv path ; isrootshell, argc is 5. The first round has at 1 and
  // end 3, giving getenv with one word; the second has at 4 and end 5, giving isrootshell with
  // none; at then becomes 6 and the loop ends.
  while (at < argc) {
    UINTN end = at;
    while (end < argc && !WordIs(argv[end], CALL_SEPARATOR)) ++end;
    // A leading, doubled or trailing separator leaves an empty group, which is skipped without an
    // error.
    if (end > at) {
      // The call points into Argv and owns nothing, so handlers must not free its words.
      const CLIENT_CALL call = {argv[at], argv + at + 1, end - at - 1};
      if (!RunCall(call)) allKnown = FALSE;
    }
    at = end + 1;
  }
  // A call that RunCall turned away outranks the status set by "return".
  return allKnown ? Client.ReturnStatus : EFI_INVALID_PARAMETER;
}
