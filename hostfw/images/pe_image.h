// Reading and placing PE32 and PE32+ images (pe_image.cpp), for the image services.
//
// Every field is checked against the file and the image size before it is used, so a damaged
// image is a status and a reason, never a read or write outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

inline constexpr uint16_t PE_MACHINE_I386 = 0x014C;
inline constexpr uint16_t PE_MACHINE_X64 = 0x8664;
inline constexpr uint16_t PE_SUBSYSTEM_EFI_APPLICATION = 10;
inline constexpr uint16_t PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
inline constexpr uint16_t PE_SUBSYSTEM_EFI_RUNTIME_DRIVER = 12;

struct PE_SECTION {
  uint32_t virtual_address;
  uint32_t loaded_size;  // bytes the section covers in the image
  uint32_t raw_offset;
  uint32_t copy_size;    // bytes copied from the file; the rest stays zero
};

struct PE_IMAGE_INFO {
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  uint32_t size_of_image = 0;
  uint32_t size_of_headers = 0;
  uint32_t entry_point = 0;  // RVA
  uint64_t preferred_base = 0;
  bool relocations_stripped = false;
  uint32_t relocation_rva = 0;
  uint32_t relocation_size = 0;
  std::vector<PE_SECTION> sections;
};

// Checks the headers and section table of `data` for a machine this build runs (`machine`).
// EFI_LOAD_ERROR for a damaged image, EFI_UNSUPPORTED for one of another machine or subsystem;
// `reason` says what is wrong.
EFI_STATUS ParsePeImage(const uint8_t* data, size_t size, uint16_t machine, PE_IMAGE_INFO* info,
                        std::string* reason);

// The same checks from the first `size` bytes of a file of `file_size` bytes, so that a file can
// be judged before the rest of it is read: EFI_BUFFER_TOO_SMALL, with *needed set to how many
// bytes from the start the next check reads, while the headers reach past `size` but not past
// the end of the file.
EFI_STATUS ParsePeHeaders(const uint8_t* data, size_t size, uint64_t file_size, uint16_t machine,
                          PE_IMAGE_INFO* info, std::string* reason, uint64_t* needed);

// Copies the headers and sections into `memory` (info.size_of_image bytes, zeroed by the caller)
// and applies the base relocations for `load_address`. EFI_LOAD_ERROR for a relocation outside
// the image, EFI_UNSUPPORTED for a relocation type other than ABSOLUTE, HIGHLOW and DIR64.
EFI_STATUS PlacePeImage(const uint8_t* data, size_t size, const PE_IMAGE_INFO& info,
                        uint8_t* memory, uint64_t load_address, std::string* reason);

}  // namespace hostfw
