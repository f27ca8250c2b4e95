// Physics: a room's world over Box2D 2.4, fixture definitions, the bodies of instances, joints,
// the contacts that become Collision events, and the checks that keep bad input away from
// Box2D's asserts (a failed one ends the process).
//
// Units: the simulation works in metres, seconds and radians; instances in pixels, steps and
// degrees. The world's scale is metres per pixel. Its y axis points down the screen, so a body
// angle turns clockwise while image_angle turns counter-clockwise.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "physics/particles.h"
#include "room/physics.h"

struct CInstance;
struct CRoom;
class CPhysicsWorld;

// ---------------------------------------------------------------------------
// Refused input
// ---------------------------------------------------------------------------

// Reports a refused input the way a failed library assertion is reported: the condition and
// one space, through Error_Runtime while the assertion hook is installed, else on the console.
void Physics_Report(const char* condition);
// Installs (clears) the assertion hook: reports then go through Error_Runtime.
void Physics_InitAssertHook();
void Physics_ClearAssertHook();

// ---------------------------------------------------------------------------
// Fixture definitions
// ---------------------------------------------------------------------------

// A reusable recipe for a body's fixture: shape and points in metres, material, sensor, group,
// and the body settings. Binding copies it into Box2D, so it can change or go afterwards.
// Invariant: `shape` matches `kind` (null for kNone); `hasPoints` only for edge, polygon and
// chain, and a polygon never holds more than 8 points.
class CPhysicsFixture {
 public:
  enum class Kind : int32_t { kNone, kCircle, kBox, kEdge, kPolygon, kChain };

  explicit CPhysicsFixture(int32_t id);
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // Appends a point (metres); false when the shape takes no more (see the validation).
  bool AddPoint(float x, float y);
  // Convex and clockwise on screen; reports and returns false otherwise.
  bool ValidatePolygon();
  // Gives the shape its stored points before a bind; false when the points cannot make a
  // shape Box2D accepts (reported).
  bool ApplyPoints(const CInstance* instance);

  void SetDensity(float v);
  void SetFriction(float v);
  void SetRestitution(float v);
  void SetSensor(bool v) { def.isSensor = v; }
  void SetGroup(int16_t v) { def.filter.groupIndex = v; }
  void SetKinematic() { kinematic = true; }
  void SetAwake(bool v) { awake = v; }
  void SetLinearDamping(float v);
  void SetAngularDamping(float v);

  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  bool awake = true;
  std::vector<b2Vec2> points;  // metres
  bool hasPoints = false;      // a point list exists (edge, polygon, chain)
  bool kinematic = false;
  bool loop = false;
  int32_t id = 0;
  Kind kind = Kind::kNone;
  b2FixtureDef def;  // shape points at `shape`; friction 0.2, filter {1, 0xFFFF, 0}
  std::unique_ptr<b2Shape> shape;
};

// The process-wide table: ids from 1, never reused.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Made in Runner_Startup, emptied in Runner_Shutdown (every definition destroyed).
void PhysicsFixture_InitTable();
void PhysicsFixture_FreeTable();

// Moves a shape's geometry (circle centre, edge and ghost vertices, polygon and chain vertices).
void Physics_ShiftShape(b2Shape* shape, b2Vec2 v);

// ---------------------------------------------------------------------------
// Instance bodies
// ---------------------------------------------------------------------------

// One fixture id of an instance: a chain binds as two opposite one-sided chains (two-sided
// together); `second` is null for every other shape.
struct BoundFixture {
  b2Fixture* first = nullptr;
  b2Fixture* second = nullptr;
};

