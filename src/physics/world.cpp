// The room's physics world: settings, gravity, the frame's step (paths, pre-step, sub-steps,
// synchronisation, Collision events), the 32 collision categories with the 32-bit contact
// filter, the contact stack and its queries, and the world's teardown.
#include <cmath>

#include "checks.h"
#include "core/console.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "internal.h"
#include "room/collision_tree.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

namespace physics {

// Box2D 2.4's filter is 16 bits wide; a room has 32 categories. The fixture's user data carries
// {slot + 1 in bits 48-55, group in bits 32-47, 32-bit mask in bits 0-31}, and the world's
// contact filter applies the 32-bit rule to it. The b2Filter itself stays wide open.
uintptr_t PackFilter(int32_t slot, uint32_t mask, int16_t group) {
  return uintptr_t{mask} | uintptr_t{static_cast<uint16_t>(group)} << 32 |
         uintptr_t{static_cast<uint8_t>(slot + 1)} << 48;
}

FilterBits UnpackFilter(uintptr_t packed) {
  FilterBits f;
  f.mask = static_cast<uint32_t>(packed);
  f.group = static_cast<int16_t>(static_cast<uint16_t>(packed >> 32));
  const int32_t slot = static_cast<int32_t>((packed >> 48) & 0xFF) - 1;
  f.category = slot >= 0 && slot < 32 ? 1u << slot : 0u;
  return f;
}

CInstance* InstanceOf(const b2Body* body) {
  return body != nullptr ? reinterpret_cast<CInstance*>(
                               const_cast<b2Body*>(body)->GetUserData().pointer)
                         : nullptr;
}

void Wake(b2Body* body) {
  // 2.4's SetAwake(true) also resets an awake body's sleep time: only a sleeping body is woken.
  if (!body->IsAwake()) body->SetAwake(true);
}

}  // namespace physics

using physics::InstanceOf;

// ---------------------------------------------------------------------------
// Listener and filter

// Copies touching contacts into the stack; never raises or runs scripts (Box2D is locked).
class CPhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(CPhysicsWorld* owner) : owner_(owner) {}
  void BeginContact(b2Contact* contact) override {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
      owner_->PushContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
    owner_->PushContact(contact);
    if (Physics_TestHooks().onPostSolve != nullptr) Physics_TestHooks().onPostSolve(contact);
  }

 private:
  CPhysicsWorld* owner_;
};

class CPhysicsWorld::Filter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const physics::FilterBits fa = physics::UnpackFilter(a->GetUserData().pointer);
    const physics::FilterBits fb = physics::UnpackFilter(b->GetUserData().pointer);
    if (fa.group == fb.group && fa.group != 0) return fa.group > 0;
    return (fa.mask & fb.category) != 0 && (fb.mask & fa.category) != 0;
  }
};

// ---------------------------------------------------------------------------
// Life cycle

CPhysicsWorld::CPhysicsWorld(float metresPerPixel, int32_t speed)
    : world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      updateSpeed(speed),
      scale(metresPerPixel) {
  Init();
}

CPhysicsWorld* CPhysicsWorld::CopyFrom(const CPhysicsWorld& source) {
  auto* copy = new CPhysicsWorld(source.scale, source.updateSpeed);
  copy->iterations = source.iterations;
  copy->world->SetGravity(source.world->GetGravity());
  return copy;
}

void CPhysicsWorld::Init() {
  paused = false;
  hasCurrent_ = false;
  particles = std::make_unique<CPhysicsParticleSystem>(world.get());
  contacts_.reserve(10);
  listener_ = std::make_unique<Listener>(this);
  filter_ = std::make_unique<Filter>();
  world->SetContactListener(listener_.get());
  world->SetContactFilter(filter_.get());
  for (PhysicsCategory& c : categories)
    c = PhysicsCategory{};
}

CPhysicsWorld::~CPhysicsWorld() {
  if (world) {
    particles.reset();
    world->SetContactListener(nullptr);
    listener_.reset();
    // Mended: every body's physics object is detached, whether or not this is the current
    // room's world (a stored room or a room_duplicate copy), and joint records of this world
    // are dropped, so nothing points into the freed world afterwards.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
      CInstance* instance = InstanceOf(body);
      if (instance == nullptr || instance->physicsObject == nullptr ||
          instance->physicsObject->body != body)
        continue;
      instance->physicsObject->body = nullptr;
      delete instance->physicsObject;
      instance->physicsObject = nullptr;
    }
    physics::DropJointRecords(this);
    world->SetContactFilter(nullptr);
    world.reset();
  }
}

