// The collision event pass over instances of test objects whose Collision events log: one event
// each per pair, parents' events for children, solid pairs moved back, destruction during the
// dispatch, resting overlaps, animated masks and a room without a tree.
#include "host/collision_events.h"

#include "event_fixture.h"
#include "room/collision_tree.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

using hosttest::EventTest;

class CollisionEventsTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Collision_Reset();
    sprite_ = test::MakeSprite(16, 16);
  }
  void TearDown() override {
    testgame::Events().action = nullptr;
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  int32_t WithSprite(int32_t object) {
    Object_Get(object)->spriteIndex = sprite_;
    return object;
  }
  // The Collision events logged since the last call, as (self, other) ids.
  std::vector<std::pair<int32_t, int32_t>> Collisions() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const testgame::EventRecord& r : Log()) {
      if (r.type == EVENT_COLLISION) out.emplace_back(r.self, r.other);
    }
    Log().clear();
    return out;
  }
  using Ids = std::vector<std::pair<int32_t, int32_t>>;
  int32_t sprite_ = -1;
};

TEST_F(CollisionEventsTest, MutualEventsGiveOneEventEachAndParentsCoverChildren) {
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  Object_Get(b)->AddEvent(EVENT_COLLISION, a, testgame::CODE_tkl_Event_log);
  Object_InheritAllEvents();
  ObjectLists_Rebuild();
  CInstance* ia = Make(a, 10, 10);
  CInstance* ib = Make(b, 20, 10);
  ia->SetPosition(12, 10);
  ib->SetPosition(18, 10);
  Collision_ProcessEvents();
  EXPECT_EQ(Collision_LastPairCount(), 1);
  EXPECT_EQ(Collision_PairCapacity(), 64);
  // b moved last, so it heads the list and queries first: the pair is (b, a).
  EXPECT_EQ(Collisions(), (Ids{{ib->id, ia->id}, {ia->id, ib->id}}));
  Instance_MarkDestroyed(ia);
  Instance_MarkDestroyed(ib);
  room_->RemoveDestroyedInstances();

  // An event with a parent: children of the parent collide, through the prepared event map.
  const int32_t parent = Object("parent", {});
  const int32_t child = WithSprite(Object("child", {}, parent));
  const int32_t seeker = WithSprite(Object("seeker", {{EVENT_COLLISION, parent}}));
  for (int32_t k = 0; k < Object_Count(); ++k) {
    if (CObjectGM* o = Object_Get(k)) o->flags &= ~OBJECT_DEF_COLLISIONS_PREPARED;
  }
  for (int32_t k = 0; k < Object_Count(); ++k) {
    if (CObjectGM* o = Object_Get(k)) o->PrepareCollisionEvents();
  }
  ObjectLists_Rebuild();
  CInstance* ic = Make(child, 300, 300);
  CInstance* is = Make(seeker, 305, 300);
  Collision_ProcessEvents();
  EXPECT_EQ(Collisions(), (Ids{{is->id, ic->id}}));
}

TEST_F(CollisionEventsTest, SolidPairsEndAtPreviousPositionsOrPreviousPlusSpeed) {
  struct Case {
    const char* name;
    double speedA, speedB;
    double endA, endB;
  } cases[] = {
      {"speeds carry them back into each other", 4, -4, 8, 28},
      {"speeds carry them apart", -4, 4, 4, 32},
  };
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  for (const Case& c : cases) {
    // Boxes 12..27 and 24..39 overlap; the previous positions 8 and 28 do not.
    CInstance* ia = Make(a, 8, 0);
    CInstance* ib = Make(b, 28, 0);
    ia->SetSolid(true);
    ia->SetHSpeed(c.speedA);
    ib->SetHSpeed(c.speedB);
    ia->SetPosition(12, 0);
    ib->SetPosition(24, 0);
    Collision_ProcessEvents();
    EXPECT_EQ(Collisions().size(), 1u) << c.name;
    EXPECT_EQ(ia->x, c.endA) << c.name;
    EXPECT_EQ(ib->x, c.endB) << c.name;
    Instance_MarkDestroyed(ia);
    Instance_MarkDestroyed(ib);
    room_->RemoveDestroyedInstances();
  }
}

TEST_F(CollisionEventsTest, DestroyedDuringTheDispatchFailsTheLaterPairs) {
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  CInstance* b1 = Make(b, 10, 0);
  CInstance* b2 = Make(b, 14, 0);
  Collision_ProcessEvents();  // the b instances query while nothing is there to meet
  CInstance* ia = Make(a, 12, 0);
  testgame::Events().action = [](CInstance* self, CInstance*) { Instance_MarkDestroyed(self); };
  Collision_ProcessEvents();
  EXPECT_EQ(Collision_LastPairCount(), 2);
  const Ids got = Collisions();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, ia->id);
  EXPECT_TRUE(got[0].second == b1->id || got[0].second == b2->id);
}

TEST_F(CollisionEventsTest, RestingOverlapFiresEveryStep) {
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  CInstance* ia = Make(a, 10, 10);
  CInstance* ib = Make(b, 15, 10);
  for (int32_t step = 0; step < 3; ++step) {
    Collision_ProcessEvents();
    EXPECT_EQ(Collisions(), (Ids{{ia->id, ib->id}})) << "step " << step;
  }
  // Apart, nothing queries any more.
  ib->SetPosition(200, 10);
  Collision_ProcessEvents();
  Collision_ProcessEvents();
  EXPECT_TRUE(Collisions().empty());
  EXPECT_EQ(Collision_EventListHead(), nullptr);
}

TEST_F(CollisionEventsTest, OnlyMultiFrameMasksWithPerFrameMasksStayQueued) {
  struct Case {
    const char* name;
    int32_t frames;
    bool separate;
    bool kept;
  } cases[] = {
      {"one frame, per-frame mask", 1, true, false},
      {"two frames, per-frame mask", 2, true, true},
      {"two frames, one mask", 2, false, false},
  };
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  for (const Case& c : cases) {
    Sprite_Get(sprite_)->frameCount = c.frames;
    Sprite_Get(sprite_)->precise = c.separate;
    CInstance* ia = Make(a, 10, 10);
    Collision_ProcessEvents();
    EXPECT_EQ(ia->onEventList, c.kept) << c.name;
    Instance_MarkDestroyed(ia);
    room_->RemoveDestroyedInstances();
  }
}

TEST_F(CollisionEventsTest, NoTreeNoEvents) {
  const int32_t b = WithSprite(Object("b", {}));
  const int32_t a = WithSprite(Object("a", {{EVENT_COLLISION, b}}));
  Make(a, 10, 10);
  Make(b, 15, 10);
  CollisionTree_Drop();
  Collision_ProcessEvents();
  EXPECT_TRUE(Collisions().empty());
  EXPECT_EQ(Collision_EventListHead(), nullptr);
}

}  // namespace
