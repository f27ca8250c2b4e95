// The phy_* instance variables: an instance's rigid body seen in script units (pixels, degrees,
// pixels per step) over the body's metres, radians and metres per second. Getters never raise:
// a missing room, world or body reads undefined (the contact arrays stay unset). Setters refuse
// with a runtime error when the room has no world or the instance has no body, and every value
// is checked before it reaches Box2D, whose asserts end the process.
#include "room/variables.h"

#include <cmath>

#include "checks.h"
#include "host/global_variables.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"

namespace {

constexpr float kPi = 3.1415927f;

bool Real(RValue* out, double value) {
  RValue_SetReal(*out, value);
  return true;
}
bool Undefined(RValue* out) {
  out->Free();
  return true;
}

b2Body* BodyOf(const CInstance* self) {
  if (self == nullptr || self->physicsObject == nullptr) return nullptr;
  return self->physicsObject->body;
}
// The world's scale when the read needs the room and its world; null otherwise.
const CPhysicsWorld* WorldOrNull() {
  return Physics_CurrentWorld();
}

// Steps per second: the frame timer's rate in version-2 data, otherwise the room's speed.
bool Version2() {
  return Loader_Header().majorVersion >= 2;
}
double StepsPerSecond() {
  if (Version2()) return MainLoop_FrameTimer().GetFPS();
  const CRoom* room = Room_Current();
  return room != nullptr ? room->speed : 0.0;
}

// --- Setter checks --------------------------------------------------------------------------

// The body to write, or null after raising the refusal for an instance without one.
CPhysicsObject* ObjectToWrite(CInstance* self) {
  if (self == nullptr || self->physicsObject == nullptr || self->physicsObject->body == nullptr) {
    Error_Runtime(
        "Can not set the physics property for object \"%s\", as physics have not been "
        "enabled for this object.",
        self != nullptr ? Object_GetName(self->objectIndex) : "<undefined>");
    return nullptr;
  }
  return self->physicsObject;
}

// The writes in world units: none without a room (accepted), a refusal without a world.
enum class WorldWrite { kSkip, kRefused, kGo };
WorldWrite CheckWorldWrite(CInstance* self, CPhysicsObject** object, float* scale) {
  CRoom* room = Room_Current();
  if (room == nullptr) return WorldWrite::kSkip;
  if (!room->physicsWorld) {
    Error_Runtime("Can not set any physics properties as physics has not been in this room.");
    return WorldWrite::kRefused;
  }
  *object = ObjectToWrite(self);
  if (*object == nullptr) return WorldWrite::kRefused;
  *scale = room->physicsWorld->scale;
  return WorldWrite::kGo;
}

float Narrow(const RValue* in) {
  return static_cast<float>(Variable_Number(in));
}
bool Flag(const RValue* in) {
  return Variable_Number(in) > 0.5;
}

// --- Position and velocity (need the room's world) ------------------------------------------

template <bool kX>
bool GV_Position(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  const b2Body* body = BodyOf(self);
  if (world == nullptr || body == nullptr) return Undefined(out);
  const b2Vec2 p = body->GetPosition();
  return Real(out, (kX ? p.x : p.y) / world->scale);
}
template <bool kX>
bool SV_Position(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = nullptr;
  float scale = 0.0f;
  const WorldWrite w = CheckWorldWrite(self, &object, &scale);
  if (w != WorldWrite::kGo) return w == WorldWrite::kSkip;
  const float v = Narrow(in) * scale;
  const b2Vec2 p = object->body->GetPosition();
  if (kX)
    object->SetPosition(v, p.y);
  else
    object->SetPosition(p.x, v);
  return true;
}

template <bool kX>
bool GV_LinearVelocity(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  const b2Body* body = BodyOf(self);
  if (world == nullptr || body == nullptr) return Undefined(out);
  const b2Vec2 v = body->GetLinearVelocity();
  return Real(out, (kX ? v.x : v.y) / world->scale);
}
// Writes one velocity component in metres per second, keeping the other.
template <bool kX>
void SetVelocityComponent(CPhysicsObject* object, float v) {
  const b2Vec2 now = object->body->GetLinearVelocity();
  if (kX)
    object->SetLinearVelocity(v, now.y);
  else
    object->SetLinearVelocity(now.x, v);
}
template <bool kX>
bool SV_LinearVelocity(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = nullptr;
  float scale = 0.0f;
  const WorldWrite w = CheckWorldWrite(self, &object, &scale);
  if (w != WorldWrite::kGo) return w == WorldWrite::kSkip;
  SetVelocityComponent<kX>(object, Narrow(in) * scale);
  return true;
}

// Pixels per step along one axis; NaN-free only while the rate is not 0 (a read, so harmless).
double SpeedComponent(const CPhysicsWorld* world, const b2Body* body, bool x) {
  const b2Vec2 v = body->GetLinearVelocity();
  return (x ? v.x : v.y) / world->scale / StepsPerSecond();
}
template <bool kX>
bool GV_Speed(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  const b2Body* body = BodyOf(self);
  if (world == nullptr || body == nullptr) return Undefined(out);
  return Real(out, SpeedComponent(world, body, kX));
}
template <bool kX>
bool SV_Speed(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = nullptr;
  float scale = 0.0f;
  const WorldWrite w = CheckWorldWrite(self, &object, &scale);
  if (w != WorldWrite::kGo) return w == WorldWrite::kSkip;
  const float metres = Narrow(in) * scale;
  float v = 0.0f;
  if (Version2()) {
    v = static_cast<float>(MainLoop_FrameTimer().GetFPS() * metres);
  } else {
    const CRoom* room = Room_Current();
    v = metres * static_cast<float>(room->speed);
  }
  SetVelocityComponent<kX>(object, v);  // a non-finite product is refused there
  return true;
}

bool GV_SpeedTotal(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  const b2Body* body = BodyOf(self);
  if (world == nullptr || body == nullptr) return Undefined(out);
  const double sx = SpeedComponent(world, body, true);
  const double sy = SpeedComponent(world, body, false);
  return Real(out, static_cast<float>(std::sqrt(sx * sx + sy * sy)));
}

template <bool kX>
bool GV_CentreOfMass(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  const b2Body* body = BodyOf(self);
  if (world == nullptr || body == nullptr) return Undefined(out);
  const b2Vec2 c = body->GetWorldCenter();
  return Real(out, (kX ? c.x : c.y) / world->scale);
}

template <bool kX>
bool GV_PreviousPosition(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  if (world == nullptr || BodyOf(self) == nullptr) return Undefined(out);
  const CPhysicsObject* o = self->physicsObject;
  return Real(out, (kX ? o->previousX : o->previousY) / world->scale);
}

// --- Angles, damping and flags (need the body only) -----------------------------------------

bool GV_Rotation(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  if (body == nullptr) return Undefined(out);
  return Real(out, body->GetAngle() * 180.0f / kPi);
}
bool SV_Rotation(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  object->SetRotation(Narrow(in));
  return true;
}

bool GV_AngularVelocity(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  if (body == nullptr) return Undefined(out);
  return Real(out, body->GetAngularVelocity() * 180.0f / kPi);
}
bool SV_AngularVelocity(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  object->SetAngularVelocity(Narrow(in));
  return true;
}

template <float (b2Body::*kGet)() const, void (b2Body::*kSet)(float)>
bool GV_Damping(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  if (body == nullptr) return Undefined(out);
  return Real(out, (body->*kGet)());
}
// A damping that is not a finite number would poison every later step of the body, and a
// negative one makes it speed up without bound: both are refused.
template <float (b2Body::*kGet)() const, void (b2Body::*kSet)(float)>
bool SV_Damping(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  const float v = Narrow(in);
  if (!physics::CheckFinite({v}, "b2IsValid(damping)")) return true;
  if (v < 0.0f) {
    Physics_Report("damping >= 0.0f");
    return true;
  }
  (object->body->*kSet)(v);
  return true;
}
#define DAMPING(get, set) \
  GV_Damping<&b2Body::get, &b2Body::set>, SV_Damping<&b2Body::get, &b2Body::set>

bool GV_Bullet(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->IsBullet() ? 1.0 : 0.0);
}
bool SV_Bullet(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  object->body->SetBullet(Flag(in));
  return true;
}
bool GV_FixedRotation(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->IsFixedRotation() ? 1.0 : 0.0);
}
bool SV_FixedRotation(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  // The change resets the mass data, which must not happen inside a step.
  if (!physics::CheckUnlocked(object->body->GetWorld())) return true;
  object->body->SetFixedRotation(Flag(in));
  return true;
}
bool GV_Active(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->IsEnabled() ? 1.0 : 0.0);
}
bool SV_Active(CInstance* self, int32_t, RValue* in) {
  CPhysicsObject* object = ObjectToWrite(self);
  if (object == nullptr) return false;
  if (!physics::CheckUnlocked(object->body->GetWorld())) return true;
  object->body->SetEnabled(Flag(in));
  return true;
}

