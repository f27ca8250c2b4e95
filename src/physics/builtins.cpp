// The physics built-ins: the scripts' whole access to physics. Each reads its arguments, runs
// its checks in order (a failed one reports and leaves the stated result), converts pixels and
// degrees where it must and calls the world, a body, a fixture definition, a joint or the
// particle system.
#include <cmath>
#include <vector>

#include "checks.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "physics/particles.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/text.h"
#include "runtime/value.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;
constexpr int32_t kMaxArgs = 13;

// A call with fewer arguments than a row reads sees undefined for the missing ones, never the
// memory past the caller's array.
struct Args {
  Args(int32_t argc, RValue* args, int32_t needed) {
    if (argc >= needed) {
      a = args;
      return;
    }
    for (int32_t i = 0; i < argc && i < kMaxArgs; ++i) padded[i] = args[i];  // counted copies
    a = padded;
  }
  float F(int i) const { return Arg_GetFloat(a, i); }
  int32_t I(int i) const { return Arg_GetInt32(a, i); }
  uint32_t U(int i) const { return Arg_GetUInt32(a, i); }
  bool B(int i) const { return Arg_GetBool(a, i); }
  const RValue* a;
  RValue padded[kMaxArgs];
};

void Real(RValue& result, double v) {
  result.Free();
  RValue_SetReal(result, v);
}

CInstance* AsInstance(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self : nullptr;
}

// R: a current room.
CRoom* CheckRoom() {
  CRoom* room = Room_Current();
  if (room == nullptr) Error_Runtime("No room is available to create a physics world for");
  return room;
}

// W: the current room's world.
CPhysicsWorld* CheckWorld() {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr) Error_Runtime("The current room does not have a physics world representation");
  return w;
}

// P: the same, named by the built-in.
CPhysicsWorld* CheckParticleWorld(const char* name) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr)
    Error_Runtime("%s() The current room does not have a physics world representation", name);
  return w;
}

// I: the calling instance's physics object.
CPhysicsObject* CheckBody(CInstance* self) {
  CInstance* i = AsInstance(self);
  CPhysicsObject* po = i != nullptr ? i->physicsObject : nullptr;
  if (po == nullptr || po->body == nullptr) {
    Error_Runtime("The instance does not have an associated physics representation");
    return nullptr;
  }
  return po;
}

CPhysicsFixture* CheckFixture(int32_t id) {
  CPhysicsFixture* f = PhysicsFixture_Find(id);
  if (f == nullptr) Error_Runtime("The physics fixture does not exist");
  return f;
}

PhysicsJoint* CheckJoint(int32_t id) {
  PhysicsJoint* j = PhysicsJoint_Find(id);
  if (j == nullptr) Error_Runtime("A joint does not exist");
  return j;
}

IBuffer* CheckBuffer(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) Error_Runtime("Illegal Buffer Index");
  return b;
}

// A joint create's instance argument: -1 self, -2 other, an id from 100000, else the first
// instance of an object.
CInstance* JointInstance(int32_t arg, CInstance* self, CInstance* other) {
  if (arg == -1) return AsInstance(self);
  if (arg == -2) return AsInstance(other);
  if (arg >= 100000) return Instance_Find(arg);
  if (!Object_Exists(arg)) return nullptr;
  const CObjectGM* o = Object_Get(arg);
  return o != nullptr ? o->firstInstance : nullptr;
}

// The two bodies of a joint create, or false (reported).
bool JointBodies(const char* name, CInstance* self, CInstance* other, int32_t a1, int32_t a2,
                 CPhysicsObject** pa, CPhysicsObject** pb) {
  CInstance* i1 = JointInstance(a1, self, other);
  CInstance* i2 = JointInstance(a2, self, other);
  if (i1 == nullptr || i2 == nullptr) {
    char text[256];
    Text_FormatN(text, sizeof text, "Unable to find instance: %d", i1 == nullptr ? a1 : a2);
    Error_RuntimeText(text);
    return false;
  }
  *pa = i1->physicsObject;
  *pb = i2->physicsObject;
  if (*pa == nullptr || *pb == nullptr || (*pa)->body == nullptr || (*pb)->body == nullptr) {
    if (Physics_CurrentWorld() != nullptr) {
      Error_Runtime("%s: An instance does not have an associated physics representation", name);
    } else {
      Error_Runtime("The current room does not have a physics world representation");
    }
    return false;
  }
  return true;
}

