// Host-side helpers of the handle database (handle_database.cpp and its companions
// handle_locate.cpp, protocol_open.cpp, controller_connect.cpp).
#pragma once

#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

// Whether `handle` is a live handle (created and not deleted). Never dereferences it.
bool IsValidHandle(EFI_HANDLE handle);
// Every live handle, oldest first.
std::vector<EFI_HANDLE> LiveHandles();

// Removes `handle` with every protocol on it, whoever installed them, as U-Boot does with the
// image handle of an application that returned: drivers holding its protocols are asked to stop,
// and every open record the handle made as agent (or is the controller of) elsewhere is closed.
void DeleteHandleAndProtocols(EFI_HANDLE handle);
// Closes every open record `agent` holds on any handle (an image being unloaded).
void CloseProtocolsOpenedBy(EFI_HANDLE agent);
// Drops the protocol notify registrations of `event` (CloseEvent calls it), so a closed event is
// never signalled.
void ForgetProtocolNotifies(EFI_EVENT event);

}  // namespace hostfw
