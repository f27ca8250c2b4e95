// The collision and position built-ins through the registry, as one table over a small room:
// notme and self targets, place tests that put the caller back, tree and linear walks of a
// fractional point, ordered lists, the geometry tests' edges, and a bad list index.
#include "room/collision_queries.h"

#include "core/assert.h"
#include "data/ds.h"
#include "event_fixture.h"
#include "host/instance_commands.h"
#include "host/main_loop.h"
#include "room/collision_tree.h"
#include "room/skeleton.h"
#include "runtime/value_support.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"
#include "support/test_sprite.h"

namespace {

using test::Real;

using hosttest::EventTest;

class CollisionQueriesTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    DS_Init();
    Function_DS_Register();
    Collision_RegisterQueries();
    Instance_LastId() = 100000;
    sprite_ = test::MakeSprite(16, 16);
    for (int32_t* o : {&o_, &edge_, &line_}) {
      *o = Object("o", {});
      Object_Get(*o)->spriteIndex = sprite_;
    }
  }
  void TearDown() override {
    DS_Shutdown();
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  double Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    return test::RegistryCall(name, std::move(args), self).real;
  }
  int32_t sprite_ = -1, o_ = -1, edge_ = -1, line_ = -1;
};

TEST_F(CollisionQueriesTest, QueriesAsATable) {
  CInstance* caller = Make(o_, 0, 0);
  CInstance* other = Make(o_, 20, 0);
  CInstance* solid = Make(o_, 0, 40);
  solid->SetSolid(true);
  CInstance* edge = Make(edge_, -16, 100);  // box -16..-1
  Make(line_, 50, 200);
  Make(line_, 10, 200);
  CInstance* f3 = Make(line_, 90, 200);
  caller->ComputeBoundingBox();
  const int32_t box[4] = {caller->bboxLeft, caller->bboxTop, caller->bboxRight, caller->bboxBottom};
  const double c = caller->id, o = other->id, s = solid->id, e = edge->id;
  struct Case {
    const char* name;
    const char* builtin;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"rectangle, notme and own id", "collision_rectangle", {0, 0, 10, 10, c, 0, 1}, -4},
      {"rectangle, own id", "collision_rectangle", {0, 0, 10, 10, c, 0, 0}, c},
      {"rectangle, all but me", "collision_rectangle", {0, 0, 30, 10, -3, 0, 1}, o},
      {"place_meeting self", "place_meeting", {20, 0, -1}, 0},
      {"place_meeting noone", "place_meeting", {20, 0, -4}, 0},
      {"place_meeting object", "place_meeting", {20, 0, double(o_)}, 1},
      {"instance_place", "instance_place", {20, 0, double(o_)}, o},
      {"place_free over a non-solid", "place_free", {20, 0}, 1},
      {"place_empty over a non-solid", "place_empty", {20, 0}, 0},
      {"place_free over a solid", "place_free", {0, 40}, 0},
      {"place_empty nowhere", "place_empty", {300, 300}, 1},
      {"nearest with an id", "instance_nearest", {0, 0, o}, -4},
      {"nearest of the object", "instance_nearest", {19, 0, double(o_)}, o},
      {"furthest of all", "instance_furthest", {0, 0, -3}, double(f3->id)},
      {"position_meeting, tree truncates", "position_meeting", {-0.5, 105, double(edge_)}, 0},
      {"position_meeting, linear", "position_meeting", {-0.5, 105, e}, 1},
      {"instance_position", "instance_position", {-0.5, 105, -3}, e},
      {"position_empty", "position_empty", {-0.5, 105}, 0},
      {"distance_to_point", "distance_to_point", {19, 0}, 4},
      {"distance_to_object", "distance_to_object", {s}, 25},
      {"point_in_triangle V1-V2 edge", "point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle V1-V3 edge", "point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle V2-V3 edge", "point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
      {"rectangles sharing an edge", "rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
      {"rectangle inside", "rectangle_in_rectangle", {2, 8, 8, 2, 0, 0, 10, 10}, 1},
      {"rectangles apart", "rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
      {"rectangle in circle", "rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle across circle", "rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
      {"rectangle in triangle, apart",
       "rectangle_in_triangle",
       {6, 6, 9, 9, 0, 0, 10, 0, 0, 10},
       0},
      {"rectangle in triangle, partly",
       "rectangle_in_triangle",
       {1, 1, 9, 9, 0, 0, 10, 0, 0, 10},
       2},
  };
  for (const Case& k : cases) {
    std::vector<RValue> args;
    for (double v : k.args)
      args.push_back(Real(v));
    EXPECT_EQ(Call(k.builtin, std::move(args), caller), k.expected) << k.name;
    EXPECT_EQ(caller->x, 0) << k.name;
    EXPECT_EQ(caller->y, 0) << k.name;
    caller->ComputeBoundingBox();
    EXPECT_EQ(caller->bboxLeft, box[0]) << k.name;
    EXPECT_EQ(caller->bboxTop, box[1]) << k.name;
    EXPECT_EQ(caller->bboxRight, box[2]) << k.name;
    EXPECT_EQ(caller->bboxBottom, box[3]) << k.name;
  }
  EXPECT_TRUE(CollisionTree_AllInstances());  // an all-instances query put every object in it
}

TEST_F(CollisionQueriesTest, ListsOrderFromTheFirstEndAndRefuseBadIndices) {
  CInstance* f1 = Make(line_, 50, 200);
  CInstance* f2 = Make(line_, 10, 200);
  CInstance* f3 = Make(line_, 90, 200);
  struct Case {
    float x1, x2;
    std::vector<int32_t> ids;
  } cases[] = {{100, 0, {f3->id, f1->id, f2->id}}, {0, 100, {f2->id, f1->id, f3->id}}};
  for (const Case& k : cases) {
    const int32_t list = DsList_Create();
    EXPECT_EQ(Call("collision_line_list", {Real(k.x1), Real(208), Real(k.x2), Real(208),
                                           Real(line_), Real(0), Real(0), Real(list), Real(1)}),
              3);
    CDS_List* l = DsList_Find(list);
    ASSERT_EQ(l->Size(), 3);
    for (int32_t n = 0; n < 3; ++n)
      EXPECT_EQ(l->GetItem(n)->real, k.ids[static_cast<size_t>(n)]) << n;
  }
  const int32_t kept = DsList_Create();
  std::string error;
  try {
    Call("collision_point_list",
         {Real(50), Real(205), Real(-3), Real(0), Real(0), Real(kept + 40), Real(0)});
  } catch (const KZTKLException& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, kDsBadHandle);
  EXPECT_EQ(DsList_Find(kept)->Size(), 0);
}

}  // namespace

// A deactivated instance stays out of every query, and comes back to them when reactivated
// even after the tree was rebuilt from the active list while it was away.
TEST_F(CollisionQueriesTest, DeactivatedInstancesLeaveTheQueriesAndReturn) {
  InstanceActivation_Register();
  MainLoop_Reset();
  MainLoop_Install();
  CInstance* caller = Make(o_, 0, 0);
  Make(edge_, 100, 100);
  auto Meets = [&] { return Call("place_meeting", {Real(100), Real(100), Real(-3)}, caller); };
  EXPECT_EQ(Meets(), 1.0);
  Call("instance_deactivate_object", {Real(edge_)}, caller);
  Run_ProcessPendingLists();
  EXPECT_EQ(Meets(), 0.0);
  CollisionTree_Rebuild(false);
  Call("instance_activate_object", {Real(edge_)}, caller);
  Run_ProcessPendingLists();
  EXPECT_EQ(Meets(), 1.0);
  MainLoop_Reset();
}

// The queries share one set of globals, so one started while another runs (here from the
// skeleton hook the first one asks for the instance's box) is a programmer's fault: it reaches
// the engine's assertion handler, which tests and tools can replace, in every build.
TEST_F(CollisionQueriesTest, AQueryInsideAQueryReachesTheAssertionHandler) {
  static std::vector<std::string> failures;
  static bool nested;
  failures.clear();
  nested = false;
  const AssertHandler before = Engine_SetAssertHandler(
      [](const char* condition, const char*, int) { failures.emplace_back(condition); });
  const RoomSkeletonHooks savedHooks = Room_SkeletonHooks();
  Room_SkeletonHooks().boundingBox = [](CInstance*, int32_t*) {
    if (!nested) {
      nested = true;
      test::RegistryCall("collision_point", {Real(5), Real(5), Real(-3), Real(0), Real(0)});
    }
    return false;  // the sprite's box stands
  };
  CInstance* i = Make(o_, 0, 0);
  Sprite_Get(sprite_)->kind = SPRITE_KIND_SKELETON;
  alignas(16) static uint8_t stand_in[16];  // never read: the hooks above stand for the skeleton
  i->skeleton = reinterpret_cast<CSkeletonInstance*>(stand_in);
  Call("collision_point", {Real(5), Real(5), Real(-3), Real(0), Real(0)});
  i->skeleton = nullptr;
  Room_SkeletonHooks() = savedHooks;
  Engine_SetAssertHandler(before);
  EXPECT_TRUE(nested);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("running"), std::string::npos) << failures[0];
}
