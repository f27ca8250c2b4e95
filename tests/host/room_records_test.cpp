// ROOM records read by the real loader from builder fixtures: settings, backgrounds, instances,
// layers and their elements, room sequences, and records that do not fit the file.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>

#include "host/rooms.h"
#include "host_fixture.h"
#include "layer_check.h"
#include "room/layers.h"
#include "room/object.h"

namespace {

using builder::GameDataBuilder;
using builder::RoomDef;
using builder::RoomLayerDef;
using hosttest::HostTest;

class RoomRecordTest : public HostTest {
 protected:
  void TearDown() override {
    Layer_Hooks() = LayerHooks{};
    HostTest::TearDown();
  }
  // One room built from `room`; its record as the registry holds it.
  CRoom* LoadRoom(const RoomDef& room) {
    GameDataBuilder b;
    b.objects.push_back({.name = "o"});
    b.rooms.push_back(room);
    if (!Load(b)) return nullptr;
    return Room_Get(0);
  }
  // Layer ids of the room in list order.
  static std::vector<int32_t> LayerIds(CRoom* room) {
    std::vector<int32_t> ids;
    for (CLayer* l = room->layerData.first; l != nullptr; l = l->next)
      ids.push_back(l->id);
    return ids;
  }
};

TEST_F(RoomRecordTest, SettingsAndBackgroundsAsStored) {
  // A 64 x 32 background at index 0 for the stretch.
  Layer_Hooks().tileSet = [](int32_t index, TileSetInfo* out) {
    if (index != 0) return false;
    out->width = 64;
    out->height = 32;
    return true;
  };
  struct Case {
    const char* name;
    std::function<void(RoomDef&)> edit;
    std::function<void(const CRoom&)> check;
  };
  const Case cases[] = {
      {"flag bit 2 keeps the display buffer", [](RoomDef& r) { r.flags = 4 | 1; },
       [](const CRoom& r) {
         EXPECT_FALSE(r.clearDisplayBuffer);
         EXPECT_TRUE(r.viewsEnabled);
         EXPECT_FALSE(r.clearViewBackground);
       }},
      {"no flags clear the display buffer", [](RoomDef&) {},
       [](const CRoom& r) { EXPECT_TRUE(r.clearDisplayBuffer); }},
      {"gravity is truncated",
       [](RoomDef& r) {
         r.physics = true;
         r.gravity_x = -2.5f;
         r.gravity_y = 9.8f;
       },
       [](const CRoom& r) {
         EXPECT_TRUE(r.physics);
         EXPECT_EQ(r.gravityX, -2);
         EXPECT_EQ(r.gravityY, 9);
         // The world itself is the physics library's (its tests check it); none without it.
       }},
      {"gravity beyond int32 saturates and NaN reads 0",
       [](RoomDef& r) {
         r.physics = true;
         r.gravity_x = 3e9f;
         r.gravity_y = std::numeric_limits<float>::quiet_NaN();
       },
       [](const CRoom& r) {
         EXPECT_EQ(r.gravityX, INT32_MAX);
         EXPECT_EQ(r.gravityY, 0);
       }},
      {"gravity at and below int32's low end",
       [](RoomDef& r) {
         r.physics = true;
         r.gravity_x = -2147483648.0f;
         r.gravity_y = -1e10f;
       },
       [](const CRoom& r) {
         EXPECT_EQ(r.gravityX, INT32_MIN);
         EXPECT_EQ(r.gravityY, INT32_MIN);
       }},
      {"a stretched background scales to the room",
       [](RoomDef& r) {
         r.width = 640;
         r.height = 480;
         r.backgrounds = {{}, {.visible = true, .background = 0, .x = 3, .stretch = true}};
       },
       [](const CRoom& r) {
         EXPECT_EQ(r.backgrounds[1].xscale, 10.0f);
         EXPECT_EQ(r.backgrounds[1].yscale, 15.0f);
         EXPECT_EQ(r.backgrounds[1].x, 3.0f);
         EXPECT_TRUE(r.backgrounds[1].visible);
         EXPECT_EQ(r.backgrounds[1].blend, 0xFFFFFFu);
         EXPECT_EQ(r.backgrounds[0].xscale, 1.0f);
       }},
      {"views take every field",
       [](RoomDef& r) {
         r.views = {{.visible = true, .x = 5, .width = 320, .port_y = 7, .follow = 0}};
       },
       [](const CRoom& r) {
         EXPECT_TRUE(r.views[0].visible);
         EXPECT_EQ(r.views[0].x, 5);
         EXPECT_EQ(r.views[0].width, 320);
         EXPECT_EQ(r.views[0].portY, 7);
         EXPECT_EQ(r.views[0].follow, 0);
         EXPECT_FALSE(r.views[1].visible);
       }},
      {"legacy tiles are read",
       [](RoomDef& r) { r.tiles = {{.x = 8, .id = 10000001, .colour = 0x40123456}}; },
       [](const CRoom& r) {
         ASSERT_EQ(r.tileRecords.size(), 1u);
         EXPECT_EQ(r.tileRecords[0].x, 8);
         EXPECT_EQ(r.tileRecords[0].id, 10000001);
         EXPECT_EQ(r.tileRecords[0].colour, 0x40123456u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    RoomDef def{.name = "rm"};
    c.edit(def);
    CRoom* room = LoadRoom(def);
    ASSERT_NE(room, nullptr) << Log();
    c.check(*room);
  }
}

TEST_F(RoomRecordTest, InstancesStartWithTheirRecordedLook) {
  RoomDef def{.name = "rm"};
  def.instances = {{.x = 1, .object = 0, .id = 100001, .colour = 0x80FF0000u},
                   {.x = 2, .object = 0, .id = 100002},
                   {.object = -1, .id = 100003}};
  CRoom* stored = LoadRoom(def);
  ASSERT_NE(stored, nullptr) << Log();
  ASSERT_EQ(stored->instanceRecords.size(), 3u);
  CRoom running;
  running.CopyFrom(*stored, false, true);
  Room_SetCurrent(&running);
  running.CreateInstances();
  ASSERT_EQ(running.activeCount, 2) << "a negative object makes no instance";
  const CInstance* tinted = Instance_Find(100001);
  ASSERT_NE(tinted, nullptr);
  EXPECT_EQ(tinted->blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(tinted->alpha, 128.0f / 255.0f);
  EXPECT_EQ(tinted->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  EXPECT_NE(Instance_Find(100002)->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  Room_SetCurrent(nullptr);
}

TEST_F(RoomRecordTest, ViewsOfLayeredDataGetCamerasAndCopiesCloneThem) {
  Room_CameraHooks().createForRoomView = [](const CView& v) {
    return 40 + static_cast<int32_t>(v.x);
  };
  Room_CameraHooks().cloneCamera = [](int32_t id) { return id >= 0 ? id + 1000 : -1; };
  RoomDef def{.name = "rm"};
  def.views = {{.x = 5}};
  CRoom* stored = LoadRoom(def);
  Room_CameraHooks() = RoomCameraHooks{};
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->views[0].cameraId, 45);
  EXPECT_EQ(stored->views[1].cameraId, -1) << "no record, no camera";
  Room_CameraHooks().cloneCamera = [](int32_t id) { return id >= 0 ? id + 1000 : -1; };
  Room_SetGameHasLayers(true);
  CRoom copy;
  copy.CopyFrom(*stored, false, false);
  Room_SetGameHasLayers(false);
  Room_CameraHooks() = RoomCameraHooks{};
  EXPECT_EQ(copy.views[0].cameraId, 1045);
  EXPECT_EQ(copy.views[1].cameraId, -1);
}

// Rooms whose records list no views or backgrounds read the defaults; a write to one room's
// slot, or to a copy's, reaches no other room, and a copy owns what it copied.
TEST_F(RoomRecordTest, ViewAndBackgroundSlotsAreEachRoomsOwn) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm_a"}, {.name = "rm_b"}, {.name = "rm_c"}};
  b.rooms[2].views = {{.visible = true, .x = 5}};
  b.rooms[2].backgrounds = {{.visible = true, .x = 6}};
  ASSERT_TRUE(Load(b)) << Log();
  CRoom* a = Room_Get(0);
  CRoom* other = Room_Get(1);
  CRoom* listed = Room_Get(2);
  auto expectDefaults = [](const CRoom& r, const char* who) {
    SCOPED_TRACE(who);
    const CView view;
    const RoomBackgroundSlot slot;
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
      EXPECT_EQ(r.views[k].x, view.x);
      EXPECT_EQ(r.views[k].portWidth, view.portWidth);
      EXPECT_EQ(r.views[k].hborder, view.hborder);
      EXPECT_EQ(r.views[k].cameraId, view.cameraId);
    }
    for (int32_t k = 0; k < ROOM_BACKGROUND_COUNT; ++k) {
      EXPECT_EQ(r.backgrounds[k].x, slot.x);
      EXPECT_EQ(r.backgrounds[k].alpha, slot.alpha);
      EXPECT_EQ(r.backgrounds[k].htiled, slot.htiled);
    }
  };
  expectDefaults(*a, "loaded without lists");
  EXPECT_EQ(listed->views[0].x, 5);
  EXPECT_EQ(listed->backgrounds[0].x, 6);

  a->views[2].x = 9;
  a->backgrounds[3].alpha = 0.5f;
  EXPECT_EQ(a->views[2].x, 9);
  EXPECT_EQ(a->views[1].portWidth, 640) << "the other slots keep their defaults";
  EXPECT_EQ(a->backgrounds[3].alpha, 0.5f);
  expectDefaults(*other, "another room after a write");
  expectDefaults(CRoom{}, "a new room after a write");

  CRoom copy;
  copy.CopyFrom(*listed, false, false);
  copy.views[0].x = 70;
  copy.backgrounds[0].x = 71;
  EXPECT_EQ(listed->views[0].x, 5);
  EXPECT_EQ(listed->backgrounds[0].x, 6);
  copy.CopyFrom(*other, false, false);
  expectDefaults(copy, "a copy of a room without lists");
  const int32_t added = Room_Add();
  expectDefaults(*Room_Get(added), "room_add");
}

TEST_F(RoomRecordTest, AnEmptyInstanceListReadsBackAsNoList) {
  CRoom* room = LoadRoom({.name = "rm"});
  ASSERT_NE(room, nullptr);
  uint32_t list = 1;
  ASSERT_TRUE(Image_U32(Loader_Image(), uint64_t{room->record} + 48, &list));
  EXPECT_EQ(list, 0u);
  EXPECT_TRUE(room->instanceRecords.empty());
}

TEST_F(RoomRecordTest, LayersByRecordVersion) {
  Layer_Hooks().sequenceExists = [](int32_t index) { return index == 4; };
  RoomDef def{.name = "rm", .record_version = 1};
  RoomLayerDef instances{.name = "Instances", .id = 100, .kind = 2, .depth = 0};
  instances.instance_ids = {100001, 100002, 100003};
  RoomLayerDef assets{.name = "Assets", .id = 7, .kind = 3, .depth = -50};
  assets.sprites = {{.name = "spr", .asset = 2, .x = 4, .colour = 0x80000010u, .frame = 3.0f}};
  assets.tiles = {{.x = 16, .background = 1}};
  RoomLayerDef tiles{.name = "Tiles", .id = 9, .kind = 4, .depth = 100, .tileset = 3};
  tiles.width = 2;
  tiles.height = 1;
  tiles.cells = {5, 0x10000006};
  RoomLayerDef back{.name = "Back", .id = 8, .kind = 1, .depth = 200, .sprite = 6,
                    .colour = 0xFF00FF00u};
  def.layers = {instances, assets, tiles, back};
  def.sequences = {4, 5};

  CRoom* v1 = LoadRoom(def);
  ASSERT_NE(v1, nullptr) << Log();
  EXPECT_EQ(v1->layerData.count, 0) << "version 1 has no layers";

  SetUp();
  def.record_version = 2;
  CRoom* v2 = LoadRoom(def);
  ASSERT_NE(v2, nullptr) << Log();
  EXPECT_TRUE(hosttest::LayersHold(v2));
  EXPECT_EQ(LayerIds(v2), (std::vector<int32_t>{7, 100, 9, 8})) << "in depth order";
  CLayer* inst = Layer_FindLayerById(v2, 100);
  ASSERT_EQ(inst->count, 3);
  for (CLayerElement* e = inst->first; e != nullptr; e = e->next) {
    ASSERT_EQ(e->type, LAYER_ELEMENT_INSTANCE);
    EXPECT_FALSE(e->created);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->instance, nullptr);
  }
  EXPECT_EQ(Layer_GetInstanceLayerId(v2, 100002), 100);
  CLayer* a = Layer_FindLayerById(v2, 7);
  ASSERT_EQ(a->count, 2);
  const CLayerSpriteElement* sprite = nullptr;
  for (CLayerElement* e = a->first; e != nullptr; e = e->next) {
    if (e->type == LAYER_ELEMENT_SPRITE) sprite = static_cast<CLayerSpriteElement*>(e);
  }
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->sequencePos, 3.0f);
  EXPECT_EQ(sprite->sequenceDir, 1.0f);
  EXPECT_EQ(sprite->colour, 0x10u);
  EXPECT_FLOAT_EQ(sprite->alpha, 128.0f / 255.0f);
  EXPECT_EQ(sprite->name, "spr");
  auto* map = static_cast<CLayerTilemapElement*>(Layer_FindLayerById(v2, 9)->first);
  ASSERT_EQ(map->type, LAYER_ELEMENT_TILEMAP);
  EXPECT_EQ(map->cells, (std::vector<uint32_t>{5, 0x10000006}));
  EXPECT_EQ(map->tileset, 3);
  EXPECT_EQ(map->name, "Tiles");
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_FindLayerById(v2, 8)->first);
  ASSERT_EQ(bg->type, LAYER_ELEMENT_BACKGROUND);
  EXPECT_EQ(bg->background->sprite, 6);
  EXPECT_EQ(bg->background->colour, 0x00FF00u);
  EXPECT_EQ(bg->background->alpha, 1.0f);
  EXPECT_EQ(Layer_FindLayerByName(v2, "Sequence"), nullptr);

  SetUp();
  def.record_version = 3;
  CRoom* v3 = LoadRoom(def);
  ASSERT_NE(v3, nullptr) << Log();
  EXPECT_TRUE(hosttest::LayersHold(v3));
  CLayer* seq = Layer_FindLayerByName(v3, "sequence");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->depth, 0);
  ASSERT_EQ(seq->count, 1) << "only the sequence that exists";
  EXPECT_EQ(static_cast<CLayerSequenceElement*>(seq->first)->sequence, 4);
  EXPECT_EQ(seq->id, 101) << "after the highest layer id of the room data";
}

