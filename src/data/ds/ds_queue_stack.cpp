// CDS_Queue and CDS_Stack: the first-in first-out and last-in first-out containers, their text
// forms, and the ds_queue_* and ds_stack_* built-ins.
#include <cstring>
#include <vector>

#include "data/ds.h"
#include "ds/ds_internal.h"
#include "runtime/error.h"

namespace {

constexpr int32_t kMaxSlots = INT32_MAX - 32;  // growth by 16 must still fit an int32

// Sets storage to exactly n slots (n > 0), keeping the first values; false when it cannot.
bool SetStorage(RValue*& data, int64_t n) {
  RValue* block = ds::ReallocValues(data, n);
  if (block == nullptr) return false;
  data = block;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CDS_Queue

CDS_Queue::~CDS_Queue() {
  Clear();
  ds::FreeValues(data);
  data = nullptr;
  ds::DetachProxy(proxy);
}

void CDS_Queue::Enqueue(const RValue& valueArg) {
  if (tail >= kMaxSlots) return;
  RValue value(valueArg);
  if (tail >= capacity) {
    if (!SetStorage(data, static_cast<int64_t>(tail) + 16)) return;
    capacity = tail + 16;
  }
  ds::StoreScope scope(proxy, DS_TYPE_QUEUE, this, &value);
  ds::StoreCopy(data[tail], value);
  ++tail;
}

RValue* CDS_Queue::Dequeue() {
  if (tail == head) return nullptr;
  int32_t old = head++;
  if (head > 16 && head > tail / 2) {
    // Compaction: head exceeds half of tail, so the copied range never reaches slot `old`.
    for (int32_t i = head; i < tail; ++i)
      ds::StoreCopy(data[i - head], data[i]);
    tail -= head;
    head = 0;
  }
  return &data[old];
}

void CDS_Queue::Clear() {
  for (int32_t i = 0; i < capacity; ++i)
    data[i].Free();
  tail = head = capacity = 0;
  ds::DetachProxy(proxy);
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  for (int32_t i = source->capacity; i < capacity; ++i)
    data[i].Free();
  if (source->capacity > 0 && !SetStorage(data, source->capacity)) return;
  tail = source->tail;
  head = source->head;
  capacity = source->capacity;
  if (proxy == nullptr && source->proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_QUEUE, this);
  ds::DsRootScope root(proxy);
  for (int32_t i = 0; i < capacity; ++i)
    ds::StoreCopy(data[i], source->data[i]);
}

void CDS_Queue::MarkValues() const {
  for (int32_t i = 0; i < capacity; ++i)
    ds::MarkValue(data[i]);
}

char* CDS_Queue::WriteText() const {
  return ds::WriteRecord(203, [this](CStream& s) {
    s.WriteInt32(tail);
    s.WriteInt32(head);
    s.WriteInt32(capacity);
    for (int32_t i = 0; i < capacity; ++i)
      WriteValue(s, data[i]);
  });
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0, t = 0, h = 0, n = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 2, legacy);
  if (mode < 0 || !s.TryReadInt32(&t) || !s.TryReadInt32(&h) || !s.TryReadInt32(&n)) return false;
  // The queued range must lie inside the slots the record carries.
  if (n < 0 || n > kMaxSlots || n > s.Remaining() / 4 || h < 0 || h > t || t > n) return false;
  std::vector<RValue> read(static_cast<size_t>(n));
  for (RValue& v : read) {
    if (!ReadValue(v, s, mode)) return false;
  }
  Clear();
  if (n > 0 && !SetStorage(data, n)) return false;
  capacity = n;
  for (int32_t i = 0; i < n; ++i) {
    ds::StoreScope scope(proxy, DS_TYPE_QUEUE, this, &read[i]);
    ds::StoreCopy(data[i], read[i]);
  }
  tail = t;
  head = h;
  return true;
}

// ---------------------------------------------------------------------------
// CDS_Stack

CDS_Stack::~CDS_Stack() {
  Clear();
  ds::DetachProxy(proxy);
}

void CDS_Stack::Push(const RValue& valueArg) {
  if (count >= kMaxSlots) return;
  RValue value(valueArg);
  if (count >= capacity) {
    if (!SetStorage(data, static_cast<int64_t>(count) + 16)) return;
    capacity = count + 16;
  }
  ds::StoreScope scope(proxy, DS_TYPE_STACK, this, &value);
  ds::StoreCopy(data[count], value);
  ++count;
}

bool CDS_Stack::Pop(RValue& out) {
  if (count <= 0) return false;
  --count;
  out.Free();
  // The value moves out whole: the stack keeps nothing that refers to it.
  memcpy(static_cast<void*>(&out), &data[count], sizeof(RValue));
  data[count].kind = VALUE_UNDEFINED;
  data[count].flags = 0;
  data[count].v64 = 0;
  return true;
}

void CDS_Stack::Clear() {
  for (int32_t i = 0; i < count; ++i)
    data[i].Free();
  count = capacity = 0;
  ds::FreeValues(data);
  data = nullptr;
  ds::DetachProxy(proxy);
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  for (int32_t i = source->capacity; i < capacity; ++i)
    data[i].Free();
  if (source->capacity == 0) {
    ds::FreeValues(data);
    data = nullptr;
  } else if (!SetStorage(data, source->capacity)) {
    return;
  }
  count = source->count;
  capacity = source->capacity;
  if (proxy == nullptr && source->proxy != nullptr) ds::EnsureProxy(proxy, DS_TYPE_STACK, this);
  ds::DsRootScope root(proxy);
  for (int32_t i = 0; i < capacity; ++i)
    ds::StoreCopy(data[i], source->data[i]);
}

void CDS_Stack::MarkValues() const {
  for (int32_t i = 0; i < count; ++i)
    ds::MarkValue(data[i]);
}

char* CDS_Stack::WriteText() const {
  return ds::WriteRecord(103, [this](CStream& s) {
    s.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i)
      WriteValue(s, data[i]);
  });
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  CStream s(0);
  s.FromHex(text);
  int32_t header = 0, n = 0;
  if (!s.TryReadInt32(&header)) return false;
  int32_t mode = DsRead_ModeForHeader(header, 1, legacy);
  if (mode < 0 || !s.TryReadInt32(&n) || n < 0 || n > kMaxSlots || n > s.Remaining() / 4) {
    return false;
  }
  std::vector<RValue> read(static_cast<size_t>(n));
  for (RValue& v : read) {
    if (!ReadValue(v, s, mode)) return false;
  }
  Clear();
  if (n > 0) {
    data = ds::AllocValues(n);
    if (data == nullptr) return false;
  }
  capacity = n;
  for (int32_t i = 0; i < n; ++i) {
    ds::StoreScope scope(proxy, DS_TYPE_STACK, this, &read[i]);
    ds::StoreCopy(data[i], read[i]);
  }
  count = n;
  return true;
}

