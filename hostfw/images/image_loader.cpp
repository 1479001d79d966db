// Image services: LoadImage, StartImage, Exit, UnloadImage and ExitBootServices.
//
// An image lives in pages of the arena (below 4 GiB), relocated to where it landed, on a new
// handle with the loaded image protocol and the loaded image device path. StartImage keeps a
// jump point on its own stack so that Exit, called from any depth of the image, comes back to it;
// images may start images, and each Exit returns to the StartImage that started the image.
//
// As U-Boot does, an application's handle is deleted with every protocol on it (whoever
// installed them) when it returns from StartImage, and so is any image that returns an error; a
// driver that returns success stays loaded until UnloadImage.
//
// ExitBootServices is refused: the host firmware cannot hand the machine over, and an image that
// believed it had the machine to itself would go on calling services that are still here.
#include "hostfw/images/image_loader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <unistd.h>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/handles/handle_database.h"
#include "hostfw/memory/memory.h"
#include "hostfw/images/pe_image.h"

namespace hostfw {
namespace {

#if defined(UEFI_TARGET_X64)
constexpr uint16_t BUILD_MACHINE = PE_MACHINE_X64;
#else
constexpr uint16_t BUILD_MACHINE = PE_MACHINE_I386;
#endif

// With UEFI_HOST_PERF_MAP set, each loaded image gets a line "START SIZE image-START" in perf's
// map of code it cannot see (/tmp/perf-PID.map), so that a profile shows where in which image
// the time went; a link map turns the offsets into functions.
void NoteImageForProfiler(const VOID* base, UINT64 size) {
  const char* wanted = std::getenv("UEFI_HOST_PERF_MAP");
  if (!wanted || !*wanted) return;
  char name[64];
  std::snprintf(name, sizeof(name), "/tmp/perf-%ld.map", static_cast<long>(getpid()));
  if (FILE* map = std::fopen(name, "a")) {
    const auto start = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(base));
    std::fprintf(map, "%llx %llx image-%llx\n", start, static_cast<unsigned long long>(size),
                 start);
    std::fclose(map);
  }
}

// A file read for LoadImage is read in pieces of this size, up to the largest image.
constexpr UINTN FILE_READ_CHUNK = 1u << 20;
constexpr size_t MAX_IMAGE_FILE_SIZE = 256u << 20;
// A host image file is read this far before its headers are checked; they usually fit.
constexpr uint64_t HEADER_PROBE_BYTES = 4096;

struct MEMORY_TYPES {
  uint16_t subsystem;
  EFI_MEMORY_TYPE code;
  EFI_MEMORY_TYPE data;
};
constexpr MEMORY_TYPES IMAGE_MEMORY_TYPES[] = {
    {PE_SUBSYSTEM_EFI_APPLICATION, EfiLoaderCode, EfiLoaderData},
    {PE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, EfiBootServicesCode, EfiBootServicesData},
    {PE_SUBSYSTEM_EFI_RUNTIME_DRIVER, EfiRuntimeServicesCode, EfiRuntimeServicesData},
};

struct IMAGE {
  EFI_HANDLE handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;    // arena
  EFI_DEVICE_PATH_PROTOCOL* full_path = nullptr;  // arena; the loaded image device path
  EFI_PHYSICAL_ADDRESS pages = 0;
  UINTN page_count = 0;
  uint16_t subsystem = 0;
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  bool started = false;
  bool running = false;
  std::jmp_buf* exit_jump = nullptr;  // in the frame of the StartImage that runs the image
  EFI_STATUS exit_status = EFI_SUCCESS;
  UINTN exit_data_size = 0;
  CHAR16* exit_data = nullptr;
};

struct LOADER_STATE {
  std::map<EFI_HANDLE, std::unique_ptr<IMAGE>> images;
  std::vector<IMAGE*> running;  // the image started last is at the back
  std::string last_problem;
  bool exit_boot_services_reported = false;
};
LOADER_STATE Loader;

IMAGE* FindImage(EFI_HANDLE handle) {
  auto found = Loader.images.find(handle);
  return found == Loader.images.end() ? nullptr : found->second.get();
}

EFI_STATUS Problem(EFI_STATUS status, const std::string& text) {
  Loader.last_problem = text;
  return status;
}

EFI_DEVICE_PATH_PROTOCOL* ArenaPath(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  void* copy = ArenaAllocate(bytes.size());
  if (copy) std::memcpy(copy, bytes.data(), bytes.size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy);
}

// ---- Finding the device and the file ----------------------------------------------------------

// The handle of the longest prefix of `path` that carries `protocol`, and the offset of the rest.
bool LocatePrefix(const EFI_GUID& protocol, const std::vector<uint8_t>& path, EFI_HANDLE* device,
                  size_t* rest) {
  if (!BootServices.LocateDevicePath || path.empty()) return false;
  std::vector<uint8_t> copy = path;  // the service moves the pointer along the path
  auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy.data());
  if (BootServices.LocateDevicePath(&protocol, &cursor, device) != EFI_SUCCESS) return false;
  *rest = size_t(reinterpret_cast<uint8_t*>(cursor) - copy.data());
  return *rest < copy.size();
}

