// Physics particles: the particle system of a room's world (Box2D 2.4 has none), its groups and
// the table of group slots scripts hold, the settings, the data reads into byte buffers, the
// drawing of particles as sprite quads, and the drawing seam debug drawing also goes through.
//
// Units: the system works in metres like the world; the world's operations below take pixels
// and degrees where stated and convert with the world's scale.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CPhysicsWorld;
class IBuffer;
struct CNativeTexture;

// Particle flags (the values LiquidFun gives them; the others pass through unchanged and act as
// water).
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 2;  // removed at the next step
constexpr uint32_t PARTICLE_FLAG_WALL = 4;    // never moves
// Group flags.
constexpr uint32_t PARTICLE_GROUP_SOLID = 1;
constexpr uint32_t PARTICLE_GROUP_RIGID = 2;  // moves as one body

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A group: the contiguous index range [first, last) of its particles. Invariant: ranges of live
// groups never overlap. A group emptied and destroyed automatically becomes dead: its slot still
// names it and every read gives 0 until the slot is deleted or joined away.
struct ParticleGroup {
  int32_t first = 0;
  int32_t last = 0;
  uint32_t flags = 0;       // the particles' flags it was made with
  uint32_t groupFlags = 0;  // solid, rigid
  float strength = 1.0f;
  b2Transform transform;  // creation transform; rigid groups move it
  bool destroyAutomatically = true;
  bool dead = false;
  bool held = true;  // a slot names it; a dead record nobody holds is freed
  int32_t Count() const { return dead ? 0 : last - first; }
};

// The group being built: each begin overwrites everything but the shape.
struct ParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  ParticleColour colour;
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t userData = 0;
  // The shape: none, a circle, or a polygon (a box, or points added one by one, at most 8).
  enum class Shape : int32_t { kNone, kCircle, kPolygon } shape = Shape::kNone;
  b2CircleShape circle;
  b2PolygonShape polygon;
};

// What particle and debug drawing write through: the primitive batch and the drawing
// primitives. The defaults are the renderer's; tests install recorders.
struct PhysicsDrawOps {
  void* (*allocVerts)(int32_t type, CNativeTexture* texture, int32_t format, int32_t count);
  float (*drawDepth)();
  void (*line)(float x1, float y1, float x2, float y2);
  void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
  void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
  void (*setColour)(int32_t colour);
};
// Null restores the renderer's.
void Physics_SetDrawOps(const PhysicsDrawOps* ops);
const PhysicsDrawOps& Physics_DrawOps();

// Particles of one world. Every particle has the five fields below at the same index; indices
// are creation order, and deleting only marks the zombie flag: the next step removes zombies in
// order and remaps the group ranges, so counts include them until then. Nothing is keyed by an
// address, so a run repeats exactly.
class CPhysicsParticleSystem {
 public:
  explicit CPhysicsParticleSystem(b2World* world) : world_(world) {}
  ~CPhysicsParticleSystem();
  CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
  CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

  // Settings (metres); the setters refuse what the lattice and the solver cannot take.
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  int32_t maxCount = 0;  // 0: no limit
  bool SetRadius(float r);
  bool SetDensity(float d);
  bool SetDamping(float d);
  bool SetGravityScale(float g);
  bool SetMaxCount(int32_t n);
  float Diameter() const { return 2.0f * radius; }
  // The lattice step of groups and the mass of one particle.
  float Stride() const { return 0.75f * Diameter(); }
  float ParticleMass() const { return density * Stride() * Stride(); }

  // -1 at the limit.
  int32_t CreateParticle(uint32_t flags, b2Vec2 p, b2Vec2 v, ParticleColour c, int32_t user);
  void DestroyParticle(int32_t index);
  // Marks every particle whose centre the shape (at the transform) contains; edges included.
  void DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
  // A new group from the definition, or null when its lattice is refused (reported).
  ParticleGroup* CreateGroup(const ParticleGroupDef& def);
  void DestroyParticlesInGroup(ParticleGroup* group);
  // Moves b's particles to follow a's and gives them to a; b is freed. Nothing joins a dead a;
  // a dead b is only freed.
  void JoinGroups(ParticleGroup* a, ParticleGroup* b);
  // Frees a group record (its particles stay, without a group).
  void FreeGroup(ParticleGroup* group);

  // Group values (0 for a dead group).
  float GroupMass(const ParticleGroup* g) const;
  b2Vec2 GroupCentre(const ParticleGroup* g) const;
  b2Vec2 GroupVelocity(const ParticleGroup* g) const;
  float GroupInertia(const ParticleGroup* g) const;
  float GroupAngularVelocity(const ParticleGroup* g) const;

  // One sub-step of the world: zombies go, then gravity, pairs, fixtures and positions.
  void Step(float dt);

  int32_t Count() const { return static_cast<int32_t>(flags.size()); }

  std::vector<uint32_t> flags;
  std::vector<b2Vec2> position;  // metres
  std::vector<b2Vec2> velocity;  // metres per second
  std::vector<ParticleColour> colour;
  std::vector<int32_t> category;  // the script's user value

  // Group slots: what scripts hold. A new group takes the lowest empty slot, else the array
  // grows to (count x 3 + 3) / 2 and it takes the first new one.
  std::vector<ParticleGroup*> slots;
  ParticleGroupDef def;

