// A room's saved state through real grow buffers: what comes back, and hostile states that must
// fail cleanly (run under ASan).
#include <gtest/gtest.h>

#include <cstring>

#include "data/buffer_table.h"
#include "event_fixture.h"
#include "layer_check.h"
#include "runtime/error.h"
#include "runtime/js_object.h"

namespace {

class RoomStateTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Layer_ResetGlobals();
    Room_SetGameHasLayers(true);
  }
  void TearDown() override {
    loaded_.reset();
    Buffer_DeleteAll();
    Room_SetGameHasLayers(false);
    EventTest::TearDown();
  }
  // The room's state in a new grow buffer; its bytes.
  std::vector<uint8_t> Save(const CRoom& room) {
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(index);
    EXPECT_TRUE(room.SaveState(*b));
    std::vector<uint8_t> bytes(b->data, b->data + b->position);
    Buffer_Delete(index);
    return bytes;
  }
  // Loads bytes into a new room (made current when asked); false when the state is refused.
  bool Load(const std::vector<uint8_t>& bytes, bool current) {
    loaded_ = std::make_unique<CRoom>();
    if (current) Room_SetCurrent(loaded_.get());
    const int32_t index = Buffer_Create(std::max<int32_t>(1, int32_t(bytes.size())), BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(index);
    if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
    b->size = static_cast<int32_t>(bytes.size());
    b->usedSize = b->size;
    const bool ok = loaded_->LoadState(*b, current);
    Buffer_Delete(index);
    return ok;
  }
  static void Poke(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
  }
  std::unique_ptr<CRoom> loaded_;
};

TEST_F(RoomStateTest, RoomComesBackWithLayersTilesAndInstances) {
  const int32_t object = Object("thing", {});
  room_->caption = nullptr;
  room_->speed = 45;
  room_->views[2].x = 10.75f;  // saved truncated toward zero
  room_->views[2].visible = true;
  room_->viewsEnabled = true;
  room_->backgrounds[1].alpha = 0.5f;
  TileListEntry tile;
  tile.id = 10000123;
  tile.depth = 7;
  room_->tiles.push_back(tile);

  CLayer* layer = Layer_Create(room_.get(), 3, "Stuff");
  layer->hspeed = 1.5f;
  RValue method;
  RValue_MakeMethod(method, nullptr, nullptr);
  ASSERT_TRUE(layer->SetBeginScript(method));
  layer->SetEndScript(RValue_Real(99999));  // names no script
  auto* bg = new CLayerBackgroundElement();
  bg->background = std::make_unique<LayerBackgroundRecord>();
  bg->background->sprite = 4;
  const int32_t bgId = Layer_AddElement(room_.get(), layer, bg, true);
  auto* map = new CLayerTilemapElement();
  ASSERT_TRUE(map->Resize(3, 2));
  map->cells[5] = 0x10000002u;
  map->mask = 0xFF;
  Layer_AddElement(room_.get(), layer, map, true);
  auto* sprite = new CLayerSpriteElement();
  sprite->x = 12.5f;
  Layer_AddElement(room_.get(), layer, sprite, true);
  Layer_AddElement(room_.get(), layer, new CLayerTileElement(), true);

  CInstance* a = Make(object, 1, 2);
  CInstance* b = Make(object, 3, 4);
  *a->GetOrCreateVariable(100000) = RValue_Real(42);
  Layer_AddInstanceToLayer(room_.get(), layer, a);
  Layer_AddInstance(room_.get(), b);
  b->SetDeactivated(true);
  room_->ApplyActivation();
  const int32_t aId = a->id, bId = b->id;

  const std::vector<uint8_t> bytes = Save(*room_);
  room_->FreeActiveInstances();
  room_->FreeDeactivatedInstances();
  ASSERT_TRUE(Load(bytes, true));
  CRoom& r = *loaded_;
  ASSERT_NE(r.caption, nullptr);
  EXPECT_STREQ(r.caption, "") << "a missing caption comes back empty";
  EXPECT_EQ(r.speed, 45);
  EXPECT_EQ(r.views[2].x, 10.0f);
  EXPECT_TRUE(r.views[2].visible);
  EXPECT_EQ(r.backgrounds[1].alpha, 0.5f);
  ASSERT_EQ(r.tiles.size(), 1u);
  EXPECT_EQ(r.tiles[0].id, 10000123);

  CLayer* back = Layer_FindLayerById(&r, layer->id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, "Stuff");
  EXPECT_EQ(back->hspeed, 1.5f);
  EXPECT_EQ(RValue_ToReal(back->beginScript), -1) << "a method comes back as none";
  EXPECT_EQ(RValue_ToReal(back->endScript), -1) << "an unknown script comes back as none";
  int32_t kinds[LAYER_ELEMENT_COUNT] = {};
  for (CLayerElement* e = back->first; e != nullptr; e = e->next) {
    ++kinds[e->type];
    if (e->type == LAYER_ELEMENT_BACKGROUND) {
      EXPECT_NE(e->id, bgId) << "elements get fresh ids";
      EXPECT_EQ(static_cast<CLayerBackgroundElement*>(e)->background->sprite, 4);
    }
    if (e->type == LAYER_ELEMENT_TILEMAP) {
      auto* m = static_cast<CLayerTilemapElement*>(e);
      EXPECT_EQ(m->width, 3);
      EXPECT_EQ(m->cells[5], 0x10000002u);
      EXPECT_EQ(m->mask, 0xFFu);
    }
    if (e->type == LAYER_ELEMENT_SPRITE) {
      EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->x, 12.5f);
    }
  }
  EXPECT_EQ(kinds[LAYER_ELEMENT_BACKGROUND], 1);
  EXPECT_EQ(kinds[LAYER_ELEMENT_TILEMAP], 1);
  EXPECT_EQ(kinds[LAYER_ELEMENT_SPRITE], 1);
  EXPECT_EQ(kinds[LAYER_ELEMENT_TILE], 1);
  EXPECT_EQ(kinds[LAYER_ELEMENT_INSTANCE], 1) << "the active instance is back on its layer";

  ASSERT_EQ(r.activeCount, 1);
  ASSERT_EQ(r.deactivatedCount, 1);
  CInstance* a2 = r.activeFirst;
  CInstance* b2 = r.deactivatedFirst;
  EXPECT_EQ(a2->id, aId);
  EXPECT_EQ(a2->layer, layer->id);
  EXPECT_EQ(RValue_ToReal(*a2->GetOrCreateVariable(100000)), 42);
  EXPECT_EQ(b2->id, bId);
  EXPECT_NE(b2->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST, 0u);
  bool listed = false;
  for (CInstance* i = Object_Get(object)->firstInstance; i != nullptr; i = i->objectNext)
    listed = listed || i == b2;
  EXPECT_FALSE(listed) << "a deactivated instance stays out of its object's lists";
  EXPECT_EQ(Object_Get(object)->firstInstance, a2);
  EXPECT_TRUE(hosttest::LayersHold(&r));
  Room_SetCurrent(room_.get());
}