// The text of a file-path node, bounded by the node's length.
std::u16string FilePathText(const EFI_DEVICE_PATH_PROTOCOL* node) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(node);
  std::u16string text;
  for (size_t at = DEVICE_PATH_HEADER_SIZE; at + 2 <= NodeLength(node); at += 2) {
    char16_t unit = char16_t(bytes[at] | (bytes[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

EFI_STATUS ReadWholeFile(EFI_FILE_PROTOCOL* file, std::vector<uint8_t>* bytes) {
  for (;;) {
    size_t have = bytes->size();
    if (have >= MAX_IMAGE_FILE_SIZE) return Problem(EFI_LOAD_ERROR, "the file is too large");
    bytes->resize(have + FILE_READ_CHUNK);
    UINTN got = FILE_READ_CHUNK;
    EFI_STATUS status = file->Read(file, &got, bytes->data() + have);
    if (status != EFI_SUCCESS) return status;
    bytes->resize(have + std::min<UINTN>(got, FILE_READ_CHUNK));
    if (got == 0) return EFI_SUCCESS;
  }
}

// Opens each file-path node of `rest` in turn from the root of the volume on `device`, and
// reads the file it names.
EFI_STATUS ReadFileOnVolume(EFI_HANDLE device, const EFI_DEVICE_PATH_PROTOCOL* rest,
                            std::vector<uint8_t>* bytes) {
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  if (!SplitNodes(rest, DEVICE_PATH_SIZE_LIMIT, &nodes) || nodes.empty()) return EFI_NOT_FOUND;
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes)
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) return EFI_NOT_FOUND;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume = nullptr;
  if (BootServices.HandleProtocol(device, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                  reinterpret_cast<VOID**>(&volume)) != EFI_SUCCESS)
    return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL* file = nullptr;
  EFI_STATUS status = volume->OpenVolume(volume, &file);
  if (status != EFI_SUCCESS) return status;
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes) {
    std::u16string name = FilePathText(node);
    EFI_FILE_PROTOCOL* next = nullptr;
    status = file->Open(file, &next, name.c_str(), EFI_FILE_MODE_READ, 0);
    file->Close(file);
    if (status != EFI_SUCCESS) return status;
    file = next;
  }
  // A folder is not an image, whatever reading it would give.
  std::vector<uint64_t> info_words(64);
  UINTN info_size = info_words.size() * sizeof(uint64_t);
  if (file->GetInfo(file, &EFI_FILE_INFO_ID, &info_size, info_words.data()) == EFI_SUCCESS &&
      (reinterpret_cast<EFI_FILE_INFO*>(info_words.data())->Attribute & EFI_FILE_DIRECTORY)) {
    file->Close(file);
    return EFI_NOT_FOUND;
  }
  status = ReadWholeFile(file, bytes);
  file->Close(file);
  return status;
}

// ---- Loading ---------------------------------------------------------------------------------

void ReleaseImage(IMAGE* image) {
  EFI_HANDLE handle = image->handle;
  DeleteHandleAndProtocols(handle);
  if (image->pages) BootServices.FreePages(image->pages, image->page_count);
  ArenaFree(image->loaded->FilePath);
  ArenaFree(image->full_path);
  ArenaFree(image->loaded);
  Loader.images.erase(handle);
}

EFI_STATUS LoadImageBytes(const uint8_t* data, size_t size, EFI_HANDLE parent,
                          const std::vector<uint8_t>& full_path, EFI_HANDLE* out) {
  PE_IMAGE_INFO info;
  EFI_STATUS status = ParsePeImage(data, size, BUILD_MACHINE, &info, &Loader.last_problem);
  if (status != EFI_SUCCESS) return status;
  const MEMORY_TYPES* types = nullptr;
  for (const MEMORY_TYPES& row : IMAGE_MEMORY_TYPES)
    if (row.subsystem == info.subsystem) types = &row;

  auto image = std::make_unique<IMAGE>();
  image->subsystem = info.subsystem;
  image->page_count = EFI_SIZE_TO_PAGES(info.size_of_image);
  status =
      BootServices.AllocatePages(AllocateAnyPages, types->code, image->page_count, &image->pages);
  if (status != EFI_SUCCESS) {
    image->pages = 0;
    return Problem(EFI_OUT_OF_RESOURCES, "no memory for the image");
  }
  auto* memory = reinterpret_cast<uint8_t*>(uintptr_t(image->pages));
  std::memset(memory, 0, image->page_count * EFI_PAGE_SIZE);
  status = PlacePeImage(data, size, info, memory, image->pages, &Loader.last_problem);
  image->loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      ArenaAllocateZeroed(sizeof(EFI_LOADED_IMAGE_PROTOCOL)));
  if (status != EFI_SUCCESS || !image->loaded) {
    BootServices.FreePages(image->pages, image->page_count);
    ArenaFree(image->loaded);
    return image->loaded ? status : Problem(EFI_OUT_OF_RESOURCES, "no memory for the image");
  }
  image->entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(memory + info.entry_point);

  // The device is the volume (or any device) the path leads to; FilePath is the rest.
  EFI_HANDLE device = nullptr;
  size_t rest = 0;
  std::vector<uint8_t> file_path = full_path;
  if (LocatePrefix(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, full_path, &device, &rest) ||
      LocatePrefix(EFI_DEVICE_PATH_PROTOCOL_GUID, full_path, &device, &rest))
    file_path.assign(full_path.begin() + long(rest), full_path.end());

  EFI_LOADED_IMAGE_PROTOCOL* loaded = image->loaded;
  loaded->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded->ParentHandle = parent;
  loaded->SystemTable = &SystemTable;
  loaded->DeviceHandle = device;
  loaded->FilePath = ArenaPath(file_path);
  loaded->ImageBase = memory;
  loaded->ImageSize = info.size_of_image;
  loaded->ImageCodeType = types->code;
  loaded->ImageDataType = types->data;
  image->full_path = ArenaPath(full_path);

  EFI_HANDLE handle = nullptr;
  if (image->full_path)
    status = BootServices.InstallMultipleProtocolInterfaces(
        &handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, loaded,
        &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, image->full_path, nullptr);
  else
    status = BootServices.InstallProtocolInterface(&handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                   EFI_NATIVE_INTERFACE, loaded);
  if (status != EFI_SUCCESS) {
    BootServices.FreePages(image->pages, image->page_count);
    ArenaFree(loaded->FilePath);
    ArenaFree(image->full_path);
    ArenaFree(loaded);
    return Problem(status, "cannot install the loaded image protocol");
  }
  image->handle = handle;
  NoteImageForProfiler(loaded->ImageBase, loaded->ImageSize);
  Loader.images[handle] = std::move(image);
  *out = handle;
  return EFI_SUCCESS;
}

