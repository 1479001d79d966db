#include "support/shell_layer/standard_format.h"

#include "kit/memory/pool.h"

CHAR16* QuoteStandardFormatValue(const CHAR16* Value) {
  if (Value == nullptr) Value = u"";
  UINTN length = 0;
  for (const CHAR16* at = Value; *at != 0; ++at) length += *at == u'"' ? 2 : 1;
  CHAR16* quoted = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (quoted == nullptr) return nullptr;
  CHAR16* out = quoted;
  for (const CHAR16* at = Value; *at != 0; ++at) {
    if (*at == u'"') *out++ = u'"';
    *out++ = *at == u'\r' || *at == u'\n' ? u' ' : *at;
  }
  *out = 0;
  return quoted;
}