bool GV_Mass(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->GetMass());
}
// Box2D's GetInertia is already about the body origin: I + mass * |local centre|^2.
bool GV_Inertia(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->GetInertia());
}
template <b2BodyType kType>
bool GV_IsType(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->GetType() == kType ? 1.0 : 0.0);
}
bool GV_Sleeping(CInstance* self, int32_t, RValue* out) {
  const b2Body* body = BodyOf(self);
  return body == nullptr ? Undefined(out) : Real(out, body->IsAwake() ? 0.0 : 1.0);
}

// --- The contact being reported --------------------------------------------------------------

bool GV_CollisionPoints(CInstance* self, int32_t, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  if (world == nullptr) return Undefined(out);
  return Real(out, world->GetCollisionPointCount(self));
}
// No index reads point 0; a missing point leaves the result as received (unset).
template <bool kPoint, bool kX>
bool GV_ContactArray(CInstance* self, int32_t index, RValue* out) {
  const CPhysicsWorld* world = WorldOrNull();
  if (world == nullptr) return Undefined(out);
  const int32_t n = index == ARRAY_INDEX_NONE ? 0 : index;
  float x = 0.0f, y = 0.0f;
  const bool found =
      kPoint ? world->GetContactPoint(self, n, &x, &y) : world->GetContactNormal(self, n, &x, &y);
  if (found) RValue_SetReal(*out, kX ? x : y);
  return true;
}

