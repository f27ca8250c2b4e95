// Small helpers of the object runtime: value sorting, the global built-in
// variable names, double bit tests, SameValue, the error throws and the
// runtime's global objects.
#include <cstring>
#include <vector>

#include "js/js_internal.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"

using namespace js;

namespace {

JSRuntimeState g_state;

uint64_t Bits(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

void Swap(RValue* values, int32_t a, int32_t b) {
  // Whole 16-byte moves: no reference count changes.
  alignas(RValue) unsigned char scratch[sizeof(RValue)];
  memcpy(scratch, &values[a], sizeof(RValue));
  memcpy(static_cast<void*>(&values[a]), &values[b], sizeof(RValue));
  memcpy(static_cast<void*>(&values[b]), scratch, sizeof(RValue));
}

}  // namespace

JSRuntimeState& JS_State() { return g_state; }

int JS_QuickSortValues(RValue* values, int32_t first, int32_t last, void* context,
                       JSSortCompare compare) {
  return JS_QuickSort(
      first, last, [&](int32_t a, int32_t b) { return compare(context, &values[a], &values[b]); },
      [&](int32_t a, int32_t b) { Swap(values, a, b); });
}

// The registry's list of global names, less the three the object runtime does not show on the
// global object.
bool JS_IsGlobalBuiltinName(const char* text) {
  if (!Variable_IsGlobalBuiltinName(text)) return false;
  for (const char* hidden : {"iap_data", "webgl_enabled", "working_directory"})
    if (strcmp(hidden, text) == 0) return false;
  return true;
}

bool Double_IsNonFinite(double value) {
  return (Bits(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool Double_SignIsPositive(double value) { return (Bits(value) >> 63) == 0; }

bool JS_SameValue(const RValue& x, const RValue& y) {
  const uint32_t kind = x.Kind();
  if (kind != y.Kind() || kind > VALUE_NULL) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      // The 8-byte payloads read as doubles, whatever the kind.
      double a;
      double b;
      memcpy(&a, &x.v64, sizeof a);
      memcpy(&b, &y.v64, sizeof b);
      return a == b;
    }
    case VALUE_STRING:
      return strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return x.obj == y.obj;
    default:
      return false;
  }
}


void JS_Boolean_construct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  bool value = argc > 0 && JS_ToBoolean(args[0]);
  JS_InitOrdinaryObject(result);
  KZObjectBase* wrapper = result.obj;
  GCRootScope root(wrapper);
  if (g_state.booleanPrototype != nullptr) {
    wrapper->prototype = g_state.booleanPrototype;
    GC_WriteBarrier(wrapper, g_state.booleanPrototype);
  }
  wrapper->className = "Boolean";
  JS_SetMember(wrapper, "[[PrimitiveValue]]", RValue_Bool(value), 0);
  RValue link;
  JS_InitOrdinaryObject(link);
  JS_SetMember(link.obj, "constructor", result, PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE);
  RValue* slot = InternalSlot(wrapper, 0);
  GC_StoreValue(wrapper, slot, link);
  slot->flags = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;
}
