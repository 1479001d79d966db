// The HII database and string protocols: string packages with gaps, skips, duplicates, SCSU and
// two languages; string errors; listing, exporting, updating and removing lists; notifications;
// malformed package lists refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

using BYTES = std::vector<UINT8>;

// The two list GUIDs differ in the last digit of their first field, which is enough to make them
// separate lists. LIST_GUID also serves below as a GUID that no package carries.
constexpr EFI_GUID LIST_GUID = {0x3e1d0001, 0x7a7a, 0x4b4b, {0x90, 0x91, 1, 2, 3, 4, 5, 6}};
constexpr EFI_GUID OTHER_LIST_GUID = {0x3e1d0002, 0x7a7a, 0x4b4b, {0x90, 0x91, 1, 2, 3, 4, 5, 6}};
constexpr EFI_GUID PACKAGE_GUID = {0x3e1d0003, 0x7a7a, 0x4b4b, {0x90, 0x91, 1, 2, 3, 4, 5, 6}};

// ---- Package building ------------------------------------------------------------------------

BYTES Join(std::initializer_list<BYTES> parts) {
  // Parts are appended in order with no padding between them, so a field can sit at an odd offset,
  // as it does in the packed package formats. An empty part adds nothing.
  BYTES out;
  for (const BYTES& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// Low byte first, the order the package formats use: Word(300) gives 0x2C, 0x01.
BYTES Word(UINT16 value) { return {UINT8(value), UINT8(value >> 8)}; }
// Each UTF-16 unit is written low byte first and a zero unit ends the text, so u"F" becomes 46 00
// 00 00 and an empty text is just 00 00.
BYTES Units(const std::u16string& text) {
  BYTES out;
  for (char16_t unit : text) out.insert(out.end(), {UINT8(unit), UINT8(unit >> 8)});
  return Join({out, {0, 0}});
}

BYTES Ucs2(const std::u16string& text) { return Join({{EFI_HII_SIBT_STRING_UCS2}, Units(text)}); }
BYTES Ucs2Font(UINT8 font, const std::u16string& text) {
  return Join({{EFI_HII_SIBT_STRING_UCS2_FONT, font}, Units(text)});
}
// The count comes first as 16 bits, then each text with its own terminator. One block takes as
// many consecutive string ids as it has texts.
BYTES Ucs2Many(std::initializer_list<std::u16string> texts) {
  BYTES out = Join({{EFI_HII_SIBT_STRINGS_UCS2}, Word(UINT16(texts.size()))});
  for (const std::u16string& text : texts) out = Join({out, Units(text)});
  return out;
}
// The text is passed already encoded, since some samples need SCSU control bytes. The terminator
// is a single zero byte, unlike the two bytes that end a UCS-2 text.
BYTES Scsu(BYTES text) { return Join({{EFI_HII_SIBT_STRING_SCSU}, text, {0}}); }
// A skip block uses up ids without giving them strings. This form holds its count in one byte;
// Skip2 has 16 bits for longer gaps.
BYTES Skip1(UINT8 count) { return {EFI_HII_SIBT_SKIP1, count}; }
BYTES Skip2(UINT16 count) { return Join({{EFI_HII_SIBT_SKIP2}, Word(count)}); }
// The block takes an id of its own and names another id in the same package, whose text it shares
// when read.
BYTES Duplicate(UINT16 id) { return Join({{EFI_HII_SIBT_DUPLICATE}, Word(id)}); }
BYTES FontBlock(UINT8 id) {  // an EXT2 font definition named "F"
  // The body is the font id, a 16-bit size, four style bytes and the name: 1 + 2 + 4 + 4 = 11
  // bytes.
  BYTES body = Join({{id}, Word(16), {0, 0, 0, 0}, Units(u"F")});
  // The length of an extended block counts its own four leading bytes (block type, extended type
  // and the 16-bit length), so this one says 4 + 11 = 15. A reader that steps by this length lands
  // on the next block.
  return Join({{EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT}, Word(UINT16(4 + body.size())), body});
}
BYTES End() { return {EFI_HII_SIBT_END}; }

BYTES PackageHeader(UINT32 length, UINT8 type) {
  // Length and type share four bytes, so the header type does the packing and the result is copied
  // out as raw bytes. The length counts these four bytes too.
  EFI_HII_PACKAGE_HEADER header = EFI_HII_PACKAGE_HEADER::Make(length, type);
  BYTES out(4);
  std::memcpy(out.data(), &header, 4);
  return out;
}

BYTES StringPackage(const std::string& languages, const BYTES& blocks) {
  // The fixed part ends where the language text starts, and its fields stay zero until they are
  // patched below. The language has a variable length, so the full header size is known only after
  // it and its terminator are appended.
  BYTES header(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language));
  header.insert(header.end(), languages.begin(), languages.end());
  header.push_back(0);
  // HdrSize and StringInfoOffset get the same value, which puts the first string block straight
  // after the language. For "en-US" that is 46 + 6 = 52.
  UINT32 header_size = UINT32(header.size());
  std::memcpy(header.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize), &header_size, 4);
  std::memcpy(header.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset),
              &header_size, 4);
  // The package length covers header and blocks, so the common header can be made only now. It
  // overwrites the first four bytes, which were left zero for it.
  BYTES package = Join({header, blocks});
  BYTES length = PackageHeader(UINT32(package.size()), EFI_HII_PACKAGE_STRINGS);
  std::memcpy(package.data(), length.data(), 4);
  return package;
}

