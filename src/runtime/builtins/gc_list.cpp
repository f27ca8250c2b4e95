// The collector built-ins (gc_*): thin wrappers over the collector's settings and statistics,
// and their registration list.
#include "builtins/builtins_internal.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/object.h"

namespace {

constexpr uint32_t kStatsAttributes =
    PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Built-ins that return nothing leave the result as the caller prepared it.

ENGINE_BUILTIN(F_GcCollect) {
  GC_RequestCollect();
}

ENGINE_BUILTIN(F_GcEnable) {
  if (!Builtin_HasArgs(argc, 1)) return;
  GC_Enable(Arg_GetBool(args, 0));
}

ENGINE_BUILTIN(F_GcIsEnabled) {
  RValue_SetReal(result, GC_IsEnabled() ? 1.0 : 0.0);
}

ENGINE_BUILTIN(F_GcTargetFrameTime) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const int64_t micros = Arg_GetInt64(args, 0);
  GC_SetTargetFrameTime(micros < 0 ? 0 : micros);
}

ENGINE_BUILTIN(F_GcGetTargetFrameTime) {
  RValue_SetInt64(result, GC_GetTargetFrameTime());
}

ENGINE_BUILTIN(F_GcGetStats) {
  const GCStats stats = GC_GetStats();
  // The last generation's counts mean something only when this frame's step collected it.
  const bool collected = stats.stepDone && stats.generationCollected >= 0 &&
                         stats.generationCollected < GC_GENERATION_COUNT;
  JS_InitOrdinaryObject(result);
  if (result.Kind() != VALUE_OBJECT || result.obj == nullptr) return;
  KZObjectBase* object = result.obj;
  object->AddMemberReal("objects_touched", collected ? stats.objectsTouched : 0, kStatsAttributes);
  object->AddMemberReal("objects_collected", collected ? stats.objectsCollected : 0,
                        kStatsAttributes);
  object->AddMemberReal("traversal_time",
                        collected ? static_cast<double>(stats.traversalTime) : 0.0,
                        kStatsAttributes);
  object->AddMemberReal("collection_time", static_cast<uint32_t>(stats.collectionTime),
                        kStatsAttributes);
  object->AddMemberReal("gc_frame", stats.gcFrame, kStatsAttributes);
  object->AddMemberReal("generation_collected", stats.generationCollected, kStatsAttributes);
  object->AddMemberReal("num_generations", stats.numGenerations, kStatsAttributes);
  RValue counts;
  RValue_SetNewArray(counts, GC_GENERATION_COUNT);
  if (counts.Kind() == VALUE_ARRAY && counts.arr != nullptr) {
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g)
      RValue_SetReal(counts.arr->items[g], stats.numObjectsInGeneration[g]);
  }
  object->AddMemberValue("num_objects_in_generation", counts, kStatsAttributes);
}

// Registration order is part of the contract with the game's code (registry indices).
const BuiltinListEntry kGcList[] = {
    {"gc_collect", F_GcCollect, 0},
    {"gc_enable", F_GcEnable, 1},
    {"gc_is_enabled", F_GcIsEnabled, 0},
    {"gc_get_stats", F_GcGetStats, 0},
    {"gc_target_frame_time", F_GcTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1},
};

}  // namespace

const BuiltinListEntry* Function_GcList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kGcList));
  return kGcList;
}

void Function_Gc_Register() {
  Function_RegisterTable(kGcList);
}
