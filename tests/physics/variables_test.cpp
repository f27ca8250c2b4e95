// The phy_* built-in variables through the variables-by-id path: the refusals without a world
// or a body, the unit conversions over a real Box2D body (scale, steps per second in version-1
// and version-2 data, degrees), the body flags and type, the read-only rows, and values that
// must never reach Box2D.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "data/buffer.h"
#include "debugger/debug_values.h"
#include "host/code_link.h"
#include "host/global_variables.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host_fixture.h"
#include "physics_fixture.h"
#include "room/room.h"

namespace {

using physicstest::ErrorOf;

class PhysicsVariablesTest : public physicstest::PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    MainLoop_Reset();
    Variable_SetBuiltinAccessorProvider(Host_BuiltinAccessor);
    Variable_InitBuiltIns();
  }
  void TearDown() override {
    MainLoop_Reset();
    Loader_Init();
    PhysicsTest::TearDown();
  }
  void LoadVersion(int32_t version) {
    builder::GameDataBuilder b;
    b.header = {.major_version = version};
    Loader_SetGameData(hosttest::Build(b));
    ASSERT_TRUE(Code_Load());
  }
  static int32_t Id(const char* name) {
    const int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  static RValue Get(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValueById(self, Id(name), index, &out, false, false);
    return out;
  }
  static double Read(CInstance* self, const char* name) {
    const RValue v = Get(self, name);
    EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
    return v.real;
  }
  static std::string Write(CInstance* self, const char* name, double value) {
    return ErrorOf(
        [&] { Variable_SetValueById(self, Id(name), ARRAY_INDEX_NONE, RValue_Real(value)); });
  }
  // A box of `density` (0: static) at (x, y) pixels in a world of scale 0.1 without gravity.
  CInstance* BoxIn(float density, double x = 100, double y = 100) {
    if (!room_->physicsWorld) World(0.1f, 60, 0.0f, 0.0f);
    return Make(PhysicsObject(density > 0 ? "box" : "wall", density), x, y);
  }
};

constexpr const char* kBodyRows[] = {"phy_rotation",
                                     "phy_position_x",
                                     "phy_position_y",
                                     "phy_angular_velocity",
                                     "phy_linear_velocity_x",
                                     "phy_linear_velocity_y",
                                     "phy_speed_x",
                                     "phy_speed_y",
                                     "phy_angular_damping",
                                     "phy_linear_damping",
                                     "phy_bullet",
                                     "phy_fixed_rotation",
                                     "phy_active",
                                     "phy_mass",
                                     "phy_inertia",
                                     "phy_com_x",
                                     "phy_com_y",
                                     "phy_speed",
                                     "phy_dynamic",
                                     "phy_kinematic",
                                     "phy_sleeping",
                                     "phy_position_xprevious",
                                     "phy_position_yprevious"};
constexpr const char* kContactArrays[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x",
                                          "phy_col_normal_y"};

TEST_F(PhysicsVariablesTest, WithoutAWorldReadsAreUndefinedAndWorldWritesAreRefused) {
  CInstance* self = Make(Object("plain", {}));
  EXPECT_EQ(Get(self, "phy_position_x").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get(self, "phy_collision_points").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Write(self, "phy_position_x", 5),
            "Can not set any physics properties as physics has not been in this room.");
  // The body-only rows go straight to the body check.
  EXPECT_EQ(Write(self, "phy_rotation", 5),
            "Can not set the physics property for object \"plain\", as physics have not been "
            "enabled for this object.");

  // With no current room a world write is accepted and does nothing.
  Room_SetCurrent(nullptr);
  EXPECT_EQ(Write(self, "phy_speed_x", 5), "");
  EXPECT_EQ(Get(self, "phy_position_x").Kind(), VALUE_UNDEFINED);
  Room_SetCurrent(room_.get());
}