BYTES GuidPackage(const EFI_GUID& guid, const BYTES& data) {
  // The GUID follows the common header directly and the data follows the GUID. With three data
  // bytes the package length is 4 + 16 + 3 = 23.
  BYTES guid_bytes(sizeof guid);
  std::memcpy(guid_bytes.data(), &guid, sizeof guid);
  return Join({PackageHeader(UINT32(4 + 16 + data.size()), EFI_HII_PACKAGE_TYPE_GUID), guid_bytes,
               data});
}

// The end package is a bare header of four bytes. PackageList adds it itself, so callers leave it
// out of their packages.
BYTES EndPackage() { return PackageHeader(4, EFI_HII_PACKAGE_END); }

BYTES PackageList(const EFI_GUID& guid, std::initializer_list<BYTES> packages) {
  // Room for the list header is kept at the front and filled last, because its length counts the
  // header, the packages and the end package. One GUID package with three data bytes gives 20 + 23
  // + 4 = 47.
  BYTES out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  for (const BYTES& package : packages) out = Join({out, package});
  out = Join({out, EndPackage()});
  EFI_HII_PACKAGE_LIST_HEADER header{guid, UINT32(out.size())};
  std::memcpy(out.data(), &header, sizeof header);
  return out;
}

// The sample: English with every block form, French with one string.
BYTES SampleList() {
  // Ids count from 1 in each string package, so both languages have an id 1. The font block takes
  // no id, which is why "Fonted" follows 309 as 310. In the SCSU texts, 0x0E quotes one unit given
  // high byte first (20 AC is the euro sign), while 0x0F switches to two-byte units (04 1F) until
  // 0xE0 returns to single bytes for the '!'. Tests below rely on these numbers, so a block added
  // in the middle shifts them.
  return PackageList(
      LIST_GUID,
      {StringPackage("en-US", Join({Ucs2(u"One"),                            // 1
                                    Skip1(2),                                // 2, 3
                                    Ucs2Many({u"Four", u"Five"}),            // 4, 5
                                    Skip2(300),                              // 6 .. 305
                                    Scsu({'S', 'c', 's', 'u', ' ', 't'}),    // 306
                                    Duplicate(1),                            // 307
                                    Scsu({'c', 'a', 'f', 0xE9}),             // 308: window 0
                                    Scsu({0x0E, 0x20, 0xAC, '5'}),           // 309: quoted unit
                                    FontBlock(1), Ucs2Font(1, u"Fonted"),    // 310
                                    Scsu({0x0F, 0x04, 0x1F, 0xE0, '!'}),     // 311: Unicode mode
                                    Ucs2(u""),                               // 312
                                    End()})),
       StringPackage("fr-FR", Join({Ucs2(u"Un"), End()}))});
}

