// Joints: the process-wide id table, the nine kinds built over Box2D 2.4's joints, and the
// selectors that read and change them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "checks.h"
#include "internal.h"

namespace {

constexpr float kPi = 3.1415927f;

// Id -> record; ids count up from 1 and are never reused, also across rooms.
struct JointTable {
  std::unordered_map<int32_t, std::unique_ptr<PhysicsJoint>> byId;
  int32_t lastId = 0;
};
JointTable g_joints;

int32_t Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind, float frequency = 0.0f,
               float dampingRatio = 0.0f) {
  if (!physics::CheckUnlocked(world->world.get())) return -1;
  auto record = std::make_unique<PhysicsJoint>();
  record->world = world;
  record->joint = world->world->CreateJoint(&def);
  record->id = ++g_joints.lastId;
  record->kind = kind;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  const int32_t id = record->id;
  g_joints.byId[id] = std::move(record);
  return id;
}

// Both bodies present, distinct (Box2D asserts on a joint of a body with itself), the world
// not stepping; both are woken.
bool Prepare(CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b) {
  if (a == nullptr || b == nullptr || a->body == nullptr || b->body == nullptr) return false;
  if (a->body == b->body) {
    Physics_Report("def->bodyA != def->bodyB");
    return false;
  }
  // A carried instance can still hold a body of the room it came from; Box2D would link bodies
  // of two worlds.
  if (a->body->GetWorld() != world->world.get() || b->body->GetWorld() != world->world.get()) {
    Physics_Report("bodyA->GetWorld() == bodyB->GetWorld()");
    return false;
  }
  if (!physics::CheckUnlocked(world->world.get())) return false;
  physics::Wake(a->body);
  physics::Wake(b->body);
  return true;
}

// 2.4 clamps the minimum to the maximum and the maximum to the minimum: opening the range
// first lets both limits land on the length whichever way it moves.
void SetRigid(b2DistanceJoint* d, float length) {
  d->SetMinLength(0.0f);
  d->SetMaxLength(length);
  d->SetMinLength(length);
}

// A distance joint is rigid (min = max = length) without a spring, free between 0 and any
// length with one; 2.4's rigid solve reads the minimum.
void ApplyDistanceSpring(PhysicsJoint* r) {
  auto* j = static_cast<b2DistanceJoint*>(r->joint);
  if (r->frequency > 0.0f) {
    float stiffness = 0.0f, damping = 0.0f;
    b2LinearStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(),
                      j->GetBodyB());
    j->SetMaxLength(FLT_MAX);
    j->SetMinLength(0.0f);
    j->SetStiffness(stiffness);
    j->SetDamping(damping);
  } else {
    j->SetStiffness(0.0f);
    j->SetDamping(0.0f);
    SetRigid(j, j->GetLength());
  }
}

void ApplySpring(PhysicsJoint* r) {
  if (r->kind == b2JointType::e_distanceJoint) {
    ApplyDistanceSpring(r);
    return;
  }
  float stiffness = 0.0f, damping = 0.0f;
  b2Body* a = r->joint->GetBodyA();
  b2Body* b = r->joint->GetBodyB();
  if (r->kind == b2JointType::e_wheelJoint) {
    b2LinearStiffness(stiffness, damping, r->frequency, r->dampingRatio, a, b);
    static_cast<b2WheelJoint*>(r->joint)->SetStiffness(stiffness);
    static_cast<b2WheelJoint*>(r->joint)->SetDamping(damping);
  } else if (r->kind == b2JointType::e_weldJoint) {
    b2AngularStiffness(stiffness, damping, r->frequency, r->dampingRatio, a, b);
    static_cast<b2WeldJoint*>(r->joint)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(r->joint)->SetDamping(damping);
  }
}

float InverseStep(const PhysicsJoint* r) {
  return r->world->updateSpeed != 0 ? 1.0f / static_cast<float>(r->world->updateSpeed) : 0.0f;
}

}  // namespace

namespace physics {

void DropJointRecords(const CPhysicsWorld* world) {
  std::erase_if(g_joints.byId, [world](const auto& entry) { return entry.second->world == world; });
}

}  // namespace physics

PhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = g_joints.byId.find(id);
  return it != g_joints.byId.end() ? it->second.get() : nullptr;
}

PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  for (auto& [id, record] : g_joints.byId) {
    if (record->joint == joint) return record.get();
  }
  return nullptr;
}

bool PhysicsJoint_Delete(int32_t id) {
  auto it = g_joints.byId.find(id);
  if (it == g_joints.byId.end() || it->second->joint == nullptr) return false;
  PhysicsJoint* record = it->second.get();
  b2World* world = record->world->world.get();
  if (!physics::CheckUnlocked(world)) return false;
  // Mended: 2.4 leaves a gear joint pointing at a freed revolute or prismatic joint; the gears
  // over it go first.
  if (record->kind == b2JointType::e_revoluteJoint || record->kind == b2JointType::e_prismaticJoint) {
    std::vector<int32_t> gears;
    for (auto& [gid, g] : g_joints.byId) {
      if (g->kind != b2JointType::e_gearJoint) continue;
      auto* gear = static_cast<b2GearJoint*>(g->joint);
      if (gear->GetJoint1() == record->joint || gear->GetJoint2() == record->joint)
        gears.push_back(gid);
    }
    for (int32_t gid : gears)
      PhysicsJoint_Delete(gid);
    it = g_joints.byId.find(id);
    record = it->second.get();
  }
  world->DestroyJoint(record->joint);
  g_joints.byId.erase(it);
  return true;
}

void PhysicsJoint_InitTable() {
  g_joints.byId.clear();
  g_joints.lastId = 0;
  g_joints.byId.reserve(512);
}

void PhysicsJoint_FreeTable() {
  g_joints.byId.clear();
}

std::vector<const PhysicsJoint*> PhysicsJoint_Records() {
  std::vector<const PhysicsJoint*> out;
  out.reserve(g_joints.byId.size());
  for (const auto& [id, record] : g_joints.byId)
    out.push_back(record.get());
  return out;
}

int32_t PhysicsJoint_Count() {
  return static_cast<int32_t>(g_joints.byId.size());
}

void PhysicsJoint_EnableMotor(PhysicsJoint* r, bool enable) {
  if (r == nullptr || r->world->IsLocked()) return;
  switch (r->kind) {
    case b2JointType::e_revoluteJoint:
      physics::Wake(r->joint->GetBodyA());
      physics::Wake(r->joint->GetBodyB());
      static_cast<b2RevoluteJoint*>(r->joint)->EnableMotor(enable);
      break;
    case b2JointType::e_prismaticJoint:
      physics::Wake(r->joint->GetBodyA());
      physics::Wake(r->joint->GetBodyB());
      static_cast<b2PrismaticJoint*>(r->joint)->EnableMotor(enable);
      break;
    case b2JointType::e_wheelJoint:
      physics::Wake(r->joint->GetBodyA());
      physics::Wake(r->joint->GetBodyB());
      static_cast<b2WheelJoint*>(r->joint)->EnableMotor(enable);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Creation

int32_t CPhysicsWorld::JointDistanceCreate(CPhysicsObject* a, CPhysicsObject* b, float x1,
                                           float y1, float x2, float y2, bool collide) {
  if (!physics::CheckFinite({x1, y1, x2, y2}, "anchor.IsValid()") || !Prepare(this, a, b))
    return -1;
  b2DistanceJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x1 * scale, y1 * scale), b2Vec2(x2 * scale, y2 * scale));
  // Rigid: the anchors' distance as both limits.
  def.minLength = def.maxLength = def.length;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_distanceJoint);
}

int32_t CPhysicsWorld::JointRopeCreate(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                       float x2, float y2, float maxLength, bool collide) {
  if (!physics::CheckFinite({x1, y1, x2, y2, maxLength}, "anchor.IsValid()") ||
      !Prepare(this, a, b))
    return -1;
  // 2.4 has no rope joint: a distance joint without a spring, slack from the linear slop up to
  // the maximum length, does its work.
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x1 * scale, y1 * scale));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x2 * scale, y2 * scale));
  def.maxLength = std::max(maxLength * scale, b2_linearSlop);
  def.minLength = b2_linearSlop;
  def.length = def.maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Create(this, def, PHYSICS_JOINT_ROPE);
}

