// Sorting of fixed-size elements and the three comparators: device paths by their text, texts
// without regard to case, and texts compared exactly.
#include "support/shell_layer/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "fixtures/path_fixture.h"
#include "fixtures/pool_checked_fixture.h"

namespace {

using BYTES = std::vector<std::uint8_t>;

// Counts the calls to CompareInts. A comparator is handed only the two element pointers, so the
// count has to live outside it.
int gComparisons = 0;
INT64 CompareInts(const VOID* First, const VOID* Second) {
  ++gComparisons;
  const int a = *static_cast<const int*>(First);
  const int b = *static_cast<const int*>(Second);
  // Comparing rather than subtracting keeps the sign right for values far apart, where a - b could
  // overflow an int.
  return a < b ? -1 : a > b ? 1 : 0;
}

class SortingTest : public PoolCheckedTest {
 protected:
  // GoogleTest builds a new fixture for each test, but the counter is a global that outlives them,
  // so it is set back to zero here.
  SortingTest() { gComparisons = 0; }
  FakePathFirmware fake{firmware};
};

TEST_F(SortingTest, ArraysSortAscendingWhateverTheirStartingOrder) {
  // 3000 elements, 0 to 2999, so that the sort also runs over an array far longer than the
  // hand-written rows; the reversed copy is built from this one.
  std::vector<int> sorted_run(3000);
  std::iota(sorted_run.begin(), sorted_run.end(), 0);
  std::vector<int> reversed_run(sorted_run.rbegin(), sorted_run.rend());
  struct ROW {
    const char* name;
    std::vector<int> values;
  } rows[] = {
      {"two out of order", {2, 1}},     {"mixed with duplicates", {5, 3, 9, 3, 0, -4, 5, 5, 1}},
      {"all equal", {7, 7, 7, 7}},      {"already sorted, long", sorted_run},
      {"reversed, long", reversed_run},
  };
  for (ROW& row : rows) {
    // std::sort on a copy taken before the call gives the reference. Equal ints look alike, so
    // this comparison says nothing about the order of equal elements.
    std::vector<int> expected = row.values;
    std::sort(expected.begin(), expected.end());
    SortElements(row.values.data(), row.values.size(), sizeof(int), CompareInts);
    EXPECT_EQ(row.values, expected) << row.name;
  }
}

TEST_F(SortingTest, TooFewElementsOrElementSizeZeroTouchAndAllocateNothing) {
  struct ROW {
    const char* name;
    UINT64 count;
    UINTN element_size;
  } rows[] = {
      {"no element", 0, sizeof(int)},
      {"one element", 1, sizeof(int)},
      {"element size 0", 3, 0},
  };
  for (const ROW& row : rows) {
    // Three values out of order in every row, even where the count passed is 0 or 1, so a sort
    // that ignored the count or the element size would show.
    std::vector<int> values = {3, 2, 1};
    // Read right before the call, so that a difference afterwards can only come from SortElements.
    const UINTN allocations = firmware.AllocationCount();
    SortElements(values.data(), row.count, row.element_size, CompareInts);
    EXPECT_EQ(values, (std::vector<int>{3, 2, 1})) << row.name;
    EXPECT_EQ(firmware.AllocationCount(), allocations) << row.name;
    // The counter is not reset between rows, so zero here means that no row so far has called the
    // comparator.
    EXPECT_EQ(gComparisons, 0) << row.name;
  }
}

TEST_F(SortingTest, WithoutRoomForACopyTheArrayIsSortedInPlace) {
  std::vector<int> values = {3, 1, 2};
  // With 0 allocations allowed, the next one already fails. SortElements reports no status here,
  // so the sorted array is the only sign that it coped.
  firmware.FailAllocationAfter(0);
  SortElements(values.data(), values.size(), sizeof(int), CompareInts);
  firmware.StopFailingAllocations();
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
}

// Sorted and reversed runs (a directory's listing) and equal keys, which keep their order.
TEST_F(SortingTest, SortsRunsOfAnyOrderAndKeepsEqualKeysInOrder) {
  std::vector<int> ascending, descending;
  for (int i = 0; i < 1000; ++i) {
    ascending.push_back(i);
    // Runs from 999 down to 0, the exact reverse of ascending, which therefore serves as the
    // expected result.
    descending.push_back(999 - i);
  }
  SortElements(descending.data(), descending.size(), sizeof(int), CompareInts);
  EXPECT_EQ(descending, ascending);
  // Keys in the high half, places in the low: only the keys are compared.
  std::vector<int> pairs = {0x20003, 0x10001, 0x20001, 0x10002, 0x20002};
  // The shift drops the place: 0x20003 has key 2 and place 3. The keys are only 1 and 2, so this
  // subtraction cannot overflow. A lambda without captures converts to a plain function pointer.
  SortElements(pairs.data(), pairs.size(), sizeof(int), [](const VOID* a, const VOID* b) -> INT64 {
    return (*static_cast<const int*>(a) >> 16) - (*static_cast<const int*>(b) >> 16);
  });
  // Within key 2 the places stay 3, 1, 2 as they came in; comparing whole numbers would have given
  // 1, 2, 3.
  EXPECT_EQ(pairs, (std::vector<int>{0x10001, 0x10002, 0x20003, 0x20001, 0x20002}));
}

TEST_F(SortingTest, DevicePathsSortByTheirTextWithoutRegardToCaseNullFirst) {
  // The variables are named for the place expected after sorting. Their device numbers 9, 2 and 1
  // run against the texts' 1, 2 and 3.
  const BYTES second = PATH_BUILDER().PciRoot().Pci(2).Bytes();
  const BYTES first = PATH_BUILDER().PciRoot().Pci(9).Bytes();
  const BYTES third = PATH_BUILDER().PciRoot().Pci(1).Bytes();
  // The pointers lead into the vectors' own storage, and the same addresses are the keys of
  // fake.texts, so the BYTES objects must stay alive and unchanged while the paths are in use.
  auto as_path = [](const BYTES& bytes) {
    return const_cast<EFI_DEVICE_PATH_PROTOCOL*>(
        reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data()));
  };
  // Texts decide, not bytes: the path with the highest device number sorts first here.
  fake.texts[first.data()] = u"PciRoot(0x0)/Pci(0x1,0x0)";
  // Written in another case on purpose: compared exactly, 'p' (0x70) comes after 'P' (0x50) and
  // this path would sort last instead of second.
  fake.texts[second.data()] = u"pciroot(0x0)/PCI(0x2,0x0)";
  fake.texts[third.data()] = u"PciRoot(0x0)/Pci(0x3,0x0)";
  std::vector<EFI_DEVICE_PATH_PROTOCOL*> paths = {as_path(third), as_path(second), nullptr,
                                                  as_path(first)};
  // The elements are themselves pointers, so the comparator receives the address of a pointer, not
  // the path itself.
  SortElements(paths.data(), paths.size(), sizeof(paths[0]), CompareDevicePathsAsText);
  EXPECT_EQ(paths, (std::vector<EFI_DEVICE_PATH_PROTOCOL*>{nullptr, as_path(first), as_path(second),
                                                           as_path(third)}));
}