TEST_F(PhysicsVariablesTest, AnInstanceWithoutABodyReadsUndefinedAndIsRefusedByName) {
  World();
  BoxIn(1.0f);  // another instance's body must not be seen
  CInstance* self = Make(Object("obj_ghost", {}));
  for (const char* name : kBodyRows)
    EXPECT_EQ(Get(self, name).Kind(), VALUE_UNDEFINED) << name;
  EXPECT_EQ(Read(self, "phy_collision_points"), 0.0);
  for (const char* name : kContactArrays) {
    EXPECT_EQ(Get(self, name).Kind(), VALUE_UNSET) << name;
    EXPECT_EQ(Get(self, name, 1).Kind(), VALUE_UNSET) << name;
  }
  const std::string refusal =
      "Can not set the physics property for object \"obj_ghost\", as physics have not been "
      "enabled for this object.";
  for (const char* name : {"phy_rotation", "phy_position_x", "phy_speed_y", "phy_active",
                           "phy_linear_damping", "phy_angular_velocity"})
    EXPECT_EQ(Write(self, name, 1), refusal) << name;
}

TEST_F(PhysicsVariablesTest, PositionsAndVelocitiesConvertWithTheScale) {
  CInstance* self = BoxIn(1.0f);
  b2Body* body = Body(self)->body;
  body->SetTransform(b2Vec2(3.0f, 2.0f), 0.0f);
  EXPECT_EQ(Read(self, "phy_position_x"), 30.0);
  EXPECT_EQ(Read(self, "phy_position_y"), 20.0);
  EXPECT_FLOAT_EQ(Read(self, "phy_com_x"), 30.0);  // a centred box

  EXPECT_EQ(Write(self, "phy_position_y", 50), "");
  EXPECT_FLOAT_EQ(body->GetPosition().y, 5.0f);
  EXPECT_FLOAT_EQ(body->GetPosition().x, 3.0f) << "the other coordinate is kept";
  EXPECT_EQ(Write(self, "phy_linear_velocity_y", -20), "");
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, -2.0f);
  EXPECT_FLOAT_EQ(Read(self, "phy_linear_velocity_y"), -20.0);

  Body(self)->previousX = 1.5f;
  EXPECT_FLOAT_EQ(Read(self, "phy_position_xprevious"), 15.0);
}

TEST_F(PhysicsVariablesTest, SpeedsUseTheFrameTimerInVersion2DataAndTheRoomSpeedOtherwise) {
  const struct {
    int32_t version;
    double fps;       // frame timer rate
    int32_t speed;    // room speed
    double perStep;   // phy_speed_x of a body at 6 m/s
    float halfPixel;  // the velocity that phy_speed_y = 0.5 gives, m/s
  } cases[] = {{2, 60, 30, 1.0, 3.0f}, {1, 60, 30, 2.0, 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    room_->FreeActiveInstances();
    LoadVersion(c.version);
    MainLoop_FrameTimer().SetFPS(c.fps);
    room_->speed = c.speed;
    CInstance* self = BoxIn(1.0f);
    b2Body* body = Body(self)->body;
    body->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
    EXPECT_FLOAT_EQ(Read(self, "phy_speed_x"), c.perStep);
    EXPECT_FLOAT_EQ(Read(self, "phy_linear_velocity_x"), 60.0);
    EXPECT_FLOAT_EQ(Read(self, "phy_speed"), c.perStep);

    EXPECT_EQ(Write(self, "phy_speed_y", 0.5), "");
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, c.halfPixel);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 6.0f);
  }
}

TEST_F(PhysicsVariablesTest, AnglesAreDegreesOverFloatRadians) {
  CInstance* self = BoxIn(1.0f);
  b2Body* body = Body(self)->body;
  EXPECT_EQ(Write(self, "phy_rotation", 90), "");
  EXPECT_EQ(body->GetAngle(), 1.5707964f);
  EXPECT_EQ(Read(self, "phy_rotation"), 90.0);
  EXPECT_EQ(Write(self, "phy_angular_velocity", -180), "");
  EXPECT_FLOAT_EQ(body->GetAngularVelocity(), -3.1415927f);
  EXPECT_FLOAT_EQ(Read(self, "phy_angular_velocity"), -180.0);
}

