// The variable stores behind the variable services (variable_store.cpp): one in memory for
// volatile variables, one for non-volatile variables that can be kept in a file of the machine.
//
// A store knows nothing of the attribute rules (variables.cpp); it holds variables in a stable
// order (GUID bytes, then name code units), counts the bytes they take and reads and writes its
// file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "uefi/uefi.h"

namespace hostfw {

struct VARIABLE_KEY {
  EFI_GUID guid;
  std::u16string name;  // without the terminating 0; any code units but 0
};
bool operator<(const VARIABLE_KEY& left, const VARIABLE_KEY& right);

struct VARIABLE {
  UINT32 attributes;  // as stored: never EFI_VARIABLE_APPEND_WRITE
  std::vector<UINT8> data;
};

struct STORE_LIMITS {
  uint64_t max_storage;   // bytes all variables of the store may take together
  uint64_t max_variable;  // bytes one variable may take
};

class VARIABLE_STORE {
 public:
  explicit VARIABLE_STORE(STORE_LIMITS limits = {0, 0}) : limits(limits) {}

  // The bytes a variable takes in a store: its name with the terminating 0, and its data.
  static uint64_t Footprint(const VARIABLE_KEY& key, size_t data_size);

  const VARIABLE* Find(const VARIABLE_KEY& key) const;
  void Put(const VARIABLE_KEY& key, VARIABLE variable);
  bool Remove(const VARIABLE_KEY& key);
  // The key after `key` in the store's order (the first one for nullptr); nullptr past the last.
  // `key` must be in the store.
  const VARIABLE_KEY* Next(const VARIABLE_KEY* key) const;

  const STORE_LIMITS& Limits() const { return limits; }
  uint64_t UsedBytes() const { return used; }

  // The store as the file holds it: {"variables": [{"guid", "name", "attributes", "data"}...]},
  // the name as UCS-2 code units in hex (4 digits each, so any name survives) and the data in hex.
  nlohmann::json ToJson() const;
  // Replaces the content with a document ToJson wrote; false with `problem` for anything else
  // (the content is then left empty).
  bool FromJson(const nlohmann::json& document, std::string* problem);

  // Reads `file`; a file that does not exist is an empty store. False with `problem` for a file
  // that cannot be read, is not a regular file, is larger than a store of these limits writes, or
  // is not a store.
  bool Load(const std::string& file, std::string* problem);
  // Writes the store to `file` whole or not at all (a temporary file beside it, then a rename).
  bool Save(const std::string& file, std::string* problem) const;

 private:
  STORE_LIMITS limits;
  std::map<VARIABLE_KEY, VARIABLE> variables;
  uint64_t used = 0;
};

// Pairs of hex digits (either case) to bytes; false for anything else.
bool HexToBytes(const std::string& text, std::vector<UINT8>* bytes);

}  // namespace hostfw
