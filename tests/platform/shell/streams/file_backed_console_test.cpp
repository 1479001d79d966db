// The file-backed console instances on the host firmware: a key input over files of the boot
// volume, over NUL and over a shell variable, and a text output into a file; each on a handle
// of its own, and nothing left behind when freed.
#include "Application/Shell/streams/file_backed_console.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/streams/stream_files.h"
#include "hostfw/firmware.h"
#include "kit/memory/record.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/shell_layer/file_operations.h"

namespace {

// Each test gets a fresh machine and the open root of its boot volume. Files opened through Open
// are recorded in opened, so a test must not close them itself; TearDown closes each of them once.
class FileBackedConsole : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    // ShellAppState is a global, so it is cleared here and again in TearDown. Without that, one
    // test's state would reach the next.
    ShellAppState = {};
    VOID* found = nullptr;
    // A failed assertion here ends SetUp with root still null. TearDown runs all the same, which
    // is why it tests root before closing it.
    ASSERT_EQ(EFI_SUCCESS, gBS->HandleProtocol(hostfw::BootVolumeHandle(),
                                               &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &found));
    auto* file_system = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(found);
    ASSERT_EQ(EFI_SUCCESS, file_system->OpenVolume(file_system, &root));
  }
  void TearDown() override {
    // The files and then the root are closed before PlatformTest::TearDown, while the machine that
    // serves their Close calls is still up.
    for (EFI_FILE_PROTOCOL* file : opened) file->Close(file);
    if (root != nullptr) root->Close(root);
    ShellAppState = {};
    PlatformTest::TearDown();
  }

  // A file of the boot volume with these bytes, open for reading at position 0.
  EFI_FILE_PROTOCOL* FileHolding(const std::string& name, const std::string& bytes) {
    WriteHostFile("boot/" + name, bytes);
    return Open(name, EFI_FILE_MODE_READ);
  }
  EFI_FILE_PROTOCOL* Open(const std::string& name, UINT64 mode) {
    const std::u16string wide = Wide(name);
    EFI_FILE_PROTOCOL* file = nullptr;
    // EXPECT is used because an ASSERT cannot return from a function that has a result. After a
    // failed open the caller gets whatever the firmware left in file, initially null, so tests
    // check the pointer before they use it.
    EXPECT_EQ(EFI_SUCCESS, root->Open(root, &file, wide.c_str(), mode, 0)) << name;
    if (file != nullptr) opened.push_back(file);
    return file;
  }
  // Reads the file from the host's folder and not through the firmware, so a test compares the
  // bytes that really reached the disk. A file that cannot be opened gives an empty string.
  std::string HostFile(const std::string& name) const {
    std::ifstream in(folder.Path() + "/boot/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The found pointer is compared as well as the status. A true result therefore means that the
  // handle carries this very instance, not just some instance of the protocol.
  static bool Carries(EFI_HANDLE handle, const EFI_GUID& guid, VOID* interface) {
    VOID* found = nullptr;
    return !EFI_ERROR(gBS->HandleProtocol(handle, &guid, &found)) && found == interface;
  }

  EFI_FILE_PROTOCOL* root = nullptr;
  std::vector<EFI_FILE_PROTOCOL*> opened;
};

// What a reader sees of a key input until the end: each wait must return, and each key read
// after it either gives a key or ends the input with EFI_DEVICE_ERROR and a zeroed key.
std::u16string KeysUntilTheEnd(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input) {
  std::u16string keys;
  // The bound keeps an input that never ends from looping forever. The read that meets the end
  // takes one round too, so at most 63 keys fit; a longer row would fail with "no end of input".
  for (int guard = 0; guard < 64; ++guard) {
    // WaitForEvent gets a single event, so the only valid index is 0. Starting at 7 shows that the
    // call really wrote it.
    UINTN index = 7;
    EXPECT_EQ(EFI_SUCCESS, gBS->WaitForEvent(1, &input->WaitForKey, &index));
    EXPECT_EQ(index, 0u);
    // The key starts out with values that no row expects, so a read that leaves either field
    // unwritten is noticed, both on success and at the end.
    EFI_INPUT_KEY key{SCAN_ESC, u'z'};
    const EFI_STATUS status = input->ReadKeyStroke(input, &key);
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(key.ScanCode, SCAN_NULL);
      keys += key.UnicodeChar;
      continue;
    }
    EXPECT_EQ(status, EFI_DEVICE_ERROR);
    EXPECT_EQ(key.ScanCode, SCAN_NULL);
    EXPECT_EQ(key.UnicodeChar, 0);
    // The end stays the end, and a waiter is let through at once.
    EXPECT_EQ(EFI_SUCCESS, gBS->CheckEvent(input->WaitForKey));
    // A second read after the end must fail the same way. A reader that polls again must not get a
    // key after the input has ended.
    EXPECT_EQ(EFI_DEVICE_ERROR, input->ReadKeyStroke(input, &key));
    return keys;
  }
  ADD_FAILURE() << "no end of input";
  return keys;
}

