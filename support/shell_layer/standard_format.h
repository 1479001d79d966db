// Standard-format output: the machine-readable records that commands write with "-sfo", one a
// line, a table name and then fields after commas, most of them in double quotes. A command
// prints its record from its format text; what it puts between a pair of quotes goes through
// QuoteStandardFormatValue first, so that a reader that honours the quotes (a comma or a doubled
// quote inside a pair belongs to the value) splits the record back into the values written.
#pragma once
#include "uefi/base.h"

// Value as it stands between the quotes of a field: each double quote doubled, and a CR or LF,
// which would end the record, written as a blank. Every other character stays, so a value
// without quotes or line breaks comes out exactly as it is. A new text the caller frees (the
// empty text for a NULL Value), or NULL when memory runs out.
CHAR16* QuoteStandardFormatValue(const CHAR16* Value);
