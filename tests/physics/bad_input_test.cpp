// Input Box2D would assert on (a failed assert ends this very process): each refused call
// reports its condition, gives its neutral result and leaves the scene as if it never happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/console.h"
#include "physics_fixture.h"

namespace {

using physicstest::ErrorOf;
using physicstest::PhysicsTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class BadInputTest : public PhysicsTest {
 public:
  // The cases below reach the scene through a reference.
  using EventTest::Make;
  using EventTest::Object;
  using PhysicsTest::Body;

  // Boxes dropped onto a floor, one of them hanging on a joint.
  void Scene() {
    room_->FreeActiveInstances();
    World(0.1f, 60);
    if (box_ < 0) {
      box_ = Object_Count();
      floor_ = box_ + 1;
      PhysicsObject("box", 0.5f, 16, 16, {{EVENT_COLLISION, floor_}});
      PhysicsObject("floor", 0.0f, 600, 16, {{EVENT_COLLISION, box_}});
    }
    for (int32_t k = 0; k < 6; ++k)
      boxes_[k] = Make(box_, 100 + 40 * k, 50 + 10 * k);
    floorInstance_ = Make(floor_, 300, 300);
    Physics_CurrentWorld()->JointDistanceCreate(Body(floorInstance_), Body(boxes_[0]), 100, 0,
                                                100, 50, false);
  }
  uint32_t HashAfter(int32_t frames) {
    Steps(frames);
    EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
    return Hash();
  }
  int32_t box_ = -1, floor_ = -1;
  CInstance* boxes_[6] = {};
  CInstance* floorInstance_ = nullptr;
};

TEST_F(BadInputTest, RefusedCallsReportAndLeaveTheSceneAsItWas) {
  Scene();
  const uint32_t clean = HashAfter(60);
  Physics_InitAssertHook();
  struct Case {
    const char* name;
    std::function<int32_t(BadInputTest&)> call;  // the neutral result, or 0 for setters
    const char* text;
    int32_t neutral;
  } cases[] = {
      {"NaN x at bind",
       [](BadInputTest& t) {
         CPhysicsFixture* f = PhysicsFixture_Create();
         f->SetBoxShape(1, 1);
         const int32_t plain = t.Object("plain", {});
         CInstance* i = t.Make(plain, 0, 0);
         i->x = std::nan("");
         return Physics_CurrentWorld()->CreateBodyForInstance(f, i, 0, 0);
       },
       "bd->position.IsValid() ", -1},
      {"infinite velocity",
       [](BadInputTest& t) {
         t.Body(t.boxes_[1])->SetLinearVelocity(kInf, 0);
         return 0;
       },
       "v.IsValid() ", 0},
      {"NaN force",
       [](BadInputTest& t) {
         t.Body(t.boxes_[1])->ApplyForce(0, 0, kNaN, 1);
         return 0;
       },
       "force.IsValid() ", 0},
      {"collinear triangle",
       [](BadInputTest& t) {
         CPhysicsFixture* f = PhysicsFixture_Create();
         f->SetPolygonShape();
         f->def.density = 1;
         for (float x : {0.0f, 1.0f, 2.0f})
           f->AddPoint(x, 0);
         return Physics_CurrentWorld()->CreateBodyForInstance(f, t.boxes_[2], 0, 0);
       },
       "m >= 3 ", -1},
      {"0.002 m triangle",
       [](BadInputTest& t) {
         CPhysicsFixture* f = PhysicsFixture_Create();
         f->SetPolygonShape();
         f->AddPoint(0, 0);
         f->AddPoint(0.002f, 0);
         f->AddPoint(0, 0.002f);
         return Physics_CurrentWorld()->CreateBodyForInstance(f, t.boxes_[2], 0, 0);
       },
       "n >= 3 ", -1},
      {"0 x 0 dynamic box",
       [](BadInputTest& t) {
         CPhysicsFixture* f = PhysicsFixture_Create();
         f->SetBoxShape(0, 0);
         f->def.density = 1;
         return Physics_CurrentWorld()->CreateBodyForInstance(f, t.boxes_[3], 0, 0);
       },
       "area > b2_epsilon ", -1},
      {"negative box",
       [](BadInputTest& t) {
         CPhysicsFixture* f = PhysicsFixture_Create();
         f->SetBoxShape(-1, -1);
         f->def.density = 1;
         return Physics_CurrentWorld()->CreateBodyForInstance(f, t.boxes_[3], 0, 0);
       },
       "hx >= 0.0f && hy >= 0.0f ", -1},
      {"self joint",
       [](BadInputTest& t) {
         CPhysicsObject* b = t.Body(t.boxes_[4]);
         return Physics_CurrentWorld()->JointDistanceCreate(b, b, 0, 0, 10, 10, false);
       },
       "def->bodyA != def->bodyB ", -1},
      {"limits 50 > 10",
       [](BadInputTest& t) {
         return Physics_CurrentWorld()->JointRevoluteCreate(
             t.Body(t.floorInstance_), t.Body(t.boxes_[5]), 0, 0, 50, 10, true, 0, 0, false,
             false);
       },
       "lower <= upper ", -1},
      {"limit selector above the other",
       [](BadInputTest& t) {
         PhysicsJoint* j = PhysicsJoint_Find(Physics_CurrentWorld()->JointRevoluteCreate(
             t.Body(t.floorInstance_), t.Body(t.boxes_[5]), 500, 300, -10, 10, false, 0, 0,
             false, false));
         PhysicsJoint_SetValue(j, 19, 50.0f);
         const int32_t ok = PhysicsJoint_GetValue(j, 19) == -10.0f ? 0 : 1;
         PhysicsJoint_Delete(j->id);
         return ok;
       },
       "lower <= upper ", 0},
      {"mass data without inertia",
       [](BadInputTest& t) {
         t.Body(t.boxes_[1])->MassProperties(1, 2, 2, 1);
         return 0;
       },
       "m_I > 0.0f ", 0},
      {"negative friction of a friction joint",
       [](BadInputTest& t) {
         return Physics_CurrentWorld()->JointFrictionCreate(
             t.Body(t.floorInstance_), t.Body(t.boxes_[5]), 0, 0, -1, 1, false);
       },
       "b2IsValid(force) && force >= 0.0f ", -1},
  };
  for (const Case& c : cases) {
    Scene();
    int32_t result = 12345;
    EXPECT_EQ(ErrorOf([&] { result = c.call(*this); }), c.text) << c.name;
    if (result != 12345) {
      EXPECT_EQ(result, c.neutral) << c.name;
    }
    // Suppressed, the call carries on to its neutral result.
    Scene();
    {
      ErrorSuppressScope quiet;
      EXPECT_EQ(c.call(*this), c.neutral) << c.name;
    }
    room_->FreeActiveInstances();
    Scene();
    {
      ErrorSuppressScope quiet;
      c.call(*this);
    }
    // Instances the case made without bodies do not count in the hash.
    EXPECT_EQ(HashAfter(60), clean) << c.name;
  }
  Physics_ClearAssertHook();
}

TEST_F(BadInputTest, WithoutTheAssertionHookARefusalGoesToTheConsole) {
  struct Capture : tagIConsole {
    void Print(const char* format, ...) override {
      char text[256];
      va_list args;
      va_start(args, format);
      vsnprintf(text, sizeof text, format, args);
      va_end(args);
      out += text;
    }
    std::string out;
  } capture;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &capture;
  Scene();
  CPhysicsObject* b = Body(boxes_[4]);
  EXPECT_EQ(Physics_CurrentWorld()->JointDistanceCreate(b, b, 0, 0, 1, 1, false), -1);
  DebugConsole = saved;
  EXPECT_EQ(capture.out, "def->bodyA != def->bodyB \n");
}

}  // namespace
