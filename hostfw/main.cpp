// uefi-host: sets up the firmware from the command line and the machine description, starts
// the image, and turns how the run ended into the exit status.
//
// The image runs in this process. Its faults are caught on an alternate stack and end the run
// with EXIT_IMAGE_FAULT after the shutdown hooks, so a crashing image still leaves its
// transcript and variable store behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/images/image_loader.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"
#include "hostfw/system_table.h"


namespace hostfw {
namespace {

constexpr const char16_t* SHELL_VOLUME_PATH = u"\\EFI\\BOOT\\Shell.efi";
constexpr size_t FAULT_STACK_SIZE = 256 * 1024;

struct RUN_STATE {
  RunOptions options;
  std::vector<std::function<void()>> shutdown_hooks;
  sigjmp_buf fault_jump;
  volatile sig_atomic_t fault_jump_set = 0;
  volatile sig_atomic_t faulted = 0;
};
RUN_STATE Run;

// ---- Faults ----------------------------------------------------------------------------------

struct SIGNAL_NAME {
  int number;
  const char* name;
};
// Every signal the processor raises for the instruction it runs: any of them is a fault of the
// image (an int3 left in it, a ud2 the compiler put where it saw undefined behaviour...), and the
// default action of each would end the run without its shutdown hooks.
constexpr SIGNAL_NAME FAULT_SIGNALS[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},
                                         {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
                                         {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"}};

constexpr uint8_t INT3_OPCODE = 0xCC;

// The address a fault is reported at: the faulting address where the signal carries one; for a
// breakpoint, which carries none, the int3 instruction (the processor has already stepped past
// it).
uintptr_t FaultAddress(int number, const siginfo_t* info, const void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
  if (number != SIGTRAP || !context) return address;
  const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  uintptr_t next = uintptr_t(machine.gregs[REG_RIP]);
#else
  uintptr_t next = uintptr_t(machine.gregs[REG_EIP]);
#endif
  // Only an executed int3 (which the kernel reports as SI_KERNEL) is known to stand right before.
  bool after_int3 = info && info->si_code == SI_KERNEL && next != 0 &&
                    *reinterpret_cast<const uint8_t*>(next - 1) == INT3_OPCODE;
  return after_int3 ? next - 1 : next;
}

// Only async-signal-safe calls here: the message is formatted by hand.
void OnFault(int number, siginfo_t* info, void* context) {
  const char* name = "signal";
  for (const SIGNAL_NAME& row : FAULT_SIGNALS)
    if (row.number == number) name = row.name;
  char text[96] = "uefi-host: image fault: ";
  size_t length = std::strlen(text);
  for (const char* c = name; *c; ++c) text[length++] = *c;
  for (const char* c = " at 0x"; *c; ++c) text[length++] = *c;
  uintptr_t address = FaultAddress(number, info, context);
  for (int shift = int(sizeof(uintptr_t) * 8) - 4; shift >= 0; shift -= 4)
    text[length++] = "0123456789ABCDEF"[(address >> shift) & 0xF];
  text[length++] = '\n';
  ssize_t ignored = write(STDERR_FILENO, text, length);
  (void)ignored;
  if (Run.fault_jump_set && !Run.faulted) {
    Run.faulted = 1;
    siglongjmp(Run.fault_jump, 1);
  }
  _exit(EXIT_IMAGE_FAULT);  // a fault in the shutdown hooks, or before the image started
}

void InstallFaultHandlers() {
  static std::vector<char> stack(FAULT_STACK_SIZE);
  stack_t alternate{};
  alternate.ss_sp = stack.data();
  alternate.ss_size = stack.size();
  sigaltstack(&alternate, nullptr);
  struct sigaction action{};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const SIGNAL_NAME& row : FAULT_SIGNALS) sigaction(row.number, &action, nullptr);
  // A reader that went away makes writes fail instead of killing the run.
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate([] {
    std::fprintf(stderr, "uefi-host: internal error in the host firmware\n");
    _exit(EXIT_IMAGE_FAULT);
  });
}

// ---- Setup -----------------------------------------------------------------------------------

std::string ExecutableFolder() {
  std::vector<char> path(4096);
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) FailSetup("cannot find the folder of the uefi-host program");
  std::string text(path.data(), size_t(length));
  return text.substr(0, text.rfind('/'));
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LoadFailure(const std::string& what, const std::string& path, EFI_STATUS status) {
  const char* name = StatusName(status);
  std::string problem = LastLoadProblem();
  return "cannot load " + what + " " + QuotePath(path) + ": " +
         (problem.empty() ? "" : problem + " ") + "(" + (name ? name : "error") + ")";
}

// Read through a descriptor opened without waiting, so that nothing but a regular file is read,
// and no further than the loader wants: the headers of a file that is no image are refused
// before the rest of it is read.
std::vector<uint8_t> ReadImageFile(const std::string& path, const std::string& what) {
  const std::string named = what + " " + QuotePath(path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) FailSetup(named + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) FailSetup(named + " is not a file");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) FailSetup(named + ": " + std::strerror(errno));
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) FailSetup(named + " is not a file");
  const uint64_t size = uint64_t(info.st_size), limit = ImageFileLimit();
  if (size > limit)
    FailSetup(named + " is " + std::to_string(size) + " bytes, more than the " +
              std::to_string(limit) + " bytes the firmware's free memory can hold");
  auto read_at = [fd](uint64_t offset, uint8_t* buffer, size_t count) {
    while (count > 0) {
      ssize_t got = pread(fd, buffer, count, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or a file that shrank
      buffer += got, offset += uint64_t(got), count -= size_t(got);
    }
    return true;
  };
  std::vector<uint8_t> bytes;
  EFI_STATUS status = ReadRootImageFile(size, read_at, &bytes);
  close(fd);
  if (status != EFI_SUCCESS) FailSetup(LoadFailure(what, path, status));
  return bytes;
}

// The boot volume's device path followed by a file-path node for `volume_path`.
std::vector<uint8_t> BootVolumeFilePath(const std::u16string& volume_path) {
  std::vector<uint8_t> volume;
  EFI_HANDLE boot = BootVolumeHandle();
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (boot && BootServices.HandleProtocol(boot, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                          reinterpret_cast<VOID**>(&path)) == EFI_SUCCESS)
    volume = WithoutEnd(PathBytes(path));
  return Concat({volume, FilePathNode(volume_path), EndNode()});
}

// What a shell passes an image it starts: "<file name> WORD...", a word with a blank quoted.
std::u16string LoadOptionsText(const std::string& file_name, const std::vector<std::string>& words) {
  std::u16string text;
  auto append = [&](const std::string& word) {
    if (!text.empty()) text += u' ';
    bool quote = word.empty() || word.find_first_of(" \t") != std::string::npos;
    if (quote) text += u'"';
    text += Utf8ToUcs2(word);
    if (quote) text += u'"';
  };
  append(file_name);
  for (const std::string& word : words) append(word);
  return text;
}

void SetLoadOptions(EFI_HANDLE image, const std::u16string& text) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  if (BootServices.HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                  reinterpret_cast<VOID**>(&loaded)) != EFI_SUCCESS)
    FailSetup("the image has no loaded image protocol");
  size_t bytes = (text.size() + 1) * sizeof(CHAR16);
  void* options = ArenaAllocate(bytes, EfiLoaderData);
  if (!options) FailSetup("no memory for the load options");
  std::memcpy(options, text.c_str(), bytes);
  loaded->LoadOptions = options;
  loaded->LoadOptionsSize = UINT32(bytes);
}

