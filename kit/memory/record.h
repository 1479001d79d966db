// Getting the enclosing record back from a pointer to one of its members: a protocol table
// handed to a member function, or a list link. One helper for it, never ad-hoc casts.
#pragma once
#include "kit/base/type_traits.h"
#include "uefi/base.h"

// The record whose member Member is at *pointer. The offset is taken from a record placed at a
// notional address; nothing is read there.
template <typename RECORD, auto Member, typename FIELD>
RECORD* RecordFromMember(FIELD* pointer) {
  if (pointer == nullptr) return nullptr;
  constexpr UINTN PROBE_ADDRESS = 0x1000;
  auto* probe = reinterpret_cast<RECORD*>(PROBE_ADDRESS);
  UINTN offset = reinterpret_cast<UINTN>(&(probe->*Member)) - PROBE_ADDRESS;
  return reinterpret_cast<RECORD*>(reinterpret_cast<UINTN>(pointer) - offset);
}

// The record whose member `Protocol` is the function table at *table. A protocol record puts its
// UEFI table first, under that name, then its private fields.
template <typename RECORD, typename TABLE>
RECORD* RecordFromProtocol(TABLE* table) {
  static_assert(type_traits::IS_SAME<typename type_traits::REMOVE_CONST<TABLE>::TYPE,
                                     decltype(RECORD::Protocol)>,
                "the pointer must be the record's Protocol member");
  if (table == nullptr) return nullptr;
  return reinterpret_cast<RECORD*>(reinterpret_cast<UINTN>(table) -
                                   __builtin_offsetof(RECORD, Protocol));
}
