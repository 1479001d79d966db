// What main needs of the image services (image_loader.cpp) beyond the boot services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfw/firmware.h"

namespace hostfw {

// Loads the first image, which has no parent: from `bytes` when given, else through the file
// system from `path`. `path` (may be null with `bytes`) becomes the loaded image's device path.
EFI_STATUS LoadRootImage(const std::vector<uint8_t>* bytes, const EFI_DEVICE_PATH_PROTOCOL* path,
                         EFI_HANDLE* image);

// Why the last load failed ("section 2 lies outside the image"), for setup messages; empty when
// the status says it all.
const std::string& LastLoadProblem();

}  // namespace hostfw
