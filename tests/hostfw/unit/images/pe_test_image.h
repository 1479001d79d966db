// A small PE32+ application made in memory for the image tests: headers, a code section holding
// one 64-bit pointer into itself, and a relocation section with the DIR64 entry for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace hostfw::testing_support {

inline constexpr size_t TEST_PE_HEADER = 0x40;  // e_lfanew
inline constexpr size_t TEST_PE_FILE_HEADER = TEST_PE_HEADER + 4;
inline constexpr size_t TEST_PE_OPTIONAL = TEST_PE_FILE_HEADER + 20;
inline constexpr size_t TEST_PE_OPTIONAL_SIZE = 112 + 16 * 8;
inline constexpr size_t TEST_PE_SECTION_TABLE = TEST_PE_OPTIONAL + TEST_PE_OPTIONAL_SIZE;
inline constexpr size_t TEST_PE_SECTION_TABLE_END = TEST_PE_SECTION_TABLE + 2 * 40;
inline constexpr uint64_t TEST_PE_IMAGE_BASE = 0x140000000;
inline constexpr uint32_t TEST_PE_POINTER_RVA = 0x1000;
inline constexpr uint32_t TEST_PE_POINTER_TARGET_RVA = 0x1008;
inline constexpr size_t TEST_PE_FILE_SIZE = 0x600;

inline std::vector<uint8_t> TestPeImage() {
  std::vector<uint8_t> file(TEST_PE_FILE_SIZE, 0);
  auto put = [&](size_t at, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i, value >>= 8) file[at + i] = uint8_t(value);
  };
  put(0, 0x5A4D, 2);  // MZ
  put(0x3C, TEST_PE_HEADER, 4);
  put(TEST_PE_HEADER, 0x00004550, 4);  // PE\0\0
  put(TEST_PE_FILE_HEADER, 0x8664, 2);
  put(TEST_PE_FILE_HEADER + 2, 2, 2);  // sections
  put(TEST_PE_FILE_HEADER + 16, TEST_PE_OPTIONAL_SIZE, 2);
  put(TEST_PE_FILE_HEADER + 18, 0x0022, 2);  // executable, large-address aware
  const size_t o = TEST_PE_OPTIONAL;
  put(o, 0x20B, 2);
  put(o + 16, 0x1000, 4);               // entry point
  put(o + 24, TEST_PE_IMAGE_BASE, 8);
  put(o + 32, 0x1000, 4);               // section alignment
  put(o + 36, 0x200, 4);                // file alignment
  put(o + 56, 0x3000, 4);               // size of image
  put(o + 60, 0x200, 4);                // size of headers
  put(o + 68, 10, 2);                   // EFI application
  put(o + 108, 16, 4);                  // data directories
  put(o + 112 + 5 * 8, 0x2000, 4);      // base relocations
  put(o + 112 + 5 * 8 + 4, 12, 4);
  struct SECTION {
    const char* name;
    uint32_t virtual_size, virtual_address, raw_size, raw_offset;
  };
  const SECTION sections[] = {{".text", 0x10, 0x1000, 0x200, 0x200},
                              {".reloc", 12, 0x2000, 0x200, 0x400}};
  for (size_t i = 0; i < 2; ++i) {
    size_t row = TEST_PE_SECTION_TABLE + 40 * i;
    std::memcpy(&file[row], sections[i].name, std::strlen(sections[i].name));
    put(row + 8, sections[i].virtual_size, 4);
    put(row + 12, sections[i].virtual_address, 4);
    put(row + 16, sections[i].raw_size, 4);
    put(row + 20, sections[i].raw_offset, 4);
  }
  put(0x200, TEST_PE_IMAGE_BASE + TEST_PE_POINTER_TARGET_RVA, 8);  // the pointer to relocate
  put(0x400, TEST_PE_POINTER_RVA & ~0xFFFu, 4);                     // the block's page
  put(0x404, 12, 4);                                                 // the block's size
  put(0x408, (10u << 12) | (TEST_PE_POINTER_RVA & 0xFFF), 2);        // DIR64
  return file;
}

}  // namespace hostfw::testing_support
