// Joints: ids, each kind's selectors read back what creation and writes gave, springs and
// ropes over Box2D 2.4's distance joint, gear joints, and the records' life with their bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace {

using physicstest::PhysicsTest;

constexpr float kPi = 3.1415927f;

class JointTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    World(0.1f, 60, 0.0f, 0.0f);
    ground_ = PhysicsObject("ground", 0.0f);
    box_ = PhysicsObject("box", 0.5f);
  }
  CPhysicsObject* Ground(double x = 100, double y = 100) { return Body(Make(ground_, x, y)); }
  CPhysicsObject* Box(double x = 200, double y = 100) { return Body(Make(box_, x, y)); }
  static float Distance(const CPhysicsObject* a, const CPhysicsObject* b) {
    return b2Distance(a->body->GetPosition(), b->body->GetPosition()) / 0.1f;
  }
  int32_t ground_ = -1, box_ = -1;
};

TEST_F(JointTest, IdsCountUpAcrossDeletionAndRooms) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  EXPECT_EQ(w->JointDistanceCreate(Ground(), Box(), 100, 100, 200, 100, false), 1);
  EXPECT_TRUE(PhysicsJoint_Delete(1));
  EXPECT_FALSE(PhysicsJoint_Delete(1));
  EXPECT_EQ(w->JointDistanceCreate(Ground(), Box(), 100, 100, 200, 100, false), 2);
  room_->FreeActiveInstances();
  EXPECT_EQ(PhysicsJoint_Find(2), nullptr) << "an instance's teardown drops its joints";
  w = &World(0.1f, 60, 0.0f, 0.0f);
  EXPECT_EQ(w->JointDistanceCreate(Ground(), Box(), 100, 100, 200, 100, false), 3);
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
}

TEST_F(JointTest, DistanceJointsAreRigidUntilGivenAFrequency) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  CPhysicsObject* a = Ground();
  CPhysicsObject* b = Box();
  PhysicsJoint* j = PhysicsJoint_Find(w->JointDistanceCreate(a, b, 100, 100, 200, 100, false));
  ASSERT_NE(j, nullptr);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 15), 100.0f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 7), 0.0f) << "no motor on a distance joint";
  PhysicsJoint_SetValue(j, 7, 3.0f);
  // Selector 15 writes metres.
  PhysicsJoint_SetValue(j, 15, 5.0f);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 15), 50.0f);
  Steps(120);
  EXPECT_NEAR(Distance(a, b), 50.0f, 0.5f);
  auto* d = static_cast<b2DistanceJoint*>(j->joint);
  EXPECT_EQ(d->GetMinLength(), d->GetMaxLength());
  PhysicsJoint_SetValue(j, 18, 2.0f);
  PhysicsJoint_SetValue(j, 17, 0.5f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 18), 2.0f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 17), 0.5f);
  EXPECT_GT(d->GetStiffness(), 0.0f);
  EXPECT_LT(d->GetMinLength(), d->GetMaxLength());
  PhysicsJoint_SetValue(j, 18, 0.0f);
  EXPECT_EQ(d->GetStiffness(), 0.0f);
  EXPECT_EQ(d->GetMinLength(), d->GetMaxLength());
}

TEST_F(JointTest, ARopeHoldsItsLengthButGoesSlack) {
  World(0.1f, 60, 0.0f, 10.0f);
  CPhysicsWorld* w = Physics_CurrentWorld();
  CPhysicsObject* a = Ground(100, 100);
  CPhysicsObject* b = Box(100, 150);
  PhysicsJoint* j =
      PhysicsJoint_Find(w->JointRopeCreate(a, b, 100, 100, 100, 150, 80.0f, false));
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->kind, PHYSICS_JOINT_ROPE);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 22), 80.0f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 15), 0.0f);
  // Slack at first: the box falls freely from 50 px to the rope's length.
  Steps(5);
  EXPECT_GT(Distance(a, b), 50.0f);
  float longest = 0.0f;
  for (int32_t f = 0; f < 120; ++f) {
    Steps(1);
    longest = std::max(longest, Distance(a, b));
  }
  EXPECT_LE(longest, 81.0f);
  EXPECT_GT(longest, 79.0f);
}