#define ROW(fn) void fn(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
#define UNUSED_ROW_ARGS \
  (void)result;         \
  (void)self;           \
  (void)other;          \
  (void)argc;           \
  (void)args

// ---------------------------------------------------------------------------
// World and fixture definitions

ROW(F_WorldCreate) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  CRoom* room = CheckRoom();
  if (room == nullptr) return;
  const float scale = a.F(0);
  // 1/scale turns metres into pixels: a scale of 0 or less (or not finite) would put every
  // instance at infinity.
  if (!(std::isfinite(scale) && scale > 0.0f)) {
    Physics_Report("scale > 0.0f");
    return;
  }
  if (room->physicsWorld) {
    room->physicsWorld->scale = scale;
    room->physicsWorld->updateSpeed = room->speed;
    return;
  }
  room->physicsWorld.reset(new CPhysicsWorld(scale, room->speed));
}

ROW(F_WorldGravity) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 2);
  if (CheckRoom() == nullptr) return;
  if (CPhysicsWorld* w = CheckWorld()) w->SetGravity(a.F(0), a.F(1));
}

ROW(F_WorldUpdateSpeed) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CheckRoom() == nullptr) return;
  if (CPhysicsWorld* w = CheckWorld()) w->updateSpeed = a.I(0);
}

ROW(F_WorldUpdateIterations) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CheckRoom() == nullptr) return;
  if (CPhysicsWorld* w = CheckWorld()) w->iterations = a.I(0);
}

ROW(F_WorldDrawDebug) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CPhysicsWorld* w = CheckWorld()) PhysicsDebug_DrawWorld(*w, a.U(0));
}

ROW(F_PauseEnable) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CPhysicsWorld* w = CheckParticleWorld("physics_pause_enable")) w->paused = a.B(0);
}

ROW(F_FixtureCreate) {
  UNUSED_ROW_ARGS;
  Real(result, PhysicsFixture_Create()->id);
}

// A fixture row: the F check, then the body.
#define FIXTURE_ROW(fn, n, body)             \
  ROW(fn) {                                  \
    UNUSED_ROW_ARGS;                         \
    Args a(argc, args, n);                   \
    CPhysicsFixture* f = CheckFixture(a.I(0)); \
    if (f == nullptr) return;                \
    body;                                    \
  }
// The same with the W check after it.
#define FIXTURE_WORLD_ROW(fn, n, body)       \
  ROW(fn) {                                  \
    UNUSED_ROW_ARGS;                         \
    Args a(argc, args, n);                   \
    CPhysicsFixture* f = CheckFixture(a.I(0)); \
    if (f == nullptr) return;                \
    CPhysicsWorld* w = CheckWorld();         \
    if (w == nullptr) return;                \
    const float s = w->scale;                \
    body;                                    \
  }

FIXTURE_ROW(F_FixtureSetKinematic, 1, f->SetKinematic())
FIXTURE_ROW(F_FixtureSetAwake, 2, f->SetAwake(a.B(1)))
FIXTURE_ROW(F_FixtureSetDensity, 2, f->SetDensity(a.F(1)))
FIXTURE_ROW(F_FixtureSetRestitution, 2, f->SetRestitution(a.F(1)))
FIXTURE_ROW(F_FixtureSetFriction, 2, f->SetFriction(std::fmax(0.0f, a.F(1))))
FIXTURE_ROW(F_FixtureSetCollisionGroup, 2, f->SetGroup(static_cast<int16_t>(a.I(1))))
FIXTURE_ROW(F_FixtureSetSensor, 2, f->SetSensor(a.B(1)))
FIXTURE_ROW(F_FixtureSetLinearDamping, 2, f->SetLinearDamping(a.F(1)))
FIXTURE_ROW(F_FixtureSetAngularDamping, 2, f->SetAngularDamping(a.F(1)))
FIXTURE_WORLD_ROW(F_FixtureSetCircleShape, 2, f->SetCircleShape(a.F(1) * s))
FIXTURE_WORLD_ROW(F_FixtureSetBoxShape, 3, f->SetBoxShape(a.F(1) * s, a.F(2) * s))
FIXTURE_WORLD_ROW(F_FixtureSetEdgeShape, 5,
                  f->SetEdgeShape(a.F(1) * s, a.F(2) * s, a.F(3) * s, a.F(4) * s))