const BuiltinAccessor kAccessors[] = {
    {"phy_rotation", GV_Rotation, SV_Rotation},
    {"phy_position_x", GV_Position<true>, SV_Position<true>},
    {"phy_position_y", GV_Position<false>, SV_Position<false>},
    {"phy_angular_velocity", GV_AngularVelocity, SV_AngularVelocity},
    {"phy_linear_velocity_x", GV_LinearVelocity<true>, SV_LinearVelocity<true>},
    {"phy_linear_velocity_y", GV_LinearVelocity<false>, SV_LinearVelocity<false>},
    {"phy_speed_x", GV_Speed<true>, SV_Speed<true>},
    {"phy_speed_y", GV_Speed<false>, SV_Speed<false>},
    {"phy_angular_damping", DAMPING(GetAngularDamping, SetAngularDamping)},
    {"phy_linear_damping", DAMPING(GetLinearDamping, SetLinearDamping)},
    {"phy_bullet", GV_Bullet, SV_Bullet},
    {"phy_fixed_rotation", GV_FixedRotation, SV_FixedRotation},
    {"phy_active", GV_Active, SV_Active},
    {"phy_mass", GV_Mass, nullptr},
    {"phy_inertia", GV_Inertia, nullptr},
    {"phy_com_x", GV_CentreOfMass<true>, nullptr},
    {"phy_com_y", GV_CentreOfMass<false>, nullptr},
    {"phy_speed", GV_SpeedTotal, nullptr},
    {"phy_dynamic", GV_IsType<b2_dynamicBody>, nullptr},
    {"phy_kinematic", GV_IsType<b2_kinematicBody>, nullptr},
    {"phy_sleeping", GV_Sleeping, nullptr},
    {"phy_position_xprevious", GV_PreviousPosition<true>, nullptr},
    {"phy_position_yprevious", GV_PreviousPosition<false>, nullptr},
    {"phy_collision_points", GV_CollisionPoints, nullptr},
    {"phy_collision_x", GV_ContactArray<true, true>, nullptr},
    {"phy_collision_y", GV_ContactArray<true, false>, nullptr},
    {"phy_col_normal_x", GV_ContactArray<false, true>, nullptr},
    {"phy_col_normal_y", GV_ContactArray<false, false>, nullptr},
};
#undef DAMPING

bool FindPhysicsVariable(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  return Variable_FindAccessor(kAccessors, name, getter, setter);
}

}  // namespace

void Physics_InstallVariables() {
  Host_AddVariableFinder(FindPhysicsVariable);
}
