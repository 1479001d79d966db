// Component names: the human-readable names of a driver and of the controllers it manages.
//
// The two protocols share one layout; the original takes ISO 639-2 language codes ("eng"),
// Component Name 2 takes RFC 4646 codes ("en").
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_COMPONENT_NAME_PROTOCOL_GUID = {
    0x107a772c, 0xd5e1, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID EFI_COMPONENT_NAME2_PROTOCOL_GUID = {
    0x6a7a5cff, 0xe8d9, 0x4f70, {0xba, 0xda, 0x75, 0xab, 0x30, 0x25, 0xce, 0x14}};

// ---- Component Name --------------------------------------------------------------------------
struct EFI_COMPONENT_NAME_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_DRIVER_NAME)(EFI_COMPONENT_NAME_PROTOCOL* This,
                                                               const CHAR8* Language,
                                                               CHAR16** DriverName);
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_CONTROLLER_NAME)(
    EFI_COMPONENT_NAME_PROTOCOL* This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
    const CHAR8* Language, CHAR16** ControllerName);

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  CHAR8* SupportedLanguages;
};

// ---- Component Name 2 ------------------------------------------------------------------------
struct EFI_COMPONENT_NAME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME2_GET_DRIVER_NAME)(EFI_COMPONENT_NAME2_PROTOCOL* This,
                                                                const CHAR8* Language,
                                                                CHAR16** DriverName);
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME)(
    EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
    const CHAR8* Language, CHAR16** ControllerName);

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_COMPONENT_NAME2_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME GetControllerName;
  CHAR8* SupportedLanguages;
};

static_assert(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 3 * sizeof(void*),
              "EFI_COMPONENT_NAME_PROTOCOL size");
static_assert(sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 3 * sizeof(void*),
              "EFI_COMPONENT_NAME2_PROTOCOL size");
