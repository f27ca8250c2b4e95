// The interpreter's call stack, the instance record and list, the render state and the state
// summaries of the debugger's reply packets.
#include <cmath>
#include <vector>

#include "debugger/debug_values.h"
#include "host/options.h"
#include "render/gpu_state.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/builtin_vars.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"

namespace {

DebugDrawStateQuery g_draw;
DebugStateHooks g_hooks;
bool g_version2 = false;

constexpr int32_t kMostScriptLevels = 100;

uint32_t IdOf(const KZObjectBase* object) {
  if (object == nullptr || object->type != OBJECT_INSTANCE) return 0;
  return static_cast<uint32_t>(reinterpret_cast<const CInstance*>(object)->id);
}

// A level's locals as the Locals object's variable list: slot number and value, unset ones
// included, under a patched count (0 when off).
void WriteLocals(IBuffer* buffer, const VMLevelView& level, bool on) {
  const int32_t n = on ? level.localCount : 0;
  Debug_PutU32(buffer, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    Debug_PutS32(buffer, i);
    Debug_WriteValue(level.locals[i], buffer);
  }
}

void WriteLevel(IBuffer* buffer, const VMLevelView& level, bool on) {
  Debug_PutU64(buffer, VM_CodeAddress(level.code, 0));
  Debug_PutU32(buffer, level.pc);
  Debug_PutU32(buffer, IdOf(level.self));
  Debug_PutU32(buffer, IdOf(level.other));
  Debug_PutU32(buffer, static_cast<uint32_t>(level.argCount));
  for (int32_t i = 0; i < level.argCount; ++i) Debug_WriteValue(level.args[i], buffer);
  WriteLocals(buffer, level, on);
}

// A built-in variable of the instance (array element `index`), as a number: 0 when no getter
// is registered or it gives no number.
double Builtin(CInstance* instance, const char* name, int32_t index = static_cast<int32_t>(0x80000000u)) {
  const int32_t id = Variable_FindBuiltin(name);
  if (id < 0) return 0.0;
  RValue v = RValue_Real(0.0);
  if (!Variable_GetBuiltIn(instance, id, index, &v)) {
    v.Free();
    return 0.0;
  }
  double d = 0.0;
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = v.real; break;
    case VALUE_INT32: d = v.v32; break;
    case VALUE_INT64: d = static_cast<double>(v.v64); break;
    default: break;
  }
  v.Free();
  return std::isnan(d) ? 0.0 : d;
}

// A number sent as a u32 field: truncated, negatives as their two's complement.
uint32_t AsU32(double d) {
  if (!(d > -2147483649.0 && d < 4294967296.0)) return 0;
  return d < 0 ? static_cast<uint32_t>(static_cast<int32_t>(d)) : static_cast<uint32_t>(d);
}

}  // namespace

void Debug_SetDrawStateQuery(const DebugDrawStateQuery& query) { g_draw = query; }
void Debug_SetStateHooks(const DebugStateHooks& hooks) { g_hooks = hooks; }
void Debug_SetVersion2(bool on) {
  g_version2 = on;
  VM_DebugState().conditions = on;
}
bool Debug_Version2() { return g_version2; }

void Debug_WriteCallStack(IBuffer* buffer, bool on) {
  if (!on) return Debug_PutU32(buffer, 0xFFFFFFFFu);
  const std::vector<VMLevelView> levels = VM_DebugLevels();
  if (levels.empty()) {
    Debug_PutU32(buffer, 0);
    Debug_PutU32(buffer, 0);
    return;
  }
  const VMLevelView& current = levels.front();
  Debug_PutU32(buffer, static_cast<uint32_t>(current.argCount));
  for (int32_t i = 0; i < current.argCount; ++i) Debug_WriteValue(current.args[i], buffer);
  // The running level's own state is in the summary already; its callers follow, each frame's
  // script-call levels at most 100.
  const int32_t at = buffer->position;
  Debug_PutU32(buffer, 0);
  uint32_t count = 0;
  int32_t inFrame = 0;
  for (size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].frameTop) {
      inFrame = 0;
    } else if (++inFrame > kMostScriptLevels) {
      continue;
    }
    WriteLevel(buffer, levels[i], true);
    ++count;
  }
  const int32_t end = buffer->position;
  buffer->Seek(BUFFER_SEEK_START, at);
  Debug_PutU32(buffer, count);
  buffer->Seek(BUFFER_SEEK_START, end);
}