FIXTURE_ROW(F_FixtureSetPolygonShape, 1, f->SetPolygonShape())
FIXTURE_ROW(F_FixtureSetChainShape, 2, f->SetChainShape(a.B(1)))
FIXTURE_WORLD_ROW(F_FixtureAddPoint, 3, {
  if (!f->AddPoint(a.F(1) * s, a.F(2) * s))
    Error_Runtime(
        "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 "
        "points");
})

ROW(F_FixtureBind) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 2);
  Real(result, Physics_FixtureBind(self, a.I(0), a.I(1), 0.0f, 0.0f));
}

ROW(F_FixtureBindExt) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 4);
  Real(result, Physics_FixtureBind(self, a.I(0), a.I(1), a.F(2), a.F(3)));
}

ROW(F_FixtureDelete) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  PhysicsFixture_Delete(a.I(0));
}

// ---------------------------------------------------------------------------
// Bodies of the calling instance

// I, then W; `s` is the world's scale.
#define BODY_ROW(fn, n, body)              \
  ROW(fn) {                                \
    UNUSED_ROW_ARGS;                       \
    Args a(argc, args, n);                 \
    CPhysicsObject* po = CheckBody(self);  \
    if (po == nullptr) return;             \
    CPhysicsWorld* w = CheckWorld();       \
    if (w == nullptr) return;              \
    const float s = w->scale;              \
    (void)s;                               \
    body;                                  \
  }

BODY_ROW(F_ApplyForce, 4, po->ApplyForce(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3)))
BODY_ROW(F_ApplyImpulse, 4, po->ApplyImpulse(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3)))
BODY_ROW(F_ApplyAngularImpulse, 1, po->ApplyAngularImpulse(a.F(0)))
BODY_ROW(F_ApplyLocalForce, 4, po->ApplyLocalForce(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3)))
BODY_ROW(F_ApplyLocalImpulse, 4, po->ApplyLocalImpulse(a.F(0) * s, a.F(1) * s, a.F(2), a.F(3)))
BODY_ROW(F_MassProperties, 4, po->MassProperties(a.F(0), a.F(1) * s, a.F(2) * s, a.F(3)))

ROW(F_ApplyTorque) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CPhysicsObject* po = CheckBody(self)) po->ApplyTorque(a.F(0));
}

ROW(F_DrawDebug) {
  UNUSED_ROW_ARGS;
  CPhysicsWorld* w = CheckWorld();
  if (w == nullptr) return;
  CInstance* i = AsInstance(self);
  if (i != nullptr && i->physicsObject != nullptr)
    PhysicsDebug_DrawObject(*i->physicsObject, 1.0f / w->scale);
}

ROW(F_TestOverlap) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 4);
  Real(result, 0);
  CPhysicsObject* po = CheckBody(self);
  if (po == nullptr) return;
  CPhysicsWorld* w = CheckWorld();
  if (w == nullptr) return;
  const float x = a.F(0) * w->scale, y = a.F(1) * w->scale, angle = a.F(2) * kDeg;
  const int32_t object = a.I(3);
  bool hit = false;
  Instance_ForEachLive(object, self, self, [&](CInstance* i) {
    if (w->TestOverlap(self, i, x, y, angle)) hit = true;
    return !hit;
  });
  Real(result, hit ? 1 : 0);
}

ROW(F_RemoveFixture) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 2);
  Real(result, -1);
  if (Physics_CurrentWorld() == nullptr) {
    Error_Runtime("Cannot bind a fixture if no physics world exists for the current room");
    return;
  }
  const int32_t id = a.I(1);
  double last = -1;
  Instance_ForEachLive(a.I(0), self, self, [&](CInstance* i) {
    if (i->physicsObject != nullptr) last = i->physicsObject->RemoveFixture(id) ? 1 : 0;
    return true;
  });
  Real(result, last);
}

