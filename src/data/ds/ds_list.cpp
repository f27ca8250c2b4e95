// CDS_List: the ds_list container (growth, marked entries, sort, shuffle, text form) and the
// ds_list_* built-ins.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/compare.h"
#include "runtime/error.h"

namespace {

// Largest count a list may reach: growth adds 16 more slots, which must still fit an int32.
constexpr int32_t kMaxListCount = INT32_MAX - 32;

}  // namespace

CDS_List::~CDS_List() {
  Clear();
  ds::FreeValues(entries);
  entries = nullptr;
  capacity = 0;
  ds::DetachProxy(proxy);
}

bool CDS_List::Grow(int64_t needed, int64_t newCapacity) {
  if (needed < capacity) return true;
  if (newCapacity > kMaxListCount + 32) return false;
  RValue* grown = ds::ReallocValues(entries, newCapacity);
  if (grown == nullptr) return false;
  entries = grown;
  capacity = static_cast<int32_t>(newCapacity);
  return true;
}

void CDS_List::Add(const RValue& valueArg) {
  if (count >= kMaxListCount) return;
  if (&valueArg >= entries && &valueArg < entries + capacity) {
    RValue own(valueArg);  // one of our entries: growth may move it
    Add(own);
    return;
  }
  int64_t increment = capacity / 8 < 16 ? 16 : capacity / 8;
  if (!Grow(count, static_cast<int64_t>(count) + increment)) return;
  ds::StoreScope scope(proxy, DS_TYPE_LIST, this, &valueArg);
  ds::StoreCopy(entries[count], valueArg);
  ++count;
}

void CDS_List::Insert(int32_t position, const RValue& valueArg) {
  if (position < 0 || position > count || count >= kMaxListCount) return;
  RValue value(valueArg);  // the argument may be one of the entries that move
  if (!Grow(count, static_cast<int64_t>(count) + 16)) return;
  memmove(static_cast<void*>(entries + position + 1), entries + position,
          sizeof(RValue) * static_cast<size_t>(count - position));
  memset(static_cast<void*>(entries + position), 0, sizeof(RValue));
  ds::StoreScope scope(proxy, DS_TYPE_LIST, this, &value);
  entries[position].CopyFrom(value);
  ++count;
}

void CDS_List::Replace(int32_t position, const RValue& valueArg) {
  if (position < 0 || position >= count) return;
  RValue value(valueArg);
  entries[position].Free();
  ds::StoreScope scope(proxy, DS_TYPE_LIST, this, &value);
  entries[position].CopyFrom(value);
}

bool CDS_List::Set(int32_t position, const RValue& valueArg, RValue* previous) {
  if (position < 0 || position >= kMaxListCount) return false;
  RValue value(valueArg);
  int32_t newCount = position >= count ? position + 1 : count;
  if (!Grow(newCount, static_cast<int64_t>(newCount) + 16)) return false;
  count = newCount;
  if (previous != nullptr) *previous = entries[position];
  ds::StoreScope scope(proxy, DS_TYPE_LIST, this, &value);
  ds::StoreCopy(entries[position], value);
  return true;
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= count) return;
  entries[position].Free();
  memmove(static_cast<void*>(entries + position), entries + position + 1,
          sizeof(RValue) * static_cast<size_t>(count - position - 1));
  RValue& vacated = entries[count - 1];
  vacated.kind = VALUE_REAL;
  vacated.flags = 0;
  vacated.v64 = 0;
  --count;
}

void CDS_List::Clear() {
  DsMutex_Lock lock;
  if (clearing) return;  // already being walked further up
  ds::FlagScope guard(clearing);
  for (int32_t i = 0; i < count; ++i) {
    ds::DestroyMarked(entries[i]);
    entries[i].Free();
  }
  count = 0;
  ds::DetachProxy(proxy);
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  // Slots the smaller storage drops still hold values of this list.
  for (int32_t i = source->capacity; i < capacity; ++i)
    entries[i].Free();
  if (source->capacity != capacity) {
    if (source->capacity == 0) {
      ds::FreeValues(entries);
      entries = nullptr;
    } else {
      RValue* block = ds::ReallocValues(entries, source->capacity);
      if (block == nullptr) return;
      entries = block;
    }
    capacity = source->capacity;
  }
  count = source->count;
  if (proxy == nullptr && source->proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_LIST, this);
  ds::DsRootScope root(proxy);
  for (int32_t i = 0; i < capacity; ++i)
    ds::StoreCopy(entries[i], source->entries[i]);
}

