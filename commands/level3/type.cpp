/*
 * Copies the matched files to standard output as text. The handler settles the encoding flags and
 * has VisitFilesOfWords open each word's files; TypeEntries then goes through the list, reporting
 * unopened entries and directories and passing the others to DumpFileContents. That function reads
 * fixed-size chunks and lets RenderFileChunk turn each into characters. The encoding variable
 * lives in DumpFileContents and is shared by all chunks of one file, so a choice made on the first
 * chunk holds to the end, while the next file starts afresh.
 */
#include "commands/level3/type.h"

#include "commands/level3/level3_set.h"
#include "kit/list/list.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/standard_output.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW TypeOptionTable[] = {
    {u"-a", PARAM_FLAG},
    {u"-u", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// The two bytes in file order; read low byte first they form U+FEFF.
constexpr UINT8 BYTE_ORDER_MARK_LOW = 0xFF;
constexpr UINT8 BYTE_ORDER_MARK_HIGH = 0xFE;

// Prints every entry of one word's list; *Result takes the failures, *Broken a break request,
// which ends the walk.
VOID TypeEntries(EFI_SHELL_FILE_INFO* List, BOOLEAN Ascii, BOOLEAN Ucs2, SHELL_STATUS* Result,
                 BOOLEAN* Broken) {
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    if (IsBreakRequested()) {
      *Broken = TRUE;
      return;
    }
    const EFI_SHELL_FILE_INFO* entry =
        RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (EFI_ERROR(entry->Status)) {
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_WOULD_NOT_OPEN, InteractiveHiiHandle,
                      entry->FileName, entry->Status);
      *Result = SHELL_NOT_FOUND;
    } else if (CheckFileObjectIsDirectory(entry->Handle) == EFI_SUCCESS) {
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_IS_DIRECTORY, InteractiveHiiHandle,
                      entry->FileName);
      *Result = SHELL_NOT_FOUND;
    } else {
      // A failed read is reported below and the walk goes on with the next entry; only a break
      // request ends it early.
      const EFI_STATUS status = DumpFileContents(entry->Handle, Ascii, Ucs2);
      if (EFI_ERROR(status)) {
        PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TYPE_FAILED, InteractiveHiiHandle,
                        entry->FileName, status);
        *Result = SHELL_INVALID_PARAMETER;
      }
    }
  }
}

}  // namespace

UINTN RenderFileChunk(const UINT8* Chunk, UINTN Size, TYPE_ENCODING* Encoding, CHAR16* Text) {
  // Text has room for one chunk's characters, so a larger Size must not reach the loops.
  if (Size > FILE_CHUNK_BYTES) Size = FILE_CHUNK_BYTES;
  UINTN at = 0;
  if (*Encoding == TYPE_ENCODING_UNDECIDED) {
    // A one-byte chunk cannot hold the mark and counts as ASCII.
    const BOOLEAN marked =
        Size >= 2 && Chunk[0] == BYTE_ORDER_MARK_LOW && Chunk[1] == BYTE_ORDER_MARK_HIGH;
    *Encoding = marked ? TYPE_ENCODING_UCS2 : TYPE_ENCODING_ASCII;
    // The mark is skipped only while undecided. With "-u" the encoding is set beforehand, so a
    // leading FF FE comes out as the character U+FEFF.
    if (marked) at = 2;
  }
  UINTN count = 0;
  if (*Encoding == TYPE_ENCODING_ASCII) {
    for (; at < Size; ++at) {
      const UINT8 byte = Chunk[at];
      // The cast through INT8 extends the sign: 0x41 stays U+0041, while 0xE9 is -23 and becomes
      // U+FFE9.
      Text[count++] =
          byte == 0 ? u'.' : static_cast<CHAR16>(static_cast<INT16>(static_cast<INT8>(byte)));
    }
    return count;
  }
  // Byte by byte: the chunk holds no promise of alignment, and its last byte may stand alone.
  for (; at < Size; at += 2) {
    // The bytes 41 00 42 give "A" and then "B", the missing high byte read as zero.
    const UINT8 high = at + 1 < Size ? Chunk[at + 1] : 0;
    const CHAR16 character = static_cast<CHAR16>(Chunk[at] | (high << 8));
    // Ends this chunk only; DumpFileContents still reads and prints the chunks after it.
    if (character == 0) break;
    Text[count++] = character;
  }
  return count;
}

