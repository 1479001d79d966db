// PE32 / PE32+ headers, sections and base relocations.
//
// All offset arithmetic is done in 64 bits and every span is compared with the end of the
// buffer it lies in before it is read or written.
#include "hostfw/images/pe_image.h"

#include <cstdio>
#include <cstring>

namespace hostfw {
namespace {

// Turns the bytes of a PE32 or PE32+ file into a checked description, and then into an image laid
// out and relocated in memory. ParsePeHeaders walks the DOS header, PE header, optional header and
// section table in that order, each step finding the next, and fills a PE_IMAGE_INFO; ParsePeImage
// is the same walk with the whole file at hand. PlacePeImage repeats none of those checks, so it
// must be given the info of a successful parse and the whole file it came from. No state is kept
// between calls.
constexpr uint16_t DOS_MAGIC = 0x5A4D;                // "MZ"
constexpr uint32_t PE_SIGNATURE = 0x00004550;         // "PE\0\0"
constexpr size_t DOS_HEADER_SIZE = 64;
constexpr size_t DOS_LFANEW_OFFSET = 0x3C;
constexpr size_t FILE_HEADER_SIZE = 20;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr uint16_t OPTIONAL_MAGIC_PE32_PLUS = 0x20B;
constexpr uint16_t FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint32_t RELOCATION_DIRECTORY = 5;
// Large enough for any image the firmware runs; a larger size is taken for damage.
constexpr uint32_t MAX_IMAGE_SIZE = 256u << 20;

constexpr uint16_t RELOCATION_ABSOLUTE = 0;
constexpr uint16_t RELOCATION_HIGHLOW = 3;
constexpr uint16_t RELOCATION_DIR64 = 10;

// Where the optional header's fields lie for each format.
struct OPTIONAL_LAYOUT {
  uint16_t magic;
  uint16_t machine;
  const char* arch;
  // The offsets here count from the start of the optional header.
  size_t image_base_offset;
  size_t image_base_size;
  size_t rva_count_offset;
  size_t directories_offset;
};
constexpr OPTIONAL_LAYOUT OPTIONAL_LAYOUTS[] = {
    {OPTIONAL_MAGIC_PE32, PE_MACHINE_I386, "ia32", 28, 4, 92, 96},
    {OPTIONAL_MAGIC_PE32_PLUS, PE_MACHINE_X64, "x64", 24, 8, 108, 112},
};
// These offsets serve both formats: the 4-byte base at 28 and the 8-byte base at 24 both end at
// 32, and the fields from there to the subsystem line up again.
constexpr size_t ENTRY_POINT_OFFSET = 16;
constexpr size_t SECTION_ALIGNMENT_OFFSET = 32;
constexpr size_t SIZE_OF_IMAGE_OFFSET = 56;
constexpr size_t SIZE_OF_HEADERS_OFFSET = 60;
constexpr size_t SUBSYSTEM_OFFSET = 68;

// Little-endian, built from the last byte down, so `at` needs no alignment and the host's byte
// order does not matter: 4D 5A gives 0x5A4D. `size` is at most 8.
uint64_t Read(const uint8_t* at, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | at[i];
  return value;
}
uint16_t Read16(const uint8_t* at) { return uint16_t(Read(at, 2)); }
uint32_t Read32(const uint8_t* at) { return uint32_t(Read(at, 4)); }

// Stores only the low `size` bytes; a 4-byte relocation relies on this to drop the carry out of 32
// bits.
void Write(uint8_t* at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i, value >>= 8) at[i] = uint8_t(value);
}

const OPTIONAL_LAYOUT* LayoutForMachine(uint16_t machine) {
  for (const OPTIONAL_LAYOUT& layout : OPTIONAL_LAYOUTS)
    if (layout.machine == machine) return &layout;
  return nullptr;
}

EFI_STATUS Fail(EFI_STATUS status, std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return status;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// `info` is reset on entry and filled as the checks go, so it is complete only on EFI_SUCCESS.
// After EFI_BUFFER_TOO_SMALL the caller reads up to *needed bytes and calls again; the walk
// restarts from the first byte. *needed is larger than `size` each time, so every retry gets
// further.
EFI_STATUS ParsePeHeaders(const uint8_t* data, size_t size, uint64_t file_size, uint16_t machine,
                          PE_IMAGE_INFO* info, std::string* reason, uint64_t* needed) {
  *info = PE_IMAGE_INFO{};
  if (size > file_size) size = size_t(file_size);
  // Whether the first `end` bytes of the file are at hand: the file's end decides what is cut
  // short, the bytes read so far only how many more to read.
  enum { PRESENT, PAST_FILE, NOT_READ } where = PRESENT;
  // The file's end is tested first, so a truncated file is reported as damaged instead of asking
  // for bytes it does not have. With 64 bytes read of a 1000-byte file, an end of 280 sets *needed
  // to 280, while an end of 1200 is PAST_FILE.
  auto reach = [&](uint64_t end) {
    where = end > file_size ? PAST_FILE : end > size ? NOT_READ : PRESENT;
    if (where == NOT_READ && needed) *needed = end;
    return where == PRESENT;
  };
  // Uses the `where` left by the latest reach(), so it belongs directly after a reach() that
  // failed. `reason` stays untouched when more bytes are merely needed.
  auto missing = [&](const std::string& text) {
    return where == NOT_READ ? EFI_BUFFER_TOO_SMALL : Fail(EFI_LOAD_ERROR, reason, text);
  };
  if (!reach(DOS_HEADER_SIZE)) return missing("no MZ header");
  if (Read16(data) != DOS_MAGIC) return Fail(EFI_LOAD_ERROR, reason, "no MZ header");
  // A 32-bit file value held in 64 bits, so that adding header sizes to it cannot wrap round to a
  // small offset.
  uint64_t pe = Read32(data + DOS_LFANEW_OFFSET);
  if (!reach(pe + 4 + FILE_HEADER_SIZE))
    return missing("the PE header lies past the end of the file");
  if (Read32(data + pe) != PE_SIGNATURE) return Fail(EFI_LOAD_ERROR, reason, "no PE signature");

  const uint8_t* file_header = data + pe + 4;
  info->machine = Read16(file_header);
  uint16_t section_count = Read16(file_header + 2);
  uint16_t optional_size = Read16(file_header + 16);
  info->relocations_stripped = (Read16(file_header + 18) & FILE_RELOCS_STRIPPED) != 0;
  const OPTIONAL_LAYOUT* layout = LayoutForMachine(info->machine);
  if (!layout)
    return Fail(EFI_UNSUPPORTED, reason, "machine " + Hex(info->machine) + " is neither x64 nor ia32");

  uint64_t optional = pe + 4 + FILE_HEADER_SIZE;
  // The directories start right after the directory count (92 + 4 = 96, 108 + 4 = 112), so this
  // minimum covers every fixed field read below.
  if (optional_size < layout->directories_offset)
    return Fail(EFI_LOAD_ERROR, reason, "the optional header is cut short");
  if (!reach(optional + optional_size)) return missing("the optional header is cut short");
  const uint8_t* header = data + optional;
  if (Read16(header) != layout->magic)
    return Fail(EFI_LOAD_ERROR, reason, "the optional header does not match the machine");
  // Compared only after the magic matched, so this message names an image whose header agrees with
  // its own machine.
  if (info->machine != machine) {
    const OPTIONAL_LAYOUT* own = LayoutForMachine(machine);
    return Fail(EFI_UNSUPPORTED, reason,
                std::string("an ") + layout->arch + " image; this firmware runs " +
                    (own ? own->arch : "other") + " images");
  }

  info->entry_point = Read32(header + ENTRY_POINT_OFFSET);
  info->preferred_base = Read(header + layout->image_base_offset, layout->image_base_size);
  uint32_t section_alignment = Read32(header + SECTION_ALIGNMENT_OFFSET);
  info->size_of_image = Read32(header + SIZE_OF_IMAGE_OFFSET);
  info->size_of_headers = Read32(header + SIZE_OF_HEADERS_OFFSET);
  info->subsystem = Read16(header + SUBSYSTEM_OFFSET);

  if (info->subsystem != PE_SUBSYSTEM_EFI_APPLICATION &&
      info->subsystem != PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER &&
      info->subsystem != PE_SUBSYSTEM_EFI_RUNTIME_DRIVER)
    return Fail(EFI_UNSUPPORTED, reason,
                "subsystem " + std::to_string(info->subsystem) + " is no EFI application or driver");
  // Clearing the lowest set bit of a power of two leaves zero: 0x1000 & 0xFFF is 0, but 0x1800 &
  // 0x17FF is 0x1000. Zero would pass that test, hence its own check.
  if (section_alignment == 0 || (section_alignment & (section_alignment - 1)) != 0)
    return Fail(EFI_LOAD_ERROR, reason, "the section alignment is not a power of two");
  if (info->size_of_image == 0 || info->size_of_image > MAX_IMAGE_SIZE)
    return Fail(EFI_LOAD_ERROR, reason, "image size " + Hex(info->size_of_image) + " is out of range");
  uint64_t section_table = optional + optional_size;
  uint64_t section_table_end = section_table + uint64_t(section_count) * SECTION_HEADER_SIZE;
  // The headers must cover the section table. With the PE header at 128, an optional header of 240
  // bytes and 3 sections, the table ends at 128 + 24 + 240 + 120 = 512. This also keeps the
  // table's end, and so *needed below, within MAX_IMAGE_SIZE.
  if (info->size_of_headers > info->size_of_image || info->size_of_headers < section_table_end)
    return Fail(EFI_LOAD_ERROR, reason, "the header size is out of range");

  uint64_t directory_count = Read32(header + layout->rva_count_offset);
  if (layout->directories_offset + directory_count * 8 > optional_size)
    return Fail(EFI_LOAD_ERROR, reason, "the data directories overrun the optional header");
  // Index 5 exists only with six or more directories; otherwise relocation_size stays 0, which
  // PlacePeImage takes as nothing to apply.
  if (directory_count > RELOCATION_DIRECTORY) {
    const uint8_t* directory = header + layout->directories_offset + RELOCATION_DIRECTORY * 8;
    info->relocation_rva = Read32(directory);
    info->relocation_size = Read32(directory + 4);
    if (info->relocation_size != 0 &&
        uint64_t(info->relocation_rva) + info->relocation_size > info->size_of_image)
      return Fail(EFI_LOAD_ERROR, reason, "the relocation directory lies outside the image");
  }

  if (section_count == 0) return Fail(EFI_LOAD_ERROR, reason, "the image has no sections");
  if (!reach(section_table_end))
    return missing("the section table lies past the end of the file");
  bool entry_in_section = false;
  for (uint16_t i = 0; i < section_count; ++i) {
    const uint8_t* row = data + section_table + uint64_t(i) * SECTION_HEADER_SIZE;
    uint32_t virtual_size = Read32(row + 8);
    uint32_t virtual_address = Read32(row + 12);
    uint32_t raw_size = Read32(row + 16);
    uint32_t raw_offset = Read32(row + 20);
    std::string name = "section " + std::to_string(i + 1);
    PE_SECTION section;
    section.virtual_address = virtual_address;
    // A virtual size of 0 means the raw size counts. Virtual 0x3000 with raw 0x200 copies 0x200
    // bytes and leaves zeros after them; virtual 0x1800 with raw 0x2000 copies only 0x1800.
    section.loaded_size = virtual_size ? virtual_size : raw_size;
    section.raw_offset = raw_offset;
    section.copy_size = raw_size < section.loaded_size ? raw_size : section.loaded_size;
    // Starting no lower than the headers' end keeps a section from overwriting the headers when it
    // is copied.
    if (virtual_address < info->size_of_headers ||
        uint64_t(virtual_address) + section.loaded_size > info->size_of_image)
      return Fail(EFI_LOAD_ERROR, reason, name + " lies outside the image");
    // Measured against the file and not `size`, since the section data may not have been read yet.
    // With a raw size of 0 the offset is never used, so it may hold anything.
    if (raw_size != 0 && uint64_t(raw_offset) + raw_size > file_size)
      return Fail(EFI_LOAD_ERROR, reason, name + " reaches past the end of the file");
    if (info->entry_point >= virtual_address &&
        uint64_t(info->entry_point) < uint64_t(virtual_address) + section.loaded_size)
      entry_in_section = true;
    info->sections.push_back(section);
  }
  // An entry point of 0 ends here too, because every section starts after the headers.
  if (!entry_in_section)
    return Fail(EFI_LOAD_ERROR, reason, "the entry point " + Hex(info->entry_point) +
                                            " lies in no section");
  return EFI_SUCCESS;
}

EFI_STATUS ParsePeImage(const uint8_t* data, size_t size, uint16_t machine, PE_IMAGE_INFO* info,
                        std::string* reason) {
  // With `size` as the file size nothing can be unread, so EFI_BUFFER_TOO_SMALL cannot occur and
  // `needed` may be null.
  return ParsePeHeaders(data, size, size, machine, info, reason, nullptr);
}

// `memory` is where the bytes are written, `load_address` the address the relocations are computed
// for. After a failure `memory` may be partly filled and relocated.
EFI_STATUS PlacePeImage(const uint8_t* data, size_t size, const PE_IMAGE_INFO& info,
                        uint8_t* memory, uint64_t load_address, std::string* reason) {
  // The stated header size may exceed a small file; the copy stops at the file's end.
  size_t header_bytes = info.size_of_headers < size ? info.size_of_headers : size;
  std::memcpy(memory, data, header_bytes);
  for (const PE_SECTION& section : info.sections)
    if (section.copy_size)
      std::memcpy(memory + section.virtual_address, data + section.raw_offset, section.copy_size);

  // Unsigned wrap-around makes a move downwards work: for base 0x10400000 loaded at 0x10000000,
  // adding delta turns 0x10401000 into 0x10001000.
  uint64_t delta = load_address - info.preferred_base;
  if (info.relocation_size == 0) {
    // Without a directory, only an image marked as stripped is tied to its preferred base; an
    // unmarked one is taken as having nothing to adjust.
    if (delta != 0 && info.relocations_stripped)
      return Fail(EFI_LOAD_ERROR, reason, "the image has no relocations and cannot be moved");
    return EFI_SUCCESS;
  }
  // The directory was checked against the image size; its blocks are checked here.
  const uint8_t* block = memory + info.relocation_rva;
  const uint8_t* end = block + info.relocation_size;
  // Blocks are read from the placed image, so the sections must be copied first. A tail of fewer
  // than 8 bytes cannot hold a block header and is ignored.
  while (end - block >= 8) {
    uint32_t page = Read32(block);
    uint32_t block_size = Read32(block + 4);
    // The minimum of 8 guarantees that the walk advances, and an even size that it ends on a whole
    // entry.
    if (block_size < 8 || block_size > uint64_t(end - block) || block_size % 2 != 0)
      return Fail(EFI_LOAD_ERROR, reason, "a relocation block has a bad size");
    for (const uint8_t* entry = block + 8; entry + 2 <= block + block_size; entry += 2) {
      uint16_t value = Read16(entry);
      uint16_t type = value >> 12;
      // The top 4 bits are the type, the low 12 the offset in the page: 0xA123 with page 0x2000 is
      // a DIR64 at 0x2123.
      uint64_t target = uint64_t(page) + (value & 0x0FFF);
      size_t width = type == RELOCATION_DIR64 ? 8 : 4;
      // Skipped ahead of the range check, since an ABSOLUTE entry is padding and its target is
      // never touched.
      if (type == RELOCATION_ABSOLUTE) continue;
      if (type != RELOCATION_HIGHLOW && type != RELOCATION_DIR64)
        return Fail(EFI_UNSUPPORTED, reason,
                    "relocation type " + std::to_string(type) + " is not supported");
      // The whole field must fit: in an image of 0x3000 bytes, target 0x2FFC is fine for 4 bytes
      // but not for 8.
      if (target + width > info.size_of_image)
        return Fail(EFI_LOAD_ERROR, reason, "a relocation at " + Hex(target) +
                                                " lies outside the image");
      uint8_t* at = memory + target;
      Write(at, Read(at, width) + delta, width);
    }
    block += block_size;
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw
