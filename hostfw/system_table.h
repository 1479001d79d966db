// Setting up the tables handed to images (system_table.cpp).
#pragma once

#include "hostfw/firmware.h"

namespace hostfw {

// Headers, revisions and the table links, with the vendor and revision of the machine's
// "firmware" section. Called once the memory services are installed (the vendor text lives in
// the arena).
void InitializeSystemTable(const Machine& machine);

// Points every boot and runtime service the areas left null at a stub that reports
// "uefi-host: unimplemented service <Name>" (once per service) and returns EFI_UNSUPPORTED, so a
// missing service is a message, never a jump to address 0. Called after every Install.
void FillUnimplementedServices();

}  // namespace hostfw