struct KEY_FILE_ROW {
  const char* name;
  // Holds raw file bytes, zeros included. Rows with zero bytes therefore pass an explicit length,
  // since a plain literal would be cut at the first zero.
  std::string bytes;
  std::u16string keys;
};

// Characters are two bytes, low byte first. The bytes FF FE 71 00 are the mark U+FEFF and then q:
// the mark is dropped at position 0, so only u"q" is left. In the three-byte row, 78 00 gives x
// and the lone 79 is no full character, so the input ends there.
const KEY_FILE_ROW KEY_FILE_ROWS[] = {
    {"two_characters_in_file_order", std::string("x\0y\0", 4), u"xy"},
    {"a_leading_byte_order_mark_is_no_key", std::string("\xFF\xFEq\0", 4), u"q"},
    {"a_byte_order_mark_later_on_is_a_key", std::string("a\0\xFF\xFE", 4), u"a\xFEFF"},
    {"a_line_end_is_two_keys", std::string("a\0\r\0\n\0", 6), u"a\r\n"},
    {"half_a_character_is_the_end", std::string("x\0y", 3), u"x"},
    {"an_empty_file_ends_at_once", "", u""},
    {"a_byte_order_mark_alone_ends_at_once", "\xFF\xFE", u""},
};

TEST_F(FileBackedConsole, AKeyInputDeliversTheFileCharactersThenEndsWithoutAPhantomKey) {
  for (const KEY_FILE_ROW& row : KEY_FILE_ROWS) {
    SCOPED_TRACE(row.name);
    // Each row has a file of its own, named after the row, so no row reads bytes or a position
    // left by another.
    EFI_FILE_PROTOCOL* file = FileHolding(std::string(row.name) + ".txt", row.bytes);
    ASSERT_NE(file, nullptr);
    // Starting from a null handle each time makes NewFileKeyInput supply one for the row, which is
    // then compared with the Handle in its record.
    EFI_HANDLE handle = nullptr;
    FILE_KEY_INPUT* input = NewFileKeyInput(file, &handle);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(handle, input->Handle);
    EXPECT_EQ(input->FileHandle, file);
    EXPECT_TRUE(Carries(handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, KeyInputProtocol(input)));
    // The waits run the event's notify function: no file call is made above TPL_CALLBACK.
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the reads alone, so whatever is printed while waiting or reading
    // fails the row that caused it.
    EXPECT_EQ(KeysUntilTheEnd(KeyInputProtocol(input)), row.keys);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(EFI_SUCCESS, FreeFileKeyInput(input));
    EXPECT_FALSE(Carries(handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, nullptr));
  }
}

TEST_F(FileBackedConsole, AKeyInputOverNulOrAVariableEndsToo) {
  EFI_HANDLE handle = nullptr;
  FILE_KEY_INPUT* nul = NewFileKeyInput(&NulFileObject, &handle);
  ASSERT_NE(nul, nullptr);
  // NUL has no characters, so the very first read must end the input and no key is collected.
  EXPECT_EQ(KeysUntilTheEnd(KeyInputProtocol(nul)), u"");
  EXPECT_EQ(EFI_SUCCESS, FreeFileKeyInput(nul));

  // A variable written through its file is read back through the same file's position.
  EFI_FILE_PROTOCOL* variable = OpenVariableAsFile(u"keys");
  ASSERT_NE(variable, nullptr);
  // The size is in bytes: two characters of two bytes each, without the terminator. Counting the
  // terminator would store a third character, which would come back as an extra key.
  UINTN size = 4;
  ASSERT_EQ(EFI_SUCCESS, variable->Write(variable, &size, u"ok"));
  // The write leaves the position behind the text. Without going back to 0 the key input would
  // start at the end and deliver nothing.
  ASSERT_EQ(EFI_SUCCESS, variable->SetPosition(variable, 0));
  FILE_KEY_INPUT* input = NewFileKeyInput(variable, &handle);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(KeysUntilTheEnd(KeyInputProtocol(input)), u"ok");
  EXPECT_EQ(EFI_SUCCESS, FreeFileKeyInput(input));
  // Delete also closes the file object, so no Close follows. The input that reads from it has to
  // be freed first. This file did not come from Open, so TearDown does not know it.
  variable->Delete(variable);
}