TEST_F(RoomRecordTest, RecordsThatDoNotFitTheFile) {
  struct Case {
    const char* name;
    std::function<void(RoomDef&)> edit;
    bool loads;
    const char* logged;
  };
  const Case cases[] = {
      {"nine backgrounds: eight read", [](RoomDef& r) { r.backgrounds.resize(9); }, true,
       "Room 0: 9 background entries, the room has 8; the rest are ignored\n"},
      {"nine views: eight read", [](RoomDef& r) { r.views.resize(9); }, true,
       "Room 0: 9 view entries, the room has 8; the rest are ignored\n"},
      {"no tile list", [](RoomDef& r) { r.no_tile_list = true; }, false,
       "Bad chunk ROOM: room 0: the record has no tile list\n"},
      {"tile-map cells past the end of the file",
       [](RoomDef& r) {
         r.layers = {{.id = 1, .kind = 4, .width = 1000, .height = 1000}};
       },
       false, "tile map of 1000 x 1000 cells"},
      {"a 65536 x 65536 tile map",
       [](RoomDef& r) {
         r.layers = {{.id = 1, .kind = 4, .width = 65536, .height = 65536}};
       },
       false, "tile map of 65536 x 65536 cells"},
      {"a negative tile-map size",
       [](RoomDef& r) {
         r.layers = {{.id = 1, .kind = 4, .width = -1, .height = 4}};
       },
       false, "tile map of -1 x 4 cells"},
      {"an oversized layer count",
       [](RoomDef& r) {
         r.layers = {{.id = 1}};
         r.layer_count = 0x40000000u;
       },
       false, "layer list at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    RoomDef def{.name = "rm", .record_version = 2};
    c.edit(def);
    GameDataBuilder b;
    b.rooms.push_back(def);
    EXPECT_EQ(Load(b), c.loads);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }

  // An instances layer whose id count runs past the end of the file.
  SetUp();
  RoomDef def{.name = "rm", .record_version = 2};
  def.layers = {{.id = 1, .kind = 2}};
  def.layers[0].instance_ids = {100001};
  GameDataBuilder b;
  b.rooms.push_back(def);
  std::vector<uint8_t> bytes = hosttest::Build(b);
  const size_t body = hosttest::BodyOf(bytes, "ROOM");
  const uint32_t record = hosttest::Get32(bytes, body + 4);
  const uint32_t list = hosttest::Get32(bytes, record + 88);
  const uint32_t layer = hosttest::Get32(bytes, list + 4);
  hosttest::Put32(bytes, layer + 36, 0x7FFFFFFFu);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("instances layer at"), std::string::npos) << Log();
}


