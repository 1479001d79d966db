// What main needs of the image services (image_loader.cpp) beyond the boot services.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostfw/firmware.h"

namespace hostfw {

// Loads the first image, which has no parent: from `bytes` when given, else through the file
// system from `path`. `path` (may be null with `bytes`) becomes the loaded image's device path.
EFI_STATUS LoadRootImage(const std::vector<uint8_t>* bytes, const EFI_DEVICE_PATH_PROTOCOL* path,
                         EFI_HANDLE* image);

// Reads a host image file of `file_size` bytes through `read` for LoadRootImage: its headers
// first, checked as LoadImage checks them, and the rest only once they pass, so that a large file
// that is no image is refused before it is read. EFI_LOAD_ERROR or EFI_UNSUPPORTED (with
// LastLoadProblem) for what the headers show, EFI_DEVICE_ERROR when a read fails.
using IMAGE_FILE_READER = std::function<bool(uint64_t offset, uint8_t* buffer, size_t size)>;
EFI_STATUS ReadRootImageFile(uint64_t file_size, const IMAGE_FILE_READER& read,
                             std::vector<uint8_t>* bytes);

// The largest image file the loader takes now: no more than the arena's free memory could
// hold, nor than the largest image it loads at all.
uint64_t ImageFileLimit();

// Why the last load failed ("section 2 lies outside the image"), for setup messages; empty when
// the status says it all.
const std::string& LastLoadProblem();

}  // namespace hostfw
