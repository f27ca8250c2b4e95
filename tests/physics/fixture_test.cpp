// Fixture definitions and the bodies binding makes: ids, defaults, point lists, polygon
// validation, the shapes objects' physics properties make at the instance's scales, body types,
// per-instance fixture ids, chains, and the setters of a physics object.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace {

using physicstest::ErrorOf;
using physicstest::PhysicsTest;

TEST_F(PhysicsTest, FixtureDefinitionsKeepTheirIdsDefaultsAndPoints) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  EXPECT_EQ(f->id, 1);
  EXPECT_FLOAT_EQ(f->def.friction, 0.2f);
  EXPECT_EQ(f->def.density, 0.0f);
  EXPECT_EQ(f->def.filter.categoryBits, 1);
  EXPECT_EQ(f->def.filter.maskBits, 0xFFFF);
  EXPECT_TRUE(f->awake);
  EXPECT_TRUE(PhysicsFixture_Delete(1));
  EXPECT_FALSE(PhysicsFixture_Delete(1));
  f = PhysicsFixture_Create();
  EXPECT_EQ(f->id, 2) << "ids are never reused";
  f->SetFriction(-3);
  EXPECT_EQ(f->def.friction, 0.0f);

  EXPECT_EQ(ErrorOf([&] { f->AddPoint(0, 0); }),
            "physics_fixture_add_point called without shape having been set");
  // Clockwise on screen (y down) is accepted; the other way round is not.
  f->SetPolygonShape();
  EXPECT_TRUE(f->AddPoint(0, 0));
  EXPECT_TRUE(f->AddPoint(1, 0));
  EXPECT_TRUE(f->AddPoint(0, 1));
  f->SetPolygonShape();
  f->AddPoint(0, 0);
  f->AddPoint(0, 1);
  EXPECT_EQ(ErrorOf([&] { f->AddPoint(1, 0); }),
            "ERROR: The polygon shape for fixture 2 is concave or ordered anti-clockwise");
  // Eight points at most.
  f->SetPolygonShape();
  EXPECT_TRUE(f->points.empty());
  for (int k = 0; k < 8; ++k) {
    const float a = -2 * 3.1415927f * k / 8;
    EXPECT_TRUE(f->AddPoint(std::cos(a), -std::sin(a))) << k;
  }
  EXPECT_FALSE(f->AddPoint(0.5f, 0.5f));
  EXPECT_EQ(f->points.size(), 8u);
  // Chains take any number; edges none.
  f->SetChainShape(false);
  for (int k = 0; k < 20; ++k)
    EXPECT_TRUE(f->AddPoint(static_cast<float>(k), 0));
  f->SetEdgeShape(0, 0, 1, 0);
  EXPECT_FALSE(f->AddPoint(2, 0));
}

TEST_F(PhysicsTest, ObjectsMakeBodiesFromTheirShapesAtTheInstancesScales) {
  World(0.5f, 60);
  CObjectGM* object = Object_Get(PhysicsObject("thing", 0.5f));
  struct Case {
    const char* name;
    int32_t shape;
    std::vector<ObjectShapePoint> points;
    float xScale, yScale;
    const char* error;
    b2Shape::Type type;
    float radius, offsetX;
    std::vector<b2Vec2> made;  // a polygon's vertices as Box2D keeps them
  } cases[] = {
      {"circle", 0, {{2, 0}, {8, 0}}, 2, 2, "", b2Shape::e_circle, 8, -4, {}},
      {"circle, scales differ",
       0,
       {{2, 0}, {8, 0}},
       2,
       1,
       "Image scale for physics object using circle collision should not vary across axes: "
       "thing\n",
       b2Shape::e_circle,
       4,
       -2,
       {}},
      {"box", 1, {{0, 0}, {4, 0}, {4, 2}}, 1, 1, "", b2Shape::e_polygon, 0.01f, 0,
       {{2, 0}, {2, 1}, {0, 0}}},
      {"box mirrored", 1, {{0, 0}, {4, 0}, {4, 2}}, -1, 1, "", b2Shape::e_polygon, 0.01f, 0,
       {{0, 0}, {-2, 1}, {-2, 0}}},
  };
  for (const Case& c : cases) {
    object->shape = 1;
    object->shapePoints = {{0, 0}, {4, 0}, {4, 2}};
    CInstance* i = Make(object->index, 0, 0);
    Physics_DeleteInstancePhysics(i);
    object->shape = c.shape;
    object->shapePoints = c.points;
    i->SetImageXScale(c.xScale);
    i->SetImageYScale(c.yScale);
    std::string error = ErrorOf([&] { i->CreatePhysicsFixture(room_.get()); });
    if (!error.empty()) {
      // Reported; suppressed, the body is made all the same.
      ErrorSuppressScope quiet;
      i->CreatePhysicsFixture(room_.get());
    }
    EXPECT_EQ(error, c.error) << c.name;
    ASSERT_NE(Body(i), nullptr) << c.name;
    const b2Shape* shape = Body(i)->body->GetFixtureList()->GetShape();
    EXPECT_EQ(shape->GetType(), c.type) << c.name;
    EXPECT_FLOAT_EQ(shape->m_radius, c.radius) << c.name;
    EXPECT_FLOAT_EQ(Body(i)->offsetX, c.offsetX) << c.name;
    if (c.type == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      ASSERT_EQ(p->m_count, static_cast<int32_t>(c.made.size())) << c.name;
      for (int32_t k = 0; k < p->m_count; ++k) {
        EXPECT_FLOAT_EQ(p->m_vertices[k].x, c.made[k].x) << c.name << k;
        EXPECT_FLOAT_EQ(p->m_vertices[k].y, c.made[k].y) << c.name << k;
      }
    }
    Physics_DeleteInstancePhysics(i);
  }
  // One point cannot make a circle: no body.
  object->shape = 1;
  object->shapePoints = {{0, 0}, {4, 0}, {4, 2}};
  CInstance* i = Make(object->index, 0, 0);
  Physics_DeleteInstancePhysics(i);
  object->shape = 0;
  object->shapePoints = {{2, 0}};
  EXPECT_EQ(ErrorOf([&] { i->CreatePhysicsFixture(room_.get()); }),
            "Corrupt shape data for thing\n");
  EXPECT_EQ(Body(i), nullptr);
}

