// Turning the client's words into the arguments of shell-protocol members.
#include "kit/device_path/path_build.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "tests/images/shell_client/client.h"

// A NULL word matches nothing and isn't handed to the comparison.
BOOLEAN WordIs(const CHAR16* Word, const CHAR16* Expected) {
  return Word != nullptr && WideCompare(Word, Expected) == 0;
}

// Gives back the word itself, not a copy, so the result must not be freed.
const CHAR16* TextOrNull(const CHAR16* Word) {
  return WordIs(Word, CLIENT_NULL_WORD) ? nullptr : Word;
}

// Takes plain decimal or 0x digits; an empty word, a sign, a blank or a bare "0x" gives FALSE.
// Value is written only on success, so a caller's default survives a failure.
BOOLEAN ParseNumber(const CHAR16* Word, UINT64* Value) {
  if (Word == nullptr || *Word == 0) return FALSE;
  UINT64 value = 0;
  if (Word[0] == u'0' && (Word[1] == u'x' || Word[1] == u'X')) {
    Word += 2;
    if (*Word == 0) return FALSE;
    for (; *Word; ++Word) {
      UINT64 digit;
      if (*Word >= u'0' && *Word <= u'9') {
        digit = UINT64(*Word - u'0');
      } else if (*Word >= u'a' && *Word <= u'f') {
        digit = UINT64(*Word - u'a' + 10);
      } else if (*Word >= u'A' && *Word <= u'F') {
        digit = UINT64(*Word - u'A' + 10);
      } else {
        return FALSE;
      }
      // "0x1F" gives 1, then 1 * 16 + 15 = 31.
      value = value * 16 + digit;
    }
  } else {
    for (; *Word; ++Word) {
      if (*Word < u'0' || *Word > u'9') return FALSE;
      value = value * 10 + UINT64(*Word - u'0');
    }
  }
  *Value = value;
  return TRUE;
}

// Letters may come in any order and repeat, as their bits are or-ed: "rw" and "wrr" give the same
// mode. An empty word gives mode 0 and TRUE. Combinations aren't judged, so the shell's own answer
// to them can be seen. Mode is untouched on FALSE.
BOOLEAN ParseOpenMode(const CHAR16* Word, UINT64* Mode) {
  struct MODE_LETTER {
    CHAR16 Letter;
    UINT64 Bit;
  };
  static constexpr MODE_LETTER LETTERS[] = {
      {u'r', EFI_FILE_MODE_READ}, {u'w', EFI_FILE_MODE_WRITE}, {u'c', EFI_FILE_MODE_CREATE}};
  UINT64 mode = 0;
  for (; *Word; ++Word) {
    BOOLEAN known = FALSE;
    for (const MODE_LETTER& letter : LETTERS) {
      if (letter.Letter == *Word) {
        mode |= letter.Bit;
        known = TRUE;
      }
    }
    if (!known) return FALSE;
  }
  *Mode = mode;
  return TRUE;
}

// The word's form picks the lookup, in this order: "fs0:" ends in a colon and is a mapping, a word
// with "(" is device-path text, and the rest, such as "fs0:\a.txt", is a shell path. A returned
// path is the caller's to free. @null gives NULL with Found FALSE, so callers must test for that
// word themselves.
EFI_DEVICE_PATH_PROTOCOL* DevicePathFromWord(const CHAR16* Word, BOOLEAN* Found) {
  *Found = FALSE;
  if (TextOrNull(Word) == nullptr) return nullptr;
  const UINTN length = WideLength(Word);
  // The length test keeps an empty word from indexing before its start.
  if (length > 0 && Word[length - 1] == u':') {
    // A copy: the mapping's own path goes away when a call replaces or deletes the mapping.
    const EFI_DEVICE_PATH_PROTOCOL* path = Client.Shell->GetDevicePathFromMap(Word);
    *Found = path != nullptr;
    return path ? PathClone(path) : nullptr;
  }
  if (WideFind(Word, u"(") != nullptr) {
    VOID* found = nullptr;
    if (EFI_ERROR(
            gBS->LocateProtocol(&EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, nullptr, &found))) {
      return nullptr;
    }
    EFI_DEVICE_PATH_PROTOCOL* path =
        static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(found)->ConvertTextToDevicePath(Word);
    *Found = path != nullptr;
    return path;
  }
  EFI_DEVICE_PATH_PROTOCOL* path = Client.Shell->GetDevicePathFromFilePath(Word);
  *Found = path != nullptr;
  return path;
}

EFI_HANDLE HandleOfDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path, const EFI_GUID* Protocol) {
  if (Path == nullptr) return nullptr;
  // LocateDevicePath moves the pointer it is given past the part it matched, so it gets a local
  // one. The handle is that of the closest match, and the unmatched rest of the path is ignored.
  auto* rest = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &rest, &handle))) return nullptr;
  return handle;
}
