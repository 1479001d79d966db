// The boot volume's file system, as a FAT volume behaves under the firmware: names without
// regard to case, "." and "..", listing order, rename, deletion, positions, attributes and the
// volume's own information. Everything happens in \probe-scratch, which is removed at the end.
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

namespace {

// Records how the firmware's file system on the boot volume answers a fixed series of calls,
// mostly by printing the returned status beside what a second look at the volume shows. ProbeFiles
// opens the root into a VOLUME and hands it from step to step. The order matters: MakeScratch
// creates the files that the later steps open, ProbeNames renames one of them, ProbePositions
// relies on the length MakeScratch wrote, and ProbeDeletion clears up. File handles sit in
// FILE_HOLDER and information records in PoolHolder, so early returns need no cleanup of their
// own.
constexpr const CHAR16* AREA = u"files";
constexpr const CHAR16* SCRATCH = u"probe-scratch";
constexpr UINT64 READ = EFI_FILE_MODE_READ;
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 CREATE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
constexpr UINTN ENTRY_BUFFER_BYTES = 1024;
constexpr UINTN MAX_ENTRIES = 64;
// Each level of DeleteTree keeps 64 names of 64 CHAR16 on the stack, 8192 bytes, so the recursion
// has to be bounded. The scratch directory is depth 0 and Sub is depth 1.
constexpr UINTN MAX_DELETE_DEPTH = 4;

// A file handle closed when it goes out of scope.
class FILE_HOLDER {
 public:
  FILE_HOLDER() = default;
  FILE_HOLDER(const FILE_HOLDER&) = delete;
  FILE_HOLDER& operator=(const FILE_HOLDER&) = delete;
  ~FILE_HOLDER() { Close(); }
  EFI_FILE_PROTOCOL* Get() const { return File; }
  EFI_FILE_PROTOCOL* operator->() const { return File; }
  explicit operator bool() const { return File != nullptr; }
  // Gives Open the place to store a new handle. The old one is closed first, so one holder can
  // serve several opens in a row, and a failed Open that leaves the pointer alone leaves the
  // holder empty.
  EFI_FILE_PROTOCOL** Receive() {
    Close();
    return &File;
  }
  VOID Close() {
    if (File) File->Close(File);
    File = nullptr;
  }
  // Delete closes the handle whatever it returns.
  EFI_STATUS Delete() {
    // The handle is taken out of the holder before the call, otherwise the destructor would close
    // it a second time.
    EFI_FILE_PROTOCOL* file = File;
    File = nullptr;
    return file ? file->Delete(file) : EFI_INVALID_PARAMETER;
  }