void CPhysicsWorld::SetGravity(float x, float y) {
  if (!physics::CheckFinite({x, y}, "gravity.IsValid()")) return;
  world->SetGravity(b2Vec2(x, y));
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody) physics::Wake(body);
  }
}

// ---------------------------------------------------------------------------
// Step

void CPhysicsWorld::Step(int32_t speed, bool followPaths) {
  ProfilerSampleScope sample(6, 6);
  if (speed <= 0) return;
  if (followPaths) FollowPaths();
  if (paused) return;
  PreStep();
  // A dispatch an error cut short leaves nothing behind for this step.
  contactCount_ = 0;
  const float timeStep = 1.0f / static_cast<float>(updateSpeed);
  float remaining = static_cast<float>(updateSpeed) / static_cast<float>(speed);
  while (remaining > 0.0f) {
    const float dt = remaining > 1.0f ? timeStep : remaining * timeStep;
    world->Step(dt, iterations, iterations);
    DrainDeferred();
    particles->Step(dt);
    remaining -= 1.0f;
  }
  world->ClearForces();
  SyncInstances();
  DispatchCollisionEvents();
}

void CPhysicsWorld::FollowPaths() {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if (i->pathIndex >= 0) {
      const bool kinematic =
          i->physicsObject != nullptr && i->physicsObject->body != nullptr &&
          i->physicsObject->body->GetType() != b2_dynamicBody;
      if (i->UpdatePath()) Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
      // A dynamic body puts the instance back at its next synchronisation.
      if (kinematic && i->physicsObject != nullptr && i->physicsObject->body != nullptr) {
        i->physicsObject->SetPosition(static_cast<float>(i->x) * scale,
                                      static_cast<float>(i->y) * scale);
      }
    }
    i = next;
  }
}

void CPhysicsWorld::PreStep() {
  for (b2Body* body = world->GetBodyList(); body != nullptr;) {
    b2Body* next = body->GetNext();
    CInstance* instance = InstanceOf(body);
    if (instance != nullptr && instance->physicsObject != nullptr) {
      if ((instance->instanceFlags & INSTANCE_FLAG_DELETED) != 0) {
        Physics_DeleteInstancePhysics(instance);
      } else {
        const b2Vec2 p = body->GetPosition();
        instance->physicsObject->previousX = p.x;
        instance->physicsObject->previousY = p.y;
      }
    }
    body = next;
  }
}

void CPhysicsWorld::SyncInstances() {
  const float inverse = 1.0f / scale;
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = InstanceOf(body);
    if (instance == nullptr || instance->physicsObject == nullptr) continue;
    const CPhysicsObject& po = *instance->physicsObject;
    const float a = body->GetAngle();
    float rx = 0.0f, ry = 0.0f;
    if (po.offsetX != 0.0f || po.offsetY != 0.0f) {
      rx = po.offsetX * std::cos(a) - po.offsetY * std::sin(a);
      ry = po.offsetX * std::sin(a) + po.offsetY * std::cos(a);
    }
    const b2Vec2 p = body->GetPosition();
    instance->x = p.x * inverse + rx;
    instance->y = p.y * inverse + ry;
    instance->SetImageAngle(a * -180.0f / kPi);
    instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkMoved(instance);
  }
}

void CPhysicsWorld::DeferTeardown(b2Body* body) {
  // The body stops standing for an instance at once; its joints, fixtures and the body itself
  // go when the step ends.
  body->GetUserData().pointer = 0;
  deferred_.push_back(body);
}

void CPhysicsWorld::DrainDeferred() {
  std::vector<b2Body*> bodies;
  bodies.swap(deferred_);
  for (b2Body* body : bodies)
    physics::TeardownBody(this, body);
}

// ---------------------------------------------------------------------------
// Collision categories

