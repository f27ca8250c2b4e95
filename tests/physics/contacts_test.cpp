// Contacts and categories: Collision events from the simulation (one per instance per frame,
// none asleep, manifolds of every sub-step, the warning past 8, sensors), the queries of the
// contact being reported, teardown inside an event, and the 32 collision categories.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "physics_fixture.h"

namespace {

using physicstest::ErrorOf;
using physicstest::PhysicsTest;

// Keeps what the debug console prints.
class CaptureConsole : public tagIConsole {
 public:
  void Print(const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
  }
  std::string out;
};

class ContactTest : public PhysicsTest {
 protected:
  // A dynamic box and a static floor, each with a Collision event with the other.
  void BoxOnFloor(int32_t updateSpeed) {
    World(0.1f, updateSpeed);
    box_ = Object_Count();
    floor_ = box_ + 1;
    PhysicsObject("box", 0.5f, 16, 16, {{EVENT_COLLISION, floor_}});
    PhysicsObject("floor", 0.0f, 400, 16, {{EVENT_COLLISION, box_}});
  }
  // Collision events logged in the frames run by `frames` steps.
  size_t EventsIn(int32_t frames) {
    Log().clear();
    Steps(frames);
    size_t n = 0;
    for (const auto& r : Log())
      n += r.type == EVENT_COLLISION ? 1 : 0;
    return n;
  }
  int32_t box_ = -1, floor_ = -1;
};

TEST_F(ContactTest, RestingBoxesGiveOneEventPerInstancePerFrameAndNoneAsleep) {
  BoxOnFloor(60);
  CInstance* box = Make(box_, 100, 184);  // resting on the floor's top at 192
  CInstance* floor = Make(floor_, 100, 200);
  EXPECT_EQ(EventsIn(1), 2u);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].self, box->id);
  EXPECT_EQ(Log()[0].other, floor->id);
  EXPECT_EQ(Log()[0].subtype, floor_);
  EXPECT_EQ(Log()[1].self, floor->id);
  EXPECT_EQ(EventsIn(10), 20u);
  Steps(120);
  ASSERT_FALSE(Body(box)->body->IsAwake());
  EXPECT_EQ(EventsIn(5), 0u);
}