#define BODY_GET_ROW(fn, getter)                           \
  ROW(fn) {                                                \
    UNUSED_ROW_ARGS;                                       \
    Args a(argc, args, 1);                                 \
    Real(result, -1);                                      \
    CPhysicsObject* po = CheckBody(self);                  \
    if (po == nullptr) return;                             \
    Real(result, po->getter(a.I(0)));                      \
  }
#define BODY_SET_ROW(fn, call)                             \
  ROW(fn) {                                                \
    UNUSED_ROW_ARGS;                                       \
    Args a(argc, args, 2);                                 \
    CPhysicsObject* po = CheckBody(self);                  \
    if (po == nullptr) return;                             \
    call;                                                  \
    Real(result, 0);                                       \
  }

BODY_GET_ROW(F_GetFriction, GetFriction)
BODY_GET_ROW(F_GetDensity, GetDensity)
BODY_GET_ROW(F_GetRestitution, GetRestitution)
BODY_SET_ROW(F_SetFriction, po->SetFriction(a.I(0), std::fmax(0.0f, a.F(1))))
BODY_SET_ROW(F_SetDensity, po->SetDensity(a.I(0), a.F(1)))
BODY_SET_ROW(F_SetRestitution, po->SetRestitution(a.I(0), a.F(1)))

// ---------------------------------------------------------------------------
// Joints

// The two instances, then W; `pa`, `pb` and `w` for the body.
#define JOINT_ROW(fn, name, n, call)                                      \
  ROW(fn) {                                                               \
    UNUSED_ROW_ARGS;                                                      \
    Args a(argc, args, n);                                                \
    Real(result, -1);                                                     \
    CPhysicsObject *pa = nullptr, *pb = nullptr;                          \
    if (!JointBodies(name, self, other, a.I(0), a.I(1), &pa, &pb)) return; \
    CPhysicsWorld* w = CheckWorld();                                      \
    if (w == nullptr) return;                                             \
    Real(result, call);                                                   \
  }

JOINT_ROW(F_JointDistanceCreate, "physics_joint_distance_create", 7,
          w->JointDistanceCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6)))
JOINT_ROW(F_JointRopeCreate, "physics_joint_rope_create", 8,
          w->JointRopeCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.B(7)))
JOINT_ROW(F_JointRevoluteCreate, "physics_joint_revolute_create", 11,
          w->JointRevoluteCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6), a.F(7), a.F(8),
                                 a.B(9), a.B(10)))
JOINT_ROW(F_JointPrismaticCreate, "physics_joint_prismatic_create", 13,
          w->JointPrismaticCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7),
                                  a.B(8), a.F(9), a.F(10), a.B(11), a.B(12)))
JOINT_ROW(F_JointPulleyCreate, "physics_joint_pulley_create", 12,
          w->JointPulleyCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8),
                               a.F(9), a.F(10), a.B(11)))
JOINT_ROW(F_JointWheelCreate, "physics_joint_wheel_create", 12,
          w->JointWheelCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6), a.F(7), a.F(8),
                              a.F(9), a.F(10), a.B(11)))
JOINT_ROW(F_JointWeldCreate, "physics_joint_weld_create", 8,
          w->JointWeldCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.B(7)))
JOINT_ROW(F_JointFrictionCreate, "physics_joint_friction_create", 7,
          w->JointFrictionCreate(pa, pb, a.F(2), a.F(3), a.F(4), a.F(5), a.B(6)))

ROW(F_JointGearCreate) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 5);
  Real(result, -1);
  CPhysicsObject *pa = nullptr, *pb = nullptr;
  if (!JointBodies("physics_joint_gear_create", self, other, a.I(0), a.I(1), &pa, &pb)) return;
  PhysicsJoint* j1 = CheckJoint(a.I(2));
  if (j1 == nullptr) return;
  PhysicsJoint* j2 = CheckJoint(a.I(3));
  if (j2 == nullptr) return;
  CPhysicsWorld* w = CheckWorld();
  if (w == nullptr) return;
  Real(result, w->JointGearCreate(pa, pb, j1, j2, a.F(4)));
}

