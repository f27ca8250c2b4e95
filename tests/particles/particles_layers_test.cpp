// Particle systems on room layers, run in-process by the runner over builder-made rooms: made on
// a named layer or at a depth, moved by a depth change after the stage, cleared off their layer,
// and carried into the next rooms (back on a layer of the same name, or on a new one) while the
// room's own systems go with it.
#include <gtest/gtest.h>

#include <string>

#include "host/main_loop.h"
#include "host_fixture.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "room/room.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

namespace particlelayers {

#define PL_CODE(X) X(tkl_Object_fx_Step, "tkl_Object_fx_Step")
#define PL_NONE(X)
#define PL_FUNCTIONS(X)                                   \
  X(game_end, "game_end")                                 \
  X(room_goto_next, "room_goto_next")                     \
  X(part_system_create, "part_system_create")             \
  X(part_system_create_layer, "part_system_create_layer") \
  X(part_system_get_layer, "part_system_get_layer")       \
  X(part_system_layer, "part_system_layer")               \
  X(part_system_depth, "part_system_depth")               \
  X(part_system_clear, "part_system_clear")               \
  X(part_emitter_create, "part_emitter_create")

CODE_TABLE_DECLARE(PL_CODE, PL_NONE, PL_NONE, PL_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, PL_CODE, PL_NONE, PL_NONE, PL_FUNCTIONS)

// What the steps saw, checked after the run.
struct Seen {
  int steps = 0;
  double missing = 0, keep = -1, temp = -1, moved = -1, cleared = -1, relayered = -1;
  double layerCallResult = 0;
  int systemsAfterMissing = -1;
  float keepDepth = 0, relayeredDepth = 0;
  bool keepOnFx = false, relayeredOnFx = false;
  int32_t emittersBefore = 0, emittersAfter = 0;
  double clearedLayer = 0;
  int32_t movedLayerDepthBefore = -1, movedLayerDepthAfter = -1;
  bool movedLayerAutomatic = false;
  // Room b (has "fx" at 500) and room c (has none).
  bool tempGoneInB = false, keepExistsInB = false;
  int32_t keepLayerDepthInB = 0;
  std::string keepLayerNameInB, keepLayerNameInC;
  int32_t keepLayerDepthInC = 0;
  bool keepLayerAutomaticInC = true;
};
Seen g_seen;

CLayer* LayerOf(double system) {
  const int32_t id = ParticleSystem_GetLayer(static_cast<int32_t>(system));
  return id < 0 ? nullptr : Layer_FindLayerById(Room_Current(), id);
}

template <typename... A>
double CallReal(CInstance* self, CInstance* other, const NameSlot& slot, const A&... args) {
  RValue r;
  compiled::CallBuiltin(self, other, r, slot, args...);
  return r.Kind() == VALUE_REAL ? RValue_ToReal(r) : 0.0;  // built-ins without a result leave it
}

RValue* tkl_Object_fx_Step(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_fx_Step", self, result);
  Seen& s = g_seen;
  ++s.steps;
  auto call = [&](const NameSlot& slot, const auto&... args) {
    return CallReal(self, other, slot, args...);
  };
  using compiled::Real;
  using compiled::String;
  if (s.steps == 1) {
    s.missing = call(SLOT_FN_part_system_create_layer, String("missing"), Real(1));
    s.systemsAfterMissing = ParticleSystem_CountAllocated();
    s.keep = call(SLOT_FN_part_system_create_layer, String("fx"), Real(1));
    s.keepDepth = ParticleSystem_Get(static_cast<int32_t>(s.keep))->depth;
    const CLayer* fx = LayerOf(s.keep);
    s.keepOnFx = fx != nullptr && fx->name == "fx";
    s.temp = call(SLOT_FN_part_system_create_layer, String("fx"));
    s.moved = call(SLOT_FN_part_system_create);
    call(SLOT_FN_part_system_depth, Real(s.moved), Real(40));
    const CLayer* before = LayerOf(s.moved);
    s.movedLayerDepthBefore = before != nullptr ? before->depth : -1;
    s.cleared = call(SLOT_FN_part_system_create);
    call(SLOT_FN_part_emitter_create, Real(s.cleared));
    call(SLOT_FN_part_emitter_create, Real(s.cleared));
    s.emittersBefore = ParticleEmitter_CountLive();
    call(SLOT_FN_part_system_clear, Real(s.cleared));
    s.emittersAfter = ParticleEmitter_CountLive();
    s.clearedLayer = call(SLOT_FN_part_system_get_layer, Real(s.cleared));
    s.relayered = call(SLOT_FN_part_system_create);
    s.layerCallResult = call(SLOT_FN_part_system_layer, Real(s.relayered), String("fx"));
    s.relayeredDepth = ParticleSystem_Get(static_cast<int32_t>(s.relayered))->depth;
    const CLayer* now = LayerOf(s.relayered);
    s.relayeredOnFx = now != nullptr && now->name == "fx";
  } else if (s.steps == 2) {
    // The stage's end moved the element to the new depth.
    const CLayer* after = LayerOf(s.moved);
    s.movedLayerDepthAfter = after != nullptr ? after->depth : -1;
    s.movedLayerAutomatic = after != nullptr && after->automatic;
    call(SLOT_FN_room_goto_next);
  } else if (s.steps == 3) {
    s.tempGoneInB = !ParticleSystem_Exists(static_cast<int32_t>(s.temp));
    s.keepExistsInB = ParticleSystem_Exists(static_cast<int32_t>(s.keep));
    if (const CLayer* l = LayerOf(s.keep)) {
      s.keepLayerNameInB = l->name;
      s.keepLayerDepthInB = l->depth;
    }
    call(SLOT_FN_room_goto_next);
  } else if (s.steps == 4) {
    if (const CLayer* l = LayerOf(s.keep)) {
      s.keepLayerNameInC = l->name;
      s.keepLayerDepthInC = l->depth;
      s.keepLayerAutomaticInC = l->automatic;
    }
    call(SLOT_FN_game_end, Real(5));
  }
  return result;
}

using ParticleLayersTest = hosttest::HostTest;

TEST_F(ParticleLayersTest, SystemsFollowLayersAcrossRooms) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(PL_CODE);
  b.AddCodeEntries(kCode);
  builder::ObjectDef obj{.name = "obj_fx"};
  obj.events = {{.type = 3, .number = 0, .code = CODE_tkl_Object_fx_Step}};
  b.objects.push_back(obj);
  // Each room has its own instance; rooms a and b have an "fx" layer, room c has none.
  int32_t nextId = 100001;
  auto room = [&](const char* name, int32_t fxDepth) {
    builder::RoomDef r{.name = name, .record_version = 2};
    r.instances = {{.x = 4, .object = 0, .id = nextId}};
    builder::RoomLayerDef instances{.name = "Instances", .id = nextId, .kind = 2, .depth = 100};
    instances.instance_ids = {nextId};
    r.layers = {instances};
    if (fxDepth != 0)
      r.layers.push_back({.name = "fx", .id = nextId + 50, .kind = 2, .depth = fxDepth});
    ++nextId;
    b.rooms.push_back(r);
  };
  room("rm_a", 300);
  room("rm_b", 500);
  room("rm_c", 0);
  b.header.last_instance_id = nextId;
  const std::string game = dir_.file("layers.win");
  ASSERT_EQ(b.Write(game), "");
  Particles_Install();
  Loader_SetGameModule(Provide);
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  g_seen = Seen{};
  const int code = hosttest::RunMain({"tarnwick", "-game", game});
  Run_SetFrameHook(nullptr);
  Run_SetStartGameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  Loader_SetGameModule(nullptr);
  ASSERT_EQ(code, 5) << Log();
  const Seen& s = g_seen;
  EXPECT_EQ(s.steps, 4);

