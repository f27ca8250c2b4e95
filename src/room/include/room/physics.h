// The physics seam of the rooms: a room owns its physics world and an instance its physics
// object, but both types belong to the physics subsystem, which sits above the rooms. The rooms
// hold them as opaque pointers and reach them only through the hooks the physics subsystem
// installs; without it a room never has a world and an instance never has a body.
#pragma once

#include <cstdint>
#include <memory>

struct CInstance;
struct CRoom;
class CPhysicsWorld;
class CPhysicsObject;

struct RoomPhysicsHooks {
  // A world for a room being loaded: metres per pixel, steps per second, gravity in metres per
  // second squared. Null when none can be made.
  CPhysicsWorld* (*createWorld)(float scale, int32_t updateSpeed, float gravityX,
                                float gravityY) = nullptr;
  // A world with the source's settings and gravity and nothing in it (a room copy).
  CPhysicsWorld* (*copyWorld)(const CPhysicsWorld& source) = nullptr;
  void (*destroyWorld)(CPhysicsWorld* world) = nullptr;
  // Builds the instance's body from its object's physics properties in the room's world.
  void (*createInstanceBody)(CInstance* instance, CRoom* room) = nullptr;
  // Tears down the instance's physics object (joints, body, fixtures) and clears the link.
  void (*deleteInstancePhysics)(CInstance* instance) = nullptr;
};
RoomPhysicsHooks& Room_PhysicsHooks();

// Deletes a world through the installed hook (a world only exists when the hook does).
struct PhysicsWorldDeleter {
  void operator()(CPhysicsWorld* world) const;
};
using PhysicsWorldPtr = std::unique_ptr<CPhysicsWorld, PhysicsWorldDeleter>;
