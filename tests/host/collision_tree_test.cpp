// The spatial tree's upkeep over real instances: who is kept in the tree, lazy refresh from the
// moved list, object changes and the solid flag, inherited collision interest, and the purge
// rule (250 single removals, 251 one rebuild). After each change the tree must hold exactly the
// live qualifying instances with their current boxes. Moving boxes in place must leave the order
// of collision events and first hits that removing and inserting them one by one gives.
#include "room/collision_tree.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "host/collision_events.h"
#include "host/main_loop.h"
#include "host/resource_builtins.h"
#include "room/collision_queries.h"
#include "room/instance_lists.h"
#include "support/registry_call.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

using hosttest::EventTest;
using Rect = InstanceTree::Rect;

class CollisionTreeTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    sprite_ = test::MakeSprite(16, 16);
    // a and b collide; plain has no collision events.
    b_ = Object("b", {});
    a_ = Object("a", {{EVENT_COLLISION, b_}});
    plain_ = Object("plain", {});
    for (int32_t o : {a_, b_, plain_})
      Object_Get(o)->spriteIndex = sprite_;
  }
  void TearDown() override {
    Sprite_FreeAll();
    EventTest::TearDown();
  }

  // The tree's entries, after a refresh.
  std::map<CInstance*, Rect> Entries() {
    CollisionTree_Refresh();
    std::map<CInstance*, Rect> out;
    if (InstanceTree* tree = CollisionTree_Get()) {
      tree->ForEach([&out](const Rect& r, CInstance* i) { out[i] = r; });
    }
    return out;
  }
  // What the tree should hold: every live instance of the room that qualifies, by its box.
  std::map<CInstance*, Rect> BruteForce() {
    std::map<CInstance*, Rect> out;
    for (CInstance* i = room_->activeFirst; i != nullptr; i = i->roomNext) {
      if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0 ||
          !CollisionTree_Qualifies(i))
        continue;
      i->ComputeBoundingBox();
      out[i] = Rect{{i->bboxLeft, i->bboxTop}, {i->bboxRight, i->bboxBottom}};
    }
    return out;
  }
  bool InTree(const CInstance* i) { return (i->instanceFlags & INSTANCE_FLAG_IN_TREE) != 0; }

  int32_t sprite_ = -1, a_ = -1, b_ = -1, plain_ = -1;
};

TEST_F(CollisionTreeTest, OnlyCollisionRelevantInstancesAreKept) {
  CInstance* a = Make(a_, 10, 10);
  CInstance* b = Make(b_, 40, 10);
  CInstance* plain = Make(plain_, 70, 10);
  CInstance* solid = Make(plain_, 100, 10);
  solid->SetSolid(true);
  plain->SetPosition(80, 20);
  plain->SetImageXScale(2);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_TRUE(InTree(a));
  EXPECT_TRUE(InTree(b));
  EXPECT_TRUE(InTree(solid));
  EXPECT_FALSE(InTree(plain));
  EXPECT_FALSE(plain->onMovedList);
  EXPECT_FALSE(plain->onEventList);
  // Clearing solid takes the instance out; the instances of a collision object stay on the
  // collision-event list until a pass consumes it, a plain one never joins it.
  solid->SetSolid(false);
  EXPECT_FALSE(InTree(solid));
  EXPECT_TRUE(a->onEventList);
  EXPECT_TRUE(b->onEventList);
  EXPECT_FALSE(solid->onEventList);
  // Changing a into a plain object takes it out; into b puts it back.
  a->ChangeObject(plain_);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_FALSE(InTree(a));
  a->ChangeObject(b_);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_TRUE(InTree(a));
}

