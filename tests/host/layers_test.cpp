// Room layers and elements in the running room: ids, list order, automatic layers following
// instance depths, merging, removal and destruction, element order and tile-map resizing, with
// the layer invariants checked after every operation.
#include <gtest/gtest.h>

#include "event_fixture.h"
#include "host/instance_commands.h"
#include "layer_check.h"
#include "support/capture_console.h"
#include "room/layers.h"

namespace {

using hosttest::LayersHold;

class LayerTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Layer_ResetGlobals();
    Room_SetGameHasLayers(true);
    object_ = Object("o", {{EVENT_DESTROY, 0}});
  }
  void TearDown() override {
    Layer_SetInstanceDestroyHook(nullptr);
    Room_SetGameHasLayers(false);
    EventTest::TearDown();
  }
  CRoom* room() { return room_.get(); }
  // An instance at a depth, placed on a layer as a new instance is.
  CInstance* At(float depth) {
    CInstance* i = Make(object_);
    i->depth = depth;
    Layer_AddInstance(room(), i);
    return i;
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (CLayer* l = room()->layerData.first; l != nullptr; l = l->next)
      ids.push_back(l->id);
    return ids;
  }
  void Depth(CInstance* i, float depth) {
    i->depth = depth;
    room()->UpdateLayerDepth(i);
  }
  int32_t object_ = -1;
};

TEST_F(LayerTest, IdsAndOrderOfNewLayers) {
  Layer_SetHighestLayerId(100);  // rooms with layer ids up to 100 were read
  CLayer* a = Layer_Create(room(), 10, "a");
  CLayer* b = Layer_Create(room(), 10, "b");
  CLayer* c = Layer_Create(room(), 5, nullptr);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(a->id, 101);
  EXPECT_EQ(b->id, 102);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{c->id, 101, 102})) << "equal depths keep creation order";
  CLayer* d = Layer_Create(room(), 10, "d");
  EXPECT_EQ(Ids().back(), d->id) << "a third layer of that depth goes after both";
  CRoom other;
  EXPECT_EQ(Layer_Create(&other, 0, "x")->id, 105) << "ids count on in another room";
  EXPECT_TRUE(LayersHold(&other));
  EXPECT_EQ(Layer_FindLayerByName(room(), "B"), b);
  EXPECT_EQ(Layer_FindLayerAtDepth(room(), 10, false), a);
  EXPECT_EQ(Layer_FindLayerAtDepth(room(), 10, true), nullptr);
}

TEST_F(LayerTest, ElementIdsThatHashToZeroAreFound) {
  // Both ids hash to 0: neither may be taken for a free slot, and each finds its own element.
  CLayer* layer = Layer_Create(room(), 0, "l");
  for (int32_t id : {1903481007, -244002641}) {
    auto* e = new CLayerSpriteElement();
    e->id = id;
    Layer_LinkElement(room(), layer, e, false);
  }
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(Layer_FindElementById(room(), 1903481007)->id, 1903481007);
  EXPECT_EQ(Layer_FindElementById(room(), -244002641)->id, -244002641);
  EXPECT_EQ(Layer_FindElementById(room(), 0), nullptr);
}

// A room's id maps make their slots on the first insertion: before it, and again after a reset,
// they find, erase and count as empty maps; past 128 ids every one is still found.
TEST(LayerIdMapTest, EmptyUntilFirstInsertAndAfterReset) {
  LayerIdMap<int*> map;
  int value = 0;
  EXPECT_EQ(map.Find(5), nullptr);
  map.Erase(5);
  EXPECT_EQ(map.Count(), 0);
  for (int round = 0; round < 2; ++round) {
    for (int32_t id = -150; id < 150; ++id) map.Insert(id, &value);
    EXPECT_EQ(map.Count(), 300);
    for (int32_t id = -150; id < 150; ++id) ASSERT_EQ(map.Find(id), &value) << id;
    map.Erase(7);
    EXPECT_EQ(map.Find(7), nullptr);
    EXPECT_EQ(map.Count(), 299);
    map.Reset();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(8), nullptr);
    map.Erase(8);
  }
}