int32_t CPhysicsWorld::CategoryRootObject(int32_t objectIndex, int32_t pairCount) const {
  const std::vector<CollisionPair>& pairs = ObjectLists_CollisionPairs();
  int32_t current = objectIndex;
  // A parent chain has no loop (the loader refuses one); the bound is a guard all the same.
  for (int32_t guard = 0; guard < Object_Count(); ++guard) {
    const CObjectGM* object = Object_Get(current);
    if (object == nullptr || object->parent < 0 || !Object_Exists(object->parent)) break;
    const int32_t parent = object->parent;
    int32_t count = 0;
    for (const CollisionPair& p : pairs) {
      if (p.first == parent && p.second != -1) ++count;
      if (p.second == parent && p.first != -1) ++count;
    }
    if (count != pairCount) break;
    current = parent;
  }
  return current;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
  for (int32_t s = 0; s < 32; ++s) {
    if (categories[static_cast<size_t>(s)].objectIndex == objectIndex) return s;
  }
  for (int32_t s = 0; s < 32; ++s) {
    PhysicsCategory& c = categories[static_cast<size_t>(s)];
    if (c.objectIndex == -1) {
      c.objectIndex = objectIndex;
      c.categoryBit = 1u << s;
      c.maskBits = 0;
      return s;
    }
  }
  const CObjectGM* object = Object_Get(objectIndex);
  Error_Runtime(
      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
      "collision overheads where possible.",
      object != nullptr ? object->name.c_str() : "<undefined>");
  return -1;
}

int32_t CPhysicsWorld::CategoryForObject(int32_t objectIndex) {
  std::vector<int32_t> partners;
  for (const CollisionPair& p : ObjectLists_CollisionPairs()) {
    if (p.first == objectIndex && p.second != -1) partners.push_back(p.second);
    if (p.second == objectIndex && p.first != -1) partners.push_back(p.first);
  }
  if (partners.empty()) return -1;
  const int32_t root = CategoryRootObject(objectIndex, static_cast<int32_t>(partners.size()));
  const int32_t slot = AssignCollisionCategory(root);
  if (slot < 0) return -1;
  PhysicsCategory& own = categories[static_cast<size_t>(slot)];
  for (int32_t partner : partners) {
    for (PhysicsCategory& other : categories) {
      if (other.objectIndex != partner) continue;
      const uint32_t ownBefore = own.maskBits, otherBefore = other.maskBits;
      own.maskBits |= other.categoryBit;
      other.maskBits |= own.categoryBit;
      masksChanged_ = masksChanged_ || own.maskBits != ownBefore || other.maskBits != otherBefore;
    }
  }
  return slot;
}

void CPhysicsWorld::RefreshCollisionFilters() {
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = InstanceOf(body);
    if (instance == nullptr || instance->physicsObject == nullptr) continue;
    const int32_t slot = instance->physicsObject->categorySlot;
    if (slot < 0 || slot >= 32) continue;
    const uint32_t mask = categories[static_cast<size_t>(slot)].maskBits;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      const physics::FilterBits old = physics::UnpackFilter(f->GetUserData().pointer);
      const uintptr_t packed = physics::PackFilter(slot, mask, old.group);
      // Refiltering flags every contact of the body: only a changed value pays for it, else a
      // room start would be quadratic.
      if (packed == f->GetUserData().pointer) continue;
      f->GetUserData().pointer = packed;
      f->Refilter();
    }
  }
}

// ---------------------------------------------------------------------------
// Contact stack

void CPhysicsWorld::PushContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  const b2Manifold* manifold = contact->GetManifold();
  b2WorldManifold wm;
  wm.normal.SetZero();
  wm.points[0].SetZero();
  wm.points[1].SetZero();
  if (manifold->pointCount > 0) {
    wm.Initialize(manifold, fa->GetBody()->GetTransform(), fa->GetShape()->m_radius,
                  fb->GetBody()->GetTransform(), fb->GetShape()->m_radius);
  }
  const PhysicsWorldManifold kept{wm.normal.x,
                                  wm.normal.y,
                                  {{wm.points[0].x, wm.points[0].y},
                                   {wm.points[1].x, wm.points[1].y}}};
  for (int32_t k = 0; k < contactCount_; ++k) {
    PhysicsContact& e = contacts_[static_cast<size_t>(k)];
    if ((e.fixtureA == fa && e.fixtureB == fb) || (e.fixtureA == fb && e.fixtureB == fa)) {
      if (e.manifoldCount >= 8) {
        DebugConsole->Print("WARNING: Too many manifolds in collision\n");
        return;
      }
      e.manifolds[e.manifoldCount] = *manifold;
      e.worldManifolds[e.manifoldCount] = kept;
      ++e.manifoldCount;
      return;
    }
  }
  if (static_cast<size_t>(contactCount_) == contacts_.size()) {
    // The block grows by 10 entries and is kept from frame to frame.
    if (contacts_.capacity() == contacts_.size()) contacts_.reserve(contacts_.size() + 10);
    contacts_.emplace_back();
  }
  PhysicsContact& e = contacts_[static_cast<size_t>(contactCount_++)];
  e.manifoldCount = 1;
  e.fixtureA = fa;
  e.fixtureB = fb;
  e.manifolds[0] = *manifold;
  e.worldManifolds[0] = kept;
}

