// Instance bodies: binding fixture definitions (the body on the first bind, a fixture on each
// later one), the body an object's physics properties make, the physics object's setters,
// forces and materials, fixture removal, the overlap test and the teardown.
#include <cmath>

#include "checks.h"
#include "internal.h"
#include "room/instance.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"

namespace {

constexpr float kPi = 3.1415927f;

const char* ObjectName(const CInstance* instance) {
  const CObjectGM* object = Object_Get(instance->objectIndex);
  return object != nullptr ? object->name.c_str() : "<undefined>";
}

// A fixture of the definition on the body; a chain adds its reversed twin (2.4 chains collide
// from one side only).
BoundFixture MakeFixture(b2Body* body, CPhysicsFixture& def, uintptr_t filter) {
  def.def.shape = def.shape.get();
  def.def.userData.pointer = filter;
  BoundFixture bound;
  bound.first = body->CreateFixture(&def.def);
  if (def.kind == CPhysicsFixture::Kind::kChain) {
    const auto* chain = static_cast<const b2ChainShape*>(def.shape.get());
    const int32_t n = def.loop ? chain->m_count - 1 : chain->m_count;
    std::vector<b2Vec2> reversed(chain->m_vertices, chain->m_vertices + n);
    std::reverse(reversed.begin(), reversed.end());
    b2ChainShape twin;
    if (def.loop) {
      twin.CreateLoop(reversed.data(), n);
    } else {
      twin.CreateChain(reversed.data(), n, chain->m_nextVertex, chain->m_prevVertex);
    }
    b2FixtureDef second = def.def;
    second.shape = &twin;
    bound.second = body->CreateFixture(&second);
  }
  def.def.shape = nullptr;
  return bound;
}

// A polygon or box of no area, or turned inside out (a box of negative size), makes a dynamic
// body's mass computation assert: the area is taken as Box2D takes it, in the stored order.
bool CheckMassShape(const CPhysicsFixture& def) {
  if (def.kind != CPhysicsFixture::Kind::kBox && def.kind != CPhysicsFixture::Kind::kPolygon)
    return true;
  const auto* polygon = static_cast<const b2PolygonShape*>(def.shape.get());
  if (polygon->m_count < 3) {
    Physics_Report("m_count >= 3");
    return false;
  }
  const b2Vec2 s = polygon->m_vertices[0];
  float area = 0.0f;
  for (int32_t i = 0; i < polygon->m_count; ++i) {
    const b2Vec2 e1 = polygon->m_vertices[i] - s;
    const b2Vec2 e2 =
        (i + 1 < polygon->m_count ? polygon->m_vertices[i + 1] : polygon->m_vertices[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  if (!(area > b2_epsilon)) {
    Physics_Report("area > b2_epsilon");
    return false;
  }
  return true;
}

// Sizes a shape must have whatever the body: a circle's radius and a box's half sizes are not
// negative (an inside-out box turns its normals round).
bool CheckShapeSize(const CPhysicsFixture& def) {
  if (def.kind == CPhysicsFixture::Kind::kCircle && !(def.shape->m_radius >= 0.0f)) {
    Physics_Report("b2IsValid(radius) && radius >= 0.0f");
    return false;
  }
  if (def.kind == CPhysicsFixture::Kind::kBox) {
    const auto* box = static_cast<const b2PolygonShape*>(def.shape.get());
    // SetAsBox puts (-hx, -hy) first and (hx, hy) third.
    const b2Vec2 d = box->m_vertices[2] - box->m_vertices[0];
    if (!(d.x >= 0.0f && d.y >= 0.0f)) {
      Physics_Report("hx >= 0.0f && hy >= 0.0f");
      return false;
    }
  }
  return true;
}

}  // namespace

namespace physics {

void TeardownBody(CPhysicsWorld* world, b2Body* body) {
  while (b2JointEdge* edge = body->GetJointList()) {
    b2Joint* joint = edge->joint;
    PhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    if (record != nullptr) {
      PhysicsJoint_Delete(record->id);
    } else {
      world->world->DestroyJoint(joint);
    }
  }
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
    world->ForgetFixture(f);
  world->world->DestroyBody(body);
}

}  // namespace physics

// ---------------------------------------------------------------------------
// Binding

int32_t CPhysicsWorld::CreateBodyForInstance(CPhysicsFixture* def, CInstance* instance, float ox,
                                             float oy) {
  if (!physics::CheckUnlocked(world.get())) return -1;
  if (!def->ApplyPoints(instance)) return -1;
  if (def->kind == CPhysicsFixture::Kind::kNone || def->shape == nullptr) {
    Error_Runtime("No fixture shape data present for %s\n", ObjectName(instance));
    return -1;
  }
  if (!CheckShapeSize(*def)) return -1;
  if (!(std::isfinite(scale) && scale > 0.0f)) {
    Physics_Report("scale > 0.0f");
    return -1;
  }
  const float ix = static_cast<float>(instance->x), iy = static_cast<float>(instance->y);
  if (!physics::CheckFinite({ix, iy, instance->angle, ox, oy}, "bd->position.IsValid()") ||
      !physics::CheckFinite({def->def.density, def->def.friction, def->def.restitution},
                            "b2IsValid(density) && density >= 0.0f"))
    return -1;
  if (def->def.density < 0.0f) {
    Physics_Report("b2IsValid(density) && density >= 0.0f");
    return -1;
  }
  if (def->def.friction < 0.0f) {
    Physics_Report("friction >= 0.0f");
    return -1;
  }
  if (!(def->linearDamping >= 0.0f) || !(def->angularDamping >= 0.0f) ||
      !std::isfinite(def->linearDamping) || !std::isfinite(def->angularDamping)) {
    Physics_Report("b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
    return -1;
  }
  const int32_t slot = CategoryForObject(instance->objectIndex);
  const uint32_t mask = slot >= 0 ? categories[static_cast<size_t>(slot)].maskBits : 0;
  const uintptr_t filter = physics::PackFilter(slot, mask, def->def.filter.groupIndex);
  const b2BodyType type = def->def.density > 0.0f ? b2_dynamicBody
                          : def->kinematic        ? b2_kinematicBody
                                                  : b2_staticBody;
  const float a = instance->angle * -kPi / 180.0f;
  float rx = 0.0f, ry = 0.0f;
  if (ox != 0.0f || oy != 0.0f) {
    rx = ox * std::cos(a) - oy * std::sin(a);
    ry = oy * std::cos(a) + ox * std::sin(a);
  }

  if (CPhysicsObject* po = instance->physicsObject; po != nullptr && po->body != nullptr) {
    b2Body* body = po->body;
    const bool empty = body->GetFixtureList() == nullptr;
    const b2BodyType effective = empty ? type : body->GetType();
    if (effective == b2_dynamicBody && def->def.density > 0.0f && !CheckMassShape(*def))
      return -1;
    if (!physics::CheckUnlocked(body->GetWorld())) return -1;
    if (empty) body->SetType(type);
    const b2Vec2 shift(rx * scale, ry * scale);
    Physics_ShiftShape(def->shape.get(), shift);
    const BoundFixture bound = MakeFixture(body, *def, filter);
    Physics_ShiftShape(def->shape.get(), -shift);
    return po->AddFixture(bound);
  }

  if (type == b2_dynamicBody && !CheckMassShape(*def)) return -1;
  b2BodyDef bd;
  bd.type = type;
  bd.position.Set((ix - rx) * scale, (iy - ry) * scale);
  bd.angle = a;
  bd.linearDamping = def->linearDamping;
  bd.angularDamping = def->angularDamping;
  bd.awake = def->awake;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  if (!physics::CheckFinite({bd.position.x, bd.position.y, bd.angle}, "bd->position.IsValid()"))
    return -1;
  b2Body* body = world->CreateBody(&bd);
  const BoundFixture bound = MakeFixture(body, *def, filter);
  auto* po = new CPhysicsObject(this, body, slot, ox, oy);
  po->previousX = bd.position.x;
  po->previousY = bd.position.y;
  instance->physicsObject = po;
  const int32_t id = po->AddFixture(bound);
  // Masks that grew since earlier bodies were made reach them; while the table stands still
  // there is nothing to reapply (a walk per new body would make a room start quadratic).
  if (masksChanged_) {
    masksChanged_ = false;
    RefreshCollisionFilters();
  }
  return id;
}

int32_t Physics_FixtureBind(CInstance* self, int32_t fixtureId, int32_t target, float ox,
                            float oy) {
  CPhysicsFixture* def = PhysicsFixture_Find(fixtureId);
  if (def == nullptr) {
    Error_Runtime("The physics fixture does not exist");
    return -1;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) {
    Error_Runtime("Cannot bind a fixture if no physics world exists for the current room");
    return -1;
  }
  int32_t result = -1;
  Instance_ForEachLive(target, self, self, [&](CInstance* i) {
    result = world->CreateBodyForInstance(def, i, ox, oy);
    return true;
  });
  return result;
}

// The body an object's physics properties make for a new instance: a temporary definition with
// the object's shape at the instance's scales, bound and deleted again.
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room) {
  const CObjectGM* object = Object_Get(instance->objectIndex);
  if (object == nullptr || room == nullptr || !room->physicsWorld) return;
  CPhysicsWorld& world = *room->physicsWorld;
  const float scale = world.scale;
  const std::vector<ObjectShapePoint>& p = object->shapePoints;
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  const int32_t id = fixture->id;
  struct Free {
    int32_t id;
    ~Free() { PhysicsFixture_Delete(id); }
  } release{id};
  float ox = 0.0f, oy = 0.0f;
  const float xs = instance->xScale, ys = instance->yScale;
  if (object->shape == 0) {
    if (p.size() < 2) {
      // The radius would come from a point that is not there: the body gets no shape.
      Error_Runtime("Corrupt shape data for %s\n", object->name.c_str());
    } else {
      float s = xs;
      if (std::fabs(xs - ys) >= 0.0001f) {
        Error_Runtime(
            "Image scale for physics object using circle collision should not vary across axes: "
            "%s\n",
            object->name.c_str());
        s = 1.0f;
      }
      fixture->SetCircleShape(p[1].x * scale * s);
      ox = -(p[0].x * s);
      oy = -(p[0].y * s);
    }
  } else if (object->shape == 1 || object->shape == 2) {
    fixture->SetPolygonShape();
    // A mirrored instance adds the points backwards, so the winding stays the same.
    const bool mirrored = xs * ys < 0.0f;
    for (size_t k = 0; k < p.size(); ++k) {
      const ObjectShapePoint& q = p[mirrored ? p.size() - 1 - k : k];
      fixture->AddPoint(q.x * scale * xs, q.y * scale * ys);
    }
  }
  fixture->linearDamping = object->linearDamping;
  fixture->angularDamping = object->angularDamping;
  fixture->def.isSensor = object->sensor;
  fixture->def.filter.groupIndex = static_cast<int16_t>(object->group);
  fixture->def.density = object->density;
  fixture->def.restitution = object->restitution;
  // As the fixture built-in writes it: a negative friction would make Box2D's mixed friction NaN.
  fixture->def.friction = std::max(0.0f, object->friction);
  fixture->awake = object->awake;
  fixture->kinematic = object->kinematic;
  world.CreateBodyForInstance(fixture, instance, ox, oy);
}

void Physics_DeleteInstancePhysics(CInstance* instance) {
  CPhysicsObject* po = instance->physicsObject;
  instance->physicsObject = nullptr;
  delete po;
}

// ---------------------------------------------------------------------------
// The physics object

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* b, int32_t slot, float ox, float oy)
    : world(owner), body(b), offsetX(ox), offsetY(oy), categorySlot(slot) {}

CPhysicsObject::~CPhysicsObject() {
  // Detached (its world went first): nothing left in Box2D.
  if (body == nullptr || world == nullptr) return;
  // Teardown uses the body's own world, never the current room's (a carried persistent
  // instance). Asked while the world steps, it waits for the step's end.
  if (world->IsLocked()) {
    world->DeferTeardown(body);
  } else {
    physics::TeardownBody(world, body);
  }
  body = nullptr;
}

int32_t CPhysicsObject::AddFixture(BoundFixture fixture) {
  const int32_t id = nextFixtureId++;
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (f == fixture.first) {
      fixtures[id] = fixture;
      break;
    }
  }
  return id;
}

const BoundFixture* CPhysicsObject::FindFixture(int32_t id) const {
  auto it = fixtures.find(id);
  return it != fixtures.end() && it->second.first != nullptr ? &it->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  auto it = fixtures.find(id);
  if (it == fixtures.end() || it->second.first == nullptr) return false;
  if (!physics::CheckUnlocked(body->GetWorld())) return false;
  for (b2Fixture* f : {it->second.first, it->second.second}) {
    if (f == nullptr) continue;
    world->ForgetFixture(f);
    body->DestroyFixture(f);
  }
  fixtures.erase(it);
  return true;
}

void CPhysicsObject::Wake() {
  physics::Wake(body);
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (!physics::CheckFinite({x, y}, "position.IsValid()") ||
      !physics::CheckUnlocked(body->GetWorld()))
    return;
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  if (!physics::CheckFinite({degrees}, "b2IsValid(angle)") ||
      !physics::CheckUnlocked(body->GetWorld()))
    return;
  body->SetTransform(body->GetPosition(), degrees * kPi / 180.0f);
  Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!physics::CheckFinite({vx, vy}, "v.IsValid()")) return;
  if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) {
    if (!physics::CheckUnlocked(body->GetWorld())) return;
    body->SetType(b2_kinematicBody);
  }
  if (body->GetType() != b2_staticBody) {
    if (vx != 0.0f || vy != 0.0f) Wake();
    body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (!physics::CheckFinite({degreesPerSecond}, "b2IsValid(w)")) return;
  const float w = degreesPerSecond * kPi / 180.0f;
  if (body->GetType() != b2_staticBody) {
    if (w * w > 0.0f) Wake();
    body->SetAngularVelocity(w);
  }
  Wake();
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (!physics::CheckFinite({px, py, fx, fy}, "force.IsValid()")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (!physics::CheckFinite({px, py, ix, iy}, "impulse.IsValid()")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  if (!physics::CheckFinite({px, py, fx, fy}, "force.IsValid()")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)),
                   true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  if (!physics::CheckFinite({px, py, ix, iy}, "impulse.IsValid()")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)),
                           body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float t) {
  if (!physics::CheckFinite({t}, "b2IsValid(torque)")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyTorque(t, true);
}

void CPhysicsObject::ApplyAngularImpulse(float j) {
  if (!physics::CheckFinite({j}, "b2IsValid(impulse)")) return;
  if (body->GetType() != b2_dynamicBody) return;
  Wake();
  body->ApplyAngularImpulse(j, true);
}

void CPhysicsObject::MassProperties(float mass, float cx, float cy, float inertia) {
  if (!physics::CheckFinite({mass, cx, cy, inertia}, "massData->IsValid()") ||
      !physics::CheckUnlocked(body->GetWorld()))
    return;
  if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    const float m = mass > 0.0f ? mass : 1.0f;
    if (!(inertia - m * (cx * cx + cy * cy) > 0.0f)) {
      Physics_Report("m_I > 0.0f");
      return;
    }
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(cx, cy);
  data.I = inertia;
  body->SetMassData(&data);
}

float CPhysicsObject::GetDensity(int32_t id) const {
  const BoundFixture* f = FindFixture(id);
  return f != nullptr ? f->first->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFriction(int32_t id) const {
  const BoundFixture* f = FindFixture(id);
  return f != nullptr ? f->first->GetFriction() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) const {
  const BoundFixture* f = FindFixture(id);
  return f != nullptr ? f->first->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t id, float v) {
  const BoundFixture* f = FindFixture(id);
  if (f == nullptr) return;
  if (!physics::CheckFinite({v}, "b2IsValid(density) && density >= 0.0f")) return;
  if (v < 0.0f) {
    Physics_Report("b2IsValid(density) && density >= 0.0f");
    return;
  }
  if (!physics::CheckUnlocked(body->GetWorld())) return;
  f->first->SetDensity(v);
  if (f->second != nullptr) f->second->SetDensity(v);
  body->ResetMassData();
}

void CPhysicsObject::SetFriction(int32_t id, float v) {
  const BoundFixture* f = FindFixture(id);
  if (f == nullptr || !physics::CheckFinite({v}, "b2IsValid(friction)")) return;
  if (v < 0.0f) {
    Physics_Report("friction >= 0.0f");
    return;
  }
  f->first->SetFriction(v);
  if (f->second != nullptr) f->second->SetFriction(v);
}

void CPhysicsObject::SetRestitution(int32_t id, float v) {
  const BoundFixture* f = FindFixture(id);
  if (f == nullptr || !physics::CheckFinite({v}, "b2IsValid(restitution)")) return;
  f->first->SetRestitution(v);
  if (f->second != nullptr) f->second->SetRestitution(v);
}

bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y,
                                float angle) {
  if (instance == nullptr || other == nullptr || instance->physicsObject == nullptr ||
      other->physicsObject == nullptr || instance->physicsObject->body == nullptr ||
      other->physicsObject->body == nullptr)
    return false;
  if (!physics::CheckFinite({x, y, angle}, "xf.IsValid()")) return false;
  const b2Transform trial(b2Vec2(x, y), b2Rot(angle));
  const b2Transform& otherXf = other->physicsObject->body->GetTransform();
  for (const auto& [idA, a] : instance->physicsObject->fixtures) {
    for (const auto& [idB, b] : other->physicsObject->fixtures) {
      if (b2TestOverlap(a.first->GetShape(), 0, b.first->GetShape(), 0, trial, otherXf))
        return true;
    }
  }
  return false;
}
