/*
 * Compares and checks names one UTF-16 unit at a time. The folded copy and the direct comparison
 * use the same case table, so both agree on which names are equal.
 */
#include "hostfw/storage/fat_names.h"

#include "hostfw/text/case_folding.h"

namespace hostfw {
namespace {
constexpr char16_t FAT_FORBIDDEN[] = u"\"*/:<>?\\|";
}  // namespace

std::u16string FoldName(const std::u16string& name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

bool NamesMatch(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool IsValidFatName(const std::u16string& name) {
  if (name.empty() || name.size() > FAT_NAME_MAX_CHARS || name == u"." || name == u"..")
    return false;
  for (char16_t c : name) {
    // A character outside the basic plane arrives as two surrogate units, so it is refused here.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return false;
    for (const char16_t* bad = FAT_FORBIDDEN; *bad != 0; ++bad)
      if (c == *bad) return false;
  }
  return true;
}

}  // namespace hostfw