TEST_F(PhysicsVariablesTest, FlagsDampingAndTypeFollowTheBody) {
  CInstance* self = BoxIn(1.0f);
  b2Body* body = Body(self)->body;
  const struct {
    const char* name;
    bool (b2Body::*get)() const;
  } flags[] = {{"phy_bullet", &b2Body::IsBullet},
               {"phy_fixed_rotation", &b2Body::IsFixedRotation},
               {"phy_active", &b2Body::IsEnabled}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    for (const double v : {0.6, 0.5, 1.0, 0.0}) {
      EXPECT_EQ(Write(self, f.name, v), "");
      EXPECT_EQ((body->*f.get)(), v > 0.5);
      EXPECT_EQ(Read(self, f.name), v > 0.5 ? 1.0 : 0.0);
    }
  }
  EXPECT_EQ(Write(self, "phy_linear_damping", 0.25), "");
  EXPECT_EQ(body->GetLinearDamping(), 0.25f);
  EXPECT_EQ(Write(self, "phy_angular_damping", 2), "");
  EXPECT_EQ(Read(self, "phy_angular_damping"), 2.0);

  EXPECT_EQ(Read(self, "phy_dynamic"), 1.0);
  EXPECT_EQ(Read(self, "phy_kinematic"), 0.0);
  body->SetAwake(false);
  EXPECT_EQ(Read(self, "phy_sleeping"), 1.0);
  EXPECT_EQ(Write(self, "phy_rotation", 10), "");
  EXPECT_EQ(Read(self, "phy_sleeping"), 0.0) << "writes wake the body";
}

TEST_F(PhysicsVariablesTest, AVelocityMakesAStaticBodyKinematic) {
  CInstance* wall = BoxIn(0.0f);
  b2Body* body = Body(wall)->body;
  ASSERT_EQ(body->GetType(), b2_staticBody);
  EXPECT_EQ(Write(wall, "phy_linear_velocity_x", 0), "");
  EXPECT_EQ(body->GetType(), b2_staticBody) << "a zero velocity keeps it static";
  EXPECT_EQ(Write(wall, "phy_linear_velocity_x", 5), "");
  EXPECT_EQ(body->GetType(), b2_kinematicBody);
  EXPECT_EQ(Read(wall, "phy_kinematic"), 1.0);
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 0.5f);
}

TEST_F(PhysicsVariablesTest, MassAndInertiaAreReadOnlyAndInertiaIsAboutTheOrigin) {
  CInstance* self = BoxIn(1.0f);
  b2Body* body = Body(self)->body;
  // 16 x 16 pixels at 0.1 m: 1.6 m square, density 1.
  EXPECT_FLOAT_EQ(Read(self, "phy_mass"), 1.6 * 1.6);
  b2MassData shifted;
  body->GetMassData(&shifted);
  shifted.center = b2Vec2(0.5f, 0.0f);
  body->SetMassData(&shifted);
  const double centred = shifted.I - shifted.mass * 0.25;  // I about the centre of mass
  EXPECT_FLOAT_EQ(Read(self, "phy_inertia"), centred + shifted.mass * 0.25);
  for (const char* name : {"phy_mass", "phy_inertia", "phy_com_x", "phy_speed", "phy_sleeping"}) {
    EXPECT_EQ(Write(self, name, 3), std::string("unable to set built in variable ") + name + "\n");
  }
  EXPECT_FLOAT_EQ(body->GetMass(), shifted.mass);
}

