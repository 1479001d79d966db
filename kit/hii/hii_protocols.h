// The firmware's HII database and string protocols, located once and then remembered.
#pragma once
#include "uefi/protocol/hii.h"

// NULL when the firmware has none. A failed lookup is not remembered, so a protocol installed
// later is still found.
EFI_HII_DATABASE_PROTOCOL* LocateHiiDatabase();
EFI_HII_STRING_PROTOCOL* LocateHiiString();
// Drops the remembered protocols, for a firmware that changed under the image (native tests set
// new platform holders between cases).
void ForgetHiiProtocols();
