// The firmware's protocol records: a record puts the UEFI function table first, under the name
// `Protocol`, then its private fields; a member function gets its record back from the table
// pointer it is handed with RecordFromProtocol, never by an ad-hoc cast.
#pragma once
#include <cstddef>
#include <type_traits>

template <typename RECORD, typename TABLE>
RECORD* RecordFromProtocol(TABLE* table) {
  static_assert(std::is_same_v<std::remove_const_t<TABLE>, decltype(RECORD::Protocol)>,
                "the pointer must be the record's Protocol member");
  static_assert(offsetof(RECORD, Protocol) == 0, "the function table comes first");
  return reinterpret_cast<RECORD*>(const_cast<std::remove_const_t<TABLE>*>(table));
}