// Installs the HII protocols for each test and wraps their size-in, size-out calls, so that a test
// can compare plain strings, vectors and statuses.
class HiiTest : public CoreServicesTest {
 protected:
  // The base fixture must come first, since the HII protocols are installed into the boot services
  // it sets up. A failed ASSERT here keeps the test body from running with null protocol pointers.
  void SetUp() override {
    CoreServicesTest::SetUp();
    InstallHii();
    ASSERT_EQ(BootServices.LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr,
                                          reinterpret_cast<VOID**>(&database)),
              EFI_SUCCESS);
    ASSERT_EQ(BootServices.LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr,
                                          reinterpret_cast<VOID**>(&strings)),
              EFI_SUCCESS);
  }
  // Hands the raw bytes over as a package list and returns the status unjudged, so the tests for
  // malformed lists can use it too. Without a driver the list is added for a null driver handle.
  EFI_STATUS Add(const BYTES& list, EFI_HII_HANDLE* handle, EFI_HANDLE driver = nullptr) {
    return database->NewPackageList(
        database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), driver,
        handle);
  }
  // A failure is recorded but does not stop the test, which then goes on with whatever handle was
  // left, null at first.
  EFI_HII_HANDLE AddSample() {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Add(SampleList(), &handle), EFI_SUCCESS);
    return handle;
  }
  // Sizes are in bytes, not characters: the buffer offers 64 units as 128 bytes. On failure *text
  // is left as it was.
  EFI_STATUS GetString(EFI_HII_HANDLE list, const char* language, EFI_STRING_ID id,
                       std::u16string* text) {
    CHAR16 buffer[64];
    UINTN size = sizeof buffer;
    EFI_STATUS status = strings->GetString(strings, reinterpret_cast<const CHAR8*>(language),
                                            list, id, buffer, &size, nullptr);
    if (status == EFI_SUCCESS) {
      // The size handed back must count the text and its terminator in bytes, so "One" has to
      // report 8.
      EXPECT_EQ(size, (std::char_traits<char16_t>::length(buffer) + 1) * sizeof(CHAR16));
      *text = buffer;
    }
    return status;
  }
  // The result is one string with the tags separated by semicolons, in the order of the packages,
  // such as "en-US;fr-FR".
  std::string Languages(EFI_HII_HANDLE list) {
    char buffer[64];
    UINTN size = sizeof buffer;
    EXPECT_EQ(strings->GetLanguages(strings, list, reinterpret_cast<CHAR8*>(buffer), &size),
              EFI_SUCCESS);
    return buffer;
  }
  // There is room for eight handles, more than a test here adds. The status goes out through the
  // pointer, and a failed call gives an empty vector, so comparing the vector also catches a
  // failure.
  std::vector<EFI_HII_HANDLE> List(UINT8 type, const EFI_GUID* guid, EFI_STATUS* status) {
    EFI_HII_HANDLE handles[8];
    UINTN size = sizeof handles;
    *status = database->ListPackageLists(database, type, guid, &size, handles);
    if (*status != EFI_SUCCESS) return {};
    // The call has replaced the buffer size with the number of bytes it filled; dividing by the
    // handle size gives the count.
    return std::vector<EFI_HII_HANDLE>(handles, handles + size / sizeof(EFI_HII_HANDLE));
  }
  // Asks for the size first, then exports into a buffer of exactly that many bytes. Both calls
  // must agree on the size. A null handle exports the lists of the whole database.
  BYTES Export(EFI_HII_HANDLE handle) {
    UINTN size = 0;
    EXPECT_EQ(database->ExportPackageLists(database, handle, &size, nullptr),
              EFI_BUFFER_TOO_SMALL);
    BYTES out(size);
    EXPECT_EQ(database->ExportPackageLists(
                  database, handle, &size,
                  reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(out.data())),
              EFI_SUCCESS);
    EXPECT_EQ(size, out.size());
    return out;
  }

  // SetUp fills in both pointers. They are also passed as the first argument of every call, as
  // these protocols expect.
  EFI_HII_DATABASE_PROTOCOL* database = nullptr;
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
};

// ---- Strings ---------------------------------------------------------------------------------

TEST_F(HiiTest, GetStringReadsEveryBlockFormByLanguage) {
  EFI_HII_HANDLE list = AddSample();
  struct ROW {
    const char* language;
    EFI_STRING_ID id;
    EFI_STATUS expected;
    std::u16string text;
  };
  // The rows sit on the edges of each gap: 305 is the last skipped id and 306 the first string
  // after it, 312 is the last id and 313 is past the end. An empty string (312) succeeds, while a
  // skipped id is not found. A missing id in a known language gives EFI_NOT_FOUND; a language the
  // list lacks gives EFI_INVALID_LANGUAGE.
  const ROW rows[] = {
      {"en-US", 1, EFI_SUCCESS, u"One"},
      {"en-US", 2, EFI_NOT_FOUND, u""},  // skipped
      {"en-US", 3, EFI_NOT_FOUND, u""},
      {"en-US", 4, EFI_SUCCESS, u"Four"},
      {"en-US", 5, EFI_SUCCESS, u"Five"},
      {"en-US", 6, EFI_NOT_FOUND, u""},
      {"en-US", 305, EFI_NOT_FOUND, u""},
      {"en-US", 306, EFI_SUCCESS, u"Scsu t"},
      {"en-US", 307, EFI_SUCCESS, u"One"},
      {"en-US", 308, EFI_SUCCESS, u"caf\u00E9"},
      {"en-US", 309, EFI_SUCCESS, u"\u20AC5"},
      {"en-US", 310, EFI_SUCCESS, u"Fonted"},
      {"en-US", 311, EFI_SUCCESS, u"\u041F!"},
      {"en-US", 312, EFI_SUCCESS, u""},
      {"en-US", 313, EFI_NOT_FOUND, u""},
      {"en-US", 0, EFI_NOT_FOUND, u""},
      {"EN-us", 1, EFI_SUCCESS, u"One"},  // tags do not depend on case
      {"fr-FR", 1, EFI_SUCCESS, u"Un"},
      {"fr-FR", 4, EFI_NOT_FOUND, u""},
      {"de-DE", 1, EFI_INVALID_LANGUAGE, u""},
      {"en", 1, EFI_INVALID_LANGUAGE, u""},  // not a prefix match
      {"en-US-x", 1, EFI_INVALID_LANGUAGE, u""},
  };
  // The text is compared only for rows that expect success, since the helper leaves it alone
  // otherwise.
  for (const ROW& row : rows) {
    SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.id));
    std::u16string text;
    EXPECT_EQ(GetString(list, row.language, row.id, &text), row.expected);
    if (row.expected == EFI_SUCCESS) EXPECT_EQ(text, row.text);
  }
}

