// What the physics files share inside the folder: the packed 32-bit filter, the instance of a
// body, waking, and the teardown of a body with its joints.
#pragma once

#include <cstdint>

#include "physics/physics.h"

namespace physics {

struct FilterBits {
  uint32_t category = 0;
  uint32_t mask = 0;
  int16_t group = 0;
};
uintptr_t PackFilter(int32_t slot, uint32_t mask, int16_t group);
FilterBits UnpackFilter(uintptr_t packed);

// The instance a body stands for (its user data), or null.
CInstance* InstanceOf(const b2Body* body);
// Sets a sleeping body awake (an awake one keeps its sleep time).
void Wake(b2Body* body);
// Deletes the joints on the body through their records (gear joints over them first), forgets
// its fixtures in the world's contact stack and destroys it. The world must not be locked.
void TeardownBody(CPhysicsWorld* world, b2Body* body);
// Frees the records of the world's joints without touching Box2D (the world is going).
void DropJointRecords(const CPhysicsWorld* world);

}  // namespace physics