// ---------------------------------------------------------------------------
// Built-ins

namespace {

using QueueCommon = ds::CommonBuiltins<CDS_Queue, DS_TYPE_QUEUE>;
using StackCommon = ds::CommonBuiltins<CDS_Stack, DS_TYPE_STACK>;
constexpr auto QueueArg = QueueCommon::Arg;
constexpr auto StackArg = StackCommon::Arg;

void Q_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t handle = DsQueue_AllocSlot();
  if (handle < 0) return;
  DsTable_Store(DS_TYPE_QUEUE, handle, new CDS_Queue());
  RValue_SetReal(result, handle);
}

void Q_Enqueue(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CDS_Queue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  for (int32_t i = 1; i < argc; ++i)
    q->Enqueue(args[i]);
}

void Q_Dequeue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Queue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  if (RValue* v = q->Dequeue()) result = *v;
}

void Q_Head(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Queue* q = QueueArg(args, 0);
  if (q != nullptr && !q->IsEmpty()) result = q->data[q->head];
}

void Q_Tail(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Queue* q = QueueArg(args, 0);
  if (q != nullptr && !q->IsEmpty()) result = q->data[q->tail - 1];
}

void S_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t handle = DsStack_Create();
  if (handle >= 0) RValue_SetReal(result, handle);
}

void S_Push(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    Error_RuntimeText(kDsBadHandle);
    return;
  }
  CDS_Stack* s = StackArg(args, 0);
  if (s == nullptr) return;
  for (int32_t i = 1; i < argc; ++i)
    s->Push(args[i]);
}

void S_Pop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  if (CDS_Stack* s = StackArg(args, 0)) s->Pop(result);
}

void S_Top(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  CDS_Stack* s = StackArg(args, 0);
  if (s != nullptr && s->count > 0) result = s->data[s->count - 1];
}

const BuiltinListEntry kStackBuiltins[] = {
    {"ds_stack_create", S_Create, 0},
    {"ds_stack_destroy", StackCommon::Destroy, 1},
    {"ds_stack_clear", StackCommon::Clear, 1},
    {"ds_stack_copy", StackCommon::Copy, 2},
    {"ds_stack_size", StackCommon::Size, 1},
    {"ds_stack_empty", StackCommon::Empty, 1},
    {"ds_stack_push", S_Push, -1},
    {"ds_stack_pop", S_Pop, 1},
    {"ds_stack_top", S_Top, 1},
    {"ds_stack_write", StackCommon::Write, 1},
    {"ds_stack_read", StackCommon::Read, 2},
};

const BuiltinListEntry kQueueBuiltins[] = {
    {"ds_queue_create", Q_Create, 0},
    {"ds_queue_destroy", QueueCommon::Destroy, 1},
    {"ds_queue_clear", QueueCommon::Clear, 1},
    {"ds_queue_copy", QueueCommon::Copy, 2},
    {"ds_queue_size", QueueCommon::Size, 1},
    {"ds_queue_empty", QueueCommon::Empty, 1},
    {"ds_queue_enqueue", Q_Enqueue, -1},
    {"ds_queue_dequeue", Q_Dequeue, 1},
    {"ds_queue_head", Q_Head, 1},
    {"ds_queue_tail", Q_Tail, 1},
    {"ds_queue_write", QueueCommon::Write, 1},
    {"ds_queue_read", QueueCommon::Read, 2},
};

}  // namespace

const BuiltinListEntry* ds::StackBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kStackBuiltins) / sizeof(kStackBuiltins[0]));
  return kStackBuiltins;
}

const BuiltinListEntry* ds::QueueBuiltins(int32_t* count) {
  *count = static_cast<int32_t>(sizeof(kQueueBuiltins) / sizeof(kQueueBuiltins[0]));
  return kQueueBuiltins;
}
