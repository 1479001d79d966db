// HII database and string protocols: adding a string package built by the kit (with an id gap),
// reading strings and languages back, listing and removing the package list. NewString is never
// called: U-Boot's corrupts memory.
#include "kit/hii/hii_protocols.h"
#include "kit/hii/hii_strings.h"
#include "kit/hii/string_package.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "tests/images/probe/probe.h"

namespace {

// Adds a small string package list to the HII database, reads it back in several ways and prints
// each answer as a fact. ProbeHii first lets ProbeSkipBlocks add and remove a list of its own,
// then adds the main list, whose handle ProbeGetString, ProbeLanguages and ProbeList share. The
// main list must stay in place until those are done; it is removed last, and the old handle is
// then used once more to see how the firmware answers.
constexpr const CHAR16* AREA = u"hii";
constexpr EFI_GUID PROBE_PACKAGE_GUID = {
    0x8a3c1e27, 0x5b90, 0x4d1f, {0xa6, 0x2e, 0x71, 0x0c, 0x9d, 0x44, 0xb3, 0x58}};
// A database with more lists than this makes the listing fail for lack of space, and the facts
// then say ours=no.
constexpr UINTN MAX_LISTED_HANDLES = 256;

constexpr HII_STRING_ROW ProbeStrings[] = {
    {HII_LANGUAGE_NAME_ID, u"English"}, {2, u"two"}, {4, u"four"},  // 3 is the gap
};
constexpr HII_STRING_TABLE ProbeStringTable = MakeHiiStringTable(ProbeStrings);
static_assert(IsHiiStringTableOrdered(ProbeStringTable), "probe strings");

// BufferBytes is the size the firmware is told, not the real one. It must not go over 64, the
// bytes in ProbeGetString's text buffer.
struct GET_CASE {
  const CHAR16* Fact;
  const CHAR8* Language;
  EFI_STRING_ID Id;
  UINTN BufferBytes;
};

// In the small buffer case, 4 bytes hold two CHAR16 while "two" needs four with its zero, 8 bytes.
// The other cases have ample space, so their answers depend on id and language alone.
constexpr GET_CASE GetCases[] = {
    {u"get_present", "en-US", 2, 64},      {u"get_last", "en-US", 4, 64},
    {u"get_gap", "en-US", 3, 64},  // an empty string fills it
    {u"get_past_last", "en-US", 9, 64},    {u"get_other_language", "fr-FR", 2, 64},
    {u"get_language_prefix", "en", 2, 64}, {u"get_language_other_case", "EN-us", 2, 64},
    {u"get_small_buffer", "en-US", 2, 4},
};

EFI_HII_HANDLE AddProbePackages(EFI_HII_DATABASE_PROTOCOL* Database, HII_GAP_FILL Gaps,
                                const CHAR16* FactName) {
  // Freed on return although the handle lives on, because the database keeps its own copy of the
  // list. The image handle passed along is what ProbeList later expects back as the driver.
  PoolHolder<EFI_HII_PACKAGE_LIST_HEADER> list(
      BuildHiiStringPackageList(PROBE_PACKAGE_GUID, ProbeStringTable, Gaps, nullptr));
  EFI_HII_HANDLE handle = nullptr;
  EFI_STATUS status = list ? Database->NewPackageList(Database, list.Get(), gImageHandle, &handle)
                           : EFI_OUT_OF_RESOURCES;
  Fact(AREA, FactName, u"%r", status);
  return EFI_ERROR(status) ? nullptr : handle;
}

// The compact form of the gap, on its own: the rest of the area uses the form every firmware
// reads, so that its facts compare.
VOID ProbeSkipBlocks(EFI_HII_DATABASE_PROTOCOL* Database, EFI_HII_STRING_PROTOCOL* Strings) {
  EFI_HII_HANDLE handle =
      AddProbePackages(Database, HII_GAPS_AS_SKIP_BLOCKS, u"new_package_list_skip_blocks");
  if (handle == nullptr) return;
  struct SKIP_CASE {
    const CHAR16* Fact;
    EFI_STRING_ID Id;
  };
  constexpr SKIP_CASE cases[] = {{u"skip_blocks_get_gap", 3}, {u"skip_blocks_get_last", 4}};
  for (const SKIP_CASE& test : cases) {
    CHAR16 text[32] = {0}, quoted[80];
    UINTN size = sizeof(text);
    EFI_STATUS status = Strings->GetString(Strings, "en-US", handle, test.Id, text, &size, nullptr);
    Fact(AREA, test.Fact, u"%r %s", status,
         EFI_ERROR(status) ? u"-" : QuoteText(text, quoted, sizeof(quoted)));
  }
  // Both lists carry the same GUID, so this one goes before ProbeHii adds the next.
  Database->RemovePackageList(Database, handle);
}

VOID ProbeGetString(EFI_HII_STRING_PROTOCOL* Strings, EFI_HII_HANDLE Handle) {
  for (const GET_CASE& test : GetCases) {
    CHAR16 text[32] = {0};
    UINTN size = test.BufferBytes;
    EFI_STATUS status =
        Strings->GetString(Strings, test.Language, Handle, test.Id, text, &size, nullptr);
    CHAR16 quoted[80];
    // Tested before EFI_ERROR, which is true for this status too and would lose the size the
    // firmware asks for.
    if (status == EFI_BUFFER_TOO_SMALL)
      Fact(AREA, test.Fact, u"%r size=%u", status, size);
    else if (EFI_ERROR(status))
      Fact(AREA, test.Fact, u"%r", status);
    else
      Fact(AREA, test.Fact, u"%r %s size=%u", status, QuoteText(text, quoted, sizeof(quoted)),
           size);
  }
}

VOID ProbeLanguages(EFI_HII_STRING_PROTOCOL* Strings, EFI_HII_HANDLE Handle) {
  CHAR8 languages[64] = {0};
  // Size 0 asks only for the space needed, which the firmware should report in size.
  UINTN size = 0;
  EFI_STATUS status = Strings->GetLanguages(Strings, Handle, languages, &size);
  Fact(AREA, u"get_languages_size_probe", u"%r size=%u", status, size);
  // One byte is held back and stays zero, so the text ends even if the firmware fills all it was
  // given.
  size = sizeof(languages) - 1;
  status = Strings->GetLanguages(Strings, Handle, languages, &size);
  CHAR16 quoted[80];
  Fact(AREA, u"get_languages", u"%r %s", status, QuoteAscii(languages, quoted, sizeof(quoted)));
}

VOID ProbeList(EFI_HII_DATABASE_PROTOCOL* Database, EFI_HII_HANDLE Handle) {
  UINTN size = 0;
  EFI_STATUS status =
      Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr);
  Fact(AREA, u"list_size_probe", u"%r", status);
  EFI_HII_HANDLE handles[MAX_LISTED_HANDLES];
  // The call overwrites size with the bytes it used, so it is set again before each listing.
  size = sizeof(handles);
  status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles);
  bool found = false;
  // The size comes back in bytes and is divided to count handles. After an error the loop doesn't
  // run, as the array then holds nothing to compare.
  for (UINTN i = 0; !EFI_ERROR(status) && i < size / sizeof(handles[0]); ++i)
    found = found || handles[i] == Handle;
  Fact(AREA, u"list_all", u"%r ours=%s", status, YesNo(found));
  size = sizeof(handles);
  status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_STRINGS, nullptr, &size, handles);
  found = false;
  for (UINTN i = 0; !EFI_ERROR(status) && i < size / sizeof(handles[0]); ++i)
    found = found || handles[i] == Handle;
  Fact(AREA, u"list_strings", u"%r ours=%s", status, YesNo(found));
  // Starts as null, so a failed call prints ours=no.
  EFI_HANDLE driver = nullptr;
  status = Database->GetPackageListHandle(Database, Handle, &driver);
  Fact(AREA, u"driver_handle", u"%r ours=%s", status, YesNo(driver == gImageHandle));
}

}  // namespace

