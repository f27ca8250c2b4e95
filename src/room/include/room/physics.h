// The physics seam: what instances ask of their room's physics world (a fixture built from the
// object's physics properties, a body for an instance, its removal). The world records the
// bodies it is asked for; the physics subsystem replaces it with real simulation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct CInstance;

// A fixture under construction: no shape until a Set*Shape call.
struct CPhysicsFixture {
  enum Shape : int32_t { kNone = -1, kCircle = 0, kPolygon = 1 };
  void SetCircleShape(float r) {
    shape = kCircle;
    radius = r;
  }
  void SetPolygonShape() { shape = kPolygon; }
  void AddPoint(float x, float y) { points.push_back({x, y}); }

  int32_t shape = kNone;
  float radius = 0.0f;
  std::vector<std::array<float, 2>> points;
  float density = 0.0f, restitution = 0.0f, friction = 0.0f;
  float linearDamping = 0.0f, angularDamping = 0.0f;
  int16_t group = 0;
  bool sensor = false, awake = false, kinematic = false;
};

// One body the world was asked to make.
struct PhysicsBody {
  CInstance* instance = nullptr;
  CPhysicsFixture fixture;
  float offsetX = 0.0f, offsetY = 0.0f;
};

struct CPhysicsWorld {
  explicit CPhysicsWorld(float metresPerPixel) : pixelToMetre(metresPerPixel) {}
  void CreateBodyForInstance(const CPhysicsFixture& fixture, CInstance* instance, float offsetX,
                             float offsetY) {
    bodies.push_back({instance, fixture, offsetX, offsetY});
  }
  // Removes every body of the instance.
  void DestroyBodiesOf(const CInstance* instance) {
    std::erase_if(bodies, [instance](const PhysicsBody& b) { return b.instance == instance; });
  }

  float pixelToMetre;
  float gravityX = 0.0f, gravityY = 0.0f;
  int32_t updateRate = 0;  // steps per second
  std::vector<PhysicsBody> bodies;
};