TEST_F(FileBackedConsole, AKeyInputChecksItsArgumentsAndResetChangesNothing) {
  EFI_FILE_PROTOCOL* file = FileHolding("ab.txt", std::string("a\0b\0", 4));
  // A made-up value that is only compared and never used as a handle. If it is still there after
  // the refused calls, they did not write to the caller's variable.
  EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(0x5A);
  EXPECT_EQ(NewFileKeyInput(nullptr, &handle), nullptr);
  EXPECT_EQ(NewFileKeyInput(file, nullptr), nullptr);
  EXPECT_EQ(handle, reinterpret_cast<EFI_HANDLE>(0x5A)) << "the caller's place is left alone";
  EXPECT_EQ(FreeFileKeyInput(nullptr), EFI_INVALID_PARAMETER);

  FILE_KEY_INPUT* input = NewFileKeyInput(file, &handle);
  ASSERT_NE(input, nullptr);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* protocol = KeyInputProtocol(input);
  EFI_INPUT_KEY key{};
  EXPECT_EQ(protocol->ReadKeyStroke(protocol, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->ReadKeyStroke(nullptr, &key), EFI_INVALID_PARAMETER);
  // Both forms of Reset come before the first read. Getting the full u"ab" afterwards shows that
  // neither of them consumes or discards a character.
  EXPECT_EQ(protocol->Reset(protocol, TRUE), EFI_SUCCESS);
  EXPECT_EQ(protocol->Reset(protocol, FALSE), EFI_SUCCESS);
  EXPECT_EQ(KeysUntilTheEnd(protocol), u"ab");
  EXPECT_EQ(EFI_SUCCESS, FreeFileKeyInput(input));
}

// A file object that keeps the size of every write asked of it and answers with a chosen status.
struct RECORDING_FILE {
  // RecordWrite is given only a protocol pointer and finds the record around it through this
  // member, so the file passed to the output must be the Protocol of a RECORDING_FILE.
  EFI_FILE_PROTOCOL Protocol{};
  // One entry per call, a call with size 0 included. The byte string alone could not show such a
  // call.
  std::vector<UINTN> sizes;
  std::string bytes;
  EFI_STATUS answer = EFI_SUCCESS;
};

// The call is recorded before the chosen status is returned, so a refused write leaves a trace
// too. BufferSize is left as it came, which reports the whole size as written.
EFI_STATUS EFIAPI RecordWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer) {
  RECORDING_FILE* file = RecordFromProtocol<RECORDING_FILE>(This);
  file->sizes.push_back(*BufferSize);
  file->bytes.append(static_cast<const char*>(Buffer), *BufferSize);
  return file->answer;
}