// An instance's body. Invariant: body's user data is the instance, whose physicsObject is this;
// `world` is the world that made the body (not necessarily the current room's).
class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t slot, float ox, float oy);
  ~CPhysicsObject();  // joints and their records, the body (deferred while the world steps)
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  int32_t AddFixture(BoundFixture fixture);
  bool RemoveFixture(int32_t id);
  const BoundFixture* FindFixture(int32_t id) const;

  // Setters in metres, degrees and metres per second; each wakes the body. Non-finite values
  // are refused (reported) and change nothing.
  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  // Forces act on dynamic bodies only.
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  void ApplyLocalForce(float px, float py, float fx, float fy);
  void ApplyLocalImpulse(float px, float py, float ix, float iy);
  void ApplyTorque(float t);
  void ApplyAngularImpulse(float j);
  void MassProperties(float mass, float cx, float cy, float inertia);
  float GetDensity(int32_t id) const;
  float GetFriction(int32_t id) const;
  float GetRestitution(int32_t id) const;
  void SetDensity(int32_t id, float v);
  void SetFriction(int32_t id, float v);
  void SetRestitution(int32_t id, float v);
  // Sets the body awake when it sleeps (2.4 would also reset an awake body's sleep time).
  void Wake();

  CPhysicsWorld* world;
  b2Body* body;
  float offsetX, offsetY;  // pixels
  float previousX = 0.0f, previousY = 0.0f;  // metres
  int32_t categorySlot;
  int32_t nextFixtureId = 0;
  std::unordered_map<int32_t, BoundFixture> fixtures;
};

// physics_fixture_bind(_ext): binds to every active instance the target names; the id on the
// last one, or -1.
int32_t Physics_FixtureBind(CInstance* self, int32_t fixtureId, int32_t target, float ox,
                            float oy);
// Tears down the instance's physics object and clears its link (no-op without one).
void Physics_DeleteInstancePhysics(CInstance* instance);

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------

struct PhysicsWorldManifold {
  float normalX, normalY;
  float points[2][2];  // metres
};

// One fixture pair touched during the frame's step, with the manifolds of its sub-steps.
struct PhysicsContact {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;  // null once removed
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[8];
  PhysicsWorldManifold worldManifolds[8];
};

// ---------------------------------------------------------------------------
// Joints
// ---------------------------------------------------------------------------

// A joint scripts hold by id. `kind` is the engine's kind number (revolute 1, prismatic 2,
// distance 3, pulley 4, gear 6, wheel 7, weld 8, friction 9, rope 10); a rope is a distance
// joint in Box2D 2.4. Distance, wheel and weld keep their spring as frequency and damping
// ratio, converted to Box2D's stiffness and damping whenever they change.
struct PhysicsJoint {
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  float frequency = 0.0f;
  float dampingRatio = 0.0f;
};
constexpr int32_t PHYSICS_JOINT_ROPE = 10;

PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Destroys the joint in its own world (gear joints over it first) and frees the record.
bool PhysicsJoint_Delete(int32_t id);
float PhysicsJoint_GetValue(const PhysicsJoint* record, int32_t selector);
void PhysicsJoint_SetValue(PhysicsJoint* record, int32_t selector, float value);
void PhysicsJoint_EnableMotor(PhysicsJoint* record, bool enable);
void PhysicsJoint_InitTable();
void PhysicsJoint_FreeTable();
int32_t PhysicsJoint_Count();
// Every record, in no particular order (the invariant checker).
std::vector<const PhysicsJoint*> PhysicsJoint_Records();

// ---------------------------------------------------------------------------
// The world
// ---------------------------------------------------------------------------