TEST_F(ContactTest, SubStepManifoldsGatherIntoOneEventAndExtraOnesWarn) {
  struct Case {
    int32_t updateSpeed;
    int32_t points;
    size_t warnings;
  } cases[] = {{60, 2, 0}, {120, 4, 0}, {600, 16, 2}};
  CaptureConsole capture;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &capture;
  for (const Case& c : cases) {
    room_->FreeActiveInstances();
    BoxOnFloor(c.updateSpeed);
    CInstance* box = Make(box_, 100, 184);
    Make(floor_, 100, 200);
    // Settled: the first frames also report the contacts of Box2D's time-of-impact pass.
    Steps(20);
    std::vector<int32_t> counts;
    std::vector<std::array<float, 2>> normals;
    testgame::Events().action = [&](CInstance* self, CInstance*) {
      CPhysicsWorld* w = Physics_CurrentWorld();
      const int32_t n = w->GetCollisionPointCount(self);
      counts.push_back(n);
      float x = 0, y = 0;
      // Every point index below the total answers; the next does not.
      for (int32_t k = 0; k < n; ++k)
        EXPECT_TRUE(w->GetContactPoint(self, k, &x, &y)) << k;
      EXPECT_FALSE(w->GetContactPoint(self, n, &x, &y));
      EXPECT_FALSE(w->GetContactNormal(self, n, &x, &y));
      EXPECT_TRUE(w->GetContactNormal(self, 0, &x, &y));
      normals.push_back({x, y});
    };
    capture.out.clear();
    EXPECT_EQ(EventsIn(1), 2u) << c.updateSpeed;
    EXPECT_EQ(counts, (std::vector<int32_t>{c.points, c.points})) << c.updateSpeed;
    ASSERT_FALSE(normals.empty());
    EXPECT_NEAR(normals[0][1], 1.0f, 1e-3) << "the normal points from the box to the floor";
    size_t warnings = 0;
    for (size_t at = capture.out.find("WARNING: Too many manifolds in collision\n");
         at != std::string::npos; at = capture.out.find("WARNING", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.warnings) << c.updateSpeed;
    // Outside a Collision event nothing is being reported.
    float x, y;
    EXPECT_EQ(Physics_CurrentWorld()->GetCollisionPointCount(box), 0);
    EXPECT_FALSE(Physics_CurrentWorld()->GetContactPoint(box, 0, &x, &y));
    testgame::Events().action = nullptr;
  }
  DebugConsole = saved;
}

// A box resting flat on the floor is spun hard: the first sub-step of the frame still sees
// both corners touching (2 points), the second only the corner it pivots on (1 point). The
// entry's points are numbered across its manifolds: 0 and 1 from the first, 2 from the second.
TEST_F(ContactTest, PointsAreNumberedAcrossTheManifoldsOfTheSubSteps) {
  BoxOnFloor(120);
  CInstance* box = Make(box_, 100, 184);
  Make(floor_, 100, 200);
  Steps(20);
  // What each sub-step's solved contact held, in world metres, as the listener saw it.
  struct SubStep {
    int32_t count;
    b2WorldManifold wm;
  };
  static std::vector<SubStep> s_seen;
  s_seen.clear();
  Physics_TestHooks().onPostSolve = [](b2Contact* c) {
    SubStep s{c->GetManifold()->pointCount, {}};
    c->GetWorldManifold(&s.wm);
    s_seen.push_back(s);
  };
  Body(box)->SetAngularVelocity(1000.0f);
  bool checked = false;
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    if (self != box) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    ASSERT_EQ(s_seen.size(), 2u);
    ASSERT_EQ(s_seen[0].count, 2);
    ASSERT_EQ(s_seen[1].count, 1);
    ASSERT_EQ(w->GetCollisionPointCount(self), 3);
    const struct {
      int32_t n;
      const SubStep& from;
      int32_t point;
    } cases[] = {{0, s_seen[0], 0}, {1, s_seen[0], 1}, {2, s_seen[1], 0}};
    for (const auto& c : cases) {
      float x = 0, y = 0;
      ASSERT_TRUE(w->GetContactPoint(self, c.n, &x, &y)) << c.n;
      EXPECT_FLOAT_EQ(x, c.from.wm.points[c.point].x / 0.1f) << c.n;
      EXPECT_FLOAT_EQ(y, c.from.wm.points[c.point].y / 0.1f) << c.n;
      ASSERT_TRUE(w->GetContactNormal(self, c.n, &x, &y)) << c.n;
      EXPECT_FLOAT_EQ(x, c.from.wm.normal.x) << c.n;
      EXPECT_FLOAT_EQ(y, c.from.wm.normal.y) << c.n;
    }
    float x, y;
    EXPECT_FALSE(w->GetContactPoint(self, 3, &x, &y));
    EXPECT_FALSE(w->GetContactNormal(self, 3, &x, &y));
    checked = true;
  };
  Steps(1);
  Physics_TestHooks().onPostSolve = nullptr;
  testgame::Events().action = nullptr;
  EXPECT_TRUE(checked);
}

TEST_F(ContactTest, ASensorGivesOneEventWithoutPoints) {
  BoxOnFloor(60);
  Object_Get(floor_)->sensor = true;
  CInstance* box = Make(box_, 100, 150);
  Make(floor_, 100, 200);
  std::vector<int32_t> points;
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    points.push_back(Physics_CurrentWorld()->GetCollisionPointCount(self));
    float x, y;
    EXPECT_FALSE(Physics_CurrentWorld()->GetContactNormal(self, 0, &x, &y));
  };
  EXPECT_EQ(EventsIn(60), 2u);
  EXPECT_EQ(points, (std::vector<int32_t>{0, 0}));
  EXPECT_GT(box->y, 200.0) << "the box falls through the sensor";
}

TEST_F(ContactTest, TeardownInsideAnEventSkipsTheOtherEntriesOfThatBody) {
  BoxOnFloor(60);
  CInstance* a = Make(box_, 60, 184);
  CInstance* b = Make(box_, 140, 184);
  Make(floor_, 100, 200);
  Steps(1);
  // The first event changes the other box to its own object, which rebuilds its body: the
  // other box's entry of this frame names fixtures that are gone and is skipped.
  CInstance* changed = nullptr;
  testgame::Events().action = [&](CInstance* self, CInstance* other) {
    if (changed != nullptr) return;
    CInstance* box = self->objectIndex == box_ ? self : other;
    changed = box == a ? b : a;
    changed->ChangeObject(box_);
  };
  Log().clear();
  Steps(1);
  ASSERT_NE(changed, nullptr);
  for (const auto& r : Log()) {
    EXPECT_NE(r.self, changed->id);
    EXPECT_NE(r.other, changed->id);
  }
  EXPECT_EQ(Log().size(), 2u);
  ASSERT_NE(Body(changed), nullptr) << "the changed instance got a new body";
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
  // A destroyed instance's own event does not stop the other side's.
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    if (self == a) Instance_MarkDestroyed(a);
  };
  Log().clear();
  Steps(1);
  size_t aEvents = 0, floorWithA = 0;
  for (const auto& r : Log()) {
    aEvents += r.self == a->id;
    floorWithA += r.other == a->id;
  }
  EXPECT_EQ(aEvents, 1u);
  EXPECT_EQ(floorWithA, 1u);
  testgame::Events().action = nullptr;
}

