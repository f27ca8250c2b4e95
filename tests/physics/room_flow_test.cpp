// Bodies across the room flow: a room's end takes every active instance's body, a stored
// (persistent) room makes them again where the instances are when it is entered again, and a
// persistent instance carried into the next room takes no body of the old world along.
#include <gtest/gtest.h>

#include "host/instance_commands.h"
#include "physics_flow_fixture.h"

namespace {

using physicstest::PhysicsFlowTest;

TEST_F(PhysicsFlowTest, AStoredRoomRemakesItsBodiesWhereItsInstancesAre) {
  Rooms(2, {0, 1});
  PhysicsRoom(0);
  PhysicsRoom(1);
  Room_Get(0)->persistent = true;
  const int32_t box = Box("box", 0.5f);
  const int32_t sleeper = Box("sleeper", 0.5f);
  const int32_t traveller = Box("traveller", 0.5f, true);
  Put(0, 1, box, 100, 50);
  Put(0, 2, sleeper, 300, 50);
  Put(0, 3, traveller, 500, 50);
  Run_StartGame();
  CInstance* a = Instance_Find(1);
  CInstance* d = Instance_Find(2);
  CInstance* t = Instance_Find(3);
  ASSERT_NE(a->physicsObject, nullptr);
  ASSERT_NE(t->physicsObject, nullptr);
  CPhysicsWorld* stored = Room_Current()->physicsWorld.get();
  Command_InstanceDeactivateObject(a, a, sleeper);
  Room_Current()->ApplyActivation();
  ASSERT_NE(d->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);
  for (int k = 0; k < 10; ++k)
    MainLoop_Frame();
  ASSERT_GT(a->y, 50.0) << "the box fell";
  ASSERT_GT(a->physicsObject->body->GetLinearVelocity().y, 0.0f);

  Run_SwitchRoom(1);
  // Only the deactivated instance keeps a body in the stored room's world.
  EXPECT_EQ(a->physicsObject, nullptr);
  ASSERT_NE(d->physicsObject, nullptr);
  EXPECT_EQ(stored->world->GetBodyCount(), 1);
  // The carried instance left its body behind and got none here.
  EXPECT_EQ(Instance_Find(3), t);
  EXPECT_EQ(t->physicsObject, nullptr);
  EXPECT_TRUE(Physics_CheckInvariants(Room_Current()));

  Run_SwitchRoom(0);
  ASSERT_EQ(Room_Current()->physicsWorld.get(), stored);
  ASSERT_NE(a->physicsObject, nullptr);
  const b2Body* body = a->physicsObject->body;
  EXPECT_FLOAT_EQ(body->GetPosition().x, static_cast<float>(a->x) * 0.1f);
  EXPECT_FLOAT_EQ(body->GetPosition().y, static_cast<float>(a->y) * 0.1f);
  EXPECT_EQ(body->GetLinearVelocity().y, 0.0f) << "a new body";
  // The deactivated instance's body is made again, not given a second fixture.
  ASSERT_NE(d->physicsObject, nullptr);
  EXPECT_EQ(FixtureCount(d), 1);
  EXPECT_EQ(stored->world->GetBodyCount(), 2);
  EXPECT_TRUE(Physics_CheckInvariants(Room_Current()));
  MainLoop_Frame();
  EXPECT_GT(a->y, 50.0);
}

// A carried instance whose id the stored room it enters also holds: the room's instance takes
// its values and gets its body made again where the carried one was.
TEST_F(PhysicsFlowTest, ACarriedTwinGetsItsBodyWhereTheCarriedInstanceWas) {
  Rooms(2, {0, 1});
  PhysicsRoom(0);
  PhysicsRoom(1);
  Room_Get(0)->persistent = true;
  const int32_t box = Box("box", 0.5f);
  const int32_t traveller = Box("traveller", 0.5f, true);
  Put(0, 7, box, 100, 50);
  Put(1, 7, traveller, 400, 300);
  Run_StartGame();
  Run_SwitchRoom(1);
  Instance_Find(7)->x = 120;
  Run_SwitchRoom(0);
  CInstance* twin = Instance_Find(7);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->objectIndex, traveller);
  EXPECT_EQ(twin->x, 120.0);
  ASSERT_NE(twin->physicsObject, nullptr);
  EXPECT_FLOAT_EQ(twin->physicsObject->body->GetPosition().x, 12.0f);
  EXPECT_EQ(FixtureCount(twin), 1);
  EXPECT_EQ(Room_Current()->physicsWorld->world->GetBodyCount(), 1);
  EXPECT_TRUE(Physics_CheckInvariants(Room_Current()));
}

}  // namespace