TEST_F(PhysicsVariablesTest, ValuesBox2DWouldAssertOnAreRefusedAndChangeNothing) {
  LoadVersion(2);
  MainLoop_FrameTimer().SetFPS(60);
  CInstance* self = BoxIn(1.0f);
  b2Body* body = Body(self)->body;
  const b2Vec2 at = body->GetPosition();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double value;
  } cases[] = {{"phy_position_x", nan},         {"phy_position_y", inf},
               {"phy_rotation", nan},           {"phy_linear_velocity_x", -inf},
               {"phy_speed_x", 1e38},           {"phy_angular_velocity", nan},
               {"phy_linear_damping", nan},     {"phy_angular_damping", -1},
               {"phy_linear_velocity_y", 1e300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(self, c.name, c.value);
    EXPECT_EQ(body->GetPosition(), at);
    EXPECT_EQ(body->GetAngle(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(body->GetLinearDamping(), 0.0f);
    EXPECT_EQ(body->GetAngularDamping(), 0.0f);
  }
  Steps(2);
  EXPECT_TRUE(body->GetPosition().IsValid());
}

TEST_F(PhysicsVariablesTest, ContactArraysReadTheReportedContactInPixelsByPointIndex) {
  World(0.1f, 60);
  const int32_t box = Object_Count();
  PhysicsObject("box", 0.5f, 16, 16, {{EVENT_COLLISION, box + 1}});
  PhysicsObject("floor", 0.0f, 400, 16);
  CInstance* self = Make(box, 100, 184);  // resting on the floor's top at 192
  Make(box + 1, 100, 200);
  Steps(20);
  int32_t calls = 0;
  testgame::Events().action = [&](CInstance* in, CInstance*) {
    if (in != self) return;
    ++calls;
    const CPhysicsWorld* w = Physics_CurrentWorld();
    const int32_t n = static_cast<int32_t>(Read(self, "phy_collision_points"));
    ASSERT_EQ(n, w->GetCollisionPointCount(self));
    ASSERT_GT(n, 0);
    float x = 0, y = 0;
    ASSERT_TRUE(w->GetContactPoint(self, n - 1, &x, &y));
    EXPECT_EQ(Get(self, "phy_collision_x", n - 1).real, x);
    EXPECT_EQ(Get(self, "phy_collision_y", n - 1).real, y);
    EXPECT_NEAR(y, 192.0, 0.5) << "pixels, not metres";
    ASSERT_TRUE(w->GetContactNormal(self, 0, &x, &y));
    EXPECT_EQ(Read(self, "phy_col_normal_y"), y) << "no index reads point 0";
    for (const char* name : kContactArrays) {
      EXPECT_EQ(Get(self, name, n).Kind(), VALUE_UNSET) << name;
      EXPECT_EQ(Get(self, name, -1).Kind(), VALUE_UNSET) << name;
    }
  };
  Steps(1);
  testgame::Events().action = nullptr;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Read(self, "phy_collision_points"), 0.0) << "outside the report";
}

// The debugger's instance record carries the body in items 57-74, each as its getter reads it
// (flags and type as u32, the rest as f32), and zeros for an instance without a body.
TEST_F(PhysicsVariablesTest, TheDebuggersInstanceRecordCarriesTheBody) {
  CInstance* box = BoxIn(0.5f, 100, 50);
  CInstance* plain = Make(Object("plain", {}), 10, 10);
  Body(box)->SetLinearVelocity(3.0f, -2.0f);
  Body(box)->SetAngularVelocity(45.0f);
  Body(box)->SetRotation(30.0f);
  Body(box)->body->SetBullet(true);
  Steps(1);
  constexpr struct {
    const char* name;
    bool isInt;
  } kItems[18] = {{"phy_active", true},          {"phy_fixed_rotation", true},
                  {"phy_angular_velocity", false}, {"phy_linear_velocity_x", false},
                  {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
                  {"phy_speed_y", false},         {"phy_position_x", false},
                  {"phy_position_y", false},      {"phy_rotation", false},
                  {"phy_bullet", true},           {"phy_com_x", false},
                  {"phy_com_y", false},           {"phy_dynamic", true},
                  {"phy_kinematic", true},        {"phy_inertia", false},
                  {"phy_mass", false},            {"phy_sleeping", true}};
  for (CInstance* i : {box, plain}) {
    Buffer_Standard b(64, BUFFER_GROW, 1);
    Debug_WriteInstance(&b, i);
    // Items 1-56 are four bytes each.
    size_t at = 56 * 4;
    ASSERT_GE(static_cast<size_t>(b.position), at + 18 * 4);
    for (const auto& item : kItems) {
      uint32_t word = 0;
      memcpy(&word, b.data + at, 4);
      at += 4;
      const RValue v = Get(i, item.name);
      const double want = v.Kind() == VALUE_REAL ? v.real : 0.0;
      if (item.isInt) {
        EXPECT_EQ(word, static_cast<uint32_t>(want)) << item.name << " of " << i->id;
      } else {
        float f = 0;
        memcpy(&f, &word, 4);
        EXPECT_EQ(f, static_cast<float>(want)) << item.name << " of " << i->id;
      }
      if (i == plain) {
        EXPECT_EQ(word, 0u) << item.name;
      }
    }
  }
  // The body's values are really there, not zeros.
  EXPECT_EQ(Read(box, "phy_bullet"), 1.0);
  EXPECT_NE(Read(box, "phy_linear_velocity_x"), 0.0);
  EXPECT_NE(Read(box, "phy_rotation"), 0.0);
}

}  // namespace
