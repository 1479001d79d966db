// Fuzz target: the PE loader's reading of an image file (hostfw/images/pe_image.cpp).
//
// Each input is a file given to ParsePeImage for both widths; an image it accepts is placed and
// relocated into a buffer of its size, at its preferred base and at another address, as the image
// services do in the arena. The headers are also judged from the file's first bytes, as the first
// image is read: that verdict must be the whole file's, and must ask only for bytes the file has.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hostfw/images/pe_image.h"

namespace {

using hostfw::PE_IMAGE_INFO;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void JudgeFromTheStart(const uint8_t* data, size_t size, uint16_t machine, EFI_STATUS whole,
                       const std::string& whole_reason) {
  uint64_t have = 0;
  for (int round = 0; round < 8; ++round) {
    PE_IMAGE_INFO info;
    std::string reason;
    uint64_t needed = 0;
    EFI_STATUS status =
        hostfw::ParsePeHeaders(data, size_t(have), size, machine, &info, &reason, &needed);
    if (status != EFI_BUFFER_TOO_SMALL) {
      if (status != whole || reason != whole_reason)
        Finding("the headers judged from the start disagree with the whole file",
                reason + " / " + whole_reason);
      return;
    }
    if (needed <= have || needed > size)
      Finding("the headers asked for bytes the file does not have", std::to_string(needed));
    have = needed;
  }
  Finding("the headers asked for more bytes again and again", std::to_string(have));
}

void Place(const uint8_t* data, size_t size, const PE_IMAGE_INFO& info, uint64_t load_address) {
  // Zeroed pages as AllocatePages gives them; calloc leaves a large buffer untouched until used.
  std::unique_ptr<uint8_t, decltype(&std::free)> memory(
      static_cast<uint8_t*>(std::calloc(info.size_of_image, 1)), &std::free);
  if (!memory) return;
  std::string reason;
  hostfw::PlacePeImage(data, size, info, memory.get(), load_address, &reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t machine : {hostfw::PE_MACHINE_X64, hostfw::PE_MACHINE_I386}) {
    PE_IMAGE_INFO info;
    std::string reason;
    EFI_STATUS status = hostfw::ParsePeImage(data, size, machine, &info, &reason);
    JudgeFromTheStart(data, size, machine, status, reason);
    if (status != EFI_SUCCESS) continue;
    Place(data, size, info, info.preferred_base);
    Place(data, size, info, 0x7FFE0000);
  }
  return 0;
}
