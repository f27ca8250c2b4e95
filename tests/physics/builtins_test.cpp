// The physics built-ins through the registry: the registered list, each check's text and
// result, the instances a joint create names, and bad values meeting the core's checks.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

#include "builtin_call.h"
#include "room/room.h"

namespace {

using physicstest::BuiltinTest;
using physicstest::Outcome;

TEST(PhysicsBuiltinList, NamesAndArgumentCountsInRegistrationOrder) {
  const char* golden =
      "physics_world_create/1 physics_world_gravity/2 physics_world_update_speed/1 "
      "physics_world_update_iterations/1 physics_world_draw_debug/1 physics_pause_enable/1 "
      "physics_fixture_create/0 physics_fixture_set_kinematic/1 physics_fixture_set_awake/2 "
      "physics_fixture_set_density/2 physics_fixture_set_restitution/2 "
      "physics_fixture_set_friction/2 physics_fixture_set_collision_group/2 "
      "physics_fixture_set_sensor/2 physics_fixture_set_linear_damping/2 "
      "physics_fixture_set_angular_damping/2 physics_fixture_set_circle_shape/2 "
      "physics_fixture_set_box_shape/3 physics_fixture_set_edge_shape/5 "
      "physics_fixture_set_polygon_shape/1 physics_fixture_set_chain_shape/2 "
      "physics_fixture_add_point/3 physics_fixture_bind/2 physics_fixture_bind_ext/4 "
      "physics_fixture_delete/1 physics_apply_force/4 physics_apply_impulse/4 "
      "physics_apply_angular_impulse/1 physics_apply_local_force/4 "
      "physics_apply_local_impulse/4 physics_apply_torque/1 physics_mass_properties/4 "
      "physics_draw_debug/0 physics_test_overlap/4 physics_remove_fixture/2 "
      "physics_get_friction/1 physics_get_density/1 physics_get_restitution/1 "
      "physics_set_friction/2 physics_set_density/2 physics_set_restitution/2 "
      "physics_joint_distance_create/7 physics_joint_rope_create/8 "
      "physics_joint_revolute_create/11 physics_joint_prismatic_create/13 "
      "physics_joint_pulley_create/12 physics_joint_wheel_create/12 "
      "physics_joint_gear_create/5 physics_joint_weld_create/8 physics_joint_friction_create/7 "
      "physics_joint_enable_motor/2 physics_joint_get_value/2 physics_joint_set_value/3 "
      "physics_joint_delete/1 physics_particle_create/8 physics_particle_delete/1 "
      "physics_particle_delete_region_circle/3 physics_particle_delete_region_box/4 "
      "physics_particle_delete_region_poly/1 physics_particle_set_flags/2 "
      "physics_particle_set_category_flags/2 physics_particle_draw/4 "
      "physics_particle_draw_ext/9 physics_particle_count/0 physics_particle_get_data/2 "
      "physics_particle_get_data_particle/3 physics_particle_get_max_count/0 "
      "physics_particle_get_radius/0 physics_particle_get_density/0 "
      "physics_particle_get_damping/0 physics_particle_get_gravity_scale/0 "
      "physics_particle_set_max_count/1 physics_particle_set_radius/1 "
      "physics_particle_set_density/1 physics_particle_set_damping/1 "
      "physics_particle_set_gravity_scale/1 physics_particle_group_begin/12 "
      "physics_particle_group_circle/2 physics_particle_group_box/3 "
      "physics_particle_group_polygon/1 physics_particle_group_add_point/3 "
      "physics_particle_group_end/0 physics_particle_group_join/2 "
      "physics_particle_group_delete/1 physics_particle_group_count/1 "
      "physics_particle_group_get_data/3 physics_particle_group_get_mass/1 "
      "physics_particle_group_get_inertia/1 physics_particle_group_get_centre_x/1 "
      "physics_particle_group_get_centre_y/1 physics_particle_group_get_vel_x/1 "
      "physics_particle_group_get_vel_y/1 physics_particle_group_get_ang_vel/1 "
      "physics_particle_group_get_x/1 physics_particle_group_get_y/1 "
      "physics_particle_group_get_angle/1 physics_particle_set_group_flags/2 "
      "physics_particle_get_group_flags/1";
  int32_t count = 0;
  const BuiltinListEntry* rows = Function_PhysicsList(&count);
  std::ostringstream got;
  for (int32_t k = 0; k < count; ++k) {
    got << (k ? " " : "") << rows[k].name << "/" << rows[k].argumentCount;
    EXPECT_NE(rows[k].routine, nullptr) << rows[k].name;
  }
  EXPECT_EQ(count, 98);
  EXPECT_EQ(got.str(), golden);
}

TEST_F(BuiltinTest, EachCheckReportsItsTextAndLeavesItsResult) {
  const int32_t box = PhysicsObject("box", 0.5f);
  const int32_t plain = Object("plain", {});
  const int32_t nobody = Object("nobody", {});
  const double none = std::nan("");
  const char* noWorld = "The current room does not have a physics world representation";
  struct Case {
    const char* what;
    std::function<void()> setup;  // before the call; the room has no world unless it makes one
    const char* name;
    std::vector<double> args;
    bool selfWithoutBody;
    const char* error;
    double result;
  } cases[] = {
      {"R", [&] { Room_SetCurrent(nullptr); }, "physics_world_create", {0.1}, false,
       "No room is available to create a physics world for", none},
      {"W", nullptr, "physics_world_gravity", {0, 10}, false, noWorld, none},
      {"I before W", nullptr, "physics_apply_force", {0, 0, 1, 1}, true,
       "The instance does not have an associated physics representation", none},
      {"F", [&] { World(); }, "physics_fixture_set_density", {99, 1}, false,
       "The physics fixture does not exist", none},
      {"J", [&] { World(); }, "physics_joint_get_value", {99, 0}, false, "A joint does not exist",
       none},
      {"P", nullptr, "physics_particle_group_get_x", {0}, false,
       "physics_particle_group_get_x() The current room does not have a physics world "
       "representation",
       -1},
      {"P pause", nullptr, "physics_pause_enable", {1}, false,
       "physics_pause_enable() The current room does not have a physics world representation",
       none},
      {"slot 99", [&] { World(); }, "physics_particle_group_get_x", {99}, false, "", 0},
      {"B", [&] { World(); }, "physics_particle_get_data", {-5, 2}, false, "Illegal Buffer Index",
       -1},
      {"list", [&] { World(); }, "physics_particle_delete_region_poly", {99}, false,
       "Data structure with index does not exist.", none},
      {"remove without world", nullptr, "physics_remove_fixture", {static_cast<double>(plain), 0}, false,
       "Cannot bind a fixture if no physics world exists for the current room", -1},
      {"remove on no instance", [&] { World(); }, "physics_remove_fixture",
       {static_cast<double>(nobody), 0}, false, "", -1},
      {"unknown fixture delete", nullptr, "physics_fixture_delete", {12345}, false, "", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room_->physicsWorld.reset();
    Room_SetCurrent(room_.get());
    if (c.setup) c.setup();
    CInstance* self = c.selfWithoutBody ? Make(plain) : nullptr;
    const Outcome o = Call(c.name, c.args, self);
    EXPECT_EQ(o.error, c.error);
    if (std::isnan(c.result)) {
      EXPECT_TRUE(std::isnan(o.result)) << o.result;
    } else {
      EXPECT_EQ(o.result, c.result);
    }
  }
  (void)box;
}

TEST_F(BuiltinTest, AWorldMadeTwiceKeepsTheFirstAndTakesTheNewScaleAndSpeed) {
  room_->speed = 30;
  EXPECT_EQ(Call("physics_world_create", {0.1}).error, "");
  CPhysicsWorld* first = room_->physicsWorld.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->updateSpeed, 30);
  room_->speed = 60;
  EXPECT_EQ(Call("physics_world_create", {0.05}).error, "");
  EXPECT_EQ(room_->physicsWorld.get(), first);
  EXPECT_FLOAT_EQ(first->scale, 0.05f);
  EXPECT_EQ(first->updateSpeed, 60);
  // A scale that would put every instance at infinity is refused.
  Physics_InitAssertHook();
  EXPECT_EQ(Call("physics_world_create", {0}).error, "scale > 0.0f ");
  EXPECT_FLOAT_EQ(first->scale, 0.05f);
}

TEST_F(BuiltinTest, TorqueNeedsNoWorldAndAPolygonTakesEightPoints) {
  World();
  const int32_t box = PhysicsObject("box", 0.5f);
  CInstance* i = Make(box, 100, 100);
  auto world = std::move(room_->physicsWorld);
  EXPECT_EQ(Call("physics_apply_torque", {50}, i).error, "");
  EXPECT_EQ(Call("physics_apply_angular_impulse", {1}, i).error,
            "The current room does not have a physics world representation");
  room_->physicsWorld = std::move(world);
  Steps(1);
  EXPECT_GT(Body(i)->body->GetAngularVelocity(), 0.0f);

  const double f = Real("physics_fixture_create", {});
  Real("physics_fixture_set_polygon_shape", {f});
  // A convex octagon, clockwise on screen.
  for (int32_t k = 0; k < 8; ++k) {
    const double a = k * 3.14159265358979 / 4;
    EXPECT_EQ(Call("physics_fixture_add_point", {f, 10 * std::cos(a), 10 * std::sin(a)}).error, "")
        << k;
  }
  EXPECT_EQ(Call("physics_fixture_add_point", {f, 5, 5}).error,
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more "
            "than 8 points");
}

TEST_F(BuiltinTest, JointInstancesAndBadValues) {
  World();
  Physics_InitAssertHook();
  const int32_t box = PhysicsObject("box", 0.5f);
  const int32_t plain = Object("plain", {});
  const int32_t empty = Object("empty", {});
  CInstance* self = Make(box, 100, 100);
  CInstance* other = Make(box, 200, 100);
  CInstance* bare = Make(plain, 300, 100);
  const std::vector<double> tail = {150, 100, 0, 0, 0, 0, 0, 0, 0};
  auto revolute = [&](double a, double b) {
    std::vector<double> args = {a, b};
    args.insert(args.end(), tail.begin(), tail.end());
    return Call("physics_joint_revolute_create", args, self);
  };
  struct Case {
    const char* what;
    double a, b;
    const char* error;
  } cases[] = {
      {"self and an id", -1, static_cast<double>(other->id), ""},
      {"an object's first instance", static_cast<double>(box), -1, "def->bodyA != def->bodyB "},
      {"object without instances", static_cast<double>(empty), -1, nullptr},
      {"instance without a body", -1, static_cast<double>(bare->id),
       "physics_joint_revolute_create: An instance does not have an associated physics "
       "representation"},
      {"self joint", -1, -1, "def->bodyA != def->bodyB "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = revolute(c.a, c.b);
    const std::string want =
        c.error != nullptr ? c.error : "Unable to find instance: " + std::to_string(empty);
    EXPECT_EQ(o.error, want);
    if (want.empty()) {
      ASSERT_GE(o.result, 1);
      const PhysicsJoint* j = PhysicsJoint_Find(static_cast<int32_t>(o.result));
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(j->joint->GetBodyA(), Body(self)->body);
      EXPECT_EQ(j->joint->GetBodyB(), Body(other)->body);
    } else {
      EXPECT_EQ(o.result, -1);
    }
  }
  // A NaN impulse meets the core's check and leaves the velocity.
  const b2Vec2 before = Body(self)->body->GetLinearVelocity();
  EXPECT_EQ(Call("physics_apply_impulse", {0, 0, std::nan(""), 1}, self).error,
            "impulse.IsValid() ");
  EXPECT_EQ(Body(self)->body->GetLinearVelocity(), before);
}

}  // namespace
