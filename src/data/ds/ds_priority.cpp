// CDS_Priority: the ds_priority container (parallel value and priority arrays scanned
// linearly) and the ds_priority_* built-ins.
#include <cstring>
#include <vector>

#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/error.h"

CDS_Priority::~CDS_Priority() {
  Clear();
  ds::DetachProxy(proxy);
}

void CDS_Priority::Add(const RValue& valueArg, const RValue& priorityArg) {
  if (count >= INT32_MAX - 32) return;
  RValue value(valueArg), priority(priorityArg);
  // Both arrays grow to count + 16 together; each is checked on its own, so a growth that fails
  // halfway never leaves the next add writing past the smaller block.
  const int64_t n = static_cast<int64_t>(count) + 16;
  if (count >= valueCapacity) {
    RValue* v = ds::ReallocValues(values, n);
    if (v == nullptr) return;
    values = v;
    valueCapacity = static_cast<int32_t>(n);
  }
  if (count >= priorityCapacity) {
    RValue* p = ds::ReallocValues(priorities, n);
    if (p == nullptr) return;
    priorities = p;
    priorityCapacity = static_cast<int32_t>(n);
  }
  ds::StoreScope scope(proxy, DS_TYPE_PRIORITY, this, &value, &priority);
  ds::StoreCopy(values[count], value);
  ds::StoreCopy(priorities[count], priority);
  ++count;
}

int32_t CDS_Priority::Best(bool max) const {
  if (count <= 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    int32_t c = ds::Compare(priorities[i], priorities[best]);
    if (max ? c > 0 : c < 0) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMax() const {
  int32_t b = Best(true);
  return b < 0 ? nullptr : &values[b];
}

RValue* CDS_Priority::FindMin() const {
  int32_t b = Best(false);
  return b < 0 ? nullptr : &values[b];
}

void CDS_Priority::RemoveAt(int32_t position) {
  values[position].Free();
  priorities[position].Free();
  int32_t last = count - 1;
  if (position != last) {
    // Raw moves: the last pair changes place, reference counts stay.
    memcpy(static_cast<void*>(&values[position]), &values[last], sizeof(RValue));
    memcpy(static_cast<void*>(&priorities[position]), &priorities[last], sizeof(RValue));
    values[last].kind = priorities[last].kind = VALUE_UNDEFINED;
    values[last].v64 = priorities[last].v64 = 0;
  }
  --count;
}

void CDS_Priority::DeleteMax(RValue& out) {
  RValue_SetReal(out, 0);
  int32_t b = Best(true);
  if (b < 0) return;
  out = values[b];
  RemoveAt(b);
}

void CDS_Priority::DeleteMin(RValue& out) {
  RValue_SetReal(out, 0);
  int32_t b = Best(false);
  if (b < 0) return;
  out = values[b];
  RemoveAt(b);
}

void CDS_Priority::DeleteValue(const RValue& value) {
  for (int32_t i = 0; i < count; ++i) {
    if (ds::Compare(values[i], value) == 0) {
      RemoveAt(i);
      return;
    }
  }
}

RValue* CDS_Priority::FindPriority(const RValue& value) const {
  for (int32_t i = 0; i < count; ++i) {
    if (ds::Compare(values[i], value) == 0) return &priorities[i];
  }
  return nullptr;
}

void CDS_Priority::ChangePriority(const RValue& valueArg, const RValue& priorityArg) {
  RValue value(valueArg), priority(priorityArg);
  for (int32_t i = 0; i < count; ++i) {
    if (ds::Compare(values[i], value) != 0) continue;
    priorities[i].Free();
    ds::StoreScope scope(proxy, DS_TYPE_PRIORITY, this, &value, &priority);
    priorities[i].CopyFrom(priority);
    return;
  }
}

void CDS_Priority::Clear() {
  count = 0;
  for (int32_t i = 0; i < valueCapacity; ++i)
    values[i].Free();
  for (int32_t i = 0; i < priorityCapacity; ++i)
    priorities[i].Free();
  ds::FreeValues(values);
  ds::FreeValues(priorities);
  values = priorities = nullptr;
  valueCapacity = priorityCapacity = 0;
  ds::DetachProxy(proxy);
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  if (proxy == nullptr && source->proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_PRIORITY, this);
  ds::DsRootScope root(proxy);
  auto copyArray = [](RValue*& dst, int32_t& dstCap, const RValue* src, int32_t srcCap) {
    for (int32_t i = srcCap; i < dstCap; ++i)
      dst[i].Free();
    if (srcCap != dstCap) {
      RValue* block = srcCap == 0 ? nullptr : ds::ReallocValues(dst, srcCap);
      if (srcCap == 0) ds::FreeValues(dst);
      if (srcCap != 0 && block == nullptr) return false;
      dst = block;
      dstCap = srcCap;
    }
    for (int32_t i = 0; i < dstCap; ++i)
      ds::StoreCopy(dst[i], src[i]);
    return true;
  };
  count = 0;
  if (!copyArray(values, valueCapacity, source->values, source->valueCapacity)) return;
  if (!copyArray(priorities, priorityCapacity, source->priorities, source->priorityCapacity))
    return;
  count = source->count;
}

void CDS_Priority::MarkValues() const {
  for (int32_t i = 0; i < valueCapacity; ++i)
    ds::MarkValue(values[i]);
  for (int32_t i = 0; i < priorityCapacity; ++i)
    ds::MarkValue(priorities[i]);
}

char* CDS_Priority::WriteText() const {
  return ds::WriteRecord(503, [this](CStream& s) {
    s.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
      WriteValue(s, priorities[i]);
    for (int32_t i = 0; i < count; ++i)
      WriteValue(s, values[i]);
  });
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0, n = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 5, legacy);
  if (mode < 0 || !s.TryReadInt32(&n) || n < 0 || n > s.Remaining() / 8) return false;
  std::vector<RValue> pri(static_cast<size_t>(n)), val(static_cast<size_t>(n));
  for (RValue& v : pri) {
    if (!ReadValue(v, s, mode)) return false;
  }
  for (RValue& v : val) {
    if (!ReadValue(v, s, mode)) return false;
  }
  Clear();
  if (n == 0) return true;
  values = ds::AllocValues(n);
  priorities = ds::AllocValues(n);
  if (values == nullptr || priorities == nullptr) {
    ds::FreeValues(values);
    ds::FreeValues(priorities);
    values = priorities = nullptr;
    return false;
  }
  valueCapacity = priorityCapacity = n;
  for (int32_t i = 0; i < n; ++i) {
    ds::StoreScope scope(proxy, DS_TYPE_PRIORITY, this, &val[i], &pri[i]);
    ds::StoreCopy(priorities[i], pri[i]);
    ds::StoreCopy(values[i], val[i]);
  }
  count = n;
  return true;
}

// ---------------------------------------------------------------------------
// Built-ins

namespace {

using PriorityCommon = ds::CommonBuiltins<CDS_Priority, DS_TYPE_PRIORITY>;
constexpr auto PriorityArg = PriorityCommon::Arg;

void F_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t handle = DsPriority_AllocSlot();
  if (handle < 0) return;
  DsTable_Store(DS_TYPE_PRIORITY, handle, new CDS_Priority());
  RValue_SetReal(result, handle);
}

void F_Add(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Priority* q = PriorityArg(args, 0)) q->Add(args[1], args[2]);
}

