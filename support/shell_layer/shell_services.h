// Services of the running shell that commands reach through the library layer's binding.
#pragma once
#include "uefi/base.h"

// Turns the console's page break on or off through the bound shell protocol; without a bound
// shell nothing happens.
VOID SwitchPageBreak(BOOLEAN On);
