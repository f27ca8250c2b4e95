// Layers around a room's run: copies at room start with instances bound to their elements and
// tiles built last, stable element ids, private tile-map cells, masks reset, duplicated rooms,
// and a real runner whose instance ends the game from its Step event.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "layer_check.h"
#include "room/layers.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"
#include "host_fixture.h"

namespace hosttest {
namespace {

using Trace = std::vector<std::string>;

class RoomLayerFlowTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Layer_ResetGlobals();
    Room_SetGameHasLayers(true);
    object_ = Object_Add("obj", -1);
    for (int32_t type : {EVENT_PRECREATE, EVENT_CREATE})
      Object_Get(object_)->AddEvent(type, 0, testgame::CODE_tkl_Event_log);
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    Rooms(2, {0, 1});
    // The stored room 0: an instances layer naming ids 1 and 2 (record order 2, 1), a tile map
    // and an assets layer, plus one legacy tile.
    CRoom* stored = Room_Get(0);
    instances_ = Layer_Create(stored, 10, "Instances");
    for (int32_t id : {1, 2}) {
      auto* e = new CLayerInstanceElement();
      e->instanceId = id;
      e->id = Layer_NextElementId();
      Layer_LinkElement(stored, instances_, e, false);
    }
    CLayer* tiles = Layer_Create(stored, 20, "Tiles");
    auto* map = new CLayerTilemapElement();
    map->width = 2;
    map->height = 1;
    map->cells = {3, 4};
    map->mask = 5;
    mapId_ = Layer_AddElement(stored, tiles, map, false);
    stored->tileRecords = {{.x = 4, .id = 10000001, .colour = 0x80FFFFFFu}};
    Place(0, 2, object_);
    Place(0, 1, object_);
  }
  void TearDown() override {
    Room_SetGameHasLayers(false);
    FlowTest::TearDown();
  }
  int32_t object_ = -1;
  CLayer* instances_ = nullptr;
  int32_t mapId_ = -1;
};

TEST_F(RoomLayerFlowTest, RoomStartBindsInstancesToTheirElementsInRecordOrder) {
  Run_StartGame();
  CRoom* room = Room_Current();
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room, Room_Get(0));
  EXPECT_TRUE(LayersHold(room));
  EXPECT_EQ(Events(), (Trace{"2 ev 14/0", "2 code", "2 ev 0/0", "2 code", "1 ev 14/0",
                             "1 code", "1 ev 0/0", "1 code"}));
  for (int32_t id : {1, 2}) {
    CInstance* i = Instance_Find(id);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->layer, instances_->id) << "bound to the element the layer names";
    EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_EQ(i->depth, 10.0f);
  }
  EXPECT_EQ(room->layerData.count, 2) << "no automatic layer was needed";
  ASSERT_EQ(room->tiles.size(), 1u);
  EXPECT_EQ(room->tiles[0].x, 4.0f);
  EXPECT_FLOAT_EQ(room->tiles[0].alpha, 128.0f / 255.0f);
  EXPECT_EQ(room->tiles[0].blend, 0xFFFFFFu);

  // The running map is a copy: its mask starts at the default, and edits stay in it.
  auto* map = static_cast<CLayerTilemapElement*>(Layer_FindElementById(room, mapId_));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->mask, 0x7FFFFFFFu);
  map->cells[0] = 9;
  auto* storedMap = static_cast<CLayerTilemapElement*>(Layer_FindElementById(Room_Get(0), mapId_));
  EXPECT_EQ(storedMap->cells, (std::vector<uint32_t>{3, 4}));

  // The room's end releases the bindings; its instances then leave with the room.
  Run_SwitchRoom(1);
  EXPECT_TRUE(LayersHold(Room_Current()));
  Run_SwitchRoom(0);
  CRoom* again = Room_Current();
  EXPECT_TRUE(LayersHold(again));
  EXPECT_NE(Layer_FindElementById(again, mapId_), nullptr) << "a second start keeps the ids";
  EXPECT_EQ(Layer_GetInstanceLayerId(again, 1), instances_->id);
  EXPECT_EQ(static_cast<CLayerTilemapElement*>(Layer_FindElementById(again, mapId_))->cells[0],
            3u);
}

TEST_F(RoomLayerFlowTest, AnIdNamedTwiceIsBoundOnce) {
  // Room data may name an instance twice, on the same layer and on another one.
  CRoom* stored = Room_Get(0);
  CLayer* other = Layer_Create(stored, 30, "Other");
  for (CLayer* layer : {instances_, other}) {
    auto* e = new CLayerInstanceElement();
    e->instanceId = 1;
    e->id = Layer_NextElementId();
    Layer_LinkElement(stored, layer, e, false);
  }
  Run_StartGame();
  CRoom* room = Room_Current();
  EXPECT_TRUE(LayersHold(room));
  int32_t bound = 0;
  for (CLayer* l = room->layerData.first; l != nullptr; l = l->next) {
    for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
      if (e->type == LAYER_ELEMENT_INSTANCE &&
          static_cast<CLayerInstanceElement*>(e)->instanceId == 1)
        bound += static_cast<CLayerInstanceElement*>(e)->instance != nullptr ? 1 : 0;
    }
  }
  EXPECT_EQ(bound, 1);
  EXPECT_NE(Instance_Find(1)->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
}