PhysicsContact* CPhysicsWorld::PopContact() {
  if (contactCount_ == 0) return nullptr;
  --contactCount_;
  return &contacts_[static_cast<size_t>(contactCount_)];
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
  for (int32_t k = 0; k < contactCount_; ++k) {
    PhysicsContact& e = contacts_[static_cast<size_t>(k)];
    if (e.fixtureA == fixture) e.fixtureA = nullptr;
    if (e.fixtureB == fixture) e.fixtureB = nullptr;
  }
  if (hasCurrent_) {
    if (current_.fixtureA == fixture) current_.fixtureA = nullptr;
    if (current_.fixtureB == fixture) current_.fixtureB = nullptr;
  }
}

void CPhysicsWorld::DispatchCollisionEvents() {
  struct Clear {
    CPhysicsWorld* w;
    ~Clear() {
      w->hasCurrent_ = false;
      w->contactCount_ = 0;
    }
  } clear{this};
  while (PhysicsContact* e = PopContact()) {
    if (e->fixtureA == nullptr || e->fixtureB == nullptr) continue;
    CInstance* a = InstanceOf(e->fixtureA->GetBody());
    CInstance* b = InstanceOf(e->fixtureB->GetBody());
    if (a == nullptr || b == nullptr) continue;
    current_ = *e;
    hasCurrent_ = true;
    if (((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAG_DELETED) == 0) {
      Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
      Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
    }
    hasCurrent_ = false;
  }
}

// ---------------------------------------------------------------------------
// Queries of the contact being reported

namespace {

bool Involves(const PhysicsContact& c, const CInstance* instance) {
  return c.fixtureA != nullptr && c.fixtureB != nullptr &&
         (InstanceOf(c.fixtureA->GetBody()) == instance ||
          InstanceOf(c.fixtureB->GetBody()) == instance);
}

// The manifold holding point n and the points before it; -1 when n is past the total.
int32_t ManifoldOf(const PhysicsContact& c, int32_t n, int32_t* before) {
  int32_t seen = 0;
  for (int32_t i = 0; i < c.manifoldCount; ++i) {
    const int32_t count = c.manifolds[i].pointCount;
    if (n >= 0 && n < seen + count) {
      *before = seen;
      return i;
    }
    seen += count;
  }
  return -1;
}

}  // namespace

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  if (!hasCurrent_ || !Involves(current_, instance)) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < current_.manifoldCount; ++i)
    total += current_.manifolds[i].pointCount;
  return total;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t n, float* x,
                                     float* y) const {
  if (!hasCurrent_ || !Involves(current_, instance)) return false;
  int32_t before = 0;
  const int32_t i = ManifoldOf(current_, n, &before);
  if (i < 0) return false;
  *x = current_.worldManifolds[i].normalX;
  *y = current_.worldManifolds[i].normalY;
  return true;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t n, float* x,
                                    float* y) const {
  if (!hasCurrent_ || !Involves(current_, instance)) return false;
  int32_t before = 0;
  const int32_t i = ManifoldOf(current_, n, &before);
  if (i < 0) return false;
  const float inverse = 1.0f / scale;
  *x = current_.worldManifolds[i].points[n - before][0] * inverse;
  *y = current_.worldManifolds[i].points[n - before][1] * inverse;
  return true;
}

CPhysicsWorld* Physics_CurrentWorld() {
  CRoom* room = Room_Current();
  return room != nullptr ? room->physicsWorld.get() : nullptr;
}
