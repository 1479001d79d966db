// StampFileTimeNow on folder volumes: the modification and access times become the clock's time
// and the creation time stays; a read-only file, a clock that fails and a file whose information
// cannot be read are left as they were.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "commands/level3/touch.h"
#include "hostfw/firmware.h"
#include "kit/memory/pool.h"
#include "kit/memory/record.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/shell_layer/file_operations.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr time_t FIXTURE_MTIME = 1588748400;  // 2020-05-06 07:00:00 UTC

struct TIMES {
  EFI_TIME created;
  EFI_TIME accessed;
  EFI_TIME modified;
};

// Year, month, day and time of day: what the volume keeps of a time.
std::string Text(const EFI_TIME& time) {
  // At their widest the fields take 5 + 5 * 3 digits and 5 separators, 25 characters plus the
  // terminator, so 32 bytes hold every EFI_TIME.
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.Year, time.Month, time.Day,
           time.Hour, time.Minute, time.Second);
  return text;
}

class TouchStamp : public PlatformTest {
 protected:
  void SetUp() override {
    WriteHostFile("fs0/f.txt", "x");
    // Entry 0 is the access time, left alone by UTIME_OMIT; entry 1 sets the modification time.
    // The volume reports all three of its times from this one until a stamp changes them, which is
    // what the unchanged rows below expect.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {FIXTURE_MTIME, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder.Path() + "/fs0/f.txt").c_str(), times, 0), 0);
    // The frozen clock lets the tests compare exact seconds.
    StartMachine(R"({"clock": {"start": "2031-02-03T04:05:06", "frozen": true},
                     "volumes": [{"folder": "@/fs0"}]})");
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(hostfw::BootVolumeHandle(), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                  reinterpret_cast<VOID**>(&file_system)),
              EFI_SUCCESS);
    ASSERT_EQ(file_system->OpenVolume(file_system, &root), EFI_SUCCESS);
  }
  void TearDown() override {
    // The file closes before the root it was opened from, and both before the machine goes. It is
    // null when a test opened none or has already closed it.
    if (file != nullptr) file->Close(file);
    if (root != nullptr) root->Close(root);
    PlatformTest::TearDown();
  }

  void OpenFile(UINT64 mode) { ASSERT_EQ(root->Open(root, &file, u"f.txt", mode, 0), EFI_SUCCESS); }

  TIMES Times() const {
    EFI_FILE_INFO* info = GetFileObjectInfo(file);
    // ASSERT_NE needs a void function, so this check is not fatal and zeroed times are returned
    // instead. The times are copied out before the pool block is freed.
    EXPECT_NE(info, nullptr);
    if (info == nullptr) return {};
    const TIMES times{info->CreateTime, info->LastAccessTime, info->ModificationTime};
    PoolFree(info);
    return times;
  }

  EFI_FILE_PROTOCOL* root = nullptr;
  EFI_FILE_PROTOCOL* file = nullptr;
};

TEST_F(TouchStamp, TheClockGoesToModificationAndAccessTimes) {
  OpenFile(READ_WRITE);
  ASSERT_EQ(Text(Times().created), "2020-05-06 07:00:00");
  ASSERT_EQ(StampFileTimeNow(file), EFI_SUCCESS);
  const TIMES after = Times();
  EXPECT_EQ(Text(after.modified), "2031-02-03 04:05:06");
  EXPECT_EQ(Text(after.accessed), "2031-02-03 04:05:06");
  EXPECT_EQ(Text(after.created), "2020-05-06 07:00:00");
  struct stat status;
  // The host file is read while the handle is still open, so the stamp must have reached it
  // without waiting for a close.
  ASSERT_EQ(stat((folder.Path() + "/fs0/f.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 1927857906);  // 2031-02-03 04:05:06 UTC
}

EFI_STATUS EFIAPI FailingGetTime(EFI_TIME*, EFI_TIME_CAPABILITIES*) { return EFI_DEVICE_ERROR; }

TEST_F(TouchStamp, WhatIsLeftAsItWas) {
  const struct {
    const char* name;
    bool read_only;
    bool clock_fails;
    EFI_STATUS status;
  } rows[] = {
      {"read_only_file", true, false, EFI_ACCESS_DENIED},
      {"clock_fails", false, true, EFI_DEVICE_ERROR},
  };
  // Both rows use the same file, so each one must undo its changes: the second row opens for
  // writing, which a leftover read-only attribute would prevent.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A read-only file opens for reading only; its attribute changes through that handle.
    OpenFile(row.read_only ? EFI_FILE_MODE_READ : READ_WRITE);
    if (row.read_only) {
      EFI_FILE_INFO* info = GetFileObjectInfo(file);
      ASSERT_NE(info, nullptr);
      info->Attribute |= EFI_FILE_READ_ONLY;
      // The times go back exactly as they were read, so setting the attribute does not disturb the
      // values checked later.
      ASSERT_EQ(SetFileObjectInfo(file, info), EFI_SUCCESS);
      PoolFree(info);
    }
    const auto get_time = gRT->GetTime;
    if (row.clock_fails) gRT->GetTime = FailingGetTime;
    const EFI_STATUS status = StampFileTimeNow(file);
    // The real clock returns before any check runs, so a failed check cannot leave the failing one
    // in the table.
    gRT->GetTime = get_time;
    EXPECT_EQ(status, row.status);
    const TIMES after = Times();
    for (const EFI_TIME* time : {&after.created, &after.accessed, &after.modified})
      EXPECT_EQ(Text(*time), "2020-05-06 07:00:00");
    if (row.read_only) {
      EFI_FILE_INFO* info = GetFileObjectInfo(file);
      ASSERT_NE(info, nullptr);
      info->Attribute &= ~EFI_FILE_READ_ONLY;
      ASSERT_EQ(SetFileObjectInfo(file, info), EFI_SUCCESS);
      PoolFree(info);
    }
    file->Close(file);
    file = nullptr;
  }
}

// A file whose information cannot be read: nothing is written to it.
struct NO_INFO_FILE {
  EFI_FILE_PROTOCOL Protocol;
  int set_info_calls;
};

// A size query normally answers EFI_BUFFER_TOO_SMALL; this error instead means that no buffer size
// would help.
EFI_STATUS EFIAPI NoInfo(EFI_FILE_PROTOCOL*, const EFI_GUID*, UINTN*, VOID*) {
  return EFI_DEVICE_ERROR;
}
// It reports success, so a mistaken write would not show in the status, only in the counter.
EFI_STATUS EFIAPI CountSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID*, UINTN, const VOID*) {
  ++RecordFromProtocol<NO_INFO_FILE>(This)->set_info_calls;
  return EFI_SUCCESS;
}

TEST_F(TouchStamp, AFileWithoutInformationIsNotWritten) {
  // All other function pointers stay null, so the stamp may call nothing but GetInfo and SetInfo
  // here. The clock works in this test, so the expected EFI_DEVICE_ERROR can only come from
  // NoInfo.
  NO_INFO_FILE bare{};
  bare.Protocol.GetInfo = NoInfo;
  bare.Protocol.SetInfo = CountSetInfo;
  EXPECT_EQ(StampFileTimeNow(&bare.Protocol), EFI_DEVICE_ERROR);
  EXPECT_EQ(bare.set_info_calls, 0);
}

}  // namespace