int32_t CPhysicsWorld::JointRevoluteCreate(CPhysicsObject* a, CPhysicsObject* b, float x,
                                           float y, float lowerDeg, float upperDeg, bool limit,
                                           float maxTorque, float speed, bool motor,
                                           bool collide) {
  if (!physics::CheckFinite({x, y, lowerDeg, upperDeg, maxTorque, speed}, "anchor.IsValid()"))
    return -1;
  if (!(lowerDeg <= upperDeg)) {
    Physics_Report("lower <= upper");
    return -1;
  }
  if (!Prepare(this, a, b)) return -1;
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.lowerAngle = lowerDeg * kPi / 180.0f;
  def.upperAngle = upperDeg * kPi / 180.0f;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_revoluteJoint);
}

int32_t CPhysicsWorld::JointPrismaticCreate(CPhysicsObject* a, CPhysicsObject* b, float x,
                                            float y, float axisX, float axisY, float lower,
                                            float upper, bool limit, float maxForce, float speed,
                                            bool motor, bool collide) {
  if (!physics::CheckFinite({x, y, axisX, axisY, lower, upper, maxForce, speed},
                            "anchor.IsValid()"))
    return -1;
  if (!(lower <= upper)) {
    Physics_Report("def->lowerTranslation <= def->upperTranslation");
    return -1;
  }
  if (!Prepare(this, a, b)) return -1;
  b2PrismaticJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower * scale;
  def.upperTranslation = upper * scale;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_prismaticJoint);
}

int32_t CPhysicsWorld::JointPulleyCreate(CPhysicsObject* a, CPhysicsObject* b, float g1x,
                                         float g1y, float g2x, float g2y, float l1x, float l1y,
                                         float l2x, float l2y, float ratio, bool collide) {
  if (!physics::CheckFinite({g1x, g1y, g2x, g2y, l1x, l1y, l2x, l2y, ratio}, "anchor.IsValid()"))
    return -1;
  if (!(ratio > b2_epsilon)) {
    Physics_Report("ratio > b2_epsilon");
    return -1;
  }
  if (!Prepare(this, a, b)) return -1;
  b2PulleyJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(g1x * scale, g1y * scale),
                 b2Vec2(g2x * scale, g2y * scale), a->body->GetWorldPoint(b2Vec2(l1x, l1y)),
                 b->body->GetWorldPoint(b2Vec2(l2x, l2y)), ratio);
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_pulleyJoint);
}

int32_t CPhysicsWorld::JointWheelCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                        float axisX, float axisY, bool motor, float maxTorque,
                                        float speed, float frequency, float damping,
                                        bool collide) {
  if (!physics::CheckFinite({x, y, axisX, axisY, maxTorque, speed, frequency, damping},
                            "anchor.IsValid()") ||
      !Prepare(this, a, b))
    return -1;
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  b2LinearStiffness(def.stiffness, def.damping, frequency, damping, a->body, b->body);
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_wheelJoint, frequency, damping);
}

int32_t CPhysicsWorld::JointWeldCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                       float refDeg, float frequency, float damping,
                                       bool collide) {
  if (!physics::CheckFinite({x, y, refDeg, frequency, damping}, "anchor.IsValid()") ||
      !Prepare(this, a, b))
    return -1;
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.referenceAngle = refDeg * -kPi / 180.0f;
  b2AngularStiffness(def.stiffness, def.damping, frequency, damping, a->body, b->body);
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_weldJoint, frequency, damping);
}

int32_t CPhysicsWorld::JointFrictionCreate(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                           float maxForce, float maxTorque, bool collide) {
  if (!physics::CheckFinite({x, y, maxForce, maxTorque}, "anchor.IsValid()")) return -1;
  if (!(maxForce >= 0.0f)) {
    Physics_Report("b2IsValid(force) && force >= 0.0f");
    return -1;
  }
  if (!(maxTorque >= 0.0f)) {
    Physics_Report("b2IsValid(torque) && torque >= 0.0f");
    return -1;
  }
  if (!Prepare(this, a, b)) return -1;
  b2FrictionJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Create(this, def, b2JointType::e_frictionJoint);
}

