// The reference copy of the cp benchmark (bench/cp_copy.py): copies one file of the volume it was
// loaded from onto another, through the firmware's file protocol in 1 MiB blocks, and nothing
// else. Its load options name the files: "copyfile.efi SOURCE TARGET". It prints COPY-START
// before the first read and "COPY-DONE <bytes>" after the target is closed, so that the harness
// can time the copy by the markers' arrival.
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"
#include "tests/images/load_option_words.h"
#include "uefi/uefi.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"copyfile", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

namespace {

constexpr UINTN BLOCK_BYTES = 1024 * 1024;

void Print(const CHAR16* text) {
  if (gST->ConOut) gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(text));
}

void PrintDecimal(UINT64 value) {
  CHAR16 text[24];
  UINTN at = sizeof(text) / sizeof(text[0]) - 1;
  text[at] = 0;
  do {
    text[--at] = CHAR16(u'0' + value % 10);
    value /= 10;
  } while (value && at > 0);
  Print(text + at);
}

void PrintStatus(const CHAR16* what, EFI_STATUS status) {
  Print(u"copyfile: ");
  Print(what);
  Print(u" failed, status ");
  PrintDecimal(status & ~EfiErrorCode(0));
  Print(u"\r\n");
}

// Copies SOURCE onto TARGET (made anew) below ROOT in blocks of BUFFER; counts the bytes into
// COPIED.
EFI_STATUS CopyFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Source, const CHAR16* Target,
                    UINT8* Buffer, UINT64* Copied) {
  EFI_FILE_PROTOCOL* from = nullptr;
  EFI_STATUS status = Root->Open(Root, &from, Source, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) {
    PrintStatus(u"opening the source", status);
    return status;
  }
  // A target left by an earlier run goes first, so the copy never writes over a longer file.
  EFI_FILE_PROTOCOL* to = nullptr;
  if (!EFI_ERROR(Root->Open(Root, &to, Target, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0)))
    to->Delete(to);
  status = Root->Open(Root, &to, Target,
                      EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(status)) {
    PrintStatus(u"making the target", status);
    from->Close(from);
    return status;
  }
  for (;;) {
    UINTN read = BLOCK_BYTES;
    status = from->Read(from, &read, Buffer);
    if (EFI_ERROR(status)) {
      PrintStatus(u"reading", status);
      break;
    }
    if (read == 0) break;
    UINTN written = read;
    status = to->Write(to, &written, Buffer);
    if (EFI_ERROR(status) || written != read) {
      PrintStatus(u"writing", EFI_ERROR(status) ? status : EFI_DEVICE_ERROR);
      if (!EFI_ERROR(status)) status = EFI_DEVICE_ERROR;
      break;
    }
    *Copied += read;
  }
  from->Close(from);
  EFI_STATUS closed = to->Close(to);
  if (!EFI_ERROR(status) && EFI_ERROR(closed)) {
    PrintStatus(u"closing the target", closed);
    status = closed;
  }
  return status;
}

}  // namespace

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (void)SystemTable;
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                          reinterpret_cast<VOID**>(&loaded));
  if (EFI_ERROR(status)) return status;
  OPTION_WORDS words;
  SplitLoadOptions(loaded, &words);
  if (words.Count < 2) {
    Print(u"usage: copyfile.efi SOURCE TARGET\r\n");
    return EFI_INVALID_PARAMETER;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume = nullptr;
  status = gBS->HandleProtocol(loaded->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                               reinterpret_cast<VOID**>(&volume));
  if (EFI_ERROR(status)) {
    PrintStatus(u"finding the boot volume", status);
    return status;
  }
  EFI_FILE_PROTOCOL* root = nullptr;
  status = volume->OpenVolume(volume, &root);
  if (EFI_ERROR(status)) {
    PrintStatus(u"opening the boot volume", status);
    return status;
  }
  VOID* buffer = nullptr;
  status = gBS->AllocatePool(EfiLoaderData, BLOCK_BYTES, &buffer);
  if (EFI_ERROR(status)) {
    PrintStatus(u"allocating the block", status);
    root->Close(root);
    return status;
  }
  Print(u"COPY-START\r\n");
  UINT64 copied = 0;
  status = CopyFile(root, words.Word[0], words.Word[1], static_cast<UINT8*>(buffer), &copied);
  if (!EFI_ERROR(status)) {
    Print(u"COPY-DONE ");
    PrintDecimal(copied);
    Print(u" bytes\r\n");
  }
  gBS->FreePool(buffer);
  root->Close(root);
  return status;
}
