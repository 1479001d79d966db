// Variable services: attributes kept and checked, the size probe, deletion, enumeration under a
// GUID of the probe's own, and rewriting with other attributes. Every variable made here is
// deleted again.
#include "kit/memory/bytes.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

namespace {

// Creates a small set of variables, one per attribute combination, and reports how the firmware
// treats them as they are read, rewritten, listed and deleted. The steps share no state in memory:
// what links them is the variables in the firmware's store, so each step depends on what the
// earlier ones left there. ProbeVariables therefore fixes the order, with creation first and
// deletion after the last step that needs the variables. Statuses are reported as facts rather
// than judged, and a refused call doesn't stop the run.
constexpr const CHAR16* AREA = u"variables";
constexpr EFI_GUID PROBE_VARIABLE_GUID = {
    0x5e1f0c3a, 0x7b2d, 0x4e61, {0x9a, 0x41, 0x2c, 0x6d, 0x83, 0x10, 0x55, 0xe7}};
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT8 DATA[] = {0x11, 0x22, 0x33, 0x44, 0x55};

struct ROUND_TRIP {
  const CHAR16* Name;  // the fact and the variable
  UINT32 Attributes;
};

constexpr ROUND_TRIP RoundTrips[] = {
    {u"ProbeBs", BS},
    {u"ProbeBsRt", BS | RT},
    {u"ProbeNvBs", NV | BS},
    {u"ProbeNvBsRt", NV | BS | RT},
};

struct REFUSED_ATTRIBUTES {
  const CHAR16* Fact;
  UINT32 Attributes;
};

constexpr REFUSED_ATTRIBUTES RefusedAttributes[] = {
    {u"set_nv_without_bs", NV},
    {u"set_rt_without_bs", RT},
    {u"set_nv_rt_without_bs", NV | RT},
};

EFI_STATUS SetProbeVariable(const CHAR16* Name, UINT32 Attributes, UINTN Size, const VOID* Data) {
  return gRT->SetVariable(Name, &PROBE_VARIABLE_GUID, Attributes, Size, Data);
}

// A data size of zero is how SetVariable is asked to delete, so no data pointer is needed.
EFI_STATUS DeleteProbeVariable(const CHAR16* Name, UINT32 Attributes) {
  return SetProbeVariable(Name, Attributes, 0, nullptr);
}

// Deletes with the attributes the variable has now (some are rewritten on the way).
EFI_STATUS DeleteAsItIs(const CHAR16* Name, UINT32 Fallback) {
  UINT32 attributes = 0;
  UINTN size = 0;
  // With no room for data this call is expected to fail, but it may still fill in the attributes,
  // so its status is ignored. If they stay 0, as for an absent variable, the caller's fallback is
  // used. ProbeBsRt shows the need: created with 0x6, it has 0x7 if the firmware accepted the
  // later rewrite as non-volatile.
  gRT->GetVariable(Name, &PROBE_VARIABLE_GUID, &attributes, &size, nullptr);
  return DeleteProbeVariable(Name, attributes ? attributes : Fallback);
}

// "<status> attributes=0x.. size=N data=same|different" of a full read.
VOID ReportRead(const CHAR16* FactName, const CHAR16* Name, const UINT8* Expected,
                UINTN ExpectedSize) {
  // Larger than the longest value written here (8 bytes), which leaves room for a value that has
  // grown unexpectedly to be read and reported as different.
  UINT8 data[32];
  UINTN size = sizeof(data);
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(Name, &PROBE_VARIABLE_GUID, &attributes, &size, data);
  if (EFI_ERROR(status)) {
    Fact(AREA, FactName, u"%r", status);
    return;
  }
  // The size test comes first, so bytes are compared only when both lengths agree and the
  // comparison stays within Expected.
  const bool same = size == ExpectedSize && CompareBytes(data, Expected, size) == 0;
  Fact(AREA, FactName, u"%r attributes=0x%X size=%u data=%s", status, attributes, size,
       same ? u"same" : u"different");
}

VOID ProbeRoundTrips() {
  for (const ROUND_TRIP& trip : RoundTrips) {
    CHAR16 name[48];
    FormatWide(name, sizeof(name), u"set_%s", trip.Name);
    Fact(AREA, name, u"%r", SetProbeVariable(trip.Name, trip.Attributes, sizeof(DATA), DATA));
    FormatWide(name, sizeof(name), u"get_%s", trip.Name);
    ReportRead(name, trip.Name, DATA, sizeof(DATA));
  }
}

VOID ProbeSizeProbe() {
  UINTN size = 0;
  // A marker that is no valid result here: if it is still there after the call, the firmware left
  // the attributes alone while reporting that the buffer is too small.
  UINT32 attributes = 0xA5A5A5A5;
  EFI_STATUS status =
      gRT->GetVariable(u"ProbeBsRt", &PROBE_VARIABLE_GUID, &attributes, &size, nullptr);
  Fact(AREA, u"size_probe", u"%r size=%u attributes=%s", status, size,
       attributes == 0xA5A5A5A5  ? u"untouched"
       : attributes == (BS | RT) ? u"returned"
                                 : u"other");
  // Two bytes can't hold the five of DATA, so this tests a real but short buffer, where the call
  // above passed none. The size printed shows what the firmware says it needs.
  UINT8 small[2];
  size = sizeof(small);
  status = gRT->GetVariable(u"ProbeBsRt", &PROBE_VARIABLE_GUID, nullptr, &size, small);
  Fact(AREA, u"small_buffer", u"%r size=%u", status, size);
  size = 0;
  Fact(AREA, u"get_absent", u"%r",
       gRT->GetVariable(u"ProbeAbsent", &PROBE_VARIABLE_GUID, nullptr, &size, nullptr));
}

VOID ProbeRewrites() {
  // Same attributes, other data and size.
  const UINT8 longer[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight bytes replace five, so a length kept from the old value would show up as different.
  Fact(AREA, u"rewrite_same_attributes", u"%r",
       SetProbeVariable(u"ProbeBs", BS, sizeof(longer), longer));
  ReportRead(u"get_after_rewrite", u"ProbeBs", longer, sizeof(longer));
  // Other attributes on an existing variable.
  Fact(AREA, u"rewrite_other_attributes", u"%r",
       SetProbeVariable(u"ProbeBs", BS | RT, sizeof(DATA), DATA));
  // If the firmware refused the change, ProbeBs still holds the eight bytes written before, and
  // this reads size=8 data=different with the old attributes.
  ReportRead(u"get_after_other_attributes", u"ProbeBs", DATA, sizeof(DATA));
  // ProbeBsRt already holds DATA, so the bytes read the same whether or not this is accepted; the
  // attributes tell the cases apart, 0x7 if it became non-volatile and 0x6 if not.
  Fact(AREA, u"rewrite_volatile_as_nv", u"%r",
       SetProbeVariable(u"ProbeBsRt", NV | BS | RT, sizeof(DATA), DATA));
  ReportRead(u"get_after_volatile_as_nv", u"ProbeBsRt", DATA, sizeof(DATA));
  // Appending.
  const UINT8 tail[] = {0x66, 0x77};
  // The attributes given are those ProbeBsRt was created with. If the rewrite above was accepted
  // they no longer match the variable, so this result depends on that one. A successful append
  // gives 5 + 2 = 7 bytes.
  Fact(AREA, u"append", u"%r",
       SetProbeVariable(u"ProbeBsRt", BS | RT | EFI_VARIABLE_APPEND_WRITE, sizeof(tail), tail));
  const UINT8 appended[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  ReportRead(u"get_after_append", u"ProbeBsRt", appended, sizeof(appended));
}

VOID ProbeRefused() {
  for (const REFUSED_ATTRIBUTES& refused : RefusedAttributes) {
    Fact(AREA, refused.Fact, u"%r",
         SetProbeVariable(u"ProbeRefused", refused.Attributes, sizeof(DATA), DATA));
    // Clears up in case the firmware accepted the write, so that the next entry starts without the
    // variable and the enumeration doesn't list it. The status is dropped because there is
    // normally nothing to delete.
    DeleteAsItIs(u"ProbeRefused", refused.Attributes);
  }
}

// The probe's variables in the order GetNextVariableName gives them.
VOID ProbeEnumeration() {
  TEXT_LIST names;
  ClearList(&names);
  CHAR16 name[512] = {0};
  EFI_GUID guid = {};
  EFI_STATUS status = EFI_SUCCESS;
  UINTN steps = 0;
  // The name and GUID returned by one call are the starting point of the next, so neither may be
  // changed inside the loop. The limit ends the walk on firmware that never reports an end;
  // enumeration_end then shows success instead of an error.
  for (; steps < 4096; ++steps) {
    // Set anew each time, because the call overwrites it with the length of the name it returned.
    UINTN size = sizeof(name);
    status = gRT->GetNextVariableName(&size, name, &guid);
    if (EFI_ERROR(status)) break;
    if (guid == PROBE_VARIABLE_GUID) AppendToList(&names, name);
  }
  Fact(AREA, u"enumeration", u"%s", names.Text);
  Fact(AREA, u"enumeration_end", u"%r", status);

  // Room for the empty start name only: every first name is longer.
  CHAR16 start[1] = {0};
  UINTN size = sizeof(start);
  Fact(AREA, u"first_name_small_buffer", u"%r", gRT->GetNextVariableName(&size, start, &guid));
  CHAR16 absent[] = u"ProbeAbsent";
  guid = PROBE_VARIABLE_GUID;
  size = sizeof(name);
  Fact(AREA, u"next_of_absent", u"%r", gRT->GetNextVariableName(&size, absent, &guid));
}

VOID ProbeDeletion() {
  for (const ROUND_TRIP& trip : RoundTrips) {
    CHAR16 name[48];
    FormatWide(name, sizeof(name), u"delete_%s", trip.Name);
    Fact(AREA, name, u"%r", DeleteAsItIs(trip.Name, trip.Attributes));
    // With no buffer, the read works as a test of existence: a variable that is still there gives
    // a buffer-too-small status, a deleted one not found.
    UINTN size = 0;
    FormatWide(name, sizeof(name), u"get_deleted_%s", trip.Name);
    Fact(AREA, name, u"%r",
         gRT->GetVariable(trip.Name, &PROBE_VARIABLE_GUID, nullptr, &size, nullptr));
  }
  Fact(AREA, u"delete_absent", u"%r", DeleteProbeVariable(u"ProbeAbsent", BS));
}

// Only the statuses are reported, not the storage figures. The last query asks for non-volatile
// storage without boot-service access, the same combination that ProbeRefused tries when setting.
VOID ProbeQueryInfo() {
  UINT64 maximum_storage = 0, remaining = 0, maximum_variable = 0;
  EFI_STATUS status =
      gRT->QueryVariableInfo(NV | BS | RT, &maximum_storage, &remaining, &maximum_variable);
  Fact(AREA, u"query_info_nv", u"%r", status);
  status = gRT->QueryVariableInfo(BS, &maximum_storage, &remaining, &maximum_variable);
  Fact(AREA, u"query_info_bs", u"%r", status);
  Fact(AREA, u"query_info_no_bs", u"%r",
       gRT->QueryVariableInfo(NV, &maximum_storage, &remaining, &maximum_variable));
}

}  // namespace

VOID ProbeVariables() {
  // The size probe needs ProbeBsRt as first created, so it runs before the rewrites change it. The
  // enumeration comes before the deletion, while there are still variables to list.
  ProbeRoundTrips();
  ProbeSizeProbe();
  ProbeRewrites();
  ProbeRefused();
  ProbeEnumeration();
  ProbeDeletion();
  ProbeQueryInfo();
}
