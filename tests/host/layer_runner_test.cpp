// The real runner with layered data: a placed instance's Step drives the layer built-ins across
// frames (a layer made and named, a layer scrolled by the step's layer animation) and ends the
// game.
#include <gtest/gtest.h>

#include "host/main_loop.h"
#include "host_fixture.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

namespace layerbuiltinrunner {

#define LB_RUNNER_CODE(X) X(tkl_Object_layers_Step, "tkl_Object_layers_Step")
#define LB_RUNNER_NONE(X)
#define LB_RUNNER_FUNCTIONS(X)                \
  X(game_end, "game_end")                     \
  X(layer_create, "layer_create")             \
  X(layer_get_name, "layer_get_name")         \
  X(layer_hspeed, "layer_hspeed")             \
  X(layer_get_x, "layer_get_x")

CODE_TABLE_DECLARE(LB_RUNNER_CODE, LB_RUNNER_NONE, LB_RUNNER_NONE, LB_RUNNER_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, LB_RUNNER_CODE, LB_RUNNER_NONE, LB_RUNNER_NONE,
                       LB_RUNNER_FUNCTIONS)

int g_steps = 0;
std::string g_name;
double g_x = -1;

RValue* tkl_Object_layers_Step(CInstance* self, CInstance* other, RValue* result, int32_t,
                               RValue**) {
  compiled::Frame frame("tkl_Object_layers_Step", self, result);
  ++g_steps;
  RValue r;
  if (g_steps == 1) {
    RValue id;
    compiled::CallBuiltin(self, other, id, SLOT_FN_layer_create, compiled::Real(50));
    compiled::CallBuiltin(self, other, r, SLOT_FN_layer_get_name, id);
    g_name = RValue_StringOrEmpty(r);
    compiled::CallBuiltin(self, other, r, SLOT_FN_layer_hspeed, compiled::String("Instances"),
                          compiled::Real(2));
  } else if (g_steps == 3) {
    compiled::CallBuiltin(self, other, r, SLOT_FN_layer_get_x, compiled::String("instances"));
    g_x = RValue_ToReal(r);
    compiled::CallBuiltin(self, other, r, SLOT_FN_game_end, compiled::Real(5));
  }
  return result;
}

using LayerBuiltinRunnerTest = hosttest::HostTest;

TEST_F(LayerBuiltinRunnerTest, StepDrivesLayersAcrossFrames) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(LB_RUNNER_CODE);
  b.AddCodeEntries(kCode);
  builder::ObjectDef obj{.name = "obj_layers"};
  obj.events = {{.type = 3, .number = 0, .code = CODE_tkl_Object_layers_Step}};
  b.objects.push_back(obj);
  builder::RoomDef room{.name = "rm", .record_version = 2};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  builder::RoomLayerDef layer{.name = "Instances", .id = 12, .kind = 2, .depth = 100};
  layer.instance_ids = {100001};
  room.layers = {layer};
  b.rooms.push_back(room);
  const std::string game = dir_.file("layers.win");
  ASSERT_EQ(b.Write(game), "");
  Loader_SetGameModule(Provide);
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  g_steps = 0;
  const int code = hosttest::RunMain({"tarnwick", "-game", game});
  Run_SetFrameHook(nullptr);
  Run_SetStartGameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  Loader_SetGameModule(nullptr);
  EXPECT_EQ(code, 5) << Log();
  EXPECT_EQ(g_steps, 3);
  EXPECT_EQ(g_name, "_layer_d") << "the next id after the room data's highest, 12";
  EXPECT_EQ(g_x, 4) << "scrolled by 2 in each of the two later steps";
}

}  // namespace layerbuiltinrunner