RValue* CDS_List::GetItem(int32_t position) const {
  if (position < 0 || position >= count) return nullptr;
  return &entries[position];
}

int32_t CDS_List::FindIndex(const RValue& value) const {
  for (int32_t i = 0; i < count; ++i) {
    if (ds::Compare(entries[i], value) == 0) return i;
  }
  return -1;
}

namespace {

struct SortContext {
  const RValue* values;  // the entries being sorted
  int32_t direction;     // +1 ascending, -1 descending
};

int32_t ListSortCompare(int32_t a, int32_t b, void* ctx) {
  auto* c = static_cast<SortContext*>(ctx);
  return ds::Compare(c->values[a], c->values[b]) * c->direction;
}

}  // namespace

void CDS_List::Sort(bool ascending) {
  if (count < 2) return;
  std::vector<int32_t> order(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    order[i] = i;
  SortContext ctx{entries, ascending ? 1 : -1};
  Sort_StablePositions(order.data(), count, ListSortCompare, &ctx);
  // Raw 16-byte moves: marks travel with their values, reference counts stay.
  std::vector<RValue> moved(static_cast<size_t>(count));
  memcpy(static_cast<void*>(moved.data()), entries, sizeof(RValue) * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    memcpy(static_cast<void*>(&entries[i]), &moved[order[i]], sizeof(RValue));
  for (RValue& v : moved) {
    v.kind = VALUE_UNDEFINED;  // the copies own nothing
    v.v64 = 0;
  }
}

void CDS_List::Shuffle() {
  if (count <= 0) return;
  for (int64_t i = 1; i <= 8 * static_cast<int64_t>(count); ++i) {
    uint32_t a = Random_IRandom(count);
    uint32_t b = Random_IRandom(count);
    RValue t;
    memcpy(static_cast<void*>(&t), &entries[a], sizeof(RValue));
    memcpy(static_cast<void*>(&entries[a]), &entries[b], sizeof(RValue));
    memcpy(static_cast<void*>(&entries[b]), &t, sizeof(RValue));
    t.kind = VALUE_UNDEFINED;
    t.v64 = 0;
  }
}

void CDS_List::MarkValues() const {
  for (int32_t i = 0; i < count; ++i)
    ds::MarkValue(entries[i]);
}

char* CDS_List::WriteText() const {
  return ds::WriteRecord(303, [this](CStream& s) {
    s.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
      WriteValue(s, entries[i]);
  });
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 3, legacy);
  if (mode < 0) return false;
  int32_t n = 0;
  if (!s.TryReadInt32(&n) || n < 0 || n > s.Remaining() / 4 || n > kMaxListCount) return false;
  std::vector<RValue> read(static_cast<size_t>(n));
  for (RValue& v : read) {
    if (!ReadValue(v, s, mode)) return false;
  }
  Clear();
  if (n != capacity) {
    RValue* block = n == 0 ? nullptr : ds::AllocValues(n);
    if (n != 0 && block == nullptr) return false;
    ds::FreeValues(entries);  // every slot is released by the clear
    entries = block;
    capacity = n;
  }
  for (int32_t i = 0; i < n; ++i) {
    ds::StoreScope scope(proxy, DS_TYPE_LIST, this, &read[i]);
    ds::StoreCopy(entries[i], read[i]);
  }
  count = n;
  return true;
}

// ---------------------------------------------------------------------------
// Built-ins

namespace {

using ListCommon = ds::CommonBuiltins<CDS_List, DS_TYPE_LIST>;
constexpr auto ListArg = ListCommon::Arg;

void F_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t handle = DsList_Create();
  if (handle >= 0) RValue_SetReal(result, handle);
}

void F_Destroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t handle = Arg_GetInt32(args, 0);
  if (handle < 0 || handle >= DsTable_Count(DS_TYPE_LIST)) {
    Error_RuntimeText(kDsBadHandle);
    return;
  }
  DsList_DestroyHandle(handle);
}