TEST_F(RoomLayerFlowTest, PersistentInstancesAndDuplicatedRooms) {
  // A carried persistent instance whose id a record holds: the record creates nothing, and the
  // instance lands on the layer of its old layer's name.
  Place(1, 7, object_);
  Run_StartGame();
  CInstance* carried = Instance_Find(1);
  ASSERT_NE(carried, nullptr);
  carried->SetPersistent(true);
  Run_SwitchRoom(1);
  EXPECT_TRUE(LayersHold(Room_Current()));
  trace_.clear();
  Run_SwitchRoom(0);
  EXPECT_TRUE(LayersHold(Room_Current()));
  EXPECT_EQ(Events(), (Trace{"2 ev 14/0", "2 code", "2 ev 0/0", "2 code"}))
      << "the carried instance takes its record's place";
  EXPECT_EQ(Instance_Find(1), carried);
  EXPECT_EQ(carried->layer, instances_->id);

  // room_duplicate: the copy starts with the stored ids and the same layers.
  const int32_t copy = Room_Duplicate(0);
  ASSERT_GE(copy, 0);
  carried->SetPersistent(false);
  RoomFlow_ResizeStored(Room_Count());
  Run_SwitchRoom(copy);
  CRoom* room = Room_Current();
  EXPECT_TRUE(LayersHold(room));
  ASSERT_NE(Instance_Find(2), nullptr);
  EXPECT_EQ(Instance_Find(2)->layer, instances_->id);
  EXPECT_NE(Layer_FindElementById(room, mapId_), nullptr);
}

}  // namespace
}  // namespace hosttest

// ---------------------------------------------------------------------------
// The real runner in-process, with frames: the placed instance ends the game from its Step.

namespace layerrunner {

#define LAYER_RUNNER_CODE(X)                        \
  X(tkl_Object_quit_Step, "tkl_Object_quit_Step") \
  X(tkl_GameEnd_count, "tkl_GameEnd_count")
#define LAYER_RUNNER_NONE(X)
#define LAYER_RUNNER_FUNCTIONS(X)                      \
  X(game_end, "game_end")                              \
  X(layer_tilemap_get_id, "layer_tilemap_get_id")      \
  X(tilemap_get, "tilemap_get")

CODE_TABLE_DECLARE(LAYER_RUNNER_CODE, LAYER_RUNNER_NONE, LAYER_RUNNER_NONE,
                   LAYER_RUNNER_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, LAYER_RUNNER_CODE, LAYER_RUNNER_NONE, LAYER_RUNNER_NONE,
                       LAYER_RUNNER_FUNCTIONS)

int g_steps = 0;
int g_gameEnds = 0;
int32_t g_layer = -2;
double g_cell = -2;

RValue* tkl_Object_quit_Step(CInstance* self, CInstance* other, RValue* result, int32_t,
                             RValue**) {
  compiled::Frame frame("tkl_Object_quit_Step", self, result);
  ++g_steps;
  g_layer = self->layer;
  // The tile rows are registered: the map of the "Tiles" layer reads its cell (1, 1).
  RValue map, cell;
  compiled::CallBuiltin(self, other, map, SLOT_FN_layer_tilemap_get_id,
                        compiled::String("Tiles"));
  compiled::CallBuiltin(self, other, cell, SLOT_FN_tilemap_get, map, compiled::Real(1),
                        compiled::Real(1));
  g_cell = RValue_ToReal(cell);
  RValue ignored;
  compiled::CallBuiltin(self, other, ignored, SLOT_FN_game_end, compiled::Real(3));
  return result;
}

RValue* tkl_GameEnd_count(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GameEnd_count", self, result);
  ++g_gameEnds;
  return result;
}

using LayerRunnerTest = hosttest::HostTest;

TEST_F(LayerRunnerTest, AnInstanceOnALayerEndsTheGameFromItsStep) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(LAYER_RUNNER_CODE);
  b.AddCodeEntries(kCode);
  builder::ObjectDef quit{.name = "obj_quit"};
  quit.events = {{.type = 3, .number = 0, .code = CODE_tkl_Object_quit_Step}};
  b.objects.push_back(quit);
  b.game_end_codes.push_back(CODE_tkl_GameEnd_count);
  builder::RoomDef room{.name = "rm", .record_version = 2};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  builder::RoomLayerDef layer{.name = "Instances", .id = 12, .kind = 2, .depth = 100};
  layer.instance_ids = {100001};
  builder::RoomLayerDef tiles{.name = "Tiles", .id = 13, .kind = 4, .depth = 200};
  tiles.width = 2;
  tiles.height = 2;
  tiles.cells = {1, 2, 3, 4};
  room.layers = {layer, tiles};
  b.rooms.push_back(room);
  const std::string game = dir_.file("quit.win");
  ASSERT_EQ(b.Write(game), "");
  // The runner's process entry as its main sets it up: the frame loop with the room flow.
  Loader_SetGameModule(Provide);
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  g_steps = g_gameEnds = 0;
  const int code = hosttest::RunMain({"tarnwick", "-game", game});
  Run_SetFrameHook(nullptr);
  Run_SetStartGameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  Loader_SetGameModule(nullptr);
  EXPECT_EQ(code, 3) << Log();
  EXPECT_EQ(g_steps, 1);
  EXPECT_EQ(g_gameEnds, 1);
  EXPECT_EQ(g_layer, 12) << "the instance was bound to its layer";
  EXPECT_EQ(g_cell, 4);
}

}  // namespace layerrunner
