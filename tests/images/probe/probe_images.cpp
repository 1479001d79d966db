// Images: loading the probe's own file again by its device path, starting that copy (with load
// options that make it return at once), and what is left of its handle afterwards.
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "tests/images/probe/probe.h"

namespace {

// Rebuilds the full device path of the running image and passes it to LoadImage twice: the first
// copy goes to ProbeChild, which starts it and then checks its handle, while the second is
// unloaded without being started. A third load names a file expected to be missing. A failed load
// is reported as a fact and skips the steps that need its handle.
constexpr const CHAR16* AREA = u"images";
CHAR16 ChildOptions[] = u"probe.efi none";

// Looks the handle up by value in a fresh list of all handles and doesn't use it in a protocol
// call, so it can be asked about a handle that may already be gone. A failed listing counts as
// absent.
bool HandleExists(EFI_HANDLE Handle) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles)))
    return false;
  bool found = false;
  for (UINTN i = 0; i < count; ++i) found = found || handles[i] == Handle;
  PoolFree(handles);
  return found;
}

EFI_STATUS LoadByPath(const EFI_DEVICE_PATH_PROTOCOL* Path, EFI_HANDLE* Child) {
  *Child = nullptr;
  return gBS->LoadImage(FALSE, gImageHandle, Path, nullptr, 0, Child);
}

VOID ProbeChild(EFI_HANDLE Child, const EFI_LOADED_IMAGE_PROTOCOL* Parent) {
  VOID* found = nullptr;
  gBS->HandleProtocol(Child, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &found);
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(found);
  if (loaded == nullptr) {
    Fact(AREA, u"child_loaded_image", u"no");
    return;
  }
  Fact(AREA, u"child_loaded_image", u"parent_is_probe=%s same_device=%s options_size=%u",
       YesNo(loaded->ParentHandle == gImageHandle),
       YesNo(loaded->DeviceHandle == Parent->DeviceHandle), loaded->LoadOptionsSize);
  // The options must be in place before StartImage, since the copy reads them on entry. Without
  // the word none it would run the areas itself, this one included, and load a further copy.
  loaded->LoadOptions = ChildOptions;
  // Counted in bytes with the terminator: 15 characters of two bytes give 30.
  loaded->LoadOptionsSize = sizeof(ChildOptions);
  UINTN exit_data_size = 0;
  CHAR16* exit_data = nullptr;
  EFI_STATUS status = gBS->StartImage(Child, &exit_data_size, &exit_data);
  Fact(AREA, u"start_child", u"%r exit_data_size=%u", status, exit_data_size);
  if (exit_data) PoolFree(exit_data);
  Fact(AREA, u"child_handle_after_return", u"%s", HandleExists(Child) ? u"present" : u"absent");
  Fact(AREA, u"unload_after_return", u"%r", gBS->UnloadImage(Child));
}

}  // namespace

VOID ProbeImages() {
  EFI_LOADED_IMAGE_PROTOCOL* own = ProbeLoadedImage();
  if (own == nullptr) return;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(
      PathJoin(PathOfHandle(own->DeviceHandle), own->FilePath));
  if (!path) return;
  EFI_HANDLE child = nullptr;
  EFI_STATUS status = LoadByPath(path.Get(), &child);
  Fact(AREA, u"load_own_file", u"%r", status);
  if (!EFI_ERROR(status)) ProbeChild(child, own);

  status = LoadByPath(path.Get(), &child);
  Fact(AREA, u"load_again", u"%r", status);
  if (!EFI_ERROR(status)) {
    Fact(AREA, u"unload_unstarted", u"%r", gBS->UnloadImage(child));
    Fact(AREA, u"handle_after_unload", u"%s", HandleExists(child) ? u"present" : u"absent");
  }

  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> absent(
      PathForFile(own->DeviceHandle, u"\\probe-absent.efi"));
  if (absent) Fact(AREA, u"load_absent_file", u"%r", LoadByPath(absent.Get(), &child));
}
