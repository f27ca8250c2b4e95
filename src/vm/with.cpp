// The with-statement: pushenv collects the instances a target names and runs
// the block for each; popenv moves to the next one or restores self and other.
#include <algorithm>

#include "room/instance_lists.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "vm_internal.h"

namespace vm {
namespace {

constexpr int32_t kWithMark = 0x57490000;  // with numbers on the stack carry this mark

bool Live(const CInstance* instance) {
  return instance != nullptr &&
         (instance->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// Opens a record whose instances run in `order` (first runs first).
void Open(Frame& f, std::vector<CInstance*> order, CInstance* other) {
  WithRecord record{f.self, f.other, {}, f.levels.size() - 1};
  if (f.withs.size() >= 0xFFFF) Fault(f, "with statements nested too deeply");
  std::reverse(order.begin(), order.end());
  record.pending = std::move(order);
  f.other = other;
  if (!record.pending.empty()) {
    f.self = record.pending.back();
    record.pending.pop_back();
  }
  f.withs.push_back(std::move(record));
  Store(f.Push(4), kWithMark | static_cast<int32_t>(f.withs.size() - 1));
}

// Skips the block: popenv finds a record with nothing left and only restores.
void Skip(Frame& f, uint32_t word) {
  Open(f, {}, f.other);
  Branch(f, word);
}

// The live instances of all (-3) or of an object and its descendants, each once, through the
// instance iterator: the room's active list, or the object's including-children list and the
// instances of the object waiting on the frame's pending lists.
std::vector<CInstance*> Collect(int32_t target, CInstance* self, CInstance* other) {
  // Sized once: growing the array step by step costs more than the walk itself.
  std::vector<CInstance*> collected;
  if (target == -3) {
    if (const CRoom* room = Room_Current()) collected.reserve(static_cast<size_t>(room->activeCount));
  } else if (const CObjectGM* object = Object_Get(target)) {
    collected.reserve(static_cast<size_t>(object->familyCount));
  }
  Instance_ForEachLive(target, self, other, [&collected](CInstance* i) {
    collected.push_back(i);
    return true;
  });
  return collected;
}

// The run order of collected instances: one; two in order; three or more from the last back.
std::vector<CInstance*> RunOrder(std::vector<CInstance*> collected) {
  if (collected.size() >= 3) std::reverse(collected.begin(), collected.end());
  return collected;
}

}  // namespace

void DoPushEnv(Frame& f, uint32_t word) {
  CInstance* oldSelf = f.self;
  if (word & 0x800000u) {
    RValue value = LoadValue(f.PopItem(16, kValue));
    if (value.Kind() != VALUE_OBJECT || value.obj == nullptr) FaultText(f, "FOo");
    Open(f, {static_cast<CInstance*>(value.obj)}, oldSelf);
    return;
  }
  int32_t target = Load<int32_t>(f.Pop(4));
  if (target == -9) {
    RValue value = LoadValue(f.PopItem(16, kValue));
    switch (value.Kind()) {
      case VALUE_OBJECT:
        if (value.obj == nullptr) FaultText(f, "invalid with reference");
        Open(f, {static_cast<CInstance*>(value.obj)}, oldSelf);
        return;
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: target = RValue_ToInt32(value); break;
      default: FaultText(f, "invalid with reference");
    }
  }
  switch (target) {
    case -1:
    case -6: Open(f, {oldSelf}, oldSelf); return;
    case -2: Open(f, {f.other}, oldSelf); return;
    case -5: FaultText(f, "Cannot use global in with statement");
    case -7: FaultText(f, "Cannot use local in with statement");
    case -3: {
      std::vector<CInstance*> collected = Collect(target, oldSelf, f.other);
      if (collected.empty()) break;
      Open(f, RunOrder(std::move(collected)), oldSelf);
      return;
    }
    default:
      if (target >= 100000) {
        CInstance* instance = Instance_Find(target);
        if (!Live(instance)) break;
        Open(f, {instance}, oldSelf);
        return;
      }
      if (target >= 0) {
        std::vector<CInstance*> collected = Collect(target, oldSelf, f.other);
        if (collected.empty()) break;
        Open(f, RunOrder(std::move(collected)), oldSelf);
        return;
      }
      break;  // -4, -8 and below -9 skip the block
  }
  Skip(f, word);
}

void DoPopEnv(Frame& f, uint32_t word) {
  int32_t item = Load<int32_t>(f.Pop(4));
  size_t index = static_cast<size_t>(item & 0xFFFF);
  if ((item & 0xFFFF0000) != kWithMark || f.withs.empty() || index != f.withs.size() - 1 ||
      f.withs.back().level != f.levels.size() - 1)
    Fault(f, "popenv without its with statement");
  WithRecord& record = f.withs.back();
  bool leave = ((word >> 16) & 0xFF) == 0xF0;
  if (!leave && !record.pending.empty()) {
    f.self = record.pending.back();
    record.pending.pop_back();
    Store(f.Push(4), item);
    Branch(f, word);
    return;
  }
  f.self = record.oldSelf;
  f.other = record.oldOther;
  f.withs.pop_back();
}

}  // namespace vm