void F_ChangePriority(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Priority* q = PriorityArg(args, 0)) q->ChangePriority(args[1], args[2]);
}

void F_FindPriority(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Priority* q = PriorityArg(args, 0);
  if (q == nullptr) return;
  if (RValue* p = q->FindPriority(args[1])) result = *p;
}

void F_DeleteValue(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_Priority* q = PriorityArg(args, 0)) q->DeleteValue(args[1]);
}

template <bool kMax>
void F_DeleteBest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  CDS_Priority* q = PriorityArg(args, 0);
  if (q == nullptr) return;
  if (kMax) {
    q->DeleteMax(result);
  } else {
    q->DeleteMin(result);
  }
}

template <bool kMax>
void F_FindBest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Priority* q = PriorityArg(args, 0);
  if (q == nullptr) return;
  if (RValue* v = kMax ? q->FindMax() : q->FindMin()) result = *v;
}

void F_Read(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CDS_Priority* q = PriorityArg(args, 0);
  if (q == nullptr) return;
  const char* text = ds::TextArg(args, 1);
  bool legacy = argc == 3 && Arg_GetBool(args, 2);
  if (text != nullptr) q->ReadText(text, legacy);
}

const BuiltinListEntry kPriorityBuiltins[] = {
    {"ds_priority_create", F_Create, 0},
    {"ds_priority_destroy", PriorityCommon::Destroy, 1},
    {"ds_priority_clear", PriorityCommon::Clear, 1},
    {"ds_priority_copy", PriorityCommon::Copy, 2},
    {"ds_priority_size", PriorityCommon::Size, 1},
    {"ds_priority_empty", PriorityCommon::Empty, 1},
    {"ds_priority_add", F_Add, 3},
    {"ds_priority_change_priority", F_ChangePriority, 3},
    {"ds_priority_find_priority", F_FindPriority, 2},
    {"ds_priority_delete_value", F_DeleteValue, 2},
    {"ds_priority_delete_min", F_DeleteBest<false>, 1},
    {"ds_priority_find_min", F_FindBest<false>, 1},
    {"ds_priority_delete_max", F_DeleteBest<true>, 1},
    {"ds_priority_find_max", F_FindBest<true>, 1},
    {"ds_priority_write", PriorityCommon::Write, 1},
    {"ds_priority_read", F_Read, 2},
};

}  // namespace

const BuiltinListEntry* ds::PriorityBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kPriorityBuiltins) / sizeof(kPriorityBuiltins[0]));
  return kPriorityBuiltins;
}