ROW(F_JointEnableMotor) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 2);
  if (PhysicsJoint* j = CheckJoint(a.I(0))) PhysicsJoint_EnableMotor(j, a.B(1));
}

ROW(F_JointGetValue) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 2);
  PhysicsJoint* j = CheckJoint(a.I(0));
  if (j == nullptr) return;
  Real(result, PhysicsJoint_GetValue(j, a.I(1)));
}

ROW(F_JointSetValue) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 3);
  if (PhysicsJoint* j = CheckJoint(a.I(0))) PhysicsJoint_SetValue(j, a.I(1), a.F(2));
}

ROW(F_JointDelete) {
  UNUSED_ROW_ARGS;
  Args a(argc, args, 1);
  if (CheckWorld() == nullptr) return;
  PhysicsJoint_Delete(a.I(0));
}

// ---------------------------------------------------------------------------
// Particles

// P (named), then the body with `w`; rows with a result start at -1.
#define PARTICLE_ROW(fn, name, n, body)           \
  ROW(fn) {                                       \
    UNUSED_ROW_ARGS;                              \
    Args a(argc, args, n);                        \
    CPhysicsWorld* w = CheckParticleWorld(name);  \
    if (w == nullptr) return;                     \
    body;                                         \
  }
#define PARTICLE_REAL_ROW(fn, name, n, expr)      \
  ROW(fn) {                                       \
    UNUSED_ROW_ARGS;                              \
    Args a(argc, args, n);                        \
    Real(result, -1);                             \
    CPhysicsWorld* w = CheckParticleWorld(name);  \
    if (w == nullptr) return;                     \
    Real(result, expr);                           \
  }

PARTICLE_REAL_ROW(F_ParticleCreate, "physics_particle_create", 8,
                  PhysicsParticle_Create(*w, a.U(0), a.F(1), a.F(2), a.F(3), a.F(4), a.I(5),
                                         a.F(6), a.I(7)))
PARTICLE_ROW(F_ParticleDelete, "physics_particle_delete", 1, PhysicsParticle_Delete(*w, a.I(0)))
PARTICLE_ROW(F_ParticleDeleteRegionCircle, "physics_particle_delete_region_circle", 3,
             PhysicsParticle_DeleteRegionCircle(*w, a.F(0), a.F(1), a.F(2)))
PARTICLE_ROW(F_ParticleDeleteRegionBox, "physics_particle_delete_region_box", 4,
             PhysicsParticle_DeleteRegionBox(*w, a.F(0), a.F(1), a.F(2), a.F(3)))
PARTICLE_ROW(F_ParticleDeleteRegionPoly, "physics_particle_delete_region_poly", 1, {
  CDS_List* list = DsList_Find(a.I(0));
  if (list == nullptr) {
    Error_Runtime("%s", kDsBadHandle);
    return;
  }
  const int32_t points = std::min(list->Size() / 2, 8);
  if (points == 0) return;
  std::vector<float> xy(static_cast<size_t>(points) * 2);
  for (int32_t k = 0; k < points * 2; ++k) xy[static_cast<size_t>(k)] = Arg_GetFloat(list->entries, k);
  PhysicsParticle_DeleteRegionPoly(*w, xy.data(), points);
})
PARTICLE_ROW(F_ParticleSetFlags, "physics_particle_set_flags", 2,
             PhysicsParticle_SetFlags(*w, a.I(0), a.U(1)))
PARTICLE_ROW(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags", 2,
             PhysicsParticle_SetCategoryFlags(*w, a.I(0), a.U(1)))
PARTICLE_ROW(F_ParticleDraw, "physics_particle_draw", 4,
             PhysicsParticle_Draw(*w, a.U(0), a.I(1), a.I(2), a.I(3)))
PARTICLE_ROW(F_ParticleDrawExt, "physics_particle_draw_ext", 9,
             PhysicsParticle_DrawExt(*w, a.U(0), a.I(1), a.I(2), a.I(3), a.F(4), a.F(5),
                                     a.F(6) * kDeg, a.I(7), a.F(8)))
