// Small helpers the game's compiled scripts share on top of the compiled-code kit: the literal
// values they hand to built-ins by reference, the script comparisons the kit's operators do not
// spell (<=, >), the test against the built-in `undefined`, bindings of scripts to globals and
// the freeing of the online clients' request tables.
#pragma once

#include <vector>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "game_module.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/variable_access.h"

namespace tarnwick::kit {

// Literals: constant reals that exist once and are passed by reference, never built per call.
inline const RValue kZero = RValue_Real(0);
inline const RValue kOne = RValue_Real(1);
inline const RValue kNoone = RValue_Real(-4);

// a <= b and a > b as script comparisons: within the math epsilon; undefined orders nowhere.
inline bool LessEq(const RValue& a, const RValue& b) {
  const int32_t r = RValue_Compare(&a, &b, Math_GetEpsilon(), true);
  return r <= 0 && r != COMPARE_UNORDERED;
}
inline bool Greater(const RValue& a, const RValue& b) {
  return b < a;
}

// `value == undefined`, the test the probes make before using `one_way` or `platform`: the value
// of the built-in variable compared with the variable's own cell, errors not reported. Only an
// undefined value (or an array value without an array) is equal; unset is not.
inline bool IsUndefined(CInstance* self, const RValue& cell) {
  const RValue undefined = compiled::GetBuiltin(self, SLOT_BV_undefined);
  return RValue_Compare(&cell, &undefined, Math_GetEpsilon(), false) == 0;
}

// The instance variable `id` of self, found or made (reading creates an unset variable).
inline const RValue& Own(CInstance* self, int32_t id) {
  return compiled::Get(self, id);
}

// Short forms the objects' events share: an own variable and its truth, an assignment, the
// position built-ins and `sign`.
inline const RValue& V(CInstance* self, int32_t id) {
  return Own(self, id);
}
inline bool True(CInstance* self, int32_t id) {
  return RValue_ToBool(V(self, id));
}
inline void Set(CInstance* self, int32_t id, const RValue& value) {
  compiled::Set(self, id, value);
}
inline void Set(CInstance* self, int32_t id, double value) {
  compiled::Set(self, id, RValue_Real(value));
}
inline RValue X(CInstance* self) {
  return compiled::GetBuiltin(self, SLOT_BV_x);
}
inline RValue Y(CInstance* self) {
  return compiled::GetBuiltin(self, SLOT_BV_y);
}
inline RValue Sign(CInstance* self, CInstance* other, const RValue& v) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_sign, v);
  return out;
}

// instance_exists(target): an object index, an instance id or `all`.
inline bool Exists(CInstance* self, CInstance* other, const RValue& target) {
  RValue out;
  compiled::CallBuiltin(self, other, out, SLOT_FN_instance_exists, target);
  return RValue_ToBool(out);
}
inline bool Exists(CInstance* self, CInstance* other, int32_t object) {
  return Exists(self, other, RValue_Real(object));
}

// draw_set_font(global.font): the font the game's texts are drawn in.
inline void UseGlobalFont() {
  compiled::Draw_SetFont(RValue_ToInt32(compiled::GetGlobal(VAR_font)));
}

// A ds_map index held in a script value: truncated toward zero; a number outside the 32-bit
// range names no map (-1).
inline int32_t MapIndex(const RValue& value) {
  const double d = value.Kind() == VALUE_REAL ? value.real : RValue_ToReal(value);
  if (!(d > -2147483649.0 && d < 2147483648.0)) return -1;
  return static_cast<int32_t>(d);
}

// Frees the online client's request table that the global `variable` holds: each record map its
// entries name, then the table. A client's set-up calls it before making its table (the game's
// restart runs the set-up again), so no table outlives its client. A global never set, or one
// whose value names no map, is left alone.
inline void FreeRequestTable(CInstance* self, CInstance* other, int32_t variable) {
  const RValue table = *Variable_GetGlobalObject()->FindOrCreateVariable(variable);
  const uint32_t kind = table.Kind();
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return;
  const CDS_Map* map = DsMap_Get(MapIndex(table));
  if (map == nullptr) return;
  std::vector<RValue> records;
  for (const MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key))
    records.push_back(e->value);
  RValue ignored;
  for (const RValue& record : records)
    if (DsMap_Get(MapIndex(record)) != nullptr)
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, record);
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, table);
}

// A script asset's top-level binding: the global of the function's name takes a method value of
// the function bound to self (the global object), with self held as a collector root meanwhile.
inline void BindGlobal(CInstance* self, int32_t variable, CompiledFunction function) {
  KZObjectBase* object = compiled::AsObject(self);
  RValue* cell = object->FindOrCreateVariable(variable);
  RValue method;
  RValue_MakeMethod(method, function, object);
  GCRoots_Push(object);
  *cell = method;
  GCRoots_Pop(1);
}

// `target.builtin` for a built-in instance variable (x, y, layer ...): a number names an object
// (its first active instance) or an instance, a struct or instance reference is read directly;
// none found is the runtime's missing-instance error.
inline RValue BuiltinOn(const RValue& target, const NameSlot& slot) {
  RValue out;
  Variable_GetOnValue(target, slot.id, ARRAY_INDEX_NONE, &out);
  return out;
}

// Element i of the global `variable`, read through the runtime's checked access: a value that
// is no array, or an index outside it, raises the runtime's array error (and, where errors are
// suppressed, reads as undefined).
inline const RValue& GlobalElement(int32_t variable, int32_t i) {
  static const RValue kUndefined;
  RValue* cell = Variable_GetGlobalObject()->FindOrCreateVariable(variable);
  const RValue* element = RValue_Index(*cell, i);
  return element != nullptr && element != cell ? *element : kUndefined;
}

// global.variable[i] = value, the global object held as a collector root around the write.
inline void SetGlobalElement(int32_t variable, int32_t i, const RValue& value) {
  KZObjectBase* global = Variable_GetGlobalObject();
  RValue* cell = global->FindOrCreateVariable(variable);
  GCRootScope root(global);
  compiled::SetElement(*cell, i, value);
}

// audio_play_sound(sound, priority, false): the menus' one-shot sounds.
inline void PlaySound(CInstance* self, int32_t sound, int32_t priority) {
  RValue voice;
  compiled::CallBuiltin(self, self, voice, SLOT_FN_audio_play_sound, compiled::Real(sound),
                        compiled::Real(priority), compiled::Bool(false));
}

// An object's PreCreate event: the parent's PreCreate (`event_inherited()`) and nothing else,
// the body every object of the game shares.
inline RValue* InheritedPreCreate(const char* name, CInstance* self, CInstance* other,
                                  RValue* result) {
  compiled::Frame frame(name, self, result);
  frame.Line(1);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_event_inherited);
  return result;
}

}  // namespace tarnwick::kit

// Defines tkl_Object_<object>_PreCreate_0 with the shared body above.
#define TARNWICK_PRE_CREATE(object)                                                          \
  RValue* tkl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other, RValue* result, \
                                            int32_t, RValue**) {                              \
    return ::tarnwick::kit::InheritedPreCreate("tkl_Object_" #object "_PreCreate_0", self,    \
                                               other, result);                                \
  }
