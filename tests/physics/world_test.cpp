// The world's step: free fall against raw Box2D 2.4 stepped with the same bodies and time
// steps, resting on a floor, the step's table of cases (speed, pause, update speed, marked
// instances, offsets) and gravity waking sleeping bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "host/main_loop.h"
#include "physics_fixture.h"

namespace {

using physicstest::PhysicsTest;

// A raw Box2D world holding the same 16 x 16 px box at (100, 50), scale 0.1, stepped with the
// sub-steps the runner takes for `updateSpeed` at 60 frames per second.
b2Vec2 RawFreeFall(int32_t updateSpeed, int32_t frames) {
  b2World world(b2Vec2(0.0f, 10.0f));
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  bd.position.Set(100.0f * 0.1f, 50.0f * 0.1f);
  bd.angle = 0.0f * -3.1415927f / 180.0f;
  b2Body* body = world.CreateBody(&bd);
  const float s = 0.1f;
  b2Vec2 p[4] = {{-8 * s, -8 * s}, {8 * s, -8 * s}, {8 * s, 8 * s}, {-8 * s, 8 * s}};
  b2PolygonShape shape;
  shape.Set(p, 4);
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.density = 0.5f;
  fd.friction = 0.2f;
  body->CreateFixture(&fd);
  const float timeStep = 1.0f / static_cast<float>(updateSpeed);
  for (int32_t f = 0; f < frames; ++f) {
    for (float remaining = static_cast<float>(updateSpeed) / 60.0f; remaining > 0.0f;
         remaining -= 1.0f)
      world.Step(remaining > 1.0f ? timeStep : remaining * timeStep, 10, 10);
    world.ClearForces();
  }
  return body->GetPosition();
}

TEST_F(PhysicsTest, FreeFallMatchesRawBox2DBitForBit) {
  struct Case {
    int32_t updateSpeed;
    double y;
  } cases[] = {{60, 100.8333}, {120, 100.4167}, {90, 0.0}};
  const int32_t box = PhysicsObject("box", 0.5f);
  for (const Case& c : cases) {
    room_->FreeActiveInstances();
    World(0.1f, c.updateSpeed);
    CInstance* i = Make(box, 100, 50);
    ASSERT_NE(Body(i), nullptr);
    Steps(60);
    const b2Vec2 raw = RawFreeFall(c.updateSpeed, 60);
    const b2Vec2 got = Body(i)->body->GetPosition();
    EXPECT_EQ(std::memcmp(&raw, &got, sizeof raw), 0) << c.updateSpeed;
    EXPECT_EQ(static_cast<float>(i->y), raw.y * (1.0f / 0.1f)) << c.updateSpeed;
    if (c.y != 0.0) {
      EXPECT_NEAR(i->y, c.y, 0.001) << c.updateSpeed;
    }
    EXPECT_EQ(i->x, 100.0) << c.updateSpeed;
    EXPECT_EQ(i->angle, 0.0f) << c.updateSpeed;
  }
}

TEST_F(PhysicsTest, ABoxComesToRestOnAStaticFloor) {
  World(0.1f, 60);
  const int32_t box = PhysicsObject("box", 0.5f);
  const int32_t floor = PhysicsObject("floor", 0.0f, 400, 16, {{EVENT_COLLISION, box}});
  CInstance* b = Make(box, 100, 50);
  Make(floor, 100, 200);
  Steps(300);
  // Floor top at 192 px; the box's bottom is 8 px below its centre.
  const float gap = (192.0f - static_cast<float>(b->y + 8.0)) * 0.1f;
  EXPECT_LE(std::fabs(gap), b2_linearSlop + 2 * b2_polygonRadius) << b->y;
  EXPECT_NEAR(b->angle, 0.0f, 0.01f);
}

TEST_F(PhysicsTest, StepTable) {
  CPhysicsWorld& w = World(0.1f, 60);
  const int32_t box = PhysicsObject("box", 0.5f);
  const int32_t mover = PhysicsObject("mover", 0.0f);
  Object_Get(mover)->kinematic = true;
  CInstance* falling = Make(box, 100, 50);
  CInstance* path = Make(mover, 300, 50);
  ASSERT_EQ(Body(path)->body->GetType(), b2_kinematicBody);
  path->pathIndex = 0;

  // Speed 0 or below: nothing, not even the paths.
  path->x = 320;
  w.Step(0, true);
  w.Step(-5, true);
  EXPECT_EQ(Body(path)->body->GetPosition().x, 30.0f);
  EXPECT_EQ(falling->y, 50.0);

  // Paused: the path body follows its instance; nothing is simulated or written back.
  w.paused = true;
  w.Step(60, true);
  EXPECT_FLOAT_EQ(Body(path)->body->GetPosition().x, 32.0f);
  EXPECT_EQ(Body(falling)->body->GetPosition().y, 5.0f);
  w.paused = false;

  // Update speed 0: no sub-step, but the instances are synchronised.
  w.updateSpeed = 0;
  Body(falling)->body->SetTransform(b2Vec2(12.0f, 6.0f), 0.0f);
  w.Step(60, false);
  EXPECT_EQ(Body(falling)->body->GetLinearVelocity().y, 0.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(falling->x), 120.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(falling->y), 60.0f);
  w.updateSpeed = 60;

  // A marked instance loses its body at the start of the next step.
  const int32_t bodies = w.world->GetBodyCount();
  Instance_MarkDestroyed(falling);
  w.Step(60, false);
  EXPECT_EQ(Body(falling), nullptr);
  EXPECT_EQ(w.world->GetBodyCount(), bodies - 1);
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
}

TEST_F(PhysicsTest, AnOffsetBodyPutsItsInstanceBackWhereItWas) {
  CPhysicsWorld& w = World(0.1f, 60, 0.0f, 0.0f);
  const int32_t plain = Object("plain", {});
  Object_Get(plain)->spriteIndex = sprite_;
  CInstance* i = Make(plain, 100, 50);
  i->SetImageAngle(90.0f);
  CPhysicsFixture* def = PhysicsFixture_Create();
  def->SetBoxShape(0.5f, 0.5f);
  ASSERT_EQ(w.CreateBodyForInstance(def, i, 10, 0), 0);
  const b2Body* body = Body(i)->body;
  EXPECT_FLOAT_EQ(body->GetAngle(), -3.1415927f / 2);
  EXPECT_NEAR(body->GetPosition().x, 10.0f, 1e-5);
  EXPECT_NEAR(body->GetPosition().y, 6.0f, 1e-5);
  Steps(1);
  EXPECT_NEAR(i->x, 100.0, 1e-4);
  EXPECT_NEAR(i->y, 50.0, 1e-4);
  EXPECT_NEAR(i->angle, 90.0f, 1e-4);
  // A second fixture with offset (10, 0) lies 1 metre from the origin in the body's frame,
  // turned with it.
  def->SetCircleShape(0.25f);
  ASSERT_EQ(w.CreateBodyForInstance(def, i, 10, 0), 1);
  const auto* circle = static_cast<const b2CircleShape*>(Body(i)->FindFixture(1)->first->GetShape());
  EXPECT_NEAR(circle->m_p.x, 0.0f, 1e-5);
  EXPECT_NEAR(circle->m_p.y, -1.0f, 1e-5);
}

TEST_F(PhysicsTest, NonZeroGravityWakesSleepingBodies) {
  CPhysicsWorld& w = World(0.1f, 60);
  const int32_t box = PhysicsObject("box", 0.5f);
  CInstance* i = Make(box, 100, 50);
  Body(i)->body->SetAwake(false);
  w.SetGravity(0.0f, 0.0f);
  EXPECT_FALSE(Body(i)->body->IsAwake());
  w.SetGravity(0.0f, 1.0f);
  EXPECT_TRUE(Body(i)->body->IsAwake());
}

}  // namespace