// Every record's fixed fields and name are read and charged before any record's lists, so a
// hostile file reports the same first error whichever room holds which fault: a later room's
// bad record, or names that exhaust the load's budget, win over an earlier room's bad list.
TEST_F(RoomRecordTest, RecordFaultsAreReportedBeforeListFaults) {
  struct Case {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& bytes, size_t body);
    const char* logged;
  };
  const Case cases[] = {
      {"a later record outside the file",
       [](std::vector<uint8_t>& bytes, size_t body) {
         hosttest::Put32(bytes, body + 8, static_cast<uint32_t>(bytes.size() - 2));
       },
       "Bad chunk ROOM: room 1: record at"},
      {"later slots sharing a long-named record",
       [](std::vector<uint8_t>& bytes, size_t body) {
         const uint32_t longNamed = hosttest::Get32(bytes, body + 8);
         hosttest::Put32(bytes, body + 12, longNamed);
         hosttest::Put32(bytes, body + 16, longNamed);
       },
       "Bad chunk ROOM: records repeat beyond what the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GameDataBuilder b;
    b.rooms.push_back({.name = "rm_bad_list", .no_tile_list = true});
    b.rooms.push_back({.name = std::string(200000, 'n')});
    b.rooms.push_back({.name = "rm_c"});
    b.rooms.push_back({.name = "rm_d"});
    std::vector<uint8_t> bytes = hosttest::Build(b);
    c.corrupt(bytes, hosttest::BodyOf(bytes, "ROOM"));
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_EQ(Log().find("no tile list"), std::string::npos) << Log();
    EXPECT_EQ(Room_Count(), 0);
  }
}

}  // namespace
