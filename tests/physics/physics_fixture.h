// Fixture of the physics tests: the event fixture's current room given a physics world, the
// physics seam installed, the fixture and joint tables fresh, objects that use physics with a
// sprite, and helpers that make instances with bodies and step the world.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/hash.h"
#include "event_fixture.h"
#include "host/events.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/object.h"
#include "runtime/error.h"

namespace physicstest {

class PhysicsTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Physics_Install();
    Physics_Startup();
    Physics_TestHooks() = PhysicsTestHooks{};
    sprite_ = Sprite_CreateFromSurface();
  }
  void TearDown() override {
    room_.reset();  // the world and its bodies go with the room
    Physics_Shutdown();
    Sprite_FreeAll();
    EventTest::TearDown();
  }

  CPhysicsWorld& World(float scale = 0.1f, int32_t updateSpeed = 60, float gx = 0.0f,
                       float gy = 10.0f) {
    room_->physicsWorld.reset(new CPhysicsWorld(scale, updateSpeed));
    room_->physicsWorld->SetGravity(gx, gy);
    return *room_->physicsWorld;
  }

  // An object that uses physics: a box of w x h pixels centred on the instance (shape 1), the
  // given density, events logged as the event fixture does.
  int32_t PhysicsObject(const char* name, float density, float w = 16, float h = 16,
                        std::initializer_list<EventKey> events = {}, int32_t parent = -1) {
    const int32_t index = Object(name, events, parent);
    CObjectGM* o = Object_Get(index);
    o->physics = true;
    o->spriteIndex = sprite_;
    o->shape = 1;
    o->density = density;
    o->friction = 0.2f;
    o->awake = true;
    o->shapePoints = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    ObjectLists_RebuildCollisionPairs();
    return index;
  }

  CPhysicsObject* Body(const CInstance* i) const { return i->physicsObject; }

  // Steps the world as the frame's motion stage does, `frames` times at `speed` frames per
  // second.
  void Steps(int32_t frames, int32_t speed = 60) {
    for (int32_t f = 0; f < frames; ++f) {
      ++step_;
      room_->physicsWorld->Step(speed, false);
    }
  }

  // MurmurHash3 of the bits of every body's position, angle and velocities.
  uint32_t Hash() const {
    std::vector<float> bits;
    for (const b2Body* b = room_->physicsWorld->world->GetBodyList(); b != nullptr;
         b = b->GetNext()) {
      bits.insert(bits.end(), {b->GetPosition().x, b->GetPosition().y, b->GetAngle(),
                               b->GetLinearVelocity().x, b->GetLinearVelocity().y,
                               b->GetAngularVelocity()});
    }
    return Hash_Murmur3(bits.data(), bits.size() * sizeof(float), 0);
  }

  int32_t sprite_ = -1;
};

// The text of the script error a call raises ("" when none).
template <typename Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const KZTKLException& e) {
    return e.Message();
  }
  return "";
}

}  // namespace physicstest
