// type [-a|-u] file [file...]: writes the contents of the files that the words match to the
// console output, as ASCII or UCS-2 text.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// A file is read and printed in chunks of this many bytes.
inline constexpr UINTN FILE_CHUNK_BYTES = 1000;

// How a file's bytes become characters. A file printed without "-a" or "-u" starts undecided:
// its first chunk decides.
enum TYPE_ENCODING : UINT8 {
  TYPE_ENCODING_UNDECIDED,
  TYPE_ENCODING_ASCII,
  TYPE_ENCODING_UCS2,
};

// The characters of one chunk of Size bytes (at most FILE_CHUNK_BYTES), into Text, which has
// room for FILE_CHUNK_BYTES characters; returns how many, without a terminator. An undecided
// *Encoding is decided here: UCS-2 when the chunk starts with the byte-order mark FF FE, which is
// then left out, else ASCII. UCS-2 gives the chunk's characters up to its first null character
// (an odd last byte is a character with a zero high byte); ASCII one character per byte, a zero
// byte as "." and every other byte sign-extended (0x80 to 0xFF become U+FF80 to U+FFFF).
UINTN RenderFileChunk(const UINT8* Chunk, UINTN Size, TYPE_ENCODING* Encoding, CHAR16* Text);

// Prints the whole of the open file from its start, chunk by chunk, then one line end: as ASCII
// with Ascii, as UCS-2 with Ucs2, else as its first chunk decides. Returns the status of the last
// read (EFI_OUT_OF_RESOURCES, with nothing printed, when the buffers cannot be had).
EFI_STATUS DumpFileContents(SHELL_FILE_HANDLE File, BOOLEAN Ascii, BOOLEAN Ucs2);

SHELL_STATUS TypeCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