int32_t CPhysicsWorld::JointGearCreate(CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1,
                                       PhysicsJoint* j2, float ratio) {
  auto suitable = [](const PhysicsJoint* r) {
    return r != nullptr && (r->kind == b2JointType::e_revoluteJoint ||
                            r->kind == b2JointType::e_prismaticJoint);
  };
  if (!suitable(j1) || !suitable(j2)) return -1;
  if (j1->world != this || j2->world != this) {
    Physics_Report("joint1->GetBodyA()->GetWorld() == this");
    return -1;
  }
  if (!physics::CheckFinite({ratio}, "b2IsValid(ratio)") || !Prepare(this, a, b)) return -1;
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  return Create(this, def, b2JointType::e_gearJoint);
}

// ---------------------------------------------------------------------------
// Selectors

float PhysicsJoint_GetValue(const PhysicsJoint* r, int32_t selector) {
  if (r == nullptr || r->joint == nullptr) return 0.0f;
  const float scale = r->world->scale;
  b2Joint* j = r->joint;
  const int32_t kind = r->kind;
  using T = b2JointType;
  switch (selector) {
    case 0: return j->GetAnchorA().x / scale;
    case 1: return j->GetAnchorA().y / scale;
    case 2: return j->GetAnchorB().x / scale;
    case 3: return j->GetAnchorB().y / scale;
    case 4: return j->GetReactionForce(InverseStep(r)).x;
    case 5: return j->GetReactionForce(InverseStep(r)).y;
    case 6: return j->GetReactionTorque(InverseStep(r));
    case 7:
      if (kind == T::e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetMotorSpeed();
      if (kind == T::e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetMotorSpeed();
      if (kind == T::e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetMotorSpeed();
      return 0.0f;
    case 8:
      if (kind == T::e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
      if (kind == T::e_weldJoint) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
      return 0.0f;
    case 9:
      if (kind == T::e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(j)->GetMotorTorque(InverseStep(r));
      if (kind == T::e_wheelJoint)
        return static_cast<b2WheelJoint*>(j)->GetMotorTorque(InverseStep(r));
      return 0.0f;
    case 10:
      if (kind == T::e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetMaxMotorTorque();
      if (kind == T::e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (kind == T::e_prismaticJoint)
        return static_cast<b2PrismaticJoint*>(j)->GetJointTranslation() / scale;
      if (kind == T::e_wheelJoint)
        return static_cast<b2WheelJoint*>(j)->GetJointTranslation() / scale;
      return 0.0f;
    case 12:
      if (kind == T::e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetJointSpeed();
      // 2.4 names the wheel's speed along its axis GetJointLinearSpeed.
      if (kind == T::e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetJointLinearSpeed();
      return 0.0f;
    case 13:
      if (kind == T::e_prismaticJoint)
        return static_cast<b2PrismaticJoint*>(j)->GetMotorForce(InverseStep(r));
      return 0.0f;
    case 14:
      if (kind == T::e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetMaxMotorForce();
      return 0.0f;
    case 15:
      if (kind == T::e_distanceJoint) return static_cast<b2DistanceJoint*>(j)->GetLength() / scale;
      if (kind == T::e_pulleyJoint) return static_cast<b2PulleyJoint*>(j)->GetLengthA() / scale;
      return 0.0f;
    case 16:
      if (kind == T::e_pulleyJoint) return static_cast<b2PulleyJoint*>(j)->GetLengthB() / scale;
      return 0.0f;
    case 17:
      if (kind == T::e_distanceJoint || kind == T::e_wheelJoint || kind == T::e_weldJoint)
        return r->dampingRatio;
      return 0.0f;
    case 18:
      if (kind == T::e_distanceJoint || kind == T::e_wheelJoint || kind == T::e_weldJoint)
        return r->frequency;
      return 0.0f;
    case 19:
      if (kind == T::e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(j)->GetLowerLimit() * 180.0f / kPi;
      return 0.0f;
    case 20:
      if (kind == T::e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(j)->GetUpperLimit() * 180.0f / kPi;
      return 0.0f;
    case 21:
      if (kind == T::e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(j)->IsLimitEnabled() ? 1.0f : 0.0f;
      return 0.0f;
    case 22:
      if (kind == PHYSICS_JOINT_ROPE)
        return static_cast<b2DistanceJoint*>(j)->GetMaxLength() / scale;
      return 0.0f;
    case 23:
      if (kind == T::e_frictionJoint) return static_cast<b2FrictionJoint*>(j)->GetMaxTorque();
      return 0.0f;
    case 24:
      if (kind == T::e_frictionJoint) return static_cast<b2FrictionJoint*>(j)->GetMaxForce();
      return 0.0f;
    default:
      return 0.0f;
  }
}

void PhysicsJoint_SetValue(PhysicsJoint* r, int32_t selector, float value) {
  if (r == nullptr || r->joint == nullptr) return;
  if (!physics::CheckFinite({value}, "b2IsValid(value)")) return;
  b2Joint* j = r->joint;
  const int32_t kind = r->kind;
  using T = b2JointType;
  auto wakeBoth = [j] {
    physics::Wake(j->GetBodyA());
    physics::Wake(j->GetBodyB());
  };
  switch (selector) {
    case 7:
      if (kind == T::e_revoluteJoint) {
        wakeBoth();
        static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(value);
      } else if (kind == T::e_prismaticJoint) {
        wakeBoth();
        static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
      } else if (kind == T::e_wheelJoint) {
        wakeBoth();
        static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
      }
      break;
    case 10:
      if (kind == T::e_revoluteJoint) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(value);
      if (kind == T::e_wheelJoint) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
      break;
    case 14:
      if (kind == T::e_prismaticJoint) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
      break;
    case 15:
      if (kind == T::e_distanceJoint) {
        // Metres, as the value is given; length, minimum and maximum together (a spring keeps
        // its free range).
        auto* d = static_cast<b2DistanceJoint*>(j);
        const float length = d->SetLength(value);
        if (r->frequency > 0.0f) {
          d->SetMaxLength(FLT_MAX);
          d->SetMinLength(0.0f);
        } else {
          SetRigid(d, length);
        }
      }
      break;
    case 17:
    case 18:
      if (kind == T::e_distanceJoint || kind == T::e_wheelJoint || kind == T::e_weldJoint) {
        (selector == 17 ? r->dampingRatio : r->frequency) = value;
        ApplySpring(r);
      }
      break;
    case 19:
    case 20:
      if (kind == T::e_revoluteJoint) {
        auto* rj = static_cast<b2RevoluteJoint*>(j);
        const float lower = selector == 19 ? value * kPi / 180.0f : rj->GetLowerLimit();
        const float upper = selector == 20 ? value * kPi / 180.0f : rj->GetUpperLimit();
        if (!(lower <= upper)) {
          Physics_Report("lower <= upper");
          break;
        }
        rj->SetLimits(lower, upper);
      }
      break;
    case 21:
      if (kind == T::e_revoluteJoint) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5f);
      break;
    case 22:
      if (kind == PHYSICS_JOINT_ROPE) {
        auto* d = static_cast<b2DistanceJoint*>(j);
        const float length = std::max(value, b2_linearSlop);
        d->SetLength(length);
        d->SetMinLength(0.0f);
        d->SetMaxLength(length);
      }
      break;
    case 23:
      if (kind == T::e_frictionJoint) {
        if (!(value >= 0.0f)) {
          Physics_Report("b2IsValid(torque) && torque >= 0.0f");
          break;
        }
        static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
      }
      break;
    case 24:
      if (kind == T::e_frictionJoint) {
        if (!(value >= 0.0f)) {
          Physics_Report("b2IsValid(force) && force >= 0.0f");
          break;
        }
        static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
      }
      break;
    default:
      break;
  }
}