PARTICLE_REAL_ROW(F_ParticleCount, "physics_particle_count", 0, w->particles->Count())
PARTICLE_REAL_ROW(F_ParticleGetData, "physics_particle_get_data", 2, [&] {
  if (IBuffer* b = CheckBuffer(a.I(0)))
    PhysicsParticle_WriteData(*w, b, a.U(1), 0, w->particles->Count());
  return -1;
}())
PARTICLE_REAL_ROW(F_ParticleGetDataParticle, "physics_particle_get_data_particle", 3, [&] {
  if (IBuffer* b = CheckBuffer(a.I(1))) {
    const int32_t index = a.I(0);
    if (index >= 0 && index < INT32_MAX) PhysicsParticle_WriteData(*w, b, a.U(2), index, index + 1);
  }
  return -1;
}())
PARTICLE_REAL_ROW(F_ParticleGetMaxCount, "physics_particle_get_max_count", 0,
                  w->particles->maxCount)
PARTICLE_REAL_ROW(F_ParticleGetRadius, "physics_particle_get_radius", 0,
                  w->particles->radius * (1.0f / w->scale))
PARTICLE_REAL_ROW(F_ParticleGetDensity, "physics_particle_get_density", 0, w->particles->density)
PARTICLE_REAL_ROW(F_ParticleGetDamping, "physics_particle_get_damping", 0, w->particles->damping)
PARTICLE_REAL_ROW(F_ParticleGetGravityScale, "physics_particle_get_gravity_scale", 0,
                  w->particles->gravityScale)
PARTICLE_ROW(F_ParticleSetMaxCount, "physics_particle_set_max_count", 1,
             w->particles->SetMaxCount(a.I(0)))
PARTICLE_ROW(F_ParticleSetRadius, "physics_particle_set_radius", 1,
             w->particles->SetRadius(a.F(0) * w->scale))
PARTICLE_ROW(F_ParticleSetDensity, "physics_particle_set_density", 1,
             w->particles->SetDensity(a.F(0)))
PARTICLE_ROW(F_ParticleSetDamping, "physics_particle_set_damping", 1,
             w->particles->SetDamping(a.F(0)))
PARTICLE_ROW(F_ParticleSetGravityScale, "physics_particle_set_gravity_scale", 1,
             w->particles->SetGravityScale(a.F(0)))

// ---------------------------------------------------------------------------
// Particle groups

PARTICLE_ROW(F_GroupBegin, "physics_particle_group_begin", 12,
             PhysicsParticle_GroupBegin(*w, a.U(0), a.U(1), a.F(2), a.F(3), a.F(4), a.F(5),
                                        a.F(6), a.F(7), a.I(8), a.F(9), a.F(10), a.I(11)))
PARTICLE_ROW(F_GroupCircle, "physics_particle_group_circle", 2,
             PhysicsParticle_GroupCircle(*w, a.F(0)))
PARTICLE_ROW(F_GroupBox, "physics_particle_group_box", 3,
             PhysicsParticle_GroupBox(*w, a.F(0), a.F(1)))
PARTICLE_ROW(F_GroupPolygon, "physics_particle_group_polygon", 1, PhysicsParticle_GroupPolygon(*w))
PARTICLE_ROW(F_GroupAddPoint, "physics_particle_group_add_point", 3,
             PhysicsParticle_GroupAddPoint(*w, a.F(0), a.F(1)))
PARTICLE_REAL_ROW(F_GroupEnd, "physics_particle_group_end", 0, PhysicsParticle_GroupEnd(*w))
PARTICLE_ROW(F_GroupJoin, "physics_particle_group_join", 2,
             PhysicsParticle_GroupJoin(*w, a.I(0), a.I(1)))
PARTICLE_ROW(F_GroupDelete, "physics_particle_group_delete", 1,
             PhysicsParticle_GroupDelete(*w, a.I(0)))
PARTICLE_REAL_ROW(F_GroupCount, "physics_particle_group_count", 1,
                  PhysicsParticle_GroupCount(*w, a.I(0)))