TEST_F(FileBackedConsole, ATextOutputWritesEveryStringExactlyAndNothingElse) {
  EFI_FILE_PROTOCOL* file =
      Open("out.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  ASSERT_NE(file, nullptr);
  EFI_HANDLE handle = nullptr;
  FILE_TEXT_OUTPUT* output = NewFileTextOutput(file, &handle);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(handle, output->Handle);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = TextOutputProtocol(output);
  EXPECT_TRUE(Carries(handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, out));
  // The whole mode record is compared byte by byte with zeros, before and after the calls below,
  // so a change to any of its fields shows up.
  const EFI_SIMPLE_TEXT_OUTPUT_MODE zero{};
  ASSERT_NE(out->Mode, nullptr);
  EXPECT_EQ(0, std::memcmp(out->Mode, &zero, sizeof zero));

  EXPECT_EQ(EFI_SUCCESS, out->OutputString(out, u"ab\r\n"));
  UINTN columns = 1, rows = 1;
  EXPECT_EQ(EFI_UNSUPPORTED, out->QueryMode(out, 0, &columns, &rows));
  EXPECT_EQ(EFI_UNSUPPORTED, out->SetMode(out, 0));
  EXPECT_EQ(EFI_SUCCESS, out->SetAttribute(out, EFI_YELLOW));
  EXPECT_EQ(EFI_SUCCESS, out->ClearScreen(out));
  EXPECT_EQ(EFI_SUCCESS, out->SetCursorPosition(out, 5, 3));
  EXPECT_EQ(EFI_SUCCESS, out->EnableCursor(out, TRUE));
  EXPECT_EQ(EFI_SUCCESS, out->TestString(out, u"\xFFFF"));
  EXPECT_EQ(EFI_SUCCESS, out->Reset(out, TRUE));
  // This second string comes after all the control calls. It must land directly behind the first:
  // 8 bytes and then 2 give the 10 bytes expected in the file.
  EXPECT_EQ(EFI_SUCCESS, out->OutputString(out, u"\n"));
  EXPECT_EQ(0, std::memcmp(out->Mode, &zero, sizeof zero)) << "the mode never changes";
  EXPECT_EQ(EFI_SUCCESS, FreeFileTextOutput(output));
  EXPECT_FALSE(Carries(handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, nullptr));
  // Two letters, CR and LF are 8 bytes; the attribute, the cursor and the clearing left nothing.
  EXPECT_EQ(HostFile("out.txt"), std::string("a\0b\0\r\0\n\0\n\0", 10));

  // A write the file refuses reaches the writer.
  EFI_FILE_PROTOCOL* reader = FileHolding("ro.txt", "");
  output = NewFileTextOutput(reader, &handle);
  ASSERT_NE(output, nullptr);
  // FileHolding opens for reading only, so the file answers the write with EFI_ACCESS_DENIED, and
  // OutputString has to pass on that status unchanged.
  EXPECT_EQ(EFI_ACCESS_DENIED, output->Protocol.OutputString(&output->Protocol, u"x"));
  EXPECT_EQ(EFI_SUCCESS, FreeFileTextOutput(output));
}

TEST_F(FileBackedConsole, ATextOutputAsksTheFileForTheStringsSizeEvenWhenEmpty) {
  RECORDING_FILE file;
  // Write is the only operation supplied here, because the test watches nothing but what
  // OutputString asks of it.
  file.Protocol = BuildStreamFileTable({.Write = RecordWrite});
  EFI_HANDLE handle = nullptr;
  FILE_TEXT_OUTPUT* output = NewFileTextOutput(&file.Protocol, &handle);
  ASSERT_NE(output, nullptr);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = TextOutputProtocol(output);
  EXPECT_EQ(EFI_SUCCESS, out->OutputString(out, u""));
  EXPECT_EQ(EFI_SUCCESS, out->OutputString(out, u"\x1b[1m"));
  file.answer = EFI_VOLUME_FULL;
  EXPECT_EQ(EFI_VOLUME_FULL, out->OutputString(out, u"x"));
  // Sizes are in bytes without the terminator: the empty string asks for 0, the escape sequence of
  // four characters for 8, and x for 2.
  EXPECT_EQ(file.sizes, (std::vector<UINTN>{0, 8, 2}));
  // An octal escape takes up to three digits, so \0001 is a zero byte followed by the digit 1;
  // written as \01 it would become a single byte. The refused x is in the bytes too, as the
  // recorder stores it before it answers.
  EXPECT_EQ(file.bytes, std::string("\x1b\0[\0001\0m\0x\0", 10));
  EXPECT_EQ(EFI_SUCCESS, FreeFileTextOutput(output));
}

TEST_F(FileBackedConsole, ATextOutputChecksItsArguments) {
  EFI_FILE_PROTOCOL* file = FileHolding("any.txt", "");
  EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(0x5A);
  EXPECT_EQ(NewFileTextOutput(nullptr, &handle), nullptr);
  EXPECT_EQ(NewFileTextOutput(file, nullptr), nullptr);
  EXPECT_EQ(handle, reinterpret_cast<EFI_HANDLE>(0x5A));
  EXPECT_EQ(FreeFileTextOutput(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