  // A missing layer: -1 and nothing made.
  EXPECT_EQ(s.missing, -1);
  EXPECT_EQ(s.systemsAfterMissing, 0);
  // On "fx": its depth.
  EXPECT_GE(s.keep, 0);
  EXPECT_TRUE(s.keepOnFx);
  EXPECT_EQ(s.keepDepth, 300.0f);
  // A depth change waits for the stage's end, then sits on an automatic layer of that depth.
  EXPECT_EQ(s.movedLayerDepthBefore, 0);
  EXPECT_EQ(s.movedLayerDepthAfter, 40);
  EXPECT_TRUE(s.movedLayerAutomatic);
  // Clearing drops both emitters and the layer.
  EXPECT_EQ(s.emittersBefore - s.emittersAfter, 2);
  EXPECT_EQ(s.clearedLayer, -1);
  // part_system_layer answers -1 even when it moved the system.
  EXPECT_EQ(s.layerCallResult, -1);
  EXPECT_TRUE(s.relayeredOnFx);
  EXPECT_EQ(s.relayeredDepth, 300.0f);
  // Next room: the room's own system went; the persistent one is on that room's "fx".
  EXPECT_TRUE(s.tempGoneInB);
  EXPECT_TRUE(s.keepExistsInB);
  EXPECT_EQ(s.keepLayerNameInB, "fx");
  EXPECT_EQ(s.keepLayerDepthInB, 500);
  // A room without "fx": a new named layer at the system's depth.
  EXPECT_EQ(s.keepLayerNameInC, "fx");
  EXPECT_EQ(s.keepLayerDepthInC, 300);
  EXPECT_FALSE(s.keepLayerAutomaticInC);
}

}  // namespace particlelayers