TEST_F(ContactTest, TeardownAskedWhileTheWorldStepsWaitsForTheStepsEnd) {
  BoxOnFloor(60);
  static CInstance* s_box;
  s_box = Make(box_, 100, 184);
  Make(floor_, 100, 200);
  static int32_t s_calls;
  s_calls = 0;
  Physics_TestHooks().onPostSolve = [](b2Contact*) {
    if (s_calls++ == 0) Physics_DeleteInstancePhysics(s_box);
  };
  const int32_t bodies = Physics_CurrentWorld()->world->GetBodyCount();
  Steps(1);
  Physics_TestHooks().onPostSolve = nullptr;
  EXPECT_EQ(Body(s_box), nullptr);
  EXPECT_EQ(Physics_CurrentWorld()->world->GetBodyCount(), bodies - 1);
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
}

// ---------------------------------------------------------------------------
// Categories

TEST_F(PhysicsTest, ThirtyTwoCategoriesInARingUseEveryBit) {
  CPhysicsWorld& w = World(0.1f, 60);
  const int32_t first = Object_Count();
  for (int32_t k = 0; k < 33; ++k) {
    const std::string name = "ring" + std::to_string(k);
    // A ring of 32 (each with an event with the next); the 33rd pairs with the first.
    const int32_t next = k == 32 ? first : first + (k + 1) % 32;
    PhysicsObject(name.c_str(), 0.0f, 16, 16, {{EVENT_COLLISION, next}});
  }
  for (int32_t k = 0; k < 32; ++k)
    Make(first + k, 1000 + 20 * k, 500);
  for (int32_t k = 0; k < 32; ++k) {
    EXPECT_EQ(w.categories[static_cast<size_t>(k)].objectIndex, first + k) << k;
    EXPECT_EQ(w.categories[static_cast<size_t>(k)].categoryBit, 1u << k) << k;
  }
  EXPECT_EQ(w.categories[30].maskBits, (1u << 29) | (1u << 31));
  EXPECT_EQ(ErrorOf([&] { w.CategoryForObject(first + 32); }),
            "Unable to assign a collision category for object ring32.\nConsider using "
            "parenting to reduce collision overheads where possible.");

  // Slots 30 and 31 collide; 0 and 30 do not.
  Object_Get(first + 30)->density = 0.5f;
  CInstance* onPartner = Make(first + 30, 100, 100);
  CInstance* onStranger = Make(first + 30, 300, 100);
  Make(first + 31, 100, 140);
  Make(first + 0, 300, 140);
  Steps(60);
  EXPECT_NEAR(onPartner->y, 124.0, 0.5);
  EXPECT_NEAR(onStranger->y, 150.83, 0.01) << "falls freely through";
}

TEST_F(PhysicsTest, ChildrenShareTheirParentsSlotAndLaterPartnersReachEarlierBodies) {
  CPhysicsWorld& w = World(0.1f, 60);
  const int32_t parent = Object_Count();
  const int32_t partner = parent + 2;
  PhysicsObject("parent", 0.0f, 16, 16, {{EVENT_COLLISION, partner}});
  const int32_t child = PhysicsObject("child", 0.0f, 16, 16, {}, parent);
  PhysicsObject("partner", 0.5f);
  const int32_t loner = PhysicsObject("loner", 0.5f);
  CInstance* c = Make(child, 100, 200);
  EXPECT_EQ(Body(c)->categorySlot, 0);
  EXPECT_EQ(w.categories[0].objectIndex, parent);
  // The partner's body comes later; the child's body gains its bit.
  CInstance* p = Make(partner, 100, 150);
  CInstance* l = Make(loner, 100, 150);
  EXPECT_EQ(Body(l)->categorySlot, -1);
  b2ContactFilter* filter = w.world->GetContactManager().m_contactFilter;
  b2Fixture* cf = Body(c)->body->GetFixtureList();
  EXPECT_TRUE(filter->ShouldCollide(cf, Body(p)->body->GetFixtureList()));
  EXPECT_FALSE(filter->ShouldCollide(cf, Body(l)->body->GetFixtureList()));
  Steps(60);
  EXPECT_NEAR(p->y, 184.0, 0.5) << "the partner rests on the child";
  EXPECT_NEAR(l->y, 200.83, 0.01) << "an object without Collision events collides with nothing";
}

}  // namespace
