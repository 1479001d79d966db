// Protocol GUIDs as short readable names and back, one-line descriptions of a few protocols of a
// handle, and drivers' names. The texts come from the handle library's own string package.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/system_table.h"

// A describer: a new text about the protocol on Handle, freed by the caller, or NULL.
typedef CHAR16* (*PROTOCOL_DESCRIBER)(EFI_HANDLE Handle, BOOLEAN Verbose);

struct PROTOCOL_NAME_ROW {
  EFI_STRING_ID NameId;
  const EFI_GUID* Guid;  // NULL in the end row
  PROTOCOL_DESCRIBER Describer;
};

// The protocol-name tables, each closed by its end row. ProtocolNameTable's end row names
// "UnknownDevice"; ExtraProtocolNameTable holds only its end row.
extern const PROTOCOL_NAME_ROW ProtocolNameTable[];
extern const PROTOCOL_NAME_ROW ExtraProtocolNameTable[];

// The HII handle of the library's string package while it is registered, else NULL.
extern EFI_HII_HANDLE HandleParsingHiiHandle;

// The library's constructor and destructor: register and remove the string package.
EFI_STATUS HandleLibraryOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS HandleLibraryOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The first row naming Guid, or the end row ("UnknownDevice"); never NULL.
const PROTOCOL_NAME_ROW* FindProtocolRow(const EFI_GUID* Guid);
// A new text: the protocol's short name in Language (an ASCII code or NULL).
CHAR16* ProtocolNameOf(const EFI_GUID* Guid, const CHAR8* Language);
// The row's describer called on Handle, or NULL.
CHAR16* DescribeProtocol(EFI_HANDLE Handle, const EFI_GUID* Guid, BOOLEAN Verbose);
// The GUID whose short name equals Name exactly; *Guid points into static data.
EFI_STATUS ProtocolGuidOfName(const CHAR16* Name, const CHAR8* Language, const EFI_GUID** Guid);
// The driver's own name from its component name protocols; the text belongs to the driver.
const CHAR16* DriverNameOfHandle(EFI_HANDLE DriverHandle, const CHAR8* Language);
