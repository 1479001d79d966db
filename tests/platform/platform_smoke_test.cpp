// The platform fixture itself: the shell's kit sees the host firmware's services and volumes.
#include "platform_fixture.h"

#include "kit/platform_globals.h"

namespace {

class PlatformSmoke : public PlatformTest {};

TEST_F(PlatformSmoke, SeesTheFolderVolumesOfTheMachine) {
  MakeHostFolder("a");
  MakeHostFolder("b");
  StartMachine(R"({"volumes": [{"folder": "@/a"}, {"folder": "@/b", "device": "usb"}]})");
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(EFI_SUCCESS, gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                                 nullptr, &count, &handles));
  EXPECT_EQ(2u, count);
  gBS->FreePool(handles);
}

}  // namespace