TEST_F(SortingTest, DevicePathComparisonsHandleMissingPathsAndTexts) {
  const BYTES a_bytes = PATH_BUILDER().Pci(1).Bytes();
  const BYTES b_bytes = PATH_BUILDER().Pci(2).Bytes();
  const BYTES refused_bytes = PATH_BUILDER().Pci(3).Bytes();
  const EFI_DEVICE_PATH_PROTOCOL* a =
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(a_bytes.data());
  const EFI_DEVICE_PATH_PROTOCOL* b =
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(b_bytes.data());
  const EFI_DEVICE_PATH_PROTOCOL* refused =
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(refused_bytes.data());
  const EFI_DEVICE_PATH_PROTOCOL* none = nullptr;
  fake.texts[a] = u"VenHw(ABC)";
  fake.texts[b] = u"venhw(abc)";
  // This path gets no text, and the rows below expect it to rank as a NULL path does: before any
  // path that has one.
  fake.unconvertible.push_back(refused);
  struct ROW {
    const char* name;
    const EFI_DEVICE_PATH_PROTOCOL* first;
    const EFI_DEVICE_PATH_PROTOCOL* second;
    int sign;
  } rows[] = {
      {"both NULL", none, none, 0},
      {"NULL first", none, a, -1},
      {"NULL second", a, none, 1},
      {"texts equal but for case", a, b, 0},
      {"first without a text", refused, a, -1},
      {"second without a text", a, refused, 1},
  };
  for (const ROW& row : rows) {
    // Passes the addresses of the row's pointers, just as SortElements passes the addresses of
    // array elements.
    const INT64 result = CompareDevicePathsAsText(&row.first, &row.second);
    // Reduces the result to -1, 0 or 1, since only its sign matters to a caller.
    EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.name;
  }
}

