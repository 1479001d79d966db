// Simple text output: ConOut and StdErr, two protocol instances over one screen.
//
// Both instances draw on the same grid (standard error shows where the image's output is), each
// with its own Mode record; after every call both records are written again from the grid, so a
// caller that scribbled on a Mode record sees the truth at its next call.
#include <memory>

#include "hostfw/console/console.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/memory/memory.h"
#include "hostfw/protocol_record.h"

namespace hostfw::console {
namespace {

constexpr UINT8 DEFAULT_ATTRIBUTE = UINT8(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
// Foreground 0-15, background 0-7; EFI_WIDE_ATTRIBUTE belongs in strings, not here.
constexpr UINTN ATTRIBUTE_MASK = 0x7F;

// The protocol, the Mode it points to and the stream flag share one block, so OutputString can get
// from This to the flag.
struct TEXT_OUTPUT_RECORD {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  SIMPLE_TEXT_OUTPUT_MODE Mode;
  bool standard_error;
};

// One state serves both protocol instances: a mode, cursor or colour change made through ConOut
// shows in StdErr's Mode record too.
struct OUTPUT_STATE {
  std::unique_ptr<TEXT_GRID> grid = std::make_unique<TEXT_GRID>();
  std::vector<TEXT_MODE> modes;
  int mode = 0;
  bool fail_set_mode = false;
  FRONT_END* front_end = nullptr;
  TEXT_OUTPUT_RECORD* records[2] = {};
};
OUTPUT_STATE Output;

TEXT_GRID& Grid() { return *Output.grid; }

// The size test must come first, as it guards the index. A number can lie within the list and
// still be absent.
bool ModePresent(UINTN number) {
  return number < Output.modes.size() && Output.modes[number].present;
}

// Every call ends here: both Mode records rewritten, the front end told.
EFI_STATUS Finish(EFI_STATUS status) {
  for (TEXT_OUTPUT_RECORD* record : Output.records) {
    // A slot is null until InstallTextOutput fills it.
    if (!record) continue;
    SIMPLE_TEXT_OUTPUT_MODE& mode = record->Mode;
    // Absent modes count too: with three entries of which number 1 is absent, MaxMode is 3 and
    // QueryMode(1) answers EFI_UNSUPPORTED.
    mode.MaxMode = INT32(Output.modes.size());
    mode.Mode = Output.mode;
    mode.Attribute = Grid().Attribute();
    mode.CursorColumn = Grid().CursorColumn();
    mode.CursorRow = Grid().CursorRow();
    mode.CursorVisible = Grid().CursorVisible();
  }
  Output.front_end->ScreenChanged();
  return status;
}

// The number is used as an index unchecked, so callers must have validated it. They must also call
// Finish afterwards, since the Mode records are not updated here.
void SwitchMode(int number) {
  Grid().Resize(Output.modes[number].columns, Output.modes[number].rows);
  Output.mode = number;
  Output.front_end->ScreenCleared();
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  // As U-Boot: default colours, a clear screen, the cursor shown; the mode stays.
  Grid().SetAttribute(DEFAULT_ATTRIBUTE);
  Grid().Clear();
  Grid().SetCursorVisible(true);
  Output.front_end->ScreenCleared();
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  // Failed calls go through Finish as well, so even they refresh the Mode records.
  if (!String) return Finish(EFI_INVALID_PARAMETER);
  TEXT_OUTPUT_RECORD* record = RecordFromProtocol<TEXT_OUTPUT_RECORD>(This);
  std::u16string_view text(String);
  // The front end gets the raw text along with the stream it came from, which the shared grid is
  // not told.
  Output.front_end->TextWritten(text, record && record->standard_error);
  // Text that could not all be shown gives a warning code, which EFI_ERROR does not treat as a
  // failure.
  bool all_shown = Grid().Write(text);
  EFI_STATUS status = Finish(all_shown ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH);
  // Single-threaded, the firmware hears keys only when called: output is where a running
  // command meets its Ctrl+C notification.
  PollInputSources();
  return status;
}

// Judges the code units alone and draws nothing: surrogates such as 0xD83D and the values 0xFFFE
// and 0xFFFF are refused. The grid is not consulted.
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  if (!String) return Finish(EFI_INVALID_PARAMETER);
  for (const CHAR16* ch = String; *ch; ++ch)
    if ((*ch >= 0xD800 && *ch <= 0xDFFF) || *ch == 0xFFFE || *ch == 0xFFFF)
      return Finish(EFI_UNSUPPORTED);
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                            UINTN* Rows) {
  // The mode is checked before the pointers, so an absent mode with null pointers gives
  // EFI_UNSUPPORTED.
  if (!ModePresent(ModeNumber)) return Finish(EFI_UNSUPPORTED);
  if (!Columns || !Rows) return Finish(EFI_INVALID_PARAMETER);
  *Columns = UINTN(Output.modes[ModeNumber].columns);
  *Rows = UINTN(Output.modes[ModeNumber].rows);
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  if (!ModePresent(ModeNumber)) return Finish(EFI_UNSUPPORTED);
  // The configured failure applies to present modes only and strikes before the grid is touched,
  // so the old mode and screen stay.
  if (Output.fail_set_mode) return Finish(EFI_DEVICE_ERROR);
  // Selecting the current mode again takes the same path, with the resize and the cleared-screen
  // notice.
  SwitchMode(int(ModeNumber));
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  // Tested at full UINTN width, before the cast to UINT8 could cut off high bits. 0x1F (white on
  // blue) passes; 0x80 is refused.
  if (Attribute & ~ATTRIBUTE_MASK) return Finish(EFI_UNSUPPORTED);
  Grid().SetAttribute(UINT8(Attribute));
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  Grid().Clear();
  Output.front_end->ScreenCleared();
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column,
                                    UINTN Row) {
  // Compared as unsigned values before the casts to int, so a huge argument cannot turn negative
  // and slip through. On 80 columns, 0 to 79 are accepted.
  if (Column >= UINTN(Grid().Columns()) || Row >= UINTN(Grid().Rows()))
    return Finish(EFI_UNSUPPORTED);
  Grid().SetCursor(int(Column), int(Row));
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  Grid().SetCursorVisible(Visible != FALSE);
  return Finish(EFI_SUCCESS);
}

// The protocol keeps a pointer to the Mode inside the same record, so a record must stay where it
// was allocated; a copy would still point at the original's Mode.
TEXT_OUTPUT_RECORD* NewRecord(bool standard_error) {
  auto* record = static_cast<TEXT_OUTPUT_RECORD*>(ArenaAllocateZeroed(sizeof(TEXT_OUTPUT_RECORD)));
  if (!record) FailSetup("out of firmware memory for the console");
  // The initializer is positional and must follow the member order of
  // EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL.
  record->Protocol = {Reset,        OutputString, TestString,        QueryMode,    SetMode,
                      SetAttribute, ClearScreen,  SetCursorPosition, EnableCursor, &record->Mode};
  record->standard_error = standard_error;
  return record;
}

}  // namespace

// settings.mode indexes settings.modes without a check, so it must name an existing entry. The
// front end has to be set before the first Finish, which calls it.
void InstallTextOutput(const CONSOLE_SETTINGS& settings, FRONT_END* front_end) {
  Output.modes = settings.modes;
  Output.fail_set_mode = settings.fail_set_mode;
  Output.front_end = front_end;
  Output.grid = std::make_unique<TEXT_GRID>(settings.modes[settings.mode].columns,
                                            settings.modes[settings.mode].rows, settings.wrap_rule);
  Output.mode = settings.mode;
  Grid().SetAttribute(DEFAULT_ATTRIBUTE);
  Output.records[0] = NewRecord(false);
  Output.records[1] = NewRecord(true);
  // Fills both Mode records before anyone can find the protocols.
  Finish(EFI_SUCCESS);

  // The display: an integrated graphics controller's first output.
  EFI_DEVICE_PATH_PROTOCOL* path = FirmwareDevicePath(
      Concat({PciRootNode(), PciNode(0x02, 0x00),
              MakeNode(ACPI_DEVICE_PATH, ACPI_ADR_DP, {0x00, 0x01, 0x01, 0x80}), EndNode()}));
  // A null handle asks for a new one to be created; the trailing nullptr ends the argument list.
  EFI_HANDLE out_handle = nullptr;
  EFI_STATUS status = BootServices.InstallMultipleProtocolInterfaces(
      &out_handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
      &Output.records[0]->Protocol, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the console output");
  // Standard error gets a handle of its own, without a device path, so looking up text output by
  // protocol finds two handles.
  EFI_HANDLE error_handle = nullptr;
  status = BootServices.InstallMultipleProtocolInterfaces(
      &error_handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &Output.records[1]->Protocol, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the console's standard error");

  SystemTable.ConsoleOutHandle = out_handle;
  SystemTable.ConOut = &Output.records[0]->Protocol;
  SystemTable.StandardErrorHandle = error_handle;
  SystemTable.StdErr = &Output.records[1]->Protocol;
}

const TEXT_GRID& Screen() { return Grid(); }

// Switches to the first present mode of this size, or adds one at the end so that existing numbers
// keep their meaning. With modes 0 to 2 and no match, the new one is 3 and MaxMode becomes 4. It
// does not go through SetMode, so fail_set_mode has no effect here.
void SelectGeometry(int columns, int rows) {
  int number = -1;
  for (size_t i = 0; i < Output.modes.size() && number < 0; ++i)
    if (Output.modes[i].present && Output.modes[i].columns == columns &&
        Output.modes[i].rows == rows)
      number = int(i);
  if (number < 0) {
    Output.modes.push_back({columns, rows, true});
    number = int(Output.modes.size() - 1);
  }
  SwitchMode(number);
  Finish(EFI_SUCCESS);
}

}  // namespace hostfw::console