EFI_STATUS DumpFileContents(SHELL_FILE_HANDLE File, BOOLEAN Ascii, BOOLEAN Ucs2) {
  PoolHolder<UINT8> chunk(static_cast<UINT8*>(PoolAllocateZeroed(FILE_CHUNK_BYTES)));
  // One more than a chunk's characters: 1000 ASCII bytes fill 1000 places and the terminator takes
  // the last.
  PoolHolder<CHAR16> text(
      static_cast<CHAR16*>(PoolAllocate((FILE_CHUNK_BYTES + 1) * sizeof(CHAR16))));
  if (!chunk || !text) return EFI_OUT_OF_RESOURCES;
  SeekFile(File, 0);
  TYPE_ENCODING encoding =
      Ascii ? TYPE_ENCODING_ASCII : (Ucs2 ? TYPE_ENCODING_UCS2 : TYPE_ENCODING_UNDECIDED);
  EFI_STATUS status = EFI_SUCCESS;
  UINTN size = 0;
  // A short read marks the end of the file. 2500 bytes take reads of 1000, 1000 and 500; 2000
  // bytes take a third read that returns 0 and prints nothing. The even chunk size keeps two-byte
  // characters from being split between full chunks.
  do {
    ZeroBytes(chunk.Get(), FILE_CHUNK_BYTES);
    // Goes in as the room available and comes back as the bytes read, so it must be set again
    // before each read.
    size = FILE_CHUNK_BYTES;
    status = ReadFromFile(File, &size, chunk.Get());
    if (EFI_ERROR(status)) break;
    // The text goes to the standard output as it is, never as a format; there it follows a
    // redirection and a pipe alike (the console stays the screen inside a pipe).
    const UINTN count = RenderFileChunk(chunk.Get(), size, &encoding, text.Get());
    text.Get()[count] = 0;
    if (count > 0) WriteToStandardOutput(text.Get());
  } while (size == FILE_CHUNK_BYTES);
  // Written after a failed read too, so an error message that follows starts on its own line.
  WriteToStandardOutput(u"\r\n");
  return status;
}

SHELL_STATUS TypeCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(TypeOptionTable, FALSE, &list, &result)) {
    if (result == SHELL_SUCCESS && IsBreakRequested()) return SHELL_ABORTED;
    return result;
  }
  const BOOLEAN ascii = HasParameterFlag(list, u"-a");
  const BOOLEAN ucs2 = HasParameterFlag(list, u"-u");
  BOOLEAN broken = FALSE;
  // Checked before the words are counted, so "type -a -u" without a file gets this message.
  if (ascii && ucs2) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_BAD_ARGUMENT, InteractiveHiiHandle,
                    u"-a & -u");
    result = SHELL_INVALID_PARAMETER;
  } else if (CountPositionalParameters(list) <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_FEW_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    // Both flags travel behind one Context pointer; their order must match flags[0] and flags[1]
    // in the visitor.
    BOOLEAN encodings[] = {ascii, ucs2};
    VisitFilesOfWords(
        list, EFI_FILE_MODE_READ, STR_INTERACTIVE_FILE_DID_NOT_OPEN,
        [](EFI_SHELL_FILE_INFO* Files, VOID* Context, SHELL_STATUS* Result, BOOLEAN* Broken) {
          const BOOLEAN* flags = static_cast<const BOOLEAN*>(Context);
          TypeEntries(Files, flags[0], flags[1], Result, Broken);
        },
        encodings, &result, &broken);
  }
  FreeParameterList(list);
  // A break outranks whatever result the files gave, and is tested after the list is freed.
  if (broken || IsBreakRequested()) return SHELL_ABORTED;
  return result;
}