void Debug_WriteInstance(IBuffer* buffer, CInstance* inst) {
  auto f32 = [&](const char* name) { Debug_PutF32(buffer, static_cast<float>(Builtin(inst, name))); };
  auto u32 = [&](const char* name) { Debug_PutU32(buffer, AsU32(Builtin(inst, name))); };
  auto bit = [&](uint32_t mask) { Debug_PutU32(buffer, (inst->instanceFlags & mask) != 0 ? 1 : 0); };
  Debug_PutU32(buffer, static_cast<uint32_t>(inst->id));
  Debug_PutU32(buffer, static_cast<uint32_t>(inst->objectIndex));
  Debug_PutF32(buffer, static_cast<float>(inst->x));
  Debug_PutF32(buffer, static_cast<float>(inst->y));
  for (const char* name : {"direction", "friction", "gravity", "gravity_direction"}) f32(name);
  Debug_PutF32(buffer, static_cast<float>(inst->hspeed));
  Debug_PutF32(buffer, static_cast<float>(inst->vspeed));
  f32("speed");
  Debug_PutF32(buffer, static_cast<float>(inst->xPrevious));
  Debug_PutF32(buffer, static_cast<float>(inst->yPrevious));
  Debug_PutU32(buffer, static_cast<uint32_t>(inst->spriteIndex));
  f32("image_alpha");
  f32("image_angle");
  u32("image_blend");
  Debug_PutF32(buffer, inst->imageIndex);
  u32("image_number");
  Debug_PutF32(buffer, inst->imageSpeed);
  f32("image_xscale");
  f32("image_yscale");
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a)
    Debug_PutU32(buffer, static_cast<uint32_t>(inst->alarm[a]));
  Debug_PutU32(buffer, static_cast<uint32_t>(inst->pathIndex));
  Debug_PutF32(buffer, inst->pathPosition);
  Debug_PutF32(buffer, inst->pathPositionPrevious);
  for (const char* name : {"path_endaction"}) u32(name);
  for (const char* name : {"path_scale", "path_speed", "path_orientation", "xstart", "ystart"})
    f32(name);
  bit(INSTANCE_FLAG_PERSISTENT);
  Debug_PutF32(buffer, inst->depth);
  bit(0x10);  // visible
  Debug_PutS32(buffer, inst->maskIndex);
  bit(0x20);  // solid
  if ((inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->ComputeBoundingBox();
  Debug_PutS32(buffer, inst->bboxTop);
  Debug_PutS32(buffer, inst->bboxBottom);
  Debug_PutS32(buffer, inst->bboxLeft);
  Debug_PutS32(buffer, inst->bboxRight);
  for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"})
    f32(name);
  // 57-74: the physics body through the phy_* getters, which read undefined (written as 0)
  // for an instance without a body, so such an instance writes 0 in every field.
  static constexpr struct {
    const char* name;
    bool isInt;
  } kPhysics[18] = {{"phy_active", true},         {"phy_fixed_rotation", true},
                    {"phy_angular_velocity", false}, {"phy_linear_velocity_x", false},
                    {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
                    {"phy_speed_y", false},        {"phy_position_x", false},
                    {"phy_position_y", false},     {"phy_rotation", false},
                    {"phy_bullet", true},          {"phy_com_x", false},
                    {"phy_com_y", false},          {"phy_dynamic", true},
                    {"phy_kinematic", true},       {"phy_inertia", false},
                    {"phy_mass", false},           {"phy_sleeping", true}};
  for (const auto& field : kPhysics) field.isInt ? u32(field.name) : f32(field.name);
  Debug_PutU32(buffer, static_cast<uint32_t>(inst->timeLine ? inst->timeLine->index : -1));
  bit(INSTANCE_FLAG_TIMELINE_RUNNING);
  Debug_PutF32(buffer, inst->GetTimelineSpeed());
  Debug_PutF32(buffer, inst->GetTimelinePosition());
  bit(INSTANCE_FLAG_TIMELINE_LOOPS);
  if (g_version2) f32("layer");
  Debug_WriteInstanceVariables(buffer, inst, true, 0);
}

void Debug_WriteInstanceList(IBuffer* buffer, bool on) {
  const int32_t at = buffer->position;
  Debug_PutU32(buffer, 0);
  uint32_t count = 0;
  CRoom* room = Room_Current();
  if (on && room != nullptr) {
    for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
      Debug_PutU32(buffer, static_cast<uint32_t>(i->id));
      Debug_PutU32(buffer, static_cast<uint32_t>(i->objectIndex));
      ++count;
    }
  }
  const int32_t end = buffer->position;
  buffer->Seek(BUFFER_SEEK_START, at);
  Debug_PutU32(buffer, count);
  buffer->Seek(BUFFER_SEEK_START, end);
}

void Debug_WriteRenderState(IBuffer* buffer, bool on) {
  if (!on) return Debug_PutU32(buffer, 0);
  Debug_PutU32(buffer, 38);
  GPUState().WriteToBuffer(buffer);
  Debug_PutU32(buffer, g_draw.colour != nullptr ? g_draw.colour() : Option_GetDrawColour());
  Debug_PutU32(buffer, static_cast<uint32_t>(g_draw.alpha != nullptr ? g_draw.alpha() : 255));
  Debug_PutU32(buffer, g_draw.rendererFlag != nullptr ? g_draw.rendererFlag() : 0);
}

void Debug_WriteState(IBuffer* buffer, int32_t flags) {
  const std::vector<VMLevelView> levels = VM_DebugLevels();
  if (!levels.empty()) {
    const VMLevelView& top = levels.front();
    Debug_PutU64(buffer, VM_CodeAddress(top.code, 0));
    Debug_PutU32(buffer, top.pc);
    if (VM_ObjectRuntime()) {
      for (KZObjectBase* o : {top.self, top.other}) {
        RValue v;
        v.kind = VALUE_OBJECT;
        v.obj = o;
        Debug_WriteValue(v, buffer);
        v.kind = VALUE_UNDEFINED;
        v.v64 = 0;
      }
    } else {
      Debug_PutU32(buffer, IdOf(top.self));
      Debug_PutU32(buffer, IdOf(top.other));
    }
    WriteLocals(buffer, top, (flags & 0x10) != 0);
    if ((flags & 0x20) != 0 && top.self != nullptr && top.self->type == OBJECT_INSTANCE) {
      Debug_PutU32(buffer, 1);
      Debug_WriteInstance(buffer, reinterpret_cast<CInstance*>(top.self));
    } else {
      Debug_PutU32(buffer, 0);
    }
    Debug_WriteCallStack(buffer, (flags & 0x40) != 0);
  } else {
    Debug_PutU64(buffer, ~uint64_t{0});
  }
  Debug_WriteGlobals(buffer, (flags & 0x08) != 0);
  if (g_hooks.writeOutputText != nullptr) g_hooks.writeOutputText(buffer);
  else Debug_WriteString(buffer, "");
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & 0x01) != 0);
  Debug_WriteRenderState(buffer, (flags & 0x02) != 0);
  if (g_hooks.writeSurfaces != nullptr) g_hooks.writeSurfaces(buffer, (flags & 0x04) != 0);
  else Debug_PutU32(buffer, 0);
  if (g_hooks.writeLastError != nullptr) g_hooks.writeLastError(buffer);
  else Debug_WriteString(buffer, "");
}

void Debug_WriteStateReduced(IBuffer* buffer, int32_t flags) {
  Debug_WriteGlobals(buffer, (flags & 0x08) != 0);
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & 0x01) != 0);
}