PARTICLE_REAL_ROW(F_GroupGetData, "physics_particle_group_get_data", 3, [&] {
  if (IBuffer* b = CheckBuffer(a.I(1))) PhysicsParticle_GroupGetData(*w, a.I(0), b, a.U(2));
  return -1;
}())
#define GROUP_GET_ROW(fn, name, value)      \
  PARTICLE_REAL_ROW(fn, name, 1,            \
                    PhysicsParticle_GroupGet(*w, a.I(0), ParticleGroupValue::value))
GROUP_GET_ROW(F_GroupGetMass, "physics_particle_group_get_mass", kMass)
GROUP_GET_ROW(F_GroupGetInertia, "physics_particle_group_get_inertia", kInertia)
GROUP_GET_ROW(F_GroupGetCentreX, "physics_particle_group_get_centre_x", kCentreX)
GROUP_GET_ROW(F_GroupGetCentreY, "physics_particle_group_get_centre_y", kCentreY)
GROUP_GET_ROW(F_GroupGetVelX, "physics_particle_group_get_vel_x", kVelX)
GROUP_GET_ROW(F_GroupGetVelY, "physics_particle_group_get_vel_y", kVelY)
GROUP_GET_ROW(F_GroupGetAngVel, "physics_particle_group_get_ang_vel", kAngVel)
GROUP_GET_ROW(F_GroupGetX, "physics_particle_group_get_x", kX)
GROUP_GET_ROW(F_GroupGetY, "physics_particle_group_get_y", kY)
GROUP_GET_ROW(F_GroupGetAngle, "physics_particle_group_get_angle", kAngle)
PARTICLE_ROW(F_SetGroupFlags, "physics_particle_set_group_flags", 2,
             PhysicsParticle_SetGroupFlags(*w, a.I(0), a.U(1)))
PARTICLE_REAL_ROW(F_GetGroupFlags, "physics_particle_get_group_flags", 1,
                  PhysicsParticle_GetGroupFlags(*w, a.I(0)))

const BuiltinListEntry kPhysicsList[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_FixtureSetAwake, 2},
    {"physics_fixture_set_density", F_FixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_FixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyForce, 4},
    {"physics_apply_impulse", F_ApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_ApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_friction", F_GetFriction, 1},
    {"physics_get_density", F_GetDensity, 1},
    {"physics_get_restitution", F_GetRestitution, 1},
    {"physics_set_friction", F_SetFriction, 2},
    {"physics_set_density", F_SetDensity, 2},
    {"physics_set_restitution", F_SetRestitution, 2},
    {"physics_joint_distance_create", F_JointDistanceCreate, 7},
    {"physics_joint_rope_create", F_JointRopeCreate, 8},
    {"physics_joint_revolute_create", F_JointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_JointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_JointWheelCreate, 12},
    {"physics_joint_gear_create", F_JointGearCreate, 5},
    {"physics_joint_weld_create", F_JointWeldCreate, 8},
    {"physics_joint_friction_create", F_JointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_ParticleGetRadius, 0},
    {"physics_particle_get_density", F_ParticleGetDensity, 0},
    {"physics_particle_get_damping", F_ParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_ParticleSetRadius, 1},
    {"physics_particle_set_density", F_ParticleSetDensity, 1},
    {"physics_particle_set_damping", F_ParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale, 1},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupGetMass, 1},
    {"physics_particle_group_get_inertia", F_GroupGetInertia, 1},
    {"physics_particle_group_get_centre_x", F_GroupGetCentreX, 1},
    {"physics_particle_group_get_centre_y", F_GroupGetCentreY, 1},
    {"physics_particle_group_get_vel_x", F_GroupGetVelX, 1},
    {"physics_particle_group_get_vel_y", F_GroupGetVelY, 1},
    {"physics_particle_group_get_ang_vel", F_GroupGetAngVel, 1},
    {"physics_particle_group_get_x", F_GroupGetX, 1},
    {"physics_particle_group_get_y", F_GroupGetY, 1},
    {"physics_particle_group_get_angle", F_GroupGetAngle, 1},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
};

}  // namespace

const BuiltinListEntry* Function_PhysicsList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kPhysicsList));
  return kPhysicsList;
}

void Function_Physics_Register() {
  Function_RegisterTable(kPhysicsList);
}
