#include "support/handle_parsing/protocol_describers.h"

#include "kit/hii/hii_strings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/handle_parsing/handle_strings.h"
#include "support/handle_parsing/protocol_names.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/driver_supported_efi_version.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

// Room per line of the text-output description.
constexpr UINTN TEXT_OUTPUT_LINE_BYTES = 80;
constexpr UINTN DRIVER_VERSION_TEXT_BYTES = 60;
// Without verbose, a device path shows only its end, where the distinguishing nodes are.
constexpr UINTN SHORT_DEVICE_PATH_CHARS = 30;

template <typename PROTOCOL>
PROTOCOL* ProtocolOf(EFI_HANDLE Handle, const EFI_GUID& Guid) {
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &Guid, &interface))) return nullptr;
  return static_cast<PROTOCOL*>(interface);
}

}  // namespace

CHAR16* DescribeTextOutput(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto* output =
      ProtocolOf<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  if (output == nullptr || output->Mode == nullptr) return nullptr;
  const SIMPLE_TEXT_OUTPUT_MODE& mode = *output->Mode;
  // A negative mode count from a broken console would make the size wrap.
  const UINTN modeCount = mode.MaxMode > 0 ? static_cast<UINTN>(mode.MaxMode) : 0;
  const UINTN size = (modeCount + 1) * TEXT_OUTPUT_LINE_BYTES;
  auto* text = static_cast<CHAR16*>(PoolAllocateZeroed(size));
  if (text == nullptr) return nullptr;

  // Every line is cut to the room that is left: with few modes the address line alone can
  // outgrow the text.
  PoolHolder<CHAR16> addressLine(
      FetchHiiString(HandleParsingHiiHandle, STR_TEXT_OUTPUT_ADDRESS_LINE, nullptr));
  if (addressLine)
    FormatWide(text, size, RuntimeFormat(addressLine.Get()), static_cast<const VOID*>(output),
               mode.Attribute);
  PoolHolder<CHAR16> modeLine(
      FetchHiiString(HandleParsingHiiHandle, STR_TEXT_OUTPUT_MODE_LINE, nullptr));
  const CHAR16* modeFormat = modeLine ? modeLine.Get() : u"";
  for (UINTN n = 0; n < modeCount; ++n) {
    UINTN columns = 0;
    UINTN rows = 0;
    INT32 shownColumns = -1;
    INT32 shownRows = -1;
    if (!EFI_ERROR(output->QueryMode(output, n, &columns, &rows))) {
      shownColumns = static_cast<INT32>(columns);
      shownRows = static_cast<INT32>(rows);
    }
    const UINTN length = WideLength(text);
    const CHAR16 mark = static_cast<INT32>(n) == mode.Mode ? u'*' : u' ';
    FormatWide(text + length, size - length * sizeof(CHAR16), RuntimeFormat(modeFormat), mark,
               static_cast<INT32>(n), shownColumns, shownRows);
  }
  return text;
}

CHAR16* DescribeDriverVersion(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto* version = ProtocolOf<EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL>(
      Handle, EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL_GUID);
  if (version == nullptr) return nullptr;
  auto* text = static_cast<CHAR16*>(PoolAllocateZeroed(DRIVER_VERSION_TEXT_BYTES));
  if (text == nullptr) return nullptr;
  FormatWide(text, DRIVER_VERSION_TEXT_BYTES, u"0x%08x", version->FirmwareVersion);
  return text;
}

// Both the device-path row and the image-device-path row come here, and both read the
// handle's device path: an image's own load path is not what this shows.
CHAR16* DescribeDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose) {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* toText = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr,
                                    reinterpret_cast<VOID**>(&toText))) ||
      toText == nullptr)
    return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                  reinterpret_cast<VOID**>(&path), gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  CHAR16* text = path != nullptr ? toText->ConvertDevicePathToText(path, TRUE, TRUE) : nullptr;
  gBS->CloseProtocol(Handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, gImageHandle, nullptr);
  if (text == nullptr || Verbose) return text;
  const UINTN length = WideLength(text);
  if (length <= SHORT_DEVICE_PATH_CHARS) return text;
  CHAR16* tail = WideDuplicate(text + length - SHORT_DEVICE_PATH_CHARS);
  PoolFree(text);
  return tail;
}
