// Installs every service area in the order firmware.h gives; main runs it before the first image,
// and in-process tests of shell code run it to stand on a whole firmware.
#include "hostfw/firmware.h"
#include "hostfw/system_table.h"

namespace hostfw {

void InstallAllAreas(const Machine& machine) {
  struct AREA {
    void (*with_machine)(const Machine&);
    void (*plain)();
  };
  // The order of firmware.h: memory first (everything allocates), the console before storage.
  const AREA areas[] = {
      {InstallMemoryServices, nullptr},
      {InitializeSystemTable, nullptr},
      {nullptr, InstallHandleDatabase},
      {InstallEventServices, nullptr},
      {nullptr, InstallImageServices},
      {InstallVariableServices, nullptr},
      {InstallTimeServices, nullptr},
      {nullptr, InstallResetService},
      {nullptr, InstallDevicePathProtocols},
      {nullptr, InstallCollation},
      {nullptr, InstallHii},
      {InstallConsole, nullptr},
      {InstallStorage, nullptr},
      {InstallTestControllers, nullptr},
  };
  for (const AREA& area : areas) {
    if (area.with_machine) area.with_machine(machine);
    if (area.plain) area.plain();
  }
  FillUnimplementedServices();
}

}  // namespace hostfw
