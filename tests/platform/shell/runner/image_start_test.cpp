// Starting images with arguments and running them in a replaced set of shell variables, on the
// host firmware with a real image (tests/images/hello) on the boot volume.
#include <fstream>
#include <iterator>

#include "Application/Shell/runner/image_start.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"

namespace {

class ImageStart : public PlatformTest {
 protected:
  // The image is copied into the boot folder before the machine starts, so that the boot volume
  // holds it when the tests ask for it.
  void SetUp() override {
    std::ifstream in(HELLO_IMAGE, std::ios::binary);
    ASSERT_TRUE(in) << HELLO_IMAGE;
    WriteHostFile("boot/hello.efi", std::string(std::istreambuf_iterator<char>(in), {}));
    StartMachine();
  }
  void TearDown() override {
    PoolFree(path);
    PlatformTest::TearDown();
  }
  // The boot volume's device path followed by a file-path node for Name.
  const EFI_DEVICE_PATH_PROTOCOL* FileOnBootVolume(const CHAR16* Name) {
    EFI_DEVICE_PATH_PROTOCOL* volume = PathOfHandle(hostfw::BootVolumeHandle());
    EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(Name);
    // The path made by the previous call is freed here, so a returned pointer is good only until
    // the next call. The volume's own path belongs to its handle and is not freed.
    PoolFree(path);
    path = PathAddNode(volume, node);
    PoolFree(node);
    return path;
  }
  static std::string Value(const CHAR16* Name) {
    CHAR16* value = CopyShellVariable(Name);
    std::string text = value ? Narrow(value) : "<none>";
    PoolFree(value);
    return text;
  }
  // Owned by the fixture: replaced by FileOnBootVolume and freed in TearDown.
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
};

TEST_F(ImageStart, TheImageResultGoesToTheStatusCodeOrBecomesTheStatus) {
  EFI_HANDLE parent = image_handle;
  EFI_STATUS code = EFI_SUCCESS;
  // With the argument 21 the image ends with EFI_ABORTED. Given a place for the status code, the
  // call itself succeeds and the image's result goes there; without one, as in the next call, the
  // image's result is what the call returns.
  EXPECT_EQ(EFI_SUCCESS, StartImageWithArguments(&parent, FileOnBootVolume(u"\\hello.efi"),
                                                 u"hello.efi 21", nullptr, &code));
  EXPECT_EQ(EFI_ABORTED, code);
  EXPECT_EQ(EFI_ABORTED, StartImageWithArguments(&parent, FileOnBootVolume(u"\\hello.efi"),
                                                 u"hello.efi 21", nullptr, nullptr));
  EXPECT_EQ(EFI_SUCCESS, StartImageWithArguments(&parent, FileOnBootVolume(u"\\hello.efi"),
                                                 u"hello.efi", nullptr, nullptr));
}

TEST_F(ImageStart, RefusesAMissingParentAndReportsAnImageThatCannotLoad) {
  EXPECT_EQ(EFI_INVALID_PARAMETER, StartImageWithArguments(nullptr, FileOnBootVolume(u"\\hello.efi"),
                                                           u"hello.efi", nullptr, nullptr));
  EFI_HANDLE parent = image_handle;
  UINTN before = 0;
  EFI_HANDLE* handles = nullptr;
  // Counts the handles in the system, since a loaded image has a handle of its own. The buffer is
  // not needed for the count but comes from pool and must be freed.
  gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &before, &handles);
  gBS->FreePool(handles);
  EXPECT_TRUE(EFI_ERROR(StartImageWithArguments(&parent, FileOnBootVolume(u"\\missing.efi"),
                                                u"missing.efi", nullptr, nullptr)));
  UINTN after = 0;
  gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &after, &handles);
  gBS->FreePool(handles);
  EXPECT_EQ(before, after) << "an image that failed to load is left loaded";
}

TEST_F(ImageStart, AnEnvironmentReplacesTheShellVariablesOnlyWhileTheImageRuns) {
  // One variable is non-volatile and the other volatile, so the checks at the end cover the
  // restored attribute as well as the values.
  ASSERT_EQ(EFI_SUCCESS, StoreEnvVariable(u"kept", u"old", FALSE));
  ASSERT_EQ(EFI_SUCCESS, StoreEnvVariable(u"passing", u"1", TRUE));
  CHAR16 first[] = u"a=b=c";
  CHAR16 second[] = u"x=1";
  // The list ends with a null entry. The texts are writable arrays because the entries are
  // pointers to non-const characters.
  CHAR16* environment[] = {first, second, nullptr};
  EFI_HANDLE parent = image_handle;
  EFI_STATUS code = EFI_SUCCESS;
  EXPECT_EQ(EFI_SUCCESS, StartImageWithArguments(&parent, FileOnBootVolume(u"\\hello.efi"),
                                                 u"hello.efi", environment, &code));
  EXPECT_EQ("old", Value(u"kept"));
  EXPECT_EQ("1", Value(u"passing"));
  // The image's own variables must be gone once it has ended, just as the earlier ones must be
  // back.
  EXPECT_EQ("<none>", Value(u"a"));
  EXPECT_EQ("<none>", Value(u"x"));
  EXPECT_FALSE(VariableIsVolatile(u"kept")) << "a non-volatile variable came back volatile";
}

TEST_F(ImageStart, LoadingAnArrayLeavesExactlyItsVariablesAllVolatile) {
  // Stored as non-volatile, so its absence after the first load shows that loading also clears
  // variables that are not volatile.
  ASSERT_EQ(EFI_SUCCESS, StoreEnvVariable(u"before", u"1", FALSE));
  struct ROW {
    const char* what;
    std::vector<std::u16string> texts;
    std::vector<std::pair<const CHAR16*, const char*>> expected;
  } rows[] = {
      {"the name ends at the first equals sign", {u"a=b=c", u"x=1"}, {{u"a", "b=c"}, {u"x", "1"}, {u"before", "<none>"}}},
      {"no texts leave no variables", {}, {{u"before", "<none>"}}},
      {"a text without equals sign names nothing", {u"plain", u"y="}, {{u"plain", "<none>"}, {u"y", ""}}},
  };
  // The rows run one after another on the same variables, with no clean-up between. The loop takes
  // each row by reference because the array points into its strings.
  for (ROW& row : rows) {
    std::vector<CHAR16*> array;
    for (std::u16string& text : row.texts) array.push_back(text.data());
    // The closing null is added for an empty row too, which is how an array without texts differs
    // from the null array refused at the end.
    array.push_back(nullptr);
    LoadVariablesFromArray(array.data());
    for (const auto& [name, value] : row.expected) {
      EXPECT_EQ(value, Value(name)) << row.what << ": " << Narrow(name);
      // An absent variable has no attribute to check. "y=" does get checked: it exists, with an
      // empty value.
      if (std::string(value) != "<none>") EXPECT_TRUE(VariableIsVolatile(name)) << row.what;
    }
  }
  EXPECT_EQ(EFI_INVALID_PARAMETER, LoadVariablesFromArray(nullptr));
}

}  // namespace