TEST_F(HiiTest, GetStringErrorsAndSizeProbe) {
  EFI_HII_HANDLE list = AddSample();
  const CHAR8* english = reinterpret_cast<const CHAR8*>("en-US");
  // Eight units are 16 bytes, enough for the 10 bytes of "Four" with its terminator.
  CHAR16 buffer[8];
  UINTN size = 0;
  EXPECT_EQ(strings->GetString(strings, english, list, 4, nullptr, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 10u);  // "Four" and its terminator
  // One byte short is still too small, and the call must put the needed size back. The successful
  // call below uses that value without setting it again.
  size = 9;
  EXPECT_EQ(strings->GetString(strings, english, list, 4, buffer, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 10u);
  // The pointer starts out as something other than null, so the null checked below can only have
  // been written by the call. String 4 comes from a block that names no font.
  EFI_FONT_INFO* font = reinterpret_cast<EFI_FONT_INFO*>(buffer);
  EXPECT_EQ(strings->GetString(strings, english, list, 4, buffer, &size, &font), EFI_SUCCESS);
  EXPECT_EQ(font, nullptr);

  struct ROW {
    const char* name;
    std::function<EFI_STATUS()> call;
    EFI_STATUS expected;
  };
  // The address of a local variable serves as a handle that the database never gave out.
  int not_a_list = 0;
  // The calls are lambdas so that those needing a size can set it just before they run. They share
  // one variable, and a value left by an earlier call could otherwise cause the failure instead of
  // the argument under test.
  const ROW rows[] = {
      {"NULL language",
       [&] {
         size = sizeof buffer;
         return strings->GetString(strings, nullptr, list, 1, buffer, &size, nullptr);
       },
       EFI_INVALID_PARAMETER},
      {"NULL size", [&] { return strings->GetString(strings, english, list, 1, buffer, nullptr, nullptr); },
       EFI_INVALID_PARAMETER},
      {"NULL buffer with a size",
       [&] {
         size = sizeof buffer;
         return strings->GetString(strings, english, list, 1, nullptr, &size, nullptr);
       },
       EFI_INVALID_PARAMETER},
      {"unknown list",
       [&] {
         size = sizeof buffer;
         return strings->GetString(strings, english, &not_a_list, 1, buffer, &size, nullptr);
       },
       EFI_NOT_FOUND},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
}

TEST_F(HiiTest, LanguagesAndSecondaryLanguages) {
  EFI_HII_HANDLE list = AddSample();
  // The probe with no buffer reports the bytes needed, terminator included: 12 for "en-US;fr-FR".
  UINTN size = 0;
  EXPECT_EQ(strings->GetLanguages(strings, list, nullptr, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof("en-US;fr-FR"));
  EXPECT_EQ(Languages(list), "en-US;fr-FR");

  EFI_HII_HANDLE other = nullptr;
  // One package can name several languages: the first tag is its primary language and the others
  // are secondary. GetLanguages reports only the primary one.
  ASSERT_EQ(Add(PackageList(OTHER_LIST_GUID,
                            {StringPackage("en-US;en-GB;en-AU", Join({Ucs2(u"Hello"), End()}))}),
                &other),
            EFI_SUCCESS);
  EXPECT_EQ(Languages(other), "en-US");
  char secondary[32];
  // Four bytes are too few. The failed call replaces the size with the 12 bytes needed, and the
  // retry below depends on that.
  size = 4;
  const CHAR8* english = reinterpret_cast<const CHAR8*>("en-US");
  EXPECT_EQ(strings->GetSecondaryLanguages(strings, other, english,
                                            reinterpret_cast<CHAR8*>(secondary), &size),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof("en-GB;en-AU"));
  ASSERT_EQ(strings->GetSecondaryLanguages(strings, other, english,
                                            reinterpret_cast<CHAR8*>(secondary), &size),
            EFI_SUCCESS);
  EXPECT_STREQ(secondary, "en-GB;en-AU");
  // The size is made ample again so that only the language can be refused. "en-GB" is in the
  // package, but as a secondary language, and secondary languages are looked up by the primary.
  size = sizeof secondary;
  EXPECT_EQ(strings->GetSecondaryLanguages(strings, other,
                                            reinterpret_cast<const CHAR8*>("en-GB"),
                                            reinterpret_cast<CHAR8*>(secondary), &size),
            EFI_INVALID_LANGUAGE);
  std::u16string text;
  // The extra tags do not get in the way of finding the string by the primary language.
  EXPECT_EQ(GetString(other, "en-US", 1, &text), EFI_SUCCESS);
}

TEST_F(HiiTest, NewStringAndSetStringAreExportedAndReadBack) {
  EFI_HII_HANDLE list = AddSample();
  const CHAR8* english = reinterpret_cast<const CHAR8*>("en-US");
  EFI_STRING_ID id = 0;
  // The sample's ids end at 312, so the new English string gets 313.
  ASSERT_EQ(strings->NewString(strings, list, &id, english, nullptr, u"Added", nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(id, 313);
  EFI_STRING_ID german_id = 0;
  // A language new to the list also needs a string for its own name, and that string takes the
  // first free id. "Deutsch" therefore becomes 314 and "Eins" 315.
  ASSERT_EQ(strings->NewString(strings, list, &german_id,
                                reinterpret_cast<const CHAR8*>("de-DE"), u"Deutsch", u"Eins",
                                nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(german_id, 315) << "314 names the new language";
  EXPECT_EQ(Languages(list), "en-US;fr-FR;de-DE");
  // String 307 was stored as a duplicate of 1. It still reads "One" after this change, as the rows
  // below check, so setting a string must not alter the ids that copy it.
  ASSERT_EQ(strings->SetString(strings, list, 1, english, u"Uno", nullptr), EFI_SUCCESS);
  // SetString replaces strings that exist and does not fill gaps: id 2 is skipped in the sample.
  // An unknown language gives EFI_NOT_FOUND here, where GetString answers EFI_INVALID_LANGUAGE.
  EXPECT_EQ(strings->SetString(strings, list, 2, english, u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(strings->SetString(strings, list, 1, reinterpret_cast<const CHAR8*>("it-IT"), u"x",
                                nullptr),
            EFI_NOT_FOUND);
  EXPECT_EQ(strings->NewString(strings, list, &id, english, nullptr, nullptr, nullptr),
            EFI_INVALID_PARAMETER);

  // The changed packages export in a form that reads back the same.
  BYTES exported = Export(list);
  // The list has to go before its export is added again, because the same list GUID for the same
  // driver handle is refused while the first is registered.
  ASSERT_EQ(database->RemovePackageList(database, list), EFI_SUCCESS);
  EFI_HII_HANDLE again = nullptr;
  ASSERT_EQ(Add(exported, &again), EFI_SUCCESS);
  struct ROW {
    const char* language;
    EFI_STRING_ID id;
    std::u16string text;
  };
  // The rows cover changed, added and untouched strings, among them an SCSU text and one with a
  // font, to show that rewriting a package keeps its other ids and texts.
  const ROW rows[] = {{"en-US", 1, u"Uno"},       {"en-US", 307, u"One"},  {"en-US", 308, u"caf\u00E9"},
                      {"en-US", 310, u"Fonted"},  {"en-US", 313, u"Added"}, {"de-DE", 314, u"Deutsch"},
                      {"de-DE", 315, u"Eins"},    {"fr-FR", 1, u"Un"}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.id));
    std::u16string text;
    EXPECT_EQ(GetString(again, row.language, row.id, &text), EFI_SUCCESS);
    EXPECT_EQ(text, row.text);
  }
  std::u16string text;
  // Gaps survive the round trip as well. Id 313 went only into the English package, so French
  // still has nothing there.
  EXPECT_EQ(GetString(again, "en-US", 2, &text), EFI_NOT_FOUND);
  EXPECT_EQ(GetString(again, "fr-FR", 313, &text), EFI_NOT_FOUND);
}

// ---- The database ----------------------------------------------------------------------------

TEST_F(HiiTest, ListPackageListsByTypeAndGuidWithProbe) {
  // This local handle hides the fixture's string protocol pointer of the same name for the rest of
  // the test.
  EFI_HII_HANDLE strings = AddSample();
  EFI_HII_HANDLE guided = nullptr;
  ASSERT_EQ(Add(PackageList(OTHER_LIST_GUID, {GuidPackage(PACKAGE_GUID, {1, 2, 3})}), &guided),
            EFI_SUCCESS);
  EXPECT_NE(strings, guided);

  UINTN size = 0;
  EXPECT_EQ(database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size,
                                        nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HII_HANDLE));
  // With room for one of two handles the call fails and reports the size for both, not the part
  // that would fit.
  size = sizeof(EFI_HII_HANDLE);
  EFI_HII_HANDLE one[1];
  EXPECT_EQ(database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, one),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HII_HANDLE));

  // This GUID identifies the sample list, but no GUID package carries it, so a search by package
  // GUID must not find it.
  const EFI_GUID unknown = LIST_GUID;
  struct ROW {
    const char* name;
    UINT8 type;
    const EFI_GUID* guid;
    EFI_STATUS expected;
    std::vector<EFI_HII_HANDLE> handles;
  };
  // A package GUID belongs with the GUID type alone: it is required there and refused for string
  // packages. Well-formed searches that match nothing give EFI_NOT_FOUND instead.
  const ROW rows[] = {
      {"all, in the order added", EFI_HII_PACKAGE_TYPE_ALL, nullptr, EFI_SUCCESS, {strings, guided}},
      {"string packages", EFI_HII_PACKAGE_STRINGS, nullptr, EFI_SUCCESS, {strings}},
      {"GUID packages of a GUID", EFI_HII_PACKAGE_TYPE_GUID, &PACKAGE_GUID, EFI_SUCCESS, {guided}},
      {"GUID packages of another GUID", EFI_HII_PACKAGE_TYPE_GUID, &unknown, EFI_NOT_FOUND, {}},
      {"forms", EFI_HII_PACKAGE_FORMS, nullptr, EFI_NOT_FOUND, {}},
      {"GUID packages without a GUID", EFI_HII_PACKAGE_TYPE_GUID, nullptr, EFI_INVALID_PARAMETER, {}},
      {"a GUID for another type", EFI_HII_PACKAGE_STRINGS, &PACKAGE_GUID, EFI_INVALID_PARAMETER, {}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_STATUS status;
    std::vector<EFI_HII_HANDLE> handles = List(row.type, row.guid, &status);
    EXPECT_EQ(status, row.expected);
    EXPECT_EQ(handles, row.handles);
  }
}

TEST_F(HiiTest, ExportRemoveAndDriverHandle) {
  BYTES guided = PackageList(OTHER_LIST_GUID, {GuidPackage(PACKAGE_GUID, {9, 8, 7}),
                                               PackageHeader(8, EFI_HII_PACKAGE_FORMS),
                                               BYTES{1, 2, 3, 4}});
  // The forms package above is 8 bytes: its header and 4 bytes that follow it in the list.
  EFI_HANDLE driver = NewHandle(PROTOCOL_A);
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(Add(guided, &handle, driver), EFI_SUCCESS);
  // The bytes must match exactly, including the forms package, whose four content bytes are
  // arbitrary here.
  EXPECT_EQ(Export(handle), guided) << "packages export as they came";
  EFI_HII_HANDLE second = AddSample();
  // A null handle puts the lists one after another, each complete with its own header and end
  // package, so the sizes simply add up.
  BYTES all = Export(nullptr);
  EXPECT_EQ(all.size(), guided.size() + Export(second).size());

  EFI_HANDLE found = nullptr;
  ASSERT_EQ(database->GetPackageListHandle(database, handle, &found), EFI_SUCCESS);
  EXPECT_EQ(found, driver);
  // A list is identified by its GUID together with the driver handle. The same bytes are refused
  // for the same driver but accepted for another one just below.
  EXPECT_EQ(Add(guided, &second, driver), EFI_INVALID_PARAMETER) << "registered twice";
  EFI_HII_HANDLE from_another_image = nullptr;
  EXPECT_EQ(Add(guided, &from_another_image, NewHandle(PROTOCOL_B)), EFI_SUCCESS);

  // Once removed, the handle is dead for every call, but the statuses differ: removing and
  // exporting give EFI_NOT_FOUND, while asking for the driver handle gives EFI_INVALID_PARAMETER.
  ASSERT_EQ(database->RemovePackageList(database, handle), EFI_SUCCESS);
  EXPECT_EQ(database->RemovePackageList(database, handle), EFI_NOT_FOUND);
  EXPECT_EQ(database->GetPackageListHandle(database, handle, &found), EFI_INVALID_PARAMETER);
  UINTN size = 0;
  EXPECT_EQ(database->ExportPackageLists(database, handle, &size, nullptr), EFI_NOT_FOUND);
}

TEST_F(HiiTest, UpdateReplacesPackagesOfTheSameType) {
  EFI_HII_HANDLE list = AddSample();
  // The update has one string package and one GUID package. The first replaces both string
  // packages of the sample, so French disappears along with English; the second is of a type the
  // list did not have and is simply added. The list keeps its handle.
  BYTES update = PackageList(LIST_GUID, {StringPackage("es-ES", Join({Ucs2(u"Uno"), End()})),
                                         GuidPackage(PACKAGE_GUID, {5})});
  ASSERT_EQ(database->UpdatePackageList(
                database, list, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(update.data())),
            EFI_SUCCESS);
  EXPECT_EQ(Languages(list), "es-ES");
  std::u16string text;
  EXPECT_EQ(GetString(list, "es-ES", 1, &text), EFI_SUCCESS);
  EXPECT_EQ(GetString(list, "en-US", 1, &text), EFI_INVALID_LANGUAGE);
  EFI_STATUS status;
  // The status needs no check of its own, as List returns an empty vector when the call fails.
  EXPECT_EQ(List(EFI_HII_PACKAGE_TYPE_GUID, &PACKAGE_GUID, &status), std::vector{list});
}

// What one notification said, kept so the test can check order and content after the calls are
// over.
struct NOTIFIED {
  UINT8 type;
  EFI_HII_HANDLE handle;
  EFI_HII_DATABASE_NOTIFY_TYPE kind;
};
// The callback's signature has no context argument, so the records go into a global. It outlives a
// single test, which is why the test clears it first.
std::vector<NOTIFIED> Notified;
// Checks that the type passed matches the one in the package header, then stores only the type,
// handle and kind. The package pointer is not kept beyond the call.
EFI_STATUS EFIAPI RecordNotify(UINT8 PackageType, const EFI_GUID*, const EFI_HII_PACKAGE_HEADER* Package,
                               EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  EXPECT_EQ(Package->Type(), PackageType);
  Notified.push_back({PackageType, Handle, NotifyType});
  return EFI_SUCCESS;
}

TEST_F(HiiTest, PackageNotifications) {
  Notified.clear();
  EFI_HANDLE notify = nullptr;
  ASSERT_EQ(database->RegisterPackageNotify(database, EFI_HII_PACKAGE_STRINGS, nullptr,
                                             RecordNotify,
                                             EFI_HII_DATABASE_NOTIFY_NEW_PACK |
                                                 EFI_HII_DATABASE_NOTIFY_REMOVE_PACK,
                                             &notify),
            EFI_SUCCESS);
  // Watching GUID packages requires a GUID. The refused call is given the same notify variable,
  // which must still hold the first registration when it is unregistered below.
  EXPECT_EQ(database->RegisterPackageNotify(database, EFI_HII_PACKAGE_TYPE_GUID, nullptr,
                                             RecordNotify, EFI_HII_DATABASE_NOTIFY_NEW_PACK,
                                             &notify),
            EFI_INVALID_PARAMETER);
  EFI_HII_HANDLE list = AddSample();  // two string packages
  EFI_HII_HANDLE guided = nullptr;
  ASSERT_EQ(Add(PackageList(OTHER_LIST_GUID, {GuidPackage(PACKAGE_GUID, {})}), &guided),
            EFI_SUCCESS);
  ASSERT_EQ(database->RemovePackageList(database, list), EFI_SUCCESS);
  // Two string packages added and the same two removed make 2 + 2 = 4. The GUID package adds none,
  // because the registration is for string packages.
  ASSERT_EQ(Notified.size(), 4u);
  EXPECT_EQ(Notified[0].kind, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  EXPECT_EQ(Notified[0].handle, list);
  EXPECT_EQ(Notified[3].kind, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  ASSERT_EQ(database->UnregisterPackageNotify(database, notify), EFI_SUCCESS);
  EXPECT_EQ(database->UnregisterPackageNotify(database, notify), EFI_NOT_FOUND);
  // The sample can be added again since its first copy was removed. The count staying at four
  // shows that the unregistered callback is no longer called.
  AddSample();
  EXPECT_EQ(Notified.size(), 4u);
}

TEST_F(HiiTest, KeyboardLayoutsAreNotKept) {
  // Each keyboard layout call answers EFI_NOT_FOUND, so a caller sees a database that has no
  // layouts.
  UINT16 length = 0;
  EXPECT_EQ(database->FindKeyboardLayouts(database, &length, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(database->GetKeyboardLayout(database, nullptr, &length, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(database->SetKeyboardLayout(database, &PACKAGE_GUID), EFI_NOT_FOUND);
}

TEST_F(HiiTest, MalformedPackageListsAreRefused) {
  // Takes the list by value, so the caller's good list stays intact and each row starts from the
  // same bytes.
  auto with_list_length = [](BYTES list, UINT32 length) {
    std::memcpy(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length, 4);
    return list;
  };
  // Overwrites bytes in a copy without changing its size. The offset and the value together must
  // stay inside the bytes given.
  auto patched = [](BYTES bytes, size_t offset, BYTES value) {
    std::copy(value.begin(), value.end(), bytes.begin() + offset);
    return bytes;
  };
  // A list that is valid in full: 20 bytes of list header, a 58-byte string package (52 of header,
  // 5 for "A", 1 for END) and the 4-byte end package, 82 in all.
  const BYTES good = PackageList(LIST_GUID, {StringPackage("en-US", Join({Ucs2(u"A"), End()}))});
  // Offsets into the good list: its first package starts at 20, and the first string block at 20 +
  // 46 + 6 = 72, where the 6 is "en-US" with its terminator.
  const size_t first = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  const size_t hdr_size = first + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize);
  const size_t blocks = first + offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + 6;
  struct ROW {
    const char* name;
    BYTES list;
  };
  // Each row breaks one rule. A package of length 0 would keep a walk from advancing. A header
  // size of 46 ends where the language should begin. The short EXT1 block claims 2 bytes although
  // its type, extended type and length already take 3. Skip2(0xFFFF) uses up ids 1 to 65535, so
  // the next string would need 65536, which does not fit a 16-bit id.
  const ROW rows[] = {
      {"list shorter than its header", with_list_length(good, 10)},
      {"list without an end package", with_list_length(good, UINT32(good.size() - 4))},
      {"package of length 0", patched(good, first, PackageHeader(0, EFI_HII_PACKAGE_FORMS))},
      {"package past the list", patched(good, first, PackageHeader(4096, EFI_HII_PACKAGE_FORMS))},
      {"string header past its package", patched(good, hdr_size, {0xFF, 0, 0, 0})},
      {"string header too short for a language", patched(good, hdr_size, {46, 0, 0, 0})},
      {"language not ended in its header",
       PackageList(LIST_GUID, {patched(StringPackage("en-US", End()),
                                       offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + 5, {'X'})})},
      {"empty language", PackageList(LIST_GUID, {StringPackage("", End())})},
      {"text past its package", PackageList(LIST_GUID, {StringPackage("en-US", {EFI_HII_SIBT_STRING_UCS2, 'A', 0})})},
      {"SCSU text past its package", PackageList(LIST_GUID, {StringPackage("en-US", {EFI_HII_SIBT_STRING_SCSU, 'A'})})},
      {"no END block", PackageList(LIST_GUID, {StringPackage("en-US", Ucs2(u"A"))})},
      {"unknown block", patched(good, blocks, {0x99})},
      {"extended block past its package",
       PackageList(LIST_GUID, {StringPackage("en-US", Join({{EFI_HII_SIBT_EXT2, 0x77}, Word(500), End()}))})},
      {"extended block shorter than its header",
       PackageList(LIST_GUID, {StringPackage("en-US", Join({{EFI_HII_SIBT_EXT1, 0x77, 2}, End()}))})},
      {"strings past the last id",
       PackageList(LIST_GUID, {StringPackage("en-US", Join({Skip2(0xFFFF), Ucs2(u"A"), End()}))})},
      {"GUID package shorter than its GUID",
       PackageList(LIST_GUID, {Join({PackageHeader(8, EFI_HII_PACKAGE_TYPE_GUID), {1, 2, 3, 4}})})},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Add(row.list, &handle), EFI_INVALID_PARAMETER);
  }
  EFI_STATUS status;
  // Only the status matters here. An empty database answers EFI_NOT_FOUND, so a list kept in spite
  // of its refusal would show up.
  List(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &status);
  EXPECT_EQ(status, EFI_NOT_FOUND) << "nothing malformed was added";
  EFI_HII_HANDLE handle = nullptr;
  // The control for the rows above: with the unpatched list accepted, the refusals come from the
  // patches and not from the way the list is built.
  EXPECT_EQ(Add(good, &handle), EFI_SUCCESS) << "the unpatched list is good";
  EXPECT_EQ(database->NewPackageList(database, nullptr, nullptr, &handle), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace hostfw::testing_support