EFI_HANDLE LoadFirstImage(const RunOptions& options) {
  std::string host_path, what, file_name;
  std::u16string volume_path;
  if (options.image.empty()) {
    host_path = ExecutableFolder() + "/" HOSTFW_IMAGE_ARCH "/Shell.efi";
    what = "shell image";
    volume_path = SHELL_VOLUME_PATH;
    file_name = "Shell.efi";
  } else {
    host_path = options.image;
    what = "image";
    file_name = BaseName(options.image);
    volume_path = u"\\" + Utf8ToUcs2(file_name);
  }
  std::vector<uint8_t> bytes = ReadImageFile(host_path, what);
  bool on_volume = BootVolumeHandle() != nullptr;
  if (on_volume) AddBootVolumeOverlay(volume_path, host_path);
  std::vector<uint8_t> path = BootVolumeFilePath(volume_path);

  // The shell is loaded as the boot volume would give it; an image named on the command line
  // from its bytes, so it is the file given even where the folder has one by the same name.
  bool through_volume = options.image.empty() && on_volume;
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = LoadRootImage(through_volume ? nullptr : &bytes, AsDevicePath(path), &image);
  if (status != EFI_SUCCESS) FailSetup(LoadFailure(what, host_path, status));
  if (!options.words.empty()) SetLoadOptions(image, LoadOptionsText(file_name, options.words));
  return image;
}

int ExitCodeFor(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return EXIT_IMAGE_SUCCESS;
  const char* name = StatusName(status);
  std::fprintf(stderr, "uefi-host: image returned %s (0x%0*llX)\n", name ? name : "a status",
               int(sizeof(UINTN) * 2), static_cast<unsigned long long>(status));
  return EXIT_IMAGE_ERROR;
}

}  // namespace

const RunOptions& Options() { return Run.options; }

void FailSetup(const std::string& message) {
  // Whatever a message quotes, it stays one line of sane length: a setup failure is read by
  // people and matched by scripts.
  constexpr size_t MESSAGE_LIMIT = 2 * PATH_QUOTE_LIMIT;
  std::string line;
  for (char c : message.substr(0, MESSAGE_LIMIT))
    line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  if (message.size() > MESSAGE_LIMIT) line += "...";
  std::fprintf(stderr, "uefi-host: %s\n", line.c_str());
  EndRun(EXIT_SETUP_FAILED);
}

void EndRun(int exit_code) {
  // A hook that ends the run itself goes on with the hooks after it.
  while (!Run.shutdown_hooks.empty()) {
    std::function<void()> hook = std::move(Run.shutdown_hooks.back());
    Run.shutdown_hooks.pop_back();
    hook();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code);
}

void AtShutdown(std::function<void()> hook) { Run.shutdown_hooks.push_back(std::move(hook)); }

}  // namespace hostfw

int main(int argc, char** argv) {
  using namespace hostfw;
  InstallFaultHandlers();
  RunOptions options = ParseCommandLine(argc, argv);
  options.headless = !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
  options.virtual_clock = options.virtual_clock || options.headless;
  CheckFolders(options);
  Run.options = options;

  EFI_HANDLE image = nullptr;
  try {
    Machine machine = LoadMachine(options.machine_file);
    InstallAllAreas(machine);
    image = LoadFirstImage(options);
  } catch (const std::exception& error) {  // an area read a section of an unexpected shape
    FailSetup(std::string("machine: ") + error.what());
  }

  BeginImageAccounting();
  if (sigsetjmp(Run.fault_jump, 0) != 0) EndRun(EXIT_IMAGE_FAULT);
  Run.fault_jump_set = 1;
  EFI_STATUS status = BootServices.StartImage(image, nullptr, nullptr);
  Run.fault_jump_set = 0;
  EndRun(ExitCodeFor(status));
}