// Loads from `given` (`given_size` bytes) when it is not null, else from the file `path` names.
EFI_STATUS LoadFrom(EFI_HANDLE parent, const EFI_DEVICE_PATH_PROTOCOL* path, const uint8_t* given,
                    size_t given_size, EFI_HANDLE* out) {
  Loader.last_problem.clear();
  std::vector<uint8_t> full_path;
  if (path) {
    full_path = PathBytes(path);
    if (full_path.empty()) return Problem(EFI_INVALID_PARAMETER, "the device path is malformed");
  }
  if (given) return LoadImageBytes(given, given_size, parent, full_path, out);
  if (!path) return EFI_NOT_FOUND;

  EFI_HANDLE device = nullptr;
  size_t rest = 0;
  if (!LocatePrefix(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, full_path, &device, &rest))
    return Problem(EFI_NOT_FOUND, "no file system on the device path");
  std::vector<uint8_t> rest_path(full_path.begin() + long(rest), full_path.end());
  std::vector<uint8_t> bytes;
  EFI_STATUS status = ReadFileOnVolume(device, AsDevicePath(rest_path), &bytes);
  if (status != EFI_SUCCESS) return status;
  return LoadImageBytes(bytes.data(), bytes.size(), parent, full_path, out);
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI LoadImageService(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                   const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                   const VOID* SourceBuffer, UINTN SourceSize,
                                   EFI_HANDLE* ImageHandle) {
  if (!ImageHandle || !FindImage(ParentImageHandle)) return EFI_INVALID_PARAMETER;
  if (!SourceBuffer && !DevicePath) return EFI_NOT_FOUND;
  return LoadFrom(ParentImageHandle, DevicePath, static_cast<const uint8_t*>(SourceBuffer),
                  SourceSize, ImageHandle);
}

EFI_STATUS EFIAPI StartImageService(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                    CHAR16** ExitData) {
  IMAGE* image = FindImage(ImageHandle);
  if (!image || image->started) return EFI_INVALID_PARAMETER;
  image->started = true;
  image->running = true;
  EFI_TPL start_tpl = CurrentTpl();
  std::jmp_buf jump;
  image->exit_jump = &jump;
  Loader.running.push_back(image);
  if (setjmp(jump) == 0) {
    EFI_STATUS returned = image->entry(ImageHandle, &SystemTable);
    image->exit_status = returned;
    image->exit_data_size = 0;
    image->exit_data = nullptr;
  }
  // Here after the entry point returned or the image called Exit.
  Loader.running.pop_back();
  image->running = false;
  image->exit_jump = nullptr;
  // An Exit from a notify function leaves the TPL raised.
  if (CurrentTpl() > start_tpl) BootServices.RestoreTPL(start_tpl);

  EFI_STATUS status = image->exit_status;
  if (ExitDataSize) *ExitDataSize = image->exit_data_size;
  if (ExitData)
    *ExitData = image->exit_data;
  else if (image->exit_data)
    BootServices.FreePool(image->exit_data);
  if (image->subsystem == PE_SUBSYSTEM_EFI_APPLICATION || EFI_ERROR(status)) ReleaseImage(image);
  return status;
}

EFI_STATUS EFIAPI ExitService(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                              CHAR16* ExitData) {
  IMAGE* image = FindImage(ImageHandle);
  if (!image) return EFI_INVALID_PARAMETER;
  if (!image->started) {  // loaded and never started: Exit just unloads it
    ReleaseImage(image);
    return EFI_SUCCESS;
  }
  if (Loader.running.empty() || Loader.running.back() != image) return EFI_INVALID_PARAMETER;
  image->exit_status = ExitStatus;
  image->exit_data_size = ExitData ? ExitDataSize : 0;
  image->exit_data = ExitData;
  std::longjmp(*image->exit_jump, 1);
}

EFI_STATUS EFIAPI UnloadImageService(EFI_HANDLE ImageHandle) {
  IMAGE* image = FindImage(ImageHandle);
  // A built-in driver's handle carries a loaded image the loader never made; it has no Unload.
  VOID* built_in = nullptr;
  if (!image)
    return IsValidHandle(ImageHandle) &&
                   BootServices.HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                               &built_in) == EFI_SUCCESS
               ? EFI_UNSUPPORTED
               : EFI_INVALID_PARAMETER;
  if (image->started) {
    // A running image cannot be taken away from under itself; a started one only by its own
    // Unload function.
    if (image->running || !image->loaded->Unload) return EFI_UNSUPPORTED;
    EFI_STATUS status = image->loaded->Unload(ImageHandle);
    if (status != EFI_SUCCESS) return status;
    image = FindImage(ImageHandle);
    if (!image) return EFI_SUCCESS;
  }
  ReleaseImage(image);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExitBootServicesService(EFI_HANDLE ImageHandle, UINTN MapKey) {
  if (!Loader.exit_boot_services_reported) {
    Loader.exit_boot_services_reported = true;
    std::fprintf(stderr,
                 "uefi-host: ExitBootServices refused: the host firmware keeps its boot "
                 "services\n");
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace

EFI_STATUS LoadRootImage(const std::vector<uint8_t>* bytes, const EFI_DEVICE_PATH_PROTOCOL* path,
                         EFI_HANDLE* image) {
  static const uint8_t NOTHING = 0;  // an empty file is still a buffer, not "read the path"
  if (!bytes) return LoadFrom(nullptr, path, nullptr, 0, image);
  return LoadFrom(nullptr, path, bytes->empty() ? &NOTHING : bytes->data(), bytes->size(), image);
}

EFI_STATUS ReadRootImageFile(uint64_t file_size, const IMAGE_FILE_READER& read,
                             std::vector<uint8_t>* bytes) {
  Loader.last_problem.clear();
  bytes->clear();
  uint64_t have = 0, want = std::min(file_size, HEADER_PROBE_BYTES);
  for (;;) {
    if (want > have) {
      bytes->resize(size_t(want));
      if (!read(have, bytes->data() + have, size_t(want - have)))
        return Problem(EFI_DEVICE_ERROR, "the file cannot be read");
      have = want;
    }
    PE_IMAGE_INFO info;
    uint64_t needed = 0;
    EFI_STATUS status = ParsePeHeaders(bytes->data(), size_t(have), file_size, BUILD_MACHINE, &info,
                                       &Loader.last_problem, &needed);
    if (status == EFI_SUCCESS) break;
    if (status != EFI_BUFFER_TOO_SMALL) return status;
    if (needed <= have || needed > file_size)
      return Problem(EFI_LOAD_ERROR, "the headers cannot be read");
    want = needed;
  }
  bytes->resize(size_t(file_size));
  if (file_size > have && !read(have, bytes->data() + have, size_t(file_size - have)))
    return Problem(EFI_DEVICE_ERROR, "the file cannot be read");
  return EFI_SUCCESS;
}

uint64_t ImageFileLimit() {
  uint64_t free_bytes = 0;
  UINTN map_size = 0, key = 0, descriptor_size = 0;
  UINT32 version = 0;
  if (BootServices.GetMemoryMap(&map_size, nullptr, &key, &descriptor_size, &version) ==
          EFI_BUFFER_TOO_SMALL &&
      descriptor_size >= sizeof(EFI_MEMORY_DESCRIPTOR)) {
    map_size += 4 * descriptor_size;  // room for a map that grows meanwhile
    std::vector<uint64_t> map(map_size / sizeof(uint64_t) + 1);
    if (BootServices.GetMemoryMap(&map_size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()),
                                  &key, &descriptor_size, &version) == EFI_SUCCESS) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(map.data());
      for (UINTN at = 0; at + descriptor_size <= map_size; at += descriptor_size) {
        const auto* descriptor = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR*>(bytes + at);
        if (descriptor->Type == EfiConventionalMemory)
          free_bytes += descriptor->NumberOfPages * EFI_PAGE_SIZE;
      }
    }
  }
  return std::min<uint64_t>(free_bytes, MAX_IMAGE_FILE_SIZE);
}

const std::string& LastLoadProblem() { return Loader.last_problem; }

void InstallImageServices() {
  BootServices.LoadImage = LoadImageService;
  BootServices.StartImage = StartImageService;
  BootServices.Exit = ExitService;
  BootServices.UnloadImage = UnloadImageService;
  BootServices.ExitBootServices = ExitBootServicesService;
}

}  // namespace hostfw