void F_Add(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    Error_RuntimeText(kDsBadHandle);
    return;
  }
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  for (int32_t i = 1; i < argc; ++i)
    list->Add(args[i]);
}

void F_Insert(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_List* list = ListArg(args, 0)) list->Insert(Arg_GetInt32(args, 1), args[2]);
}

void F_Replace(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_List* list = ListArg(args, 0)) list->Replace(Arg_GetInt32(args, 1), args[2]);
}

void F_Delete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_List* list = ListArg(args, 0)) list->Delete(Arg_GetInt32(args, 1));
}

void F_FindIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1);
  if (CDS_List* list = ListArg(args, 0)) RValue_SetReal(result, list->FindIndex(args[1]));
}

void F_FindValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  if (RValue* v = list->GetItem(Arg_GetInt32(args, 1))) ds::CopyUnmarked(result, *v);
}

template <uint32_t kMark>
void F_IsMarked(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  if (RValue* v = list->GetItem(Arg_GetInt32(args, 1))) {
    result.kind = VALUE_BOOL;
    result.real = (v->kind & kMark) != 0 ? 1.0 : 0.0;
  }
}

template <uint32_t kMark>
void F_MarkAs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1);
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  if (RValue* v = list->GetItem(Arg_GetInt32(args, 1))) {
    v->kind |= kMark;
    ds::CopyUnmarked(result, *v);
  }
}

void F_Sort(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_List* list = ListArg(args, 0)) list->Sort(Arg_GetBool(args, 1));
}

void F_Shuffle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDS_List* list = ListArg(args, 0)) list->Shuffle();
}

void F_Set(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t handle = Arg_GetInt32(args, 0);
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  int32_t position = Arg_GetInt32(args, 1);
  if (position < 0) {
    if (OutputConsole != nullptr) {
      OutputConsole->Print("LIST %d index is negative (%d)\n", handle, position);
    }
    return;
  }
  list->Set(position, args[2], nullptr);
}

template <bool kPost>
void F_SetPrePost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDS_List* list = ListArg(args, 0);
  if (list == nullptr) return;
  int32_t position = Arg_GetInt32(args, 1);
  if (position < 0) {
    Error_Runtime("DS_LIST index is negative (%d)\n", position);
    return;
  }
  RValue previous;
  if (!list->Set(position, args[2], &previous)) return;
  if (kPost) {
    result = previous;
    result.kind &= KIND_MASK;
  } else {
    result = args[2];
  }
}

const BuiltinListEntry kListBuiltins[] = {
    {"ds_list_create", F_Create, 0},
    {"ds_list_destroy", F_Destroy, 1},
    {"ds_list_clear", ListCommon::Clear, 1},
    {"ds_list_copy", ListCommon::Copy, 2},
    {"ds_list_size", ListCommon::Size, 1},
    {"ds_list_empty", ListCommon::Empty, 1},
    {"ds_list_add", F_Add, -1},
    {"ds_list_insert", F_Insert, 3},
    {"ds_list_replace", F_Replace, 3},
    {"ds_list_delete", F_Delete, 2},
    {"ds_list_find_index", F_FindIndex, 2},
    {"ds_list_find_value", F_FindValue, 2},
    {"ds_list_is_map", F_IsMarked<DS_MARK_MAP>, 2},
    {"ds_list_is_list", F_IsMarked<DS_MARK_LIST>, 2},
    {"ds_list_mark_as_list", F_MarkAs<DS_MARK_LIST>, 2},
    {"ds_list_mark_as_map", F_MarkAs<DS_MARK_MAP>, 2},
    {"ds_list_sort", F_Sort, 2},
    {"ds_list_shuffle", F_Shuffle, 1},
    {"ds_list_write", ListCommon::Write, 1},
    {"ds_list_read", ListCommon::Read, 2},
    {"ds_list_set", F_Set, 3},
    {"ds_list_set_post", F_SetPrePost<true>, 3},
    {"ds_list_set_pre", F_SetPrePost<false>, 3},
};

}  // namespace

const BuiltinListEntry* ds::ListBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kListBuiltins) / sizeof(kListBuiltins[0]));
  return kListBuiltins;
}