namespace {

TEST_F(PhysicsTest, TheGameStepMovesPhysicsInstancesByTheWorldOnly) {
  World(0.1f, 60);
  room_->speed = 60;
  const int32_t box = PhysicsObject("box", 0.5f);
  CInstance* i = Make(box, 100, 50);
  i->hspeed = 5;  // ignored: the world moves the instance
  MainLoop_GameStep();
  EXPECT_EQ(i->x, 100.0);
  EXPECT_FLOAT_EQ(static_cast<float>(i->y), 50.0f + 10.0f / 3600.0f / 0.1f);
}

}  // namespace

namespace {

TEST_F(PhysicsTest, ACopiedRoomGetsAnEmptyWorldWithTheSameSettings) {
  CPhysicsWorld& w = World(0.25f, 90, 1.0f, 7.0f);
  w.iterations = 4;
  Make(PhysicsObject("box", 0.5f), 10, 10);
  room_->physics = true;
  CRoom copy;
  copy.CopyFrom(*room_, false, false);
  ASSERT_TRUE(copy.physicsWorld);
  EXPECT_TRUE(copy.physics);
  EXPECT_EQ(copy.physicsWorld->scale, 0.25f);
  EXPECT_EQ(copy.physicsWorld->updateSpeed, 90);
  EXPECT_EQ(copy.physicsWorld->iterations, 4);
  EXPECT_EQ(copy.physicsWorld->world->GetGravity().y, 7.0f);
  EXPECT_EQ(copy.physicsWorld->world->GetBodyCount(), 0);
}

}  // namespace