TEST_F(PhysicsTest, BindingMakesBodiesOfTheDefinitionsTypeAndNumbersFixtures) {
  CPhysicsWorld& w = World(0.1f, 60);
  const int32_t plain = Object("plain", {});
  struct Case {
    float density;
    bool kinematic;
    b2BodyType type;
  } cases[] = {{0, false, b2_staticBody}, {0.5f, false, b2_dynamicBody}, {0, true, b2_kinematicBody}};
  for (const Case& c : cases) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(1);
    f->def.density = c.density;
    if (c.kinematic) f->SetKinematic();
    CInstance* i = Make(plain, 50, 50);
    EXPECT_EQ(Physics_FixtureBind(i, f->id, -1, 0, 0), 0);
    EXPECT_EQ(Body(i)->body->GetType(), c.type);
  }
  // Per-instance ids: 0, 1, then 2 after 0 is removed.
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetBoxShape(0.5f, 0.5f);
  CInstance* i = Make(plain, 100, 100);
  EXPECT_EQ(Physics_FixtureBind(i, f->id, -1, 0, 0), 0);
  EXPECT_EQ(Physics_FixtureBind(i, f->id, -1, 0, 0), 1);
  EXPECT_TRUE(Body(i)->RemoveFixture(0));
  EXPECT_FALSE(Body(i)->RemoveFixture(0));
  EXPECT_EQ(Physics_FixtureBind(i, f->id, -1, 0, 0), 2);
  EXPECT_EQ(Body(i)->GetDensity(0), 0.0f);
  // Binding to an object binds each of its instances; the id is the last one's.
  const int32_t more = Object("more", {});
  Make(more, 10, 10);
  CInstance* last = Make(more, 20, 10);
  EXPECT_EQ(Physics_FixtureBind(i, f->id, more, 0, 0), 0);
  EXPECT_NE(Body(last), nullptr);
  EXPECT_EQ(ErrorOf([&] { Physics_FixtureBind(i, 999, -1, 0, 0); }),
            "The physics fixture does not exist");
  // A chain binds as two opposite one-sided chains under one id: a box rests on it from above.
  CPhysicsFixture* chain = PhysicsFixture_Create();
  chain->SetChainShape(false);
  for (float x : {-20.0f, 0.0f, 20.0f})
    chain->AddPoint(x, 0);
  CInstance* ground = Make(plain, 300, 300);
  EXPECT_EQ(Physics_FixtureBind(ground, chain->id, -1, 0, 0), 0);
  EXPECT_NE(Body(ground)->FindFixture(0)->second, nullptr);
  EXPECT_EQ(w.world->GetBodyCount(), 7);
  EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
}

TEST_F(PhysicsTest, SettersWakeAndForcesActOnDynamicBodiesOnly) {
  World(0.1f, 60, 0, 0);
  const int32_t wall = PhysicsObject("wall", 0.0f);
  const int32_t box = PhysicsObject("box", 0.5f);
  CPhysicsObject* w = Body(Make(wall, 100, 100));
  CInstance* bi = Make(box, 200, 100);
  CPhysicsObject* b = Body(bi);
  w->body->SetAwake(false);
  w->ApplyForce(0, 0, 10, 0);
  EXPECT_FALSE(w->body->IsAwake());
  b->body->SetAwake(false);
  b->ApplyImpulse(20, 10, 1, 0);
  EXPECT_TRUE(b->body->IsAwake());
  EXPECT_GT(b->body->GetLinearVelocity().x, 0.0f);
  // A velocity makes a static body kinematic.
  w->SetLinearVelocity(1, 0);
  EXPECT_EQ(w->body->GetType(), b2_kinematicBody);
  Steps(60);
  EXPECT_NEAR(w->body->GetPosition().x, 11.0f, 1e-3);
  // Rotation 90 turns clockwise on screen; image_angle reads -90.
  b->SetRotation(90);
  b->SetAngularVelocity(0);
  Steps(1);
  EXPECT_NEAR(bi->angle, -90.0f, 1e-3);
}

}  // namespace
