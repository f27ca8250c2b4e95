// The walk over an object's enumerable names for for-in and the property
// listings: own map members, then elements, then the prototype's names that a
// nearer object does not shadow.
#include <cstdio>
#include <cstring>

#include "js/js_internal.h"
#include "runtime/gc.h"
#include "runtime/variable_names.h"

using namespace js;

namespace {

// Objects under an open walk stay alive while it lasts, whatever the script
// does to its own references: each walk level pins its object as a member of
// one rooted holder, under a key of its own.
struct PinTable {
  KZObjectBase* holder = nullptr;  // rooted struct whose members are the pinned objects
  int32_t nextKey = 0;             // keys are never reused within a run
};
PinTable g_pins;

int32_t Pin(KZObjectBase* object) {
  if (object == nullptr) return -1;
  if (g_pins.holder == nullptr) {
    g_pins.holder = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    GC_AddRoot(g_pins.holder);
  }
  const int32_t key = g_pins.nextKey++;
  RValue value;
  SetObject(value, object);
  GC_StoreValue(g_pins.holder, g_pins.holder->GetOrCreateVariable(key), value);
  return key;
}

void Unpin(int32_t key) {
  if (key < 0 || g_pins.holder == nullptr) return;
  RValue* cell = g_pins.holder->FindVariable(key);
  if (cell == nullptr) return;
  cell->Free();
  RValue_SetUnset(*cell);
  int32_t at = CHashMap_FindIntKey(g_pins.holder->variables, key);
  if (at >= 0 && CHashMap_RemoveAt(g_pins.holder->variables, at)) GCFreeList_Push(cell, nullptr);
}

}  // namespace

void JS_PropertyIteratorShutdown() { g_pins = PinTable{}; }

JS_PropertyIterator::JS_PropertyIterator(KZObjectBase* object, uint32_t filter,
                                         bool walkPrototypes, bool includeInternal,
                                         KZObjectBase* outermost)
    : object_(object),
      filter_(filter),
      walkPrototypes_(walkPrototypes),
      includeInternal_(includeInternal),
      outermost_(outermost) {
  if (object_ == nullptr) state_ = 2;
  pin_ = Pin(object_);
}

JS_PropertyIterator::~JS_PropertyIterator() {
  delete child_;
  Unpin(pin_);
}

bool JS_PropertyIterator::NextOwn(RValue& name, RValue& value) {
  while (state_ == 0) {
    int32_t id = 0;
    auto* entry = object_->variables != nullptr
                      ? CHashMap_NextEntry(object_->variables, &position_, &id)
                      : nullptr;
    if (entry == nullptr) {
      state_ = ElementStore(object_) != nullptr ? 1 : 2;
      position_ = 0;
      break;
    }
    if (!IsNamedId(id) || entry->value == nullptr) continue;
    RValue_SetString(name, Variable_GetName(nullptr, SCOPE_SELF, id));
    value.Free();
    value.CopyFrom(*entry->value);
    return true;
  }
  if (state_ == 1) {
    KZObjectBase* store = ElementStore(object_);
    if (store == nullptr || static_cast<uint32_t>(position_) >= store->slotCount) {
      state_ = 2;
      return false;
    }
    char text[16];
    snprintf(text, sizeof text, "%d", position_);
    RValue_SetString(name, text);
    value.Free();
    value.CopyFrom(store->slots[position_]);
    ++position_;
    return true;
  }
  return false;
}

bool JS_PropertyIterator::Next(RValue& out) {
  RValue name;
  RValue value;
  while (state_ != 2 && NextOwn(name, value)) {
    if (value.Kind() == VALUE_UNSET) continue;
    if (filter_ != 0 && (value.flags & filter_) != filter_) continue;
    const char* text = RValue_StringOrEmpty(name);
    if (!includeInternal_ && strlen(text) > 2 && text[0] == '[' && text[1] == '[') continue;
    if (outermost_ != nullptr) {
      RValue near;
      RValue here;
      JS_GetProperty(outermost_, near, text);
      JS_GetProperty(object_, here, text);
      if (near.Kind() != here.Kind() || near.v64 != here.v64) continue;
    }
    out.Free();
    out.CopyFrom(name);
    return true;
  }
  if (!walkPrototypes_ || object_ == nullptr) return false;
  if (child_ == nullptr) {
    if (depth_ >= JS_MAX_PROTOTYPE_DEPTH) return false;
    int depth = depth_;
    KZObjectBase* prototype = NextInChain(object_, &depth);
    if (prototype == nullptr) return false;
    child_ = new JS_PropertyIterator(prototype, filter_, true, includeInternal_,
                                     outermost_ != nullptr ? outermost_ : object_);
    child_->depth_ = depth;
  }
  if (child_->Next(out)) return true;
  delete child_;
  child_ = nullptr;
  walkPrototypes_ = false;  // the chain is exhausted
  return false;
}
