/*
 * Checks the wrapper that lets UCS-2 callers use a file of single bytes. Each test puts a
 * recording fake behind WrapFileWithConversion, calls the wrapper, then compares the fake's call
 * log, its data and the arguments it kept with what should have been passed down. Reads widen each
 * byte, writes narrow each character, and with the unicode flag set both pass through; other
 * members are forwarded. Closing or deleting the wrapper ends the wrapped file and frees the
 * wrapper's one pool block, so each test that gets a wrapper must end it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Application/Shell/streams/stream_files.h"
#include "fixtures/pool_checked_fixture.h"
#include "fixtures/stream_file_helpers.h"

using namespace std::string_literals;

namespace {

// The file a converting file wraps: bytes with a position, every call logged. Members other
// than Read and Write answer forward_status, so a test sees that the answer comes back.
struct BYTE_FILE {
  EFI_FILE_PROTOCOL Protocol;
  std::string data;
  UINT64 position = 0;
  // One entry per call in order, by member name; Read and Write add the byte count they were asked
  // for, such as "Read 50". Comparing the whole vector also catches extra calls.
  std::vector<std::string> calls;
  EFI_STATUS read_status = EFI_SUCCESS;
  EFI_STATUS write_status = EFI_SUCCESS;
  // An error by default, so a wrapper that answered success on its own instead of passing the
  // result back would be noticed.
  EFI_STATUS forward_status = EFI_ACCESS_DENIED;
  // What the forwarded members were given.
  EFI_FILE_PROTOCOL** new_handle = nullptr;
  const CHAR16* file_name = nullptr;
  // Shared by two members: Open stores its mode and attributes combined, SetPosition stores the
  // position.
  UINT64 number = 0;
  const EFI_GUID* information_type = nullptr;
  UINTN* size_pointer = nullptr;
  UINTN size = 0;
  const VOID* buffer = nullptr;

  // Protocol comes first; the record is not standard-layout, so no offsetof.
  static BYTE_FILE* Of(EFI_FILE_PROTOCOL* self) { return reinterpret_cast<BYTE_FILE*>(self); }

  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** new_handle,
                                const CHAR16* name, UINT64 mode, UINT64 attributes) {
    BYTE_FILE* file = Of(self);
    file->calls.push_back("Open");
    file->new_handle = new_handle;
    file->file_name = name;
    // Folds two arguments into one value to compare: mode 3 and attributes 0x10 give 0x13.
    file->number = mode ^ attributes;
    return file->forward_status;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL* self) {
    Of(self)->calls.push_back("Close");
    return Of(self)->forward_status;
  }
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL* self) {
    Of(self)->calls.push_back("Delete");
    return Of(self)->forward_status;
  }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* self, UINTN* size, VOID* buffer) {
    BYTE_FILE* file = Of(self);
    // Logged before the count is overwritten below, so the entry shows what was requested and not
    // what was delivered.
    file->calls.push_back("Read " + std::to_string(*size));
    // Leaves *size as it was. A caller of the wrapper still has to see 0 after a failure, so the
    // wrapper must set that count itself.
    if (file->read_status != EFI_SUCCESS) return file->read_status;
    // UINTN is unsigned, so the comparison comes first: a position beyond the data would otherwise
    // wrap to a huge remainder.
    const UINTN rest = file->position < file->data.size() ? file->data.size() - file->position : 0;
    const UINTN count = *size < rest ? *size : rest;
    std::memcpy(buffer, file->data.data() + file->position, count);
    file->position += count;
    *size = count;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL* self, UINTN* size, const VOID* buffer) {
    BYTE_FILE* file = Of(self);
    file->calls.push_back("Write " + std::to_string(*size));
    if (file->write_status != EFI_SUCCESS) return file->write_status;
    file->data.append(static_cast<const char*>(buffer), *size);
    file->position += *size;
    return EFI_SUCCESS;
  }
  // Fills in the position even when the status is an error, which lets the forwarding test check
  // the value and the default EFI_ACCESS_DENIED in one call.
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL* self, UINT64* position) {
    Of(self)->calls.push_back("GetPosition");
    *position = Of(self)->position;
    return Of(self)->forward_status;
  }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL* self, UINT64 position) {
    Of(self)->calls.push_back("SetPosition");
    Of(self)->number = position;
    return Of(self)->forward_status;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size,
                                   VOID* buffer) {
    BYTE_FILE* file = Of(self);
    file->calls.push_back("GetInfo");
    file->information_type = type;
    // Keeps the pointer and not the number behind it, so the test can tell that the caller's own
    // variable was handed down and not a copy.
    file->size_pointer = size;
    file->buffer = buffer;
    return file->forward_status;
  }
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN size,
                                   const VOID* buffer) {
    BYTE_FILE* file = Of(self);
    file->calls.push_back("SetInfo");
    file->information_type = type;
    file->size = size;
    file->buffer = buffer;
    return file->forward_status;
  }
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL* self) {
    Of(self)->calls.push_back("Flush");
    return Of(self)->forward_status;
  }

  // The initialisers are positional and must follow the member order of EFI_FILE_PROTOCOL. The
  // last four pointers stay null, so a call through one of them would crash the test.
  BYTE_FILE() {
    Protocol = {EFI_FILE_PROTOCOL_REVISION, Open, Close, Delete, Read, Write, GetPosition,
                SetPosition, GetInfo, SetInfo, Flush, nullptr, nullptr, nullptr, nullptr};
  }
};

// Only the out-of-memory tests use this shared file; the table tests build a new BYTE_FILE for
// each row so that its log and data start empty.
class ConvertingFileTest : public PoolCheckedTest {
 protected:
  BYTE_FILE wrapped;
};

// size counts bytes on the caller's side, where a character takes two, while wrapped_call shows
// the halved request that reaches the file.
struct READ_ROW {
  const char* name;
  BOOLEAN unicode;
  std::string data;
  UINTN size;               // offered to the converting Read
  EFI_STATUS read_status;   // of the wrapped Read
  EFI_STATUS status;
  std::string delivered;
  UINTN count;              // the byte count after the call
  std::string wrapped_call;
};

// In the first row 100 bytes have room for 50 characters, so 50 bytes are requested; the file has
// 3, and they come back as 6. A 1-byte buffer has no room for a character and halves to 0, yet the
// wrapped Read is still called. The 0xE9 row guards against sign extension, which would make the
// high byte 0xFF instead of 0.
const READ_ROW READS[] = {
    {"each byte becomes one character", FALSE, "abc", 100, EFI_SUCCESS, EFI_SUCCESS,
     "a\0b\0c\0"s, 6, "Read 50"},
    {"a 2-byte buffer takes one byte of the file", FALSE, "abc", 2, EFI_SUCCESS, EFI_SUCCESS,
     "a\0"s, 2, "Read 1"},
    {"a 1-byte buffer takes nothing", FALSE, "abc", 1, EFI_SUCCESS, EFI_SUCCESS, "", 0,
     "Read 0"},
    {"bytes above 0x7F keep their value", FALSE, "\xE9\x80", 100, EFI_SUCCESS, EFI_SUCCESS,
     "\xE9\0\x80\0"s, 4, "Read 50"},
    {"the end of the file reads nothing", FALSE, "", 100, EFI_SUCCESS, EFI_SUCCESS, "", 0,
     "Read 50"},
    {"a failing read delivers nothing and says why", FALSE, "abc", 100, EFI_DEVICE_ERROR,
     EFI_DEVICE_ERROR, "", 0, "Read 50"},
    {"UCS-2 reads pass through unchanged", TRUE, "abc", 3, EFI_SUCCESS, EFI_SUCCESS, "abc", 3,
     "Read 3"},
};

TEST_F(ConvertingFileTest, ReadsWidenEachByte) {
  for (const READ_ROW& row : READS) {
    SCOPED_TRACE(row.name);
    BYTE_FILE file;
    file.data = row.data;
    file.read_status = row.read_status;
    EFI_FILE_PROTOCOL* converting = WrapFileWithConversion(&file.Protocol, row.unicode);
    ASSERT_NE(converting, nullptr);
    EFI_STATUS status;
    UINTN count = 0;
    EXPECT_EQ(ReadBytes(converting, row.size, &status, &count), row.delivered);
    EXPECT_EQ(status, row.status);
    // Checked apart from the delivered text because ReadBytes empties its result on an error
    // whatever the count is; this is the line that sees a failed Read report 0.
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(file.calls, std::vector<std::string>{row.wrapped_call});
    // Comes after the log comparison, since Close adds an entry of its own. It answers the fake's
    // EFI_ACCESS_DENIED and still has to free the wrapper.
    EXPECT_EQ(converting->Close(converting), file.forward_status);
  }
}

struct WRITE_ROW {
  const char* name;
  BOOLEAN unicode;
  std::string bytes;        // handed to the converting Write
  EFI_STATUS write_status;  // of the wrapped Write
  EFI_STATUS status;
  std::string written;      // what the wrapped file received
};

// Narrowing "ab\0c" stops at the NUL and hands down 2 bytes, and 3 bytes of "ab" hold one whole
// character, so only "a" is written. U+00E9 would fit in a byte but still turns into a question
// mark: the limit is ASCII, not Latin-1. With the unicode flag set, the NUL and all 6 bytes go
// through.
const WRITE_ROW WRITES[] = {
    {"UCS-2 text is narrowed to its characters", FALSE, BytesOf(u"abc"), EFI_SUCCESS,
     EFI_SUCCESS, "abc"},
    {"narrowing stops at the first NUL", FALSE, BytesOf(u"ab\0c"s), EFI_SUCCESS, EFI_SUCCESS,
     "ab"},
    {"an odd byte count takes whole characters only", FALSE, BytesOf(u"ab").substr(0, 3),
     EFI_SUCCESS, EFI_SUCCESS, "a"},
    {"characters outside ASCII become question marks", FALSE, BytesOf(u"\u00e9\u4e2dx"),
     EFI_SUCCESS, EFI_SUCCESS, "??x"},
    {"a failing write says why", FALSE, BytesOf(u"abc"), EFI_VOLUME_FULL, EFI_VOLUME_FULL, ""},
    {"UCS-2 writes pass through unchanged", TRUE, BytesOf(u"a\0b"s), EFI_SUCCESS, EFI_SUCCESS,
     BytesOf(u"a\0b"s)},
};

TEST_F(ConvertingFileTest, WritesNarrowTheText) {
  for (const WRITE_ROW& row : WRITES) {
    SCOPED_TRACE(row.name);
    BYTE_FILE file;
    file.write_status = row.write_status;
    EFI_FILE_PROTOCOL* converting = WrapFileWithConversion(&file.Protocol, row.unicode);
    ASSERT_NE(converting, nullptr);
    UINTN size_after = 0;
    EXPECT_EQ(WriteBytes(converting, row.bytes, &size_after), row.status);
    // Holds for every row, including the failing one and those where fewer bytes reach the file: 6
    // bytes of "abc" are stored as 3 but reported as 6.
    EXPECT_EQ(size_after, row.bytes.size()) << "the caller sees all of its bytes as written";
    EXPECT_EQ(file.data, row.written);
    // A single wrapped Write per call: the text is not sent down character by character, and a
    // failure is not retried.
    EXPECT_EQ(file.calls.size(), 1u);
    EXPECT_EQ(converting->Close(converting), file.forward_status);
  }
}

// Every member but Read and Write goes to the wrapped file with the caller's arguments and
// answers what it answers.
TEST_F(ConvertingFileTest, OtherMembersGoToTheWrappedFile) {
  EFI_FILE_PROTOCOL* opened = nullptr;
  UINT64 position = 0;
  UINTN info_size = 77;
  char info[8] = {};
  // The check runs after the call and looks at what the fake recorded. Each name doubles as the
  // expected log entry, so it must match the string the fake's member pushes.
  struct ROW {
    const char* name;
    std::function<EFI_STATUS(EFI_FILE_PROTOCOL*)> call;
    std::function<void(const BYTE_FILE&)> check;
  };
  const ROW rows[] = {
      {"Open",
       [&](EFI_FILE_PROTOCOL* f) { return f->Open(f, &opened, u"a.txt", 3, 0x10); },
       [&](const BYTE_FILE& w) {
         // Compares the address of the caller's variable, so the wrapped file fills in that handle
         // directly and the wrapper does not substitute its own.
         EXPECT_EQ(w.new_handle, &opened);
         EXPECT_EQ(std::u16string(w.file_name), u"a.txt");
         EXPECT_EQ(w.number, 3u ^ 0x10u);
       }},
      {"GetPosition", [&](EFI_FILE_PROTOCOL* f) { return f->GetPosition(f, &position); },
       [&](const BYTE_FILE&) { EXPECT_EQ(position, 5u) << "in the wrapped file's bytes"; }},
      {"SetPosition", [&](EFI_FILE_PROTOCOL* f) { return f->SetPosition(f, 1234); },
       [&](const BYTE_FILE& w) { EXPECT_EQ(w.number, 1234u); }},
      {"GetInfo",
       [&](EFI_FILE_PROTOCOL* f) { return f->GetInfo(f, &EFI_FILE_INFO_ID, &info_size, info); },
       [&](const BYTE_FILE& w) {
         EXPECT_EQ(w.information_type, &EFI_FILE_INFO_ID);
         EXPECT_EQ(w.size_pointer, &info_size);
         EXPECT_EQ(w.buffer, info);
       }},
      {"SetInfo",
       [&](EFI_FILE_PROTOCOL* f) { return f->SetInfo(f, &EFI_FILE_INFO_ID, sizeof(info), info); },
       [&](const BYTE_FILE& w) {
         EXPECT_EQ(w.information_type, &EFI_FILE_INFO_ID);
         EXPECT_EQ(w.size, sizeof(info));
         EXPECT_EQ(w.buffer, info);
       }},
      {"Flush", [&](EFI_FILE_PROTOCOL* f) { return f->Flush(f); }, [&](const BYTE_FILE&) {}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    BYTE_FILE file;
    // A value other than 0, so that GetPosition can show it returns the wrapped file's byte offset
    // as it is: 5, not the 10 it would be in widened bytes.
    file.position = 5;
    EFI_FILE_PROTOCOL* converting = WrapFileWithConversion(&file.Protocol, FALSE);
    ASSERT_NE(converting, nullptr);
    EXPECT_EQ(converting->Revision, EFI_FILE_PROTOCOL_REVISION);
    EXPECT_EQ(row.call(converting), EFI_ACCESS_DENIED);
    EXPECT_EQ(file.calls, std::vector<std::string>{row.name});
    row.check(file);
    // The forwarding has been checked by now; from here the fake succeeds, so that Close can be
    // seen to answer success as well as errors.
    file.forward_status = EFI_SUCCESS;
    EXPECT_EQ(converting->Close(converting), EFI_SUCCESS);
  }
}

TEST_F(ConvertingFileTest, CloseAndDeleteEndBothFiles) {
  for (const char* member : {"Close", "Delete"}) {
    SCOPED_TRACE(member);
    BYTE_FILE file;
    // A warning, which EFI_ERROR does not count as an error. It must come back unchanged and not
    // be flattened to success.
    file.forward_status = EFI_WARN_DELETE_FAILURE;
    EFI_FILE_PROTOCOL* converting = WrapFileWithConversion(&file.Protocol, FALSE);
    ASSERT_NE(converting, nullptr);
    // The wrapper is a single pool block. The fake lives on the stack and its strings use the C++
    // heap, so neither is counted.
    EXPECT_EQ(firmware.LiveBlocks(), 1u);
    const bool close = std::string(member) == "Close";
    EXPECT_EQ(close ? converting->Close(converting) : converting->Delete(converting),
              EFI_WARN_DELETE_FAILURE);
    EXPECT_EQ(file.calls, std::vector<std::string>{member});
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << "the wrapper is released";
  }
}

// Ownership passes to the wrapper only when one is returned. After a null result the caller still
// has to close the file, which is why the log must be empty.
TEST_F(ConvertingFileTest, NothingToWrapOrNoMemoryGivesNull) {
  EXPECT_EQ(WrapFileWithConversion(nullptr, FALSE), nullptr);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(WrapFileWithConversion(&wrapped.Protocol, FALSE), nullptr);
  EXPECT_TRUE(wrapped.calls.empty()) << "the file stays the caller's, unclosed";
}

// The conversion block has to be obtained before the wrapped file is called. In the other order a
// failed Read would already have moved the file's position, and a failed Write could leave data
// behind.
TEST_F(ConvertingFileTest, NoMemoryForAConversionTouchesNothing) {
  wrapped.data = "abc";
  EFI_FILE_PROTOCOL* converting = WrapFileWithConversion(&wrapped.Protocol, FALSE);
  ASSERT_NE(converting, nullptr);
  // Set after the wrapper exists, so the failure hits the block the Read needs and not the wrapper
  // itself.
  firmware.FailAllocationAfter(0);
  EFI_STATUS status;
  EXPECT_EQ(ReadBytes(converting, 10, &status), "");
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(WriteText(converting, u"xyz"), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(wrapped.calls.empty());
  EXPECT_EQ(wrapped.data, "abc");
  wrapped.forward_status = EFI_SUCCESS;
  EXPECT_EQ(converting->Close(converting), EFI_SUCCESS);
}

}  // namespace