TEST_F(SortingTest, WithoutATextConverterPathsStillHaveATotalOrder) {
  fake.offer_path_to_text = false;
  const BYTES short_bytes = PATH_BUILDER().Pci(1).Bytes();
  const BYTES long_bytes = PATH_BUILDER().Pci(1).Usb(2).Bytes();
  const BYTES other_bytes = PATH_BUILDER().Pci(2).Bytes();
  const auto* shorter = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(short_bytes.data());
  const auto* longer = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(long_bytes.data());
  const auto* other = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(other_bytes.data());
  // Equal bytes at another address: an order taken from the pointers would tell the two apart.
  const BYTES copy_bytes = short_bytes;
  const auto* copy = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(copy_bytes.data());
  EXPECT_EQ(CompareDevicePathsAsText(&shorter, &copy), 0);
  // The first pair begins with the same Pci(1) node and differs in length; the second has the same
  // shape and differs in the device number.
  for (auto pair : {std::make_pair(shorter, longer), std::make_pair(shorter, other)}) {
    const INT64 forward = CompareDevicePathsAsText(&pair.first, &pair.second);
    const INT64 backward = CompareDevicePathsAsText(&pair.second, &pair.first);
    EXPECT_NE(forward, 0);
    // Swapping the arguments must turn the sign: a negative forward result needs a positive
    // backward one, and a positive forward result must not meet another positive one.
    EXPECT_EQ(forward<0, backward> 0);
  }
  // Shows that the results above were reached without converting a path to text.
  EXPECT_EQ(fake.conversions, 0);
}

TEST_F(SortingTest, TextsCompareWithoutRegardToCaseOrExactly) {
  // The two signs part where case matters: "a" precedes "B" without case, but exactly 'a' (0x61)
  // follows 'B' (0x42). A text that begins another sorts before it, and a null text equals the
  // empty one.
  struct ROW {
    const CHAR16* first;
    const CHAR16* second;
    int no_case_sign;
    int exact_sign;
  } rows[] = {
      {u"-sfo", u"-SFO", 0, 1}, {u"abc", u"abc", 0, 0}, {u"a", u"B", -1, 1},
      {u"ab", u"abc", -1, -1},  {nullptr, u"", 0, 0},
  };
  auto sign = [](INT64 value) { return (value > 0) - (value < 0); };
  for (const ROW& row : rows) {
    EXPECT_EQ(sign(CompareTextNoCase(&row.first, &row.second)), row.no_case_sign)
        << NarrowText(row.first) << " " << NarrowText(row.second);
    EXPECT_EQ(sign(CompareTextExact(&row.first, &row.second)), row.exact_sign)
        << NarrowText(row.first) << " " << NarrowText(row.second);
  }
}

TEST_F(SortingTest, TextArraysSortByEitherComparator) {
  // Exact order follows the character codes, so both capitals (0x41, 0x42) come before both small
  // letters (0x61, 0x62).
  std::vector<const CHAR16*> exact = {u"b", u"B", u"a", u"A"};
  SortElements(exact.data(), exact.size(), sizeof(exact[0]), CompareTextExact);
  std::vector<std::string> got;
  // Converted to strings so that the check compares contents; comparing the arrays themselves
  // would compare pointers.
  for (const CHAR16* text : exact) got.push_back(NarrowText(text));
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "a", "b"}));

  std::vector<const CHAR16*> no_case = {u"fs1:", u"BLK0:", u"Fs0:"};
  SortElements(no_case.data(), no_case.size(), sizeof(no_case[0]), CompareTextNoCase);
  // got still holds the four texts of the first half and would otherwise be appended to.
  got.clear();
  for (const CHAR16* text : no_case) got.push_back(NarrowText(text));
  EXPECT_EQ(got, (std::vector<std::string>{"BLK0:", "Fs0:", "fs1:"}));
}

}  // namespace