 private:
  void RemoveZombies();
  void Reorder(const std::vector<int32_t>& order);
  void SolvePairs(float dt);
  void SolveRigid(float dt);
  void SolveFixtures(float dt);
  b2World* world_;
  std::vector<std::unique_ptr<ParticleGroup>> groups_;  // live and dead, in creation order
  bool hasZombies_ = false;
  // Scratch of the pair pass, kept between steps.
  std::vector<std::pair<uint64_t, int32_t>> sorted_;  // (cell, particle), in walk order
  std::vector<size_t> cells_;                          // where each cell starts in sorted_
};

// ---------------------------------------------------------------------------
// The world's particle operations, as the built-ins call them: positions, sizes and speeds in
// pixels (converted with the world's scale), angles in degrees unless stated. A slot index
// below 0, past the slots or of an empty slot does nothing, and reads give 0.
// ---------------------------------------------------------------------------

// Colour as the script gives it (red in the low byte) and alpha 0..1: the particle's bytes.
ParticleColour PhysicsParticle_Colour(int32_t colour, float alpha);

void PhysicsParticle_GroupBegin(CPhysicsWorld& w, uint32_t flags, uint32_t groupFlags, float x,
                                float y, float angle, float vx, float vy, float angularVelocity,
                                int32_t colour, float alpha, float strength, int32_t category);
void PhysicsParticle_GroupCircle(CPhysicsWorld& w, float radius);
void PhysicsParticle_GroupBox(CPhysicsWorld& w, float halfWidth, float halfHeight);
void PhysicsParticle_GroupPolygon(CPhysicsWorld& w);
void PhysicsParticle_GroupAddPoint(CPhysicsWorld& w, float x, float y);
// The new group's slot, or -1 when nothing was made (refused shape or lattice, reported).
int32_t PhysicsParticle_GroupEnd(CPhysicsWorld& w);
void PhysicsParticle_GroupDelete(CPhysicsWorld& w, int32_t slot);
void PhysicsParticle_GroupJoin(CPhysicsWorld& w, int32_t slotA, int32_t slotB);
int32_t PhysicsParticle_GroupCount(CPhysicsWorld& w, int32_t slot);
enum class ParticleGroupValue : int32_t {
  kMass, kInertia, kCentreX, kCentreY, kVelX, kVelY, kAngVel, kX, kY, kAngle, kCount
};
float PhysicsParticle_GroupGet(CPhysicsWorld& w, int32_t slot, ParticleGroupValue which);
uint32_t PhysicsParticle_GetGroupFlags(CPhysicsWorld& w, int32_t slot);
void PhysicsParticle_SetGroupFlags(CPhysicsWorld& w, int32_t slot, uint32_t flags);
// The slot's group, or null (dead records included).
ParticleGroup* PhysicsParticle_Slot(CPhysicsWorld& w, int32_t slot);

int32_t PhysicsParticle_Create(CPhysicsWorld& w, uint32_t flags, float x, float y, float vx,
                               float vy, int32_t colour, float alpha, int32_t category);
void PhysicsParticle_Delete(CPhysicsWorld& w, int32_t index);
void PhysicsParticle_DeleteRegionBox(CPhysicsWorld& w, float x, float y, float halfWidth,
                                     float halfHeight);
void PhysicsParticle_DeleteRegionCircle(CPhysicsWorld& w, float x, float y, float radius);
// Points in pixels, at most 8 used; refused (reported) unless they make a convex polygon.
void PhysicsParticle_DeleteRegionPoly(CPhysicsWorld& w, const float* xy, int32_t count);
void PhysicsParticle_SetFlags(CPhysicsWorld& w, int32_t index, uint32_t flags);
// Category 0: every particle.
void PhysicsParticle_SetCategoryFlags(CPhysicsWorld& w, int32_t category, uint32_t flags);

// Data flags: 1 flags (u32), 2 position (2 x f32, pixels), 4 velocity (2 x f32, pixels per
// second), 8 colour (u32 (a << 24) | (r << 16) | (g << 8) | b), 16 category (s32). Particles
// [first, end) are written at the buffer's position, which is then put back.
void PhysicsParticle_WriteData(CPhysicsWorld& w, IBuffer* buffer, uint32_t flags, int32_t first,
                               int32_t end);
void PhysicsParticle_GroupGetData(CPhysicsWorld& w, int32_t slot, IBuffer* buffer,
                                  uint32_t flags);

// Selected particles (flags 0 or sharing a bit with the mask, and of the category unless it is
// 0) as quads of the sprite's frame in the primitive batch. DrawExt's angle is in radians.
void PhysicsParticle_Draw(CPhysicsWorld& w, uint32_t typeMask, int32_t category, int32_t sprite,
                          int32_t frame);
void PhysicsParticle_DrawExt(CPhysicsWorld& w, uint32_t typeMask, int32_t category,
                             int32_t sprite, int32_t frame, float xScale, float yScale,
                             float angle, int32_t colour, float alpha);

// ---------------------------------------------------------------------------
// Debug drawing, in room pixels through the drawing seam above
// ---------------------------------------------------------------------------

// The script's debug flags (shapes 1, joints 2, centres of mass 4, bounding boxes 8, pairs 64;
// 16 and 32 draw nothing) as Box2D's, drawn by Box2D's own walk; the renderer's flags are 0
// again afterwards.
void PhysicsDebug_DrawWorld(CPhysicsWorld& w, uint32_t flags);
// The object's fixtures, then its joints, coordinates times k (1/scale).
class CPhysicsObject;
void PhysicsDebug_DrawObject(const CPhysicsObject& object, float k);

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

struct BuiltinListEntry;
// The 98 physics built-ins in registration order.
const BuiltinListEntry* Function_PhysicsList(int32_t* count);
// Registers them (the "Physics.." list of the built-in registration).
void Function_Physics_Register();