 private:
  EFI_FILE_PROTOCOL* File = nullptr;
};

EFI_STATUS OpenIn(EFI_FILE_PROTOCOL* Parent, const CHAR16* Name, UINT64 Mode, UINT64 Attributes,
                  FILE_HOLDER* File) {
  return Parent->Open(Parent, File->Receive(), Name, Mode, Attributes);
}

// A pool copy of the handle's information of the given type (the caller frees it), or NULL.
// The copy is never smaller than the largest record's fixed part, and zeroed past what the
// firmware wrote: a firmware that lays a record out smaller (U-Boot's IA32 build) leaves the
// name where it is read empty, not read past the buffer.
VOID* ReadInfo(EFI_FILE_PROTOCOL* File, const EFI_GUID& Type, EFI_STATUS* Status = nullptr) {
  // The first call offers no buffer, so the firmware answers EFI_BUFFER_TOO_SMALL and puts the
  // needed byte count in size. Any other status goes to the caller with a NULL result.
  UINTN size = 0;
  EFI_STATUS status = File->GetInfo(File, &Type, &size, nullptr);
  VOID* info = nullptr;
  if (status == EFI_BUFFER_TOO_SMALL) {
    const UINTN room = size > SIZE_OF_EFI_FILE_INFO ? size : SIZE_OF_EFI_FILE_INFO;
    // The firmware is told only size bytes, so the extra CHAR16 stays zero and ends a name that
    // fills the record to its last byte.
    info = PoolAllocateZeroed(room + sizeof(CHAR16));
    status = info ? File->GetInfo(File, &Type, &size, info) : EFI_OUT_OF_RESOURCES;
    if (EFI_ERROR(status)) {
      PoolFree(info);
      info = nullptr;
    }
  }
  if (Status) *Status = status;
  return info;
}

EFI_FILE_INFO* ReadFileInfo(EFI_FILE_PROTOCOL* File) {
  return static_cast<EFI_FILE_INFO*>(ReadInfo(File, EFI_FILE_INFO_ID));
}

// Reads the next directory entry into Buffer; FALSE at the end or on an error.
bool ReadEntry(EFI_FILE_PROTOCOL* Directory, UINT8 (&Buffer)[ENTRY_BUFFER_BYTES]) {
  // The last CHAR16 of the buffer is kept from the firmware and zeroed below, so EntryName always
  // finds a terminated name.
  UINTN size = sizeof(Buffer) - sizeof(CHAR16);
  ZeroBytes(Buffer, sizeof(Buffer));
  // A directory read reports the end as success with size 0, so the status alone would not stop a
  // caller's loop.
  return !EFI_ERROR(Directory->Read(Directory, &size, Buffer)) && size > 0;
}

const CHAR16* EntryName(UINT8 (&Buffer)[ENTRY_BUFFER_BYTES]) {
  return reinterpret_cast<EFI_FILE_INFO*>(Buffer)->FileName;
}

// The names of a directory in read order, from its start.
VOID ListDirectory(EFI_FILE_PROTOCOL* Directory, TEXT_LIST* Names) {
  ClearList(Names);
  // Earlier reads through the same handle leave the position further on, and the listing would
  // then miss entries. The handle is left after the last entry read, so callers that read on must
  // rewind it themselves.
  Directory->SetPosition(Directory, 0);
  UINT8 buffer[ENTRY_BUFFER_BYTES];
  for (UINTN i = 0; i < MAX_ENTRIES && ReadEntry(Directory, buffer); ++i)
    AppendToList(Names, EntryName(buffer));
}

// Compares whole pieces between commas, so looking for "." in "..,a" fails: the first piece has
// length 2, not 1. A file name that itself holds a comma would count as two pieces.
bool ListHas(const TEXT_LIST& Names, const CHAR16* Name) {
  const CHAR16* at = Names.Text;
  const UINTN length = WideLength(Name);
  while (*at) {
    const CHAR16* end = at;
    while (*end && *end != u',') ++end;
    if (UINTN(end - at) == length && WideCompareN(at, Name, length) == 0) return true;
    // Steps over the comma, or stays on the terminating zero so that the loop ends.
    at = *end ? end + 1 : end;
  }
  return false;
}

bool IsDotEntry(const CHAR16* Name) {
  return WideCompare(Name, u".") == 0 || WideCompare(Name, u"..") == 0;
}

// Removes Name under Parent with everything in it.
EFI_STATUS DeleteTree(EFI_FILE_PROTOCOL* Parent, const CHAR16* Name, UINTN Depth) {
  FILE_HOLDER file;
  EFI_STATUS status = OpenIn(Parent, Name, READ_WRITE, 0, &file);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_FILE_INFO> info(ReadFileInfo(file.Get()));
  // Without an information record, or at the depth limit, the entry goes straight to Delete and
  // the firmware decides.
  if (info && (info->Attribute & EFI_FILE_DIRECTORY) && Depth < MAX_DELETE_DEPTH) {
    UINT8 buffer[ENTRY_BUFFER_BYTES];
    // The names are gathered before anything is deleted, because removing entries while reading
    // the same directory could disturb the read position.
    CHAR16 names[MAX_ENTRIES][64];
    UINTN count = 0;
    file->SetPosition(file.Get(), 0);
    while (count < MAX_ENTRIES && ReadEntry(file.Get(), buffer))
      if (!IsDotEntry(EntryName(buffer))) WideCopyN(names[count++], EntryName(buffer), 63);
    // Results of the children are not looked at; a child that stays shows in the status of
    // deleting the directory itself. Leaving out "." and ".." above keeps the recursion from going
    // back up the tree.
    for (UINTN i = 0; i < count; ++i) DeleteTree(file.Get(), names[i], Depth + 1);
  }
  // A read-only entry may refuse deletion, so the bit is cleared first. The record is written back
  // as it was read apart from that bit, which leaves name, size and times alone.
  if (info && (info->Attribute & EFI_FILE_READ_ONLY)) {
    info->Attribute &= ~EFI_FILE_READ_ONLY;
    file->SetInfo(file.Get(), &EFI_FILE_INFO_ID, UINTN(info->Size), info.Get());
  }
  return file.Delete();
}

// Writes at the current position and without the terminating zero, so "alpha" makes a file of 5
// bytes. ProbePositions counts on that length.
EFI_STATUS WriteText(EFI_FILE_PROTOCOL* File, const CHAR8* Text) {
  UINTN size = 0;
  while (Text[size]) ++size;
  return File->Write(File, &size, Text);
}

UINT64 FileSizeOf(EFI_FILE_PROTOCOL* File) {
  PoolHolder<EFI_FILE_INFO> info(ReadFileInfo(File));
  // All bits set stands for an unreadable size, which can't be confused with an empty file's 0.
  return info ? info->FileSize : ~0ull;
}

// Members are destroyed in reverse order, so Scratch is closed before Root.
struct VOLUME {
  FILE_HOLDER Root;
  FILE_HOLDER Scratch;
};

VOID ProbeRoot(VOLUME* Volume) {
  EFI_FILE_PROTOCOL* root = Volume->Root.Get();
  PoolHolder<EFI_FILE_INFO> info(ReadFileInfo(root));
  CHAR16 quoted[128];
  Fact(AREA, u"root_name", u"%s", info ? QuoteText(info->FileName, quoted, sizeof(quoted)) : u"-");
  Fact(AREA, u"root_is_directory", u"%s",
       YesNo(info && (info->Attribute & EFI_FILE_DIRECTORY) != 0));
  TEXT_LIST names;
  ListDirectory(root, &names);
  Fact(AREA, u"root_dot_entries", u"dot=%s dotdot=%s", YesNo(ListHas(names, u".")),
       YesNo(ListHas(names, u"..")));
  UINT64 position = 0;
  // Only the status is printed, since a byte position has no meaning for a directory.
  Fact(AREA, u"root_get_position", u"%r", root->GetPosition(root, &position));
  FILE_HOLDER parent;
  // The holder closes the handle if the firmware does let the root's parent be opened.
  Fact(AREA, u"open_dotdot_at_root", u"%r", OpenIn(root, u"..", READ, 0, &parent));
}

VOID ProbeVolumeInfo(EFI_FILE_PROTOCOL* Root) {
  EFI_STATUS status = EFI_SUCCESS;
  CHAR16 quoted[128];
  PoolHolder<EFI_FILE_SYSTEM_INFO> system(
      static_cast<EFI_FILE_SYSTEM_INFO*>(ReadInfo(Root, EFI_FILE_SYSTEM_INFO_ID, &status)));
  // Printed at once because the label read below reuses status.
  Fact(AREA, u"system_info", u"%r", status);
  if (system) {
    Fact(AREA, u"system_info_block_size_nonzero", u"%s", YesNo(system->BlockSize > 0));
    Fact(AREA, u"system_info_read_only", u"%u", UINT32(system->ReadOnly));
    Fact(AREA, u"system_info_label", u"%s", QuoteText(system->VolumeLabel, quoted, sizeof(quoted)));
  }
  PoolHolder<EFI_FILE_SYSTEM_VOLUME_LABEL> label(static_cast<EFI_FILE_SYSTEM_VOLUME_LABEL*>(
      ReadInfo(Root, EFI_FILE_SYSTEM_VOLUME_LABEL_ID, &status)));
  if (label)
    Fact(AREA, u"volume_label", u"%r %s", status,
         QuoteText(label->VolumeLabel, quoted, sizeof(quoted)));
  else
    Fact(AREA, u"volume_label", u"%r", status);
}

// A new label through the file-system information record and through the label record, each
// read back; the label the volume had is put back after.
VOID ProbeLabelChange(EFI_FILE_PROTOCOL* Root) {
  // Kept until the end of the function, as the old label is restored from it. If it can't be read,
  // nothing on the volume is changed.
  PoolHolder<EFI_FILE_SYSTEM_INFO> before(
      static_cast<EFI_FILE_SYSTEM_INFO*>(ReadInfo(Root, EFI_FILE_SYSTEM_INFO_ID)));
  if (!before) return;
  constexpr CHAR16 NEW_LABEL[] = u"PROBE";
  // The fixed part plus the label with its terminating zero: "PROBE" takes 6 CHAR16, 12 bytes.
  const UINTN size = SIZE_OF_EFI_FILE_SYSTEM_INFO + sizeof(NEW_LABEL);
  PoolHolder<EFI_FILE_SYSTEM_INFO> wanted(
      static_cast<EFI_FILE_SYSTEM_INFO*>(PoolAllocateZeroed(size)));
  if (!wanted) return;
  // Copying the fixed part carries over the volume's own values, so only the label differs. It
  // also brings the old Size, which is why Size is set after the copy.
  CopyBytes(wanted.Get(), before.Get(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  CopyBytes(wanted->VolumeLabel, NEW_LABEL, sizeof(NEW_LABEL));
  wanted->Size = size;
  CHAR16 quoted[128];
  EFI_STATUS status = Root->SetInfo(Root, &EFI_FILE_SYSTEM_INFO_ID, size, wanted.Get());
  PoolHolder<EFI_FILE_SYSTEM_INFO> after(
      static_cast<EFI_FILE_SYSTEM_INFO*>(ReadInfo(Root, EFI_FILE_SYSTEM_INFO_ID)));
  Fact(AREA, u"set_system_info_label", u"%r label=%s", status,
       after ? QuoteText(after->VolumeLabel, quoted, sizeof(quoted)) : u"-");
  // Differs from the first label, so reading it back shows that this call, and not the one before,
  // made the change.
  constexpr CHAR16 OTHER_LABEL[] = u"PROBE2";
  // This record is nothing but the text, so the string is passed as it is, with its terminating
  // zero in the size.
  status = Root->SetInfo(Root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, sizeof(OTHER_LABEL), OTHER_LABEL);
  PoolHolder<EFI_FILE_SYSTEM_VOLUME_LABEL> label(
      static_cast<EFI_FILE_SYSTEM_VOLUME_LABEL*>(ReadInfo(Root, EFI_FILE_SYSTEM_VOLUME_LABEL_ID)));
  Fact(AREA, u"set_volume_label", u"%r label=%s", status,
       label ? QuoteText(label->VolumeLabel, quoted, sizeof(quoted)) : u"-");
  Root->SetInfo(Root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, WideSizeBytes(before->VolumeLabel),
                before->VolumeLabel);
}

// \probe-scratch with Alpha.txt, beta.TXT and Sub.
bool MakeScratch(VOLUME* Volume) {
  EFI_FILE_PROTOCOL* root = Volume->Root.Get();
  // Clears what an interrupted run may have left, so that the listing and the create facts start
  // from an empty directory. The usual failure, that nothing is there, is ignored.
  DeleteTree(root, SCRATCH, 0);
  EFI_STATUS status = OpenIn(root, SCRATCH, CREATE, EFI_FILE_DIRECTORY, &Volume->Scratch);
  Fact(AREA, u"create_directory", u"%r", status);
  if (EFI_ERROR(status)) return false;
  EFI_FILE_PROTOCOL* scratch = Volume->Scratch.Get();
  // These handles close on return and later steps open the files afresh; only the scratch
  // directory stays open, in Volume.
  FILE_HOLDER alpha, beta, sub;
  status = OpenIn(scratch, u"Alpha.txt", CREATE, 0, &alpha);
  if (!EFI_ERROR(status)) status = WriteText(alpha.Get(), "alpha");
  Fact(AREA, u"create_file", u"%r", status);
  Fact(AREA, u"create_second_file", u"%r", OpenIn(scratch, u"beta.TXT", CREATE, 0, &beta));
  Fact(AREA, u"create_subdirectory", u"%r",
       OpenIn(scratch, u"Sub", CREATE, EFI_FILE_DIRECTORY, &sub));
  // Read after the write, so the size should show the 5 bytes of "alpha".
  PoolHolder<EFI_FILE_INFO> info(alpha ? ReadFileInfo(alpha.Get()) : nullptr);
  if (info)
    Fact(AREA, u"new_file_info", u"size=%lu attribute=0x%lX", info->FileSize, info->Attribute);
  info.Reset(sub ? ReadFileInfo(sub.Get()) : nullptr);
  if (info)
    Fact(AREA, u"new_directory_info", u"size=%lu attribute=0x%lX", info->FileSize, info->Attribute);
  return true;
}

VOID ProbeListing(VOLUME* Volume) {
  EFI_FILE_PROTOCOL* scratch = Volume->Scratch.Get();
  TEXT_LIST names;
  ListDirectory(scratch, &names);
  Fact(AREA, u"listing", u"%s", names.Text);
  FILE_HOLDER sub;
  if (!EFI_ERROR(OpenIn(scratch, u"Sub", READ, 0, &sub))) {
    TEXT_LIST sub_names;
    ListDirectory(sub.Get(), &sub_names);
    Fact(AREA, u"sub_listing", u"%s", sub_names.Text);
  }

  // Rewinding: the first entry again.
  UINT8 buffer[ENTRY_BUFFER_BYTES];
  CHAR16 first[64] = {0};
  scratch->SetPosition(scratch, 0);
  if (ReadEntry(scratch, buffer)) WideCopyN(first, EntryName(buffer), 63);
  // Reads to the end so that the rewind below has something to undo.
  while (ReadEntry(scratch, buffer)) {
  }
  EFI_STATUS status = scratch->SetPosition(scratch, 0);
  // Compares with the name saved before, so a SetPosition that reports success without moving
  // shows as same_first=no.
  bool same = ReadEntry(scratch, buffer) && WideCompare(EntryName(buffer), first) == 0;
  Fact(AREA, u"directory_rewind", u"%r same_first=%s", status, YesNo(same));
  Fact(AREA, u"directory_set_position_nonzero", u"%r", scratch->SetPosition(scratch, 1));
  UINT64 position = 0;
  Fact(AREA, u"directory_get_position", u"%r", scratch->GetPosition(scratch, &position));
  // Puts the position back on the first entry whatever the call with 1 did, so the short read
  // below has an entry to return.
  scratch->SetPosition(scratch, 0);
  // One byte can't hold an entry. The size printed afterwards shows whether the firmware reports
  // how much it needs.
  UINTN size = 1;
  status = scratch->Read(scratch, &size, buffer);
  Fact(AREA, u"directory_read_small_buffer", u"%r size=%u", status, size);
  size = 4;
  Fact(AREA, u"directory_write", u"%r", scratch->Write(scratch, &size, "data"));
}

VOID ProbeNames(VOLUME* Volume) {
  EFI_FILE_PROTOCOL* root = Volume->Root.Get();
  EFI_FILE_PROTOCOL* scratch = Volume->Scratch.Get();
  CHAR16 quoted[128];
  // Used for two opens in turn; the second closes the first handle and leaves the holder on Sub,
  // the starting point for the relative paths below.
  FILE_HOLDER file;
  EFI_STATUS status = OpenIn(scratch, u"ALPHA.TXT", READ, 0, &file);
  PoolHolder<EFI_FILE_INFO> info(file ? ReadFileInfo(file.Get()) : nullptr);
  Fact(AREA, u"open_other_case", u"%r name=%s", status,
       info ? QuoteText(info->FileName, quoted, sizeof(quoted)) : u"-");
  status = OpenIn(root, u"probe-scratch\\Sub", READ, 0, &file);
  info.Reset(file ? ReadFileInfo(file.Get()) : nullptr);
  Fact(AREA, u"open_nested_path", u"%r name=%s", status,
       info ? QuoteText(info->FileName, quoted, sizeof(quoted)) : u"-");
  FILE_HOLDER other;
  if (file) {
    // The leading backslash makes the path start at the volume's root even though the handle is
    // Sub.
    Fact(AREA, u"open_absolute_from_subdirectory", u"%r",
         OpenIn(file.Get(), u"\\probe-scratch\\Alpha.txt", READ, 0, &other));
    // Goes up from Sub into the scratch directory. It has to run before the rename below, after
    // which beta.TXT is gone.
    Fact(AREA, u"open_parent_relative", u"%r",
         OpenIn(file.Get(), u"..\\beta.TXT", READ, 0, &other));
  }
  Fact(AREA, u"open_absent", u"%r", OpenIn(scratch, u"absent.txt", READ, 0, &other));
  // UEFI allows read, read with write, and read with write and create; write alone is none of
  // these.
  Fact(AREA, u"open_write_without_read", u"%r",
       OpenIn(scratch, u"Alpha.txt", EFI_FILE_MODE_WRITE, 0, &other));

  FILE_HOLDER beta;
  status = OpenIn(scratch, u"beta.TXT", READ_WRITE, 0, &beta);
  info.Reset(beta ? ReadFileInfo(beta.Get()) : nullptr);
  if (info) {
    // A rename is a SetInfo whose FileName differs from the current one. It needs a record of its
    // own because the one read has room only for the old name: "beta.TXT" takes 9 CHAR16 with its
    // zero, "Gamma.txt" takes 10.
    const CHAR16 new_name[] = u"Gamma.txt";
    const UINTN size = SIZE_OF_EFI_FILE_INFO + sizeof(new_name);
    PoolHolder<EFI_FILE_INFO> renamed(static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(size)));
    if (renamed) {
      // SetInfo takes attributes, times and file size from the record as well, so they are copied
      // to leave only the name changed.
      CopyBytes(renamed.Get(), info.Get(), SIZE_OF_EFI_FILE_INFO);
      renamed->Size = size;
      WideCopy(renamed->FileName, new_name);
      status = beta->SetInfo(beta.Get(), &EFI_FILE_INFO_ID, size, renamed.Get());
      // Closed before the listing, so the directory is read with no handle open on the renamed
      // file.
      beta.Close();
      TEXT_LIST names;
      ListDirectory(scratch, &names);
      Fact(AREA, u"rename", u"%r listing=%s", status, names.Text);
    }
  }
}

VOID ProbePositions(EFI_FILE_PROTOCOL* Scratch) {
  FILE_HOLDER file;
  if (EFI_ERROR(OpenIn(Scratch, u"Alpha.txt", READ_WRITE, 0, &file))) return;
  // Alpha.txt holds 5 bytes, so position 100 lies past its end. Writing 3 bytes there should give
  // a size of 103, with bytes 5 to 99 never written.
  EFI_STATUS status = file->SetPosition(file.Get(), 100);
  UINTN size = 3;
  if (!EFI_ERROR(status)) status = file->Write(file.Get(), &size, "xyz");
  Fact(AREA, u"write_after_gap", u"%r size=%lu", status, FileSizeOf(file.Get()));
  // The gap is 100 - 5 = 95 bytes long.
  UINT8 gap[95];
  size = sizeof(gap);
  file->SetPosition(file.Get(), 5);
  status = file->Read(file.Get(), &size, gap);
  // A short read counts as a failure, so the answer is yes only when all 95 bytes came back and
  // are zero.
  bool zero = size == sizeof(gap);
  for (UINTN i = 0; zero && i < size; ++i) zero = gap[i] == 0;
  Fact(AREA, u"gap_reads_zero", u"%r %s", status, YesNo(zero));

  UINT64 position = 0;
  // In UEFI a position with all bits set means the end of the file, so GetPosition should then
  // give the file size, 103 after the write above.
  status = file->SetPosition(file.Get(), ~0ull);
  file->GetPosition(file.Get(), &position);
  Fact(AREA, u"set_position_end", u"%r position=%lu", status, position);
  UINT8 byte = 0;
  size = 1;
  status = file->Read(file.Get(), &size, &byte);
  Fact(AREA, u"read_at_end", u"%r size=%u", status, size);
  // Past the 103 bytes, to tell reading beyond the end from reading exactly at it.
  file->SetPosition(file.Get(), 200);
  size = 1;
  status = file->Read(file.Get(), &size, &byte);
  Fact(AREA, u"read_past_end", u"%r size=%u", status, size);
  Fact(AREA, u"flush", u"%r", file->Flush(file.Get()));
}

VOID ProbeAttributes(EFI_FILE_PROTOCOL* Scratch) {
  // Opened for writing before the bit is set and kept open throughout, so the attribute can be
  // cleared through this handle even if the firmware refuses new opens for writing.
  FILE_HOLDER locked;
  if (EFI_ERROR(OpenIn(Scratch, u"Locked.txt", CREATE, 0, &locked))) return;
  PoolHolder<EFI_FILE_INFO> info(ReadFileInfo(locked.Get()));
  if (!info) return;
  info->Attribute |= EFI_FILE_READ_ONLY;
  EFI_STATUS status =
      locked->SetInfo(locked.Get(), &EFI_FILE_INFO_ID, UINTN(info->Size), info.Get());
  // Read back from the firmware, because a success status alone doesn't show that the bit was
  // stored.
  PoolHolder<EFI_FILE_INFO> after(ReadFileInfo(locked.Get()));
  Fact(AREA, u"set_read_only", u"%r attribute=0x%lX", status, after ? after->Attribute : 0ull);
  FILE_HOLDER other;
  Fact(AREA, u"open_read_only_for_write", u"%r",
       OpenIn(Scratch, u"Locked.txt", READ_WRITE, 0, &other));
  Fact(AREA, u"open_read_only_for_read", u"%r", OpenIn(Scratch, u"Locked.txt", READ, 0, &other));
  // Lets go of the second handle on the file before its attribute changes again.
  other.Close();
  // The same record is used again, so the file goes back to the attributes it had at creation.
  info->Attribute &= ~EFI_FILE_READ_ONLY;
  status = locked->SetInfo(locked.Get(), &EFI_FILE_INFO_ID, UINTN(info->Size), info.Get());
  Fact(AREA, u"clear_read_only", u"%r", status);
}

VOID ProbeDeletion(VOLUME* Volume) {
  EFI_FILE_PROTOCOL* scratch = Volume->Scratch.Get();
  FILE_HOLDER inner, sub;
  OpenIn(scratch, u"Sub\\inner.txt", CREATE, 0, &inner);
  // Closed before Sub is deleted, so that a refusal comes from the directory's contents and not
  // from an open file in it.
  inner.Close();
  EFI_STATUS status = OpenIn(scratch, u"Sub", READ_WRITE, 0, &sub);
  // A refused deletion returns the warning EFI_WARN_DELETE_FAILURE, which EFI_ERROR doesn't count
  // as an error. Opening the name again below shows what really happened.
  if (!EFI_ERROR(status)) status = sub.Delete();
  FILE_HOLDER still;
  Fact(AREA, u"delete_non_empty_directory", u"%r still_there=%s", status,
       YesNo(!EFI_ERROR(OpenIn(scratch, u"Sub", READ, 0, &still))));
  still.Close();
  FILE_HOLDER file;
  status = OpenIn(scratch, u"Alpha.txt", READ_WRITE, 0, &file);
  if (!EFI_ERROR(status)) status = file.Delete();
  Fact(AREA, u"delete_file", u"%r still_there=%s", status,
       YesNo(!EFI_ERROR(OpenIn(scratch, u"Alpha.txt", READ, 0, &still))));
  still.Close();

  // The directory's own handle is closed first, so that it can't stand in the way of its removal.
  Volume->Scratch.Close();
  EFI_FILE_PROTOCOL* root = Volume->Root.Get();
  DeleteTree(root, SCRATCH, 0);
  // Here a failed open is the good outcome: the directory is gone.
  Fact(AREA, u"cleaned_up", u"%s", YesNo(EFI_ERROR(OpenIn(root, SCRATCH, READ, 0, &still))));
}

}  // namespace

VOID ProbeFiles() {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = ProbeLoadedImage();
  // Stays null both without a loaded image and when the device has no file system, so one test
  // below covers the two.
  VOID* found = nullptr;
  if (loaded)
    gBS->HandleProtocol(loaded->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &found);
  auto* file_system = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(found);
  Fact(AREA, u"boot_volume_file_system", u"%s", YesNo(file_system != nullptr));
  if (file_system == nullptr) return;
  // Its destructor closes whatever is still open on each return below.
  VOLUME volume;
  EFI_STATUS status = file_system->OpenVolume(file_system, volume.Root.Receive());
  Fact(AREA, u"open_volume", u"%r", status);
  if (EFI_ERROR(status)) return;

  ProbeRoot(&volume);
  ProbeVolumeInfo(volume.Root.Get());
  ProbeLabelChange(volume.Root.Get());
  if (!MakeScratch(&volume)) return;
  ProbeListing(&volume);
  ProbeNames(&volume);
  ProbePositions(volume.Scratch.Get());
  ProbeAttributes(volume.Scratch.Get());
  ProbeDeletion(&volume);
}
