// Fixture of the physics tests that run the room flow and the frame loop: the flow fixture with
// the physics seam installed, a sprite for bodies, objects that use physics, rooms with worlds
// and instance records.
#pragma once

#include <vector>

#include "core/hash.h"
#include "flow_fixture.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/object.h"
#include "sprite/sprite.h"

namespace physicstest {

class PhysicsFlowTest : public hosttest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Physics_Install();
    Physics_Startup();
    sprite_ = Sprite_CreateFromSurface();
  }
  void TearDown() override {
    RoomFlow_Reset();
    Physics_Shutdown();
    Sprite_FreeAll();
    FlowTest::TearDown();
  }
  // A dynamic 16 x 16 box (density 0.5) or a static one (0); its listed events log.
  int32_t Box(const char* name, float density, bool persistent = false,
              std::initializer_list<EventKey> events = {}) {
    const int32_t index = Object_Add(name, -1);
    CObjectGM* o = Object_Get(index);
    for (const EventKey& e : events)
      o->AddEvent(e.type, e.subtype, testgame::CODE_tkl_Event_log);
    o->physics = true;
    o->spriteIndex = sprite_;
    o->shape = 1;
    o->density = density;
    o->awake = true;
    o->shapePoints = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    if (persistent) o->flags |= 4;
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    return index;
  }
  void PhysicsRoom(int32_t room) {
    Room_Get(room)->physics = true;
    Room_Get(room)->physicsWorld.reset(new CPhysicsWorld(0.1f, 60));
  }
  void Put(int32_t room, int32_t id, int32_t object, double x, double y) {
    Room_Get(room)->instanceRecords.push_back({id, object, x, y, -1, -1});
  }
  static int32_t FixtureCount(const CInstance* i) {
    int32_t n = 0;
    for (const b2Fixture* f = i->physicsObject->body->GetFixtureList(); f != nullptr;
         f = f->GetNext())
      ++n;
    return n;
  }
  // MurmurHash3 of the bits of every body's position, angle and velocities in the current
  // room's world.
  static uint32_t WorldHash() {
    std::vector<float> bits;
    for (const b2Body* b = Physics_CurrentWorld()->world->GetBodyList(); b != nullptr;
         b = b->GetNext()) {
      bits.insert(bits.end(), {b->GetPosition().x, b->GetPosition().y, b->GetAngle(),
                               b->GetLinearVelocity().x, b->GetLinearVelocity().y,
                               b->GetAngularVelocity()});
    }
    return Hash_Murmur3(bits.data(), bits.size() * sizeof(float), 0);
  }
  int32_t sprite_ = -1;
};

}  // namespace physicstest
