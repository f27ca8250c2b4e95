// Wiring: the room seam (worlds, instance bodies and their teardown), the frame's physics step,
// and the start-up and shut-down of the process-wide tables; plus the invariant checker the
// tests run, since ASan cannot see into Box2D's block allocator.
#include <cmath>
#include <cstdio>

#include "host/command_line.h"
#include "host/frame_services.h"
#include "host/runner.h"
#include "internal.h"
#include "room/instance.h"
#include "room/room.h"

void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);

namespace {

PhysicsTestHooks g_testHooks;

bool StepHook(CRoom* room, double rate, bool pathsFollowed) {
  if (room == nullptr || !room->physicsWorld) return false;
  const double clamped = std::isnan(rate) ? 0.0 : std::clamp(rate, -1e9, 1e9);
  room->physicsWorld->Step(static_cast<int32_t>(clamped), pathsFollowed);
  return true;
}

}  // namespace

PhysicsTestHooks& Physics_TestHooks() {
  return g_testHooks;
}

void Physics_Startup() {
  PhysicsFixture_InitTable();
  PhysicsJoint_InitTable();
  // Only "-debug" or the "Debug" key install the hook.
  if (g_Switches.physicsAssertHook) Physics_InitAssertHook();
}

void Physics_Shutdown() {
  PhysicsJoint_FreeTable();
  PhysicsFixture_FreeTable();
  Physics_ClearAssertHook();
}

void Physics_Install() {
  RoomPhysicsHooks& hooks = Room_PhysicsHooks();
  hooks.createWorld = [](float scale, int32_t updateSpeed, float gx,
                         float gy) -> CPhysicsWorld* {
    auto* world = new CPhysicsWorld(scale, updateSpeed);
    world->SetGravity(gx, gy);
    return world;
  };
  hooks.copyWorld = [](const CPhysicsWorld& source) { return CPhysicsWorld::CopyFrom(source); };
  hooks.destroyWorld = [](CPhysicsWorld* world) { delete world; };
  hooks.createInstanceBody = Physics_CreateInstanceBody;
  hooks.deleteInstancePhysics = Physics_DeleteInstancePhysics;
  Frame_Services().physicsStep = StepHook;
  Runner_AddStartupStep(Physics_Startup);
  Runner_AddShutdownStep(Physics_Shutdown);
  Physics_InstallVariables();
  InitTKLFunctions_SetList("Physics..", Function_Physics_Register);
}

bool Physics_CheckInvariants(const CRoom* room) {
  auto fail = [](const char* what) {
    fprintf(stderr, "physics invariant: %s\n", what);
    return false;
  };
  // Joint records of the room's world name joints of that world.
  const CPhysicsWorld* world = room != nullptr ? room->physicsWorld.get() : nullptr;
  for (const PhysicsJoint* r : PhysicsJoint_Records()) {
    if (r->world != world || world == nullptr) continue;
    bool found = false;
    for (const b2Joint* j = world->world->GetJointList(); j != nullptr; j = j->GetNext())
      found = found || j == r->joint;
    if (!found) return fail("a joint record names no joint of its world");
  }
  if (world == nullptr) return true;
  // Every instance's physics object names a body of the world whose user data is the
  // instance, and each bound fixture is on that body.
  for (const CInstance* list : {room->activeFirst, room->deactivatedFirst}) {
    for (const CInstance* i = list; i != nullptr; i = i->roomNext) {
      const CPhysicsObject* po = i->physicsObject;
      if (po == nullptr) continue;
      if (po->world != world) continue;
      bool found = false;
      for (const b2Body* b = world->world->GetBodyList(); b != nullptr; b = b->GetNext())
        found = found || b == po->body;
      if (!found) return fail("a physics object names no body of its world");
      if (physics::InstanceOf(po->body) != i) return fail("a body stands for another instance");
      for (const auto& [id, f] : po->fixtures) {
        for (const b2Fixture* want : {f.first, f.second}) {
          if (want == nullptr) continue;
          bool on = false;
          for (const b2Fixture* g = po->body->GetFixtureList(); g != nullptr; g = g->GetNext())
            on = on || g == want;
          if (!on) return fail("a fixture id names no fixture of the body");
        }
      }
    }
  }
  // Every body that stands for an instance is that instance's.
  for (const b2Body* b = world->world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    const CInstance* i = physics::InstanceOf(b);
    if (i != nullptr && (i->physicsObject == nullptr || i->physicsObject->body != b))
      return fail("a body names an instance that does not own it");
  }
  // Contact entries still held name fixtures of live bodies of the world.
  for (int32_t k = 0; k < world->ContactCount(); ++k) {
    const PhysicsContact& c = world->ContactAt(k);
    for (const b2Fixture* f : {c.fixtureA, c.fixtureB}) {
      if (f == nullptr) continue;
      bool on = false;
      for (const b2Body* b = world->world->GetBodyList(); b != nullptr && !on; b = b->GetNext()) {
        for (const b2Fixture* g = b->GetFixtureList(); g != nullptr; g = g->GetNext())
          on = on || g == f;
      }
      if (!on) return fail("a contact entry names a destroyed fixture");
    }
  }
  // Contact entries still held name fixtures of live bodies of the world.
  for (int32_t k = 0; k < world->ContactCount(); ++k) {
    const PhysicsContact& c = world->ContactAt(k);
    for (const b2Fixture* f : {c.fixtureA, c.fixtureB}) {
      if (f == nullptr) continue;
      bool on = false;
      for (const b2Body* b = world->world->GetBodyList(); b != nullptr && !on; b = b->GetNext()) {
        for (const b2Fixture* g = b->GetFixtureList(); g != nullptr; g = g->GetNext())
          on = on || g == f;
      }
      if (!on) return fail("a contact entry names a destroyed fixture");
    }
  }
  return true;
}