TEST_F(RoomStateTest, PhysicsRoomsComplainButSaveWhole) {
  const size_t plain = Save(*room_).size();
  room_->physics = true;
  const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  EXPECT_EQ(test::ErrorOf([&] { room_->SaveState(*Buffer_Get(index)); }),
            "ERROR: game_save unavailable for rooms using physics");
  ErrorSuppressScope quiet;
  EXPECT_EQ(Save(*room_).size(), plain);
}

TEST_F(RoomStateTest, HostileStatesFailCleanly) {
  // A room with one layer holding a 1 x 1 tile map; its state ends with: width, height, frame,
  // the cell, the mask, then the sprite, tile, active and deactivated counts (all 0).
  CLayer* layer = Layer_Create(room_.get(), 0, "L");
  auto* map = new CLayerTilemapElement();
  ASSERT_TRUE(map->Resize(1, 1));
  Layer_AddElement(room_.get(), layer, map, true);
  const std::vector<uint8_t> good = Save(*room_);
  ASSERT_TRUE(Load(good, false));
  const size_t end = good.size();
  const size_t width = end - 36, height = end - 32, active = end - 8;

  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"huge tile map", width, 65536},
      {"huge tile map, other side", height, 65536},
      {"tile map at the cap but past the bytes", width, 8192},
      {"negative width", width, -1},
      {"huge instance count", active, 0x7FFFFFFF},
      {"negative instance count", active, -3},
      {"deactivated count past the bytes", end - 4, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    Poke(bad, c.offset, c.value);
    if (c.offset == width && c.value == 8192) Poke(bad, height, 8192);
    EXPECT_FALSE(Load(bad, false)) << c.what;
  }
  // The counts of tiles and layers: an empty room's state ends with the tile, layer, active
  // and deactivated counts.
  CRoom empty;
  const std::vector<uint8_t> plain = Save(empty);
  for (size_t back : {16u, 12u}) {
    for (int32_t count : {0x7FFFFFFF, -1, 1}) {
      std::vector<uint8_t> bad = plain;
      Poke(bad, plain.size() - back, count);
      EXPECT_FALSE(Load(bad, false)) << back << " " << count;
    }
  }
  // Every cut-short state fails, wherever it ends.
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_FALSE(Load(cut, false)) << "cut at " << length;
  }
}

}  // namespace