VOID ProbeHii() {
  EFI_HII_DATABASE_PROTOCOL* database = LocateHiiDatabase();
  EFI_HII_STRING_PROTOCOL* strings = LocateHiiString();
  Fact(AREA, u"database_protocol", u"%s", YesNo(database != nullptr));
  Fact(AREA, u"string_protocol", u"%s", YesNo(strings != nullptr));
  if (database == nullptr || strings == nullptr) return;
  ProbeSkipBlocks(database, strings);
  EFI_HII_HANDLE handle =
      AddProbePackages(database, HII_GAPS_AS_EMPTY_STRINGS, u"new_package_list_empty_strings");
  if (handle == nullptr) return;
  ProbeGetString(strings, handle);
  ProbeLanguages(strings, handle);
  ProbeList(database, handle);
  // Id 4 lies behind the gap, so the kit's reader has to get past it to find "four".
  PoolHolder<CHAR16> fetched(FetchHiiString(handle, 4, nullptr));
  CHAR16 quoted[80];
  Fact(AREA, u"kit_fetch", u"%s", QuoteText(fetched.Get(), quoted, sizeof(quoted)));
  Fact(AREA, u"remove_package_list", u"%r", database->RemovePackageList(database, handle));
  CHAR16 text[32];
  UINTN size = sizeof(text);
  // Id 2 belongs to the list just removed, so a success here would mean that the firmware still
  // answers for an old handle.
  Fact(AREA, u"get_after_remove", u"%r",
       strings->GetString(strings, "en-US", handle, 2, text, &size, nullptr));
}