struct PhysicsCategory {
  int32_t objectIndex = -1;  // -1: the slot is free
  uint32_t categoryBit = 0;
  uint32_t maskBits = 0;
};

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  // A copy's settings and gravity; bodies, joints and categories are not copied.
  static CPhysicsWorld* CopyFrom(const CPhysicsWorld& source);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void SetGravity(float x, float y);
  void Step(int32_t speed, bool followPaths);
  bool IsLocked() const { return world->IsLocked(); }

  int32_t CategoryForObject(int32_t objectIndex);
  int32_t CategoryRootObject(int32_t objectIndex, int32_t pairCount) const;
  int32_t AssignCollisionCategory(int32_t objectIndex);
  void RefreshCollisionFilters();

  int32_t CreateBodyForInstance(CPhysicsFixture* fixture, CInstance* instance, float ox,
                                float oy);
  bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

  // Joints; each gives the new id, or -1 (refused input reported).
  int32_t JointDistanceCreate(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                              float y2, bool collide);
  int32_t JointRopeCreate(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2,
                          float y2, float maxLength, bool collide);
  int32_t JointRevoluteCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                              float lowerDeg, float upperDeg, bool limit, float maxTorque,
                              float speed, bool motor, bool collide);
  int32_t JointPrismaticCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                               float axisX, float axisY, float lower, float upper, bool limit,
                               float maxForce, float speed, bool motor, bool collide);
  int32_t JointPulleyCreate(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y,
                            float g2x, float g2y, float l1x, float l1y, float l2x, float l2y,
                            float ratio, bool collide);
  int32_t JointWheelCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                           float axisY, bool motor, float maxTorque, float speed, float frequency,
                           float damping, bool collide);
  int32_t JointWeldCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float refDeg,
                          float frequency, float damping, bool collide);
  int32_t JointFrictionCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                              float maxForce, float maxTorque, bool collide);
  int32_t JointGearCreate(CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1,
                          PhysicsJoint* j2, float ratio);

  // The contact being reported (only during the dispatch).
  bool GetContactNormal(const CInstance* instance, int32_t n, float* x, float* y) const;
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetContactPoint(const CInstance* instance, int32_t n, float* x, float* y) const;

  // Contact stack.
  void PushContact(b2Contact* contact);
  PhysicsContact* PopContact();
  void ForgetFixture(const b2Fixture* fixture);
  int32_t ContactCount() const { return contactCount_; }
  const PhysicsContact& ContactAt(int32_t k) const { return contacts_[static_cast<size_t>(k)]; }

  // Teardown of a physics object asked while the world steps: done when the step ends.
  void DeferTeardown(b2Body* body);

  std::unique_ptr<b2World> world;
  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;
  bool paused = false;
  std::array<PhysicsCategory, 32> categories;
  // The world's particles: made with the world, stepped after every sub-step, freed with it;
  // a copied world starts with none.
  std::unique_ptr<CPhysicsParticleSystem> particles;

 private:
  friend class CPhysicsObject;
  class Listener;
  class Filter;
  void Init();
  void FollowPaths();
  void PreStep();
  void SyncInstances();
  void DispatchCollisionEvents();
  void DrainDeferred();
  void FreeInstanceObjects();

  std::vector<PhysicsContact> contacts_;
  int32_t contactCount_ = 0;
  PhysicsContact current_;
  bool hasCurrent_ = false;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<Filter> filter_;
  std::vector<b2Body*> deferred_;
  bool masksChanged_ = false;  // a category's mask grew since the filters were last reapplied
};

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();

// ---------------------------------------------------------------------------
// Wiring
// ---------------------------------------------------------------------------

// Fills the room seam, the frame's physics step, the start-up and shut-down steps and the
// phy_* built-in variables (through the host's accessor provider).
void Physics_Install();
// Adds the phy_* variables' getters and setters to the host's accessor provider (part of
// Physics_Install; before Variable_InitBuiltIns fills the table).
void Physics_InstallVariables();
// Start-up and shut-down of the process-wide tables (Runner_Startup / Runner_Shutdown).
void Physics_Startup();
void Physics_Shutdown();

// Test hooks: called inside the contact listener's PostSolve (Box2D is locked then).
struct PhysicsTestHooks {
  void (*onPostSolve)(b2Contact* contact) = nullptr;
};
PhysicsTestHooks& Physics_TestHooks();
// Confirms every joint record, physics object and contact entry points at a live joint, body
// or fixture of its world; false with the first fault printed.
bool Physics_CheckInvariants(const CRoom* room);
