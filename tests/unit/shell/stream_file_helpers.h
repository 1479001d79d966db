// Small helpers for the tests of the standard-stream file objects: bytes in and out of an
// EFI_FILE_PROTOCOL object as std::string, and UCS-2 text as its bytes.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <cstring>
#include <string>

#include "uefi/protocol/simple_file_system.h"

// The little-endian bytes of UCS-2 text, without a terminator.
inline std::string BytesOf(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// UCS-2 text from its little-endian bytes (an odd last byte is dropped).
inline std::u16string TextOf(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// Writes bytes through the file's Write; *size_after (optional) receives the byte count after.
inline EFI_STATUS WriteBytes(EFI_FILE_PROTOCOL* file, const std::string& bytes,
                             UINTN* size_after = nullptr) {
  UINTN size = bytes.size();
  EFI_STATUS status = file->Write(file, &size, bytes.data());
  if (size_after != nullptr) *size_after = size;
  return status;
}

inline EFI_STATUS WriteText(EFI_FILE_PROTOCOL* file, const std::u16string& text) {
  return WriteBytes(file, BytesOf(text));
}

// Reads up to size bytes; what a successful Read delivered (its byte count after the call, never
// more than size) comes back, and *count_after (optional) receives that count as the Read left it.
inline std::string ReadBytes(EFI_FILE_PROTOCOL* file, UINTN size, EFI_STATUS* status,
                             UINTN* count_after = nullptr) {
  std::string buffer(size, '\xEE');
  UINTN count = size;
  *status = file->Read(file, &count, buffer.data());
  if (count_after != nullptr) *count_after = count;
  // A failed Read delivers nothing, whatever its byte count says.
  buffer.resize(EFI_ERROR(*status) ? 0 : count <= size ? count : size);
  return buffer;
}