TEST_F(JointTest, RevoluteWeldAndGearJoints) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  CPhysicsObject* a = Ground(100, 100);
  CPhysicsObject* b = Box(120, 100);
  PhysicsJoint* rev = PhysicsJoint_Find(
      w->JointRevoluteCreate(a, b, 100, 100, -45, 45, true, 0, 0, false, false));
  ASSERT_NE(rev, nullptr);
  EXPECT_NEAR(PhysicsJoint_GetValue(rev, 19), -45.0f, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(rev, 20), 45.0f, 1e-4);
  EXPECT_EQ(PhysicsJoint_GetValue(rev, 21), 1.0f);
  PhysicsJoint_SetValue(rev, 20, 30.0f);
  EXPECT_NEAR(PhysicsJoint_GetValue(rev, 20), 30.0f, 1e-4);

  // Weld at 90 degrees: B is held at -pi/2 in A's frame.
  CPhysicsObject* c = Ground(300, 100);
  CPhysicsObject* d = Box(320, 100);
  PhysicsJoint* weld = PhysicsJoint_Find(w->JointWeldCreate(c, d, 310, 100, 90, 0, 0, false));
  ASSERT_NE(weld, nullptr);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(weld, 8), -kPi / 2);
  Steps(120);
  EXPECT_NEAR(d->body->GetAngle() - c->body->GetAngle(), -kPi / 2, 0.01f);

  // A gear over a revolute and a distance joint is refused; over two revolutes it is made and
  // goes when either revolute is deleted.
  PhysicsJoint* dist = PhysicsJoint_Find(w->JointDistanceCreate(a, d, 100, 100, 320, 100, false));
  EXPECT_EQ(w->JointGearCreate(b, d, rev, dist, 1.0f), -1);
  CPhysicsObject* e = Ground(500, 100);
  CPhysicsObject* f = Box(520, 100);
  PhysicsJoint* rev2 =
      PhysicsJoint_Find(w->JointRevoluteCreate(e, f, 500, 100, 0, 0, false, 0, 0, false, false));
  const int32_t gear = w->JointGearCreate(b, f, rev, rev2, 1.0f);
  ASSERT_GT(gear, 0);
  const int32_t revId = rev->id;
  EXPECT_TRUE(PhysicsJoint_Delete(revId));
  EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
  Steps(2);
}

TEST_F(JointTest, AWorldThatGoesDetachesItsBodiesAndDropsItsJoints) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  CInstance* carried = Make(box_, 200, 100);
  const int32_t id = w->JointDistanceCreate(Ground(), Body(carried), 100, 100, 200, 100, false);
  ASSERT_GT(id, 0);
  // A persistent instance leaves for the next room; the room it left is freed while another is
  // current.
  room_->DetachInstance(carried);
  Room_SetCurrent(nullptr);
  room_.reset();
  EXPECT_EQ(carried->physicsObject, nullptr);
  EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
  Room_FreeInstance(carried);
  room_ = std::make_unique<CRoom>();
  Room_SetCurrent(room_.get());
}

TEST_F(JointTest, BodiesOfTwoWorldsAreNeverJoined) {
  CPhysicsObject* here = Ground();
  CRoom other;
  other.physicsWorld.reset(new CPhysicsWorld(0.1f, 60));
  Room_SetCurrent(&other);
  CInstance* there = Make(box_, 10, 10);
  Room_SetCurrent(room_.get());
  ASSERT_NE(Body(there), nullptr);
  CPhysicsWorld* w = Physics_CurrentWorld();
  EXPECT_EQ(w->JointDistanceCreate(here, Body(there), 0, 0, 10, 10, false), -1);
  EXPECT_EQ(w->JointWeldCreate(Body(there), here, 0, 0, 0, 0, 0, false), -1);
  EXPECT_EQ(PhysicsJoint_Count(), 0);
  other.FreeActiveInstances();
}

TEST_F(JointTest, SelectorsThatDoNotApplyReadZeroAndWriteNothing) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  PhysicsJoint* j = PhysicsJoint_Find(
      w->JointFrictionCreate(Ground(), Box(), 150, 100, 2.0f, 3.0f, false));
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 24), 2.0f);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 23), 3.0f);
  for (int32_t selector : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, -1}) {
    PhysicsJoint_SetValue(j, selector, 9.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(j, selector), 0.0f) << selector;
  }
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 0), 150.0f);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 2), 150.0f);
}

}  // namespace