// object_set_solid changes the definition, which instances copy when they are made: a new one
// is solid and kept in the tree, a live one keeps its own flag and its place (in or out).
TEST_F(CollisionTreeTest, ObjectSolidReachesTheInstancesMadeAfterIt) {
  ObjectBuiltins_Register();
  auto setSolid = [this](double on) {
    test::RegistryCall("object_set_solid", {RValue_Real(plain_), RValue_Real(on)});
  };
  CInstance* earlier = Make(plain_, 10, 10);
  setSolid(1);
  CInstance* later = Make(plain_, 40, 10);
  setSolid(0);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_FALSE(InTree(earlier));
  EXPECT_EQ(earlier->instanceFlags & INSTANCE_FLAG_SOLID, 0u);
  EXPECT_TRUE(InTree(later));
  EXPECT_NE(later->instanceFlags & INSTANCE_FLAG_SOLID, 0u);
}

// sprite_set_offset moves the boxes of the instances showing the sprite: each is queued for
// the tree's refresh, so the next query sees the new box; a deactivated user is marked too.
TEST_F(CollisionTreeTest, SpriteOffsetsReachTheTreeThroughTheInstancesShowingTheSprite) {
  Sprite_SetInvalidateBBoxesHook(Room_MarkSpriteUsers);
  BuiltinListEntry rows[64];
  int32_t count = 0;
  SpriteBuiltins_Rows(ResourceRowOptions{}, rows, &count);
  Function_RegisterTable(rows, count);
  CInstance* a = Make(a_, 10, 10);
  CInstance* resting = Make(b_, 40, 10);
  CInstance* plain = Make(plain_, 70, 10);
  const Rect before = Entries().at(a);
  Run_QueueActivationChange(resting);
  resting->SetDeactivated(true);
  resting->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  test::RegistryCall("sprite_set_offset", {RValue_Real(sprite_), RValue_Real(8), RValue_Real(8)});
  EXPECT_TRUE(a->onMovedList);
  EXPECT_NE(resting->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
  EXPECT_FALSE(plain->onMovedList) << "not in the tree: nothing to refresh";
  const Rect after = Entries().at(a);
  EXPECT_EQ(after, BruteForce().at(a));
  EXPECT_FALSE(after == before);
  Sprite_SetInvalidateBBoxesHook(nullptr);
}

TEST_F(CollisionTreeTest, TwoWritesBeforeAQueryReinsertOnce) {
  CInstance* a = Make(a_, 10, 10);
  Entries();
  const int64_t before = CollisionTree_Stats().inserts;
  a->SetPosition(50, 50);
  a->SetPosition(60, 60);
  EXPECT_EQ(CollisionTree_Stats().inserts, before);  // nothing until a query needs the tree
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_EQ(CollisionTree_Stats().inserts, before + 1);
  // A box computed by a test in between (without the tree) is still brought into the tree.
  a->SetPosition(100, 100);
  a->CollisionPoint(100, 100, false);
  EXPECT_EQ(Entries(), BruteForce());
  // Moving back and forth to the same box costs no tree work.
  a->SetPosition(101, 100);
  a->SetPosition(100, 100);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_EQ(CollisionTree_Stats().inserts, before + 2);
}

TEST_F(CollisionTreeTest, ChildOfATreeObjectInheritsTheInterest) {
  const int32_t parent = Object("parent", {});
  Object_Get(parent)->flags |= OBJECT_DEF_TREE_TARGET;
  const int32_t child = Object("child", {}, parent);
  Object_Get(child)->spriteIndex = sprite_;
  EXPECT_EQ(Object_Get(child)->flags & OBJECT_DEF_TREE_TARGET, 0);
  CInstance* i = Make(child, 5, 5);
  EXPECT_NE(Object_Get(child)->flags & OBJECT_DEF_TREE_TARGET, 0);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_TRUE(InTree(i));
}

TEST_F(CollisionTreeTest, PurgeRemovesOneByOneUpTo250ThenRebuildsOnce) {
  struct Case {
    int32_t destroyed;
    int64_t rebuilds;
  } cases[] = {{250, 0}, {251, 1}};
  for (const Case& c : cases) {
    std::vector<CInstance*> made;
    for (int32_t k = 0; k < 400; ++k)
      made.push_back(Make(k % 2 == 0 ? a_ : b_, (k * 37) % 600, (k * 53) % 400));
    EXPECT_EQ(Entries(), BruteForce());
    const int64_t rebuilds = CollisionTree_Stats().rebuilds;
    for (int32_t k = 0; k < c.destroyed; ++k)
      Instance_MarkDestroyed(made[static_cast<size_t>(k)]);
    room_->RemoveDestroyedInstances();
    EXPECT_EQ(CollisionTree_Stats().rebuilds - rebuilds, c.rebuilds) << c.destroyed;
    EXPECT_EQ(room_->activeCount, 400 - c.destroyed);
    EXPECT_EQ(Entries(), BruteForce()) << c.destroyed;
    room_->FreeActiveInstances();
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(CollisionTreeTest, ResetEmptiesTheTreeAndRebuildPutsTheRoomBack) {
  CInstance* a = Make(a_, 10, 10);
  CInstance* b = Make(b_, 20, 10);
  Entries();
  CollisionTree_Reset();
  EXPECT_FALSE(InTree(a));
  EXPECT_FALSE(a->onEventList);
  EXPECT_TRUE(Entries().empty());
  CollisionTree_Rebuild(false);
  EXPECT_EQ(Entries(), BruteForce());
  EXPECT_TRUE(InTree(a) && InTree(b));
  EXPECT_EQ(Collision_EventListHead(), b);  // the rebuild queues the room's list in order
}

// What a game sees of the tree's order, step by step, while movers of two objects with mutual
// Collision events wander: the Collision events in the order they ran, each instance's first hit
// by instance_place one pixel to the right, collision_rectangle lists over fixed areas in found
// order, and the tree's entries in walk order. Instances are named by their creation order, so
// two runs compare although their ids differ.
struct MoverScene {
  const char* name;
  int32_t movers;
  int32_t side;   // the sprite's side
  double speed;   // the largest speed on each axis
  double spread;  // the square the movers wrap around in
  double origin;  // its top left corner on both axes
  int32_t churn;  // instances destroyed and made again each step
  bool solids;    // every fourth instance solid
};

class MoverSceneTest : public CollisionTreeTest {
 protected:
  void SetUp() override {
    CollisionTreeTest::SetUp();
    Collision_Reset();
    moverB_ = Object("mover_b", {});
    moverA_ = Object("mover_a", {{EVENT_COLLISION, moverB_}});
    Object_Get(moverB_)->AddEvent(EVENT_COLLISION, moverA_, testgame::CODE_tkl_Event_log);
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
  }

  // One run of the scene from its seed; the room is empty again afterwards.
  std::vector<std::string> Run(const MoverScene& scene, bool oneByOne) {
    CollisionTree_SetOneByOneMoves(oneByOne);
    const int32_t a = moverA_, b = moverB_;
    Object_Get(a)->spriteIndex = Object_Get(b)->spriteIndex =
        test::MakeSprite(scene.side, scene.side);
    std::mt19937 rng(static_cast<uint32_t>(scene.movers * 7 + scene.side));
    std::uniform_real_distribution<double> where(0, scene.spread), speed(-scene.speed, scene.speed);
    std::map<int32_t, int32_t> ordinal;  // id -> creation order
    std::vector<CInstance*> live;
    auto make = [&] {
      CInstance* i = Make(ordinal.size() % 2 == 0 ? a : b, scene.origin + where(rng),
                          scene.origin + where(rng));
      i->SetHSpeed(speed(rng));
      i->SetVSpeed(speed(rng));
      if (scene.solids && ordinal.size() % 4 == 3) i->SetSolid(true);
      ordinal[i->id] = static_cast<int32_t>(ordinal.size());
      live.push_back(i);
    };
    auto name = [&](const CInstance* i) {
      return i == nullptr ? std::string("-") : std::to_string(ordinal.at(i->id));
    };
    for (int32_t k = 0; k < scene.movers; ++k)
      make();
    std::vector<std::string> log;
    for (int32_t step = 0; step < 12; ++step) {
      for (CInstance* i : live) {
        const double lo = scene.origin, hi = scene.origin + scene.spread;
        double x = i->x + i->hspeed, y = i->y + i->vspeed;
        x = x < lo ? x + scene.spread : x >= hi ? x - scene.spread : x;
        y = y < lo ? y + scene.spread : y >= hi ? y - scene.spread : y;
        i->xPrevious = i->x;
        i->yPrevious = i->y;
        i->SetPosition(x, y);
      }
      Log().clear();
      Collision_ProcessEvents();
      std::string line = "events";
      for (const testgame::EventRecord& r : Log()) {
        if (r.type == EVENT_COLLISION)
          line += " " + name(Instance_Find(r.self)) + ">" + name(Instance_Find(r.other));
      }
      log.push_back(line);
      line = "first hits";
      for (CInstance* i : live) {
        const int32_t other = i->objectIndex == a ? b : a;
        line += " " + name(Collision_InstancePlace(i, static_cast<float>(i->x + 1),
                                                   static_cast<float>(i->y), other, nullptr));
      }
      log.push_back(line);
      for (int32_t r = 0; r < 3; ++r) {
        const float x0 = static_cast<float>(scene.origin + scene.spread * r / 4);
        const float y0 = static_cast<float>(scene.origin + scene.spread / 3);
        std::vector<CInstance*> hits;
        Collision_Rectangle(nullptr, x0, y0, x0 + 120, y0 + 90, a, false, false, &hits);
        line = "rectangle";
        for (CInstance* i : hits)
          line += " " + name(i);
        log.push_back(line);
      }
      line = "tree";
      CollisionTree_Get()->ForEach([&](const Rect&, CInstance* i) { line += " " + name(i); });
      log.push_back(line);
      for (int32_t k = 0; k < scene.churn; ++k) {
        const size_t victim = rng() % live.size();
        Instance_MarkDestroyed(live[victim]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
      }
      room_->RemoveDestroyedInstances();
      for (int32_t k = 0; k < scene.churn; ++k)
        make();
    }
    room_->FreeActiveInstances();
    CollisionTree_Reset();
    CollisionTree_SetOneByOneMoves(false);
    return log;
  }

  int32_t moverA_ = -1, moverB_ = -1;  // objects whose instances collide with each other
};

TEST_F(MoverSceneTest, MovesInPlaceKeepTheOrderOfEventsAndFirstHits) {
  // Small moves stay in their leaves; fast ones leave them; one-pixel and large overlapping
  // boxes tie areas; a wide room and coordinates beyond 2^23 take the arithmetic's slow roads;
  // churn restructures the tree between steps and solids move back during the pass.
  const MoverScene scenes[] = {
      {"small movers", 500, 16, 2.0, 900, 0, 0, false},
      {"fast movers", 400, 16, 40.0, 800, 0, 0, false},
      {"one-pixel boxes", 400, 1, 1.0, 300, 0, 0, false},
      {"large overlapping boxes", 200, 96, 3.0, 500, 0, 0, false},
      {"a wide room", 400, 16, 3.0, 6000, 0, 0, false},
      {"far from the origin", 300, 16, 2.0, 700, 9.0e6, 0, false},
      {"churn and solids", 400, 16, 2.0, 700, 0, 9, true},
  };
  for (const MoverScene& scene : scenes) {
    const std::vector<std::string> inPlace = Run(scene, false);
    const std::vector<std::string> reference = Run(scene, true);
    ASSERT_EQ(inPlace.size(), reference.size()) << scene.name;
    for (size_t line = 0; line < inPlace.size(); ++line)
      ASSERT_EQ(inPlace[line], reference[line]) << scene.name << ", line " << line;
  }
}

}  // namespace