TEST_F(LayerTest, AutomaticLayersFollowInstanceDepths) {
  CLayer* named = Layer_Create(room(), 50, "Named");
  CInstance* i = At(50);
  ASSERT_TRUE(LayersHold(room()));
  CLayer* own = Layer_FindLayerById(room(), i->layer);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, named) << "a named layer does not take instances by depth";
  EXPECT_TRUE(own->automatic);
  EXPECT_EQ(own->depth, 50);

  Depth(i, 65);  // alone and less than 20 away: the layer moves
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(i->layer, own->id);
  EXPECT_EQ(own->depth, 65);

  const int32_t ownId = own->id;
  Depth(i, 85);  // 20 away: the instance moves and the emptied layer goes
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(Layer_FindLayerById(room(), ownId), nullptr);
  CLayer* next = Layer_FindLayerById(room(), i->layer);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->depth, 85);
  EXPECT_TRUE(next->automatic);

  // A second instance shares the automatic layer of its depth; the layer stays while one is on
  // it, and goes with the last.
  CInstance* j = At(85);
  EXPECT_EQ(j->layer, next->id);
  const int32_t nextId = next->id;
  Depth(j, 90);  // not alone: j moves to a new layer instead
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_NE(j->layer, nextId);
  Layer_RemoveInstance(room(), i);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(Layer_FindLayerById(room(), nextId), nullptr);
  Layer_AddInstanceToLayer(room(), named, i);
  Layer_RemoveInstance(room(), i);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(Layer_FindLayerById(room(), named->id), named) << "a named layer stays empty";
}

TEST_F(LayerTest, MovingDeeperMergesAutomaticLayersAndShallowerDoesNot) {
  CInstance* deep = At(60);
  CInstance* mover = At(50);
  const int32_t deepLayer = deep->layer;
  CLayer* moving = Layer_FindLayerById(room(), mover->layer);
  const int32_t movingId = moving->id;
  Layer_SetDepth(room(), moving, 60, true);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(Layer_FindLayerById(room(), movingId), nullptr) << "merged into the deeper layer";
  EXPECT_EQ(mover->layer, deepLayer);
  EXPECT_EQ(room()->layerData.count, 1);

  CInstance* up = At(70);
  CLayer* rising = Layer_FindLayerById(room(), up->layer);
  Layer_SetDepth(room(), rising, 60, true);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(room()->layerData.count, 2) << "moving shallower onto an equal depth keeps both";
  EXPECT_EQ(up->layer, rising->id);
}

TEST_F(LayerTest, DestroyingALayerDestroysItsInstances) {
  Layer_SetInstanceDestroyHook(Command_InstanceDestroy);
  CLayer* layer = Layer_Create(room(), 0, "l");
  CInstance* i = Make(object_);
  Layer_AddInstanceToLayer(room(), layer, i);
  Layer_AddElement(room(), layer, new CLayerSpriteElement(), false);
  Log().clear();
  Layer_Destroy(room(), layer->id);
  ASSERT_TRUE(LayersHold(room()));
  EXPECT_EQ(room()->layerData.count, 0);
  EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_DELETED, 0u);
  EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0].type, EVENT_DESTROY);
  room_->RemoveDestroyedInstances();
}

TEST_F(LayerTest, ElementOrderAndRepeatedAdds) {
  CLayer* layer = Layer_Create(room(), 0, "l");
  CInstance* active = Make(object_);
  CInstance* asleep = Make(object_);
  Layer_AddInstanceToLayer(room(), layer, active);
  Layer_AddInstanceToLayer(room(), layer, asleep);
  asleep->SetDeactivated(true);
  room()->ApplyActivation();
  ASSERT_TRUE(LayersHold(room()));
  const int32_t sprite = Layer_AddElement(room(), layer, new CLayerSpriteElement(), false);
  ASSERT_TRUE(LayersHold(room()));
  std::vector<int32_t> order;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
    order.push_back(e->id);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], sprite) << "between the active and the deactivated instances";

  // The instance's element is still bound: a second add changes nothing.
  active->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
  test::CaptureConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  Layer_AddInstanceToLayer(room(), layer, active);
  DebugConsole = saved;
  active->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
  EXPECT_EQ(console.Text(),
            "Attempting to add instance " + std::to_string(active->id) +
                " multiple times to a layer\n");
  EXPECT_TRUE(LayersHold(room()));
  asleep->SetDeactivated(false);
  room()->ApplyActivation();
  EXPECT_TRUE(LayersHold(room()));
}

TEST_F(LayerTest, TilemapResizeKeepsTheOverlap) {
  CLayerTilemapElement map;
  map.width = 3;
  map.height = 2;
  map.cells = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(map.Resize(0, 5));
  EXPECT_EQ(map.width, 1);
  EXPECT_EQ(map.height, 5);
  EXPECT_EQ(map.cells, (std::vector<uint32_t>{1, 4, 0, 0, 0}));
  EXPECT_FALSE(map.Resize(65536, 65536)) << "a map that large is refused";
  EXPECT_EQ(map.cells.size(), 5u);
}

}  // namespace
