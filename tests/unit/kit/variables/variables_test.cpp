#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/variables/variables.h"

namespace {

constexpr EFI_GUID VENDOR = {0xabcdef01, 0x2345, 0x6789, {1, 1, 2, 3, 5, 8, 13, 21}};

// One variable, "Var" under VENDOR, whose data may grow after a size probe (as another agent
// writing it would), a given number of times, or whose read may fail.
struct OneVariable {
  static inline std::string data;
  static inline UINT32 attributes;
  static inline int growths;
  static inline EFI_STATUS read_failure;
  static inline int calls;

  static EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attrs,
                                       UINTN* size, VOID* buffer) {
    ++calls;
    if (std::u16string(name) != u"Var" || *guid != VENDOR) return EFI_NOT_FOUND;
    if (*size < data.size()) {
      *size = data.size();
      if (growths > 0) {
        --growths;
        data.append(3, '+');
      }
      return EFI_BUFFER_TOO_SMALL;
    }
    if (read_failure != EFI_SUCCESS) return read_failure;
    std::memcpy(buffer, data.data(), data.size());
    *size = data.size();
    if (attrs) *attrs = attributes;
    return EFI_SUCCESS;
  }
};

class VariablesTest : public PoolCheckedTest {
 protected:
  VariablesTest() {
    saved = gRT->GetVariable;
    gRT->GetVariable = OneVariable::GetVariable;
    OneVariable::data = "value";
    OneVariable::attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
    OneVariable::growths = 0;
    OneVariable::read_failure = EFI_SUCCESS;
    OneVariable::calls = 0;
  }
  ~VariablesTest() override { gRT->GetVariable = saved; }

  EFI_GET_VARIABLE saved = nullptr;
};

TEST_F(VariablesTest, ReadsTheWholeVariableTerminated) {
  UINTN size = 0;
  UINT32 attributes = 0;
  auto* data = static_cast<char*>(ReadVariableAllocated(u"Var", VENDOR, &size, &attributes));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(std::memcmp(data, "value\0\0", 7), 0);  // two zero bytes follow the data
  PoolFree(data);
  // Size and attributes are optional.
  PoolFree(ReadVariableAllocated(u"Var", VENDOR, nullptr, nullptr));
}

TEST_F(VariablesTest, AnOddSizedTextStillEndsInAWholeCharacter) {
  OneVariable::data = std::string("a\0b", 3);  // one and a half UCS-2 characters
  UINTN size = 0;
  auto* text = static_cast<CHAR16*>(ReadVariableAllocated(u"Var", VENDOR, &size, nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(text[1], u'b');  // the half character reads with a zero high byte
  EXPECT_EQ(text[2], 0);     // and a whole terminator follows, inside the block
  PoolFree(text);
}

TEST_F(VariablesTest, FollowsAVariableThatGrows) {
  OneVariable::growths = 1;
  UINTN size = 0;
  VOID* data = ReadVariableAllocated(u"Var", VENDOR, &size, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "value+++");
  PoolFree(data);
}

TEST_F(VariablesTest, MissingOrFailingReadsGiveNull) {
  struct Row {
    const char* name;
    const CHAR16* variable;
    const EFI_GUID* guid;
    int growths;
    EFI_STATUS read_failure;
  };
  const Row ROWS[] = {
      {"absent_name", u"Other", &VENDOR, 0, EFI_SUCCESS},
      {"other_guid", u"Var", &EFI_GLOBAL_VARIABLE, 0, EFI_SUCCESS},
      {"read_fails", u"Var", &VENDOR, 0, EFI_DEVICE_ERROR},
      {"keeps_growing", u"Var", &VENDOR, 1000, EFI_SUCCESS},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    OneVariable::data = "value";
    OneVariable::growths = row.growths;
    OneVariable::read_failure = row.read_failure;
    OneVariable::calls = 0;
    UINTN size = 99;
    EXPECT_EQ(ReadVariableAllocated(row.variable, *row.guid, &size, nullptr), nullptr);
    EXPECT_EQ(size, 99u);
    EXPECT_LE(OneVariable::calls, 4);  // the probe and a bounded number of reads
  }
  EXPECT_EQ(ReadVariableAllocated(nullptr, VENDOR, nullptr, nullptr), nullptr);
}

TEST_F(VariablesTest, GlobalVariablesUseTheGlobalGuid) {
  EXPECT_EQ(ReadGlobalVariable(u"Var"), nullptr);  // "Var" lives under VENDOR only
}

}  // namespace
