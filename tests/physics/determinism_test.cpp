// Determinism: a mixed scene (200 boxes and balls, two-sided chains, five joint kinds, Collision
// events applying impulses) hashed after every one of 600 frames gives the same hash on every
// run, also with the heap fragmented differently beforehand; and the same scene made by a room's
// records and Room Start event hashes the same again after room_restart, also with the memory
// manager's pools fragmented beforehand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/memory.h"
#include "host/game_commands.h"
#include "physics_fixture.h"
#include "physics_flow_fixture.h"

namespace {

using physicstest::PhysicsTest;

class DeterminismTest : public PhysicsTest {
 protected:
  uint32_t Run() {
    room_->FreeActiveInstances();
    CPhysicsWorld& w = World(0.1f, 60);
    if (box_ < 0) {
      box_ = Object_Count();
      ball_ = box_ + 1;
      PhysicsObject("box", 0.5f, 14, 10, {{EVENT_COLLISION, ball_}});
      const int32_t ball = PhysicsObject("ball", 0.8f, 0, 0, {{EVENT_COLLISION, box_}});
      Object_Get(ball)->shape = 0;
      Object_Get(ball)->shapePoints = {{0, 0}, {6, 0}};
      Object_Get(ball)->restitution = 0.3f;
      ground_ = Object("ground", {});
      ObjectLists_RebuildCollisionPairs();
    }
    // The ground: a closed chain around the room and an open zigzag across it, both two-sided.
    CPhysicsFixture* walls = PhysicsFixture_Create();
    walls->SetChainShape(true);
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {80.0f, 0.0f}, {80.0f, 60.0f}, {0.0f, 60.0f}})
      walls->AddPoint(x, y);
    CPhysicsFixture* zigzag = PhysicsFixture_Create();
    zigzag->SetChainShape(false);
    for (int k = 0; k <= 8; ++k)
      zigzag->AddPoint(8.0f + 8.0f * k, k % 2 == 0 ? 40.0f : 44.0f);
    CInstance* ground = Make(ground_, 0, 0);
    w.CreateBodyForInstance(walls, ground, 0, 0);
    w.CreateBodyForInstance(zigzag, ground, 0, 0);
    std::vector<CInstance*> bodies;
    for (int k = 0; k < 200; ++k) {
      const double x = 40 + (k % 20) * 36 + (k / 20) % 2 * 9;
      const double y = 30 + (k / 20) * 30;
      bodies.push_back(Make(k % 2 == 0 ? box_ : ball_, x, y));
    }
    // Five joint kinds between neighbours.
    auto po = [&](int k) { return Body(bodies[static_cast<size_t>(k)]); };
    auto at = [&](int k) { return bodies[static_cast<size_t>(k)]; };
    w.JointDistanceCreate(po(0), po(1), float(at(0)->x), float(at(0)->y), float(at(1)->x),
                          float(at(1)->y), false);
    w.JointRevoluteCreate(po(2), po(3), float(at(2)->x), float(at(2)->y), -30, 30, true, 1, 0.5f,
                          true, false);
    w.JointWeldCreate(po(4), po(5), float(at(4)->x), float(at(4)->y), 0, 4, 0.5f, false);
    w.JointRopeCreate(po(6), po(7), float(at(6)->x), float(at(6)->y), float(at(7)->x),
                      float(at(7)->y), 60, true);
    w.JointPrismaticCreate(po(8), po(9), float(at(8)->x), float(at(8)->y), 1, 0, -20, 20, true,
                           2, 1, true, false);
    // Collision events push the ball up a little.
    testgame::Events().action = [](CInstance* self, CInstance*) {
      if (self->physicsObject != nullptr && self->physicsObject->body->GetType() == b2_dynamicBody)
        self->physicsObject->ApplyImpulse(self->physicsObject->body->GetPosition().x,
                                          self->physicsObject->body->GetPosition().y, 0.001f,
                                          -0.01f);
    };
    uint32_t hash = 0;
    for (int f = 0; f < 600; ++f) {
      Steps(1);
      hash = Hash() ^ (hash * 0x9E3779B1u);
    }
    testgame::Events().action = nullptr;
    EXPECT_TRUE(Physics_CheckInvariants(room_.get()));
    return hash;
  }
  int32_t box_ = -1, ball_ = -1, ground_ = -1;
};

TEST_F(DeterminismTest, SixHundredFramesHashTheSameEveryRun) {
  const uint32_t first = Run();
  EXPECT_EQ(Run(), first);
  // Holes of many sizes in the heap: Box2D's blocks land elsewhere; nothing may depend on it.
  std::vector<void*> blocks;
  for (int k = 0; k < 4000; ++k)
    blocks.push_back(malloc(static_cast<size_t>(16 + (k * 37) % 600)));
  for (size_t k = 0; k < blocks.size(); k += 2)
    free(blocks[k]);
  EXPECT_EQ(Run(), first);
  for (size_t k = 1; k < blocks.size(); k += 2)
    free(blocks[k]);
}

// The scene from the room's own records through the frame loop: the boxes and balls are the
// room's instances, the chains and joints come from the ground's Room Start event.
class RestartDeterminismTest : public physicstest::PhysicsFlowTest {
 protected:
  void SetUp() override {
    PhysicsFlowTest::SetUp();
    Rooms(1, {0});
    PhysicsRoom(0);
    Room_Get(0)->speed = 60;
    box_ = Object_Count();
    ball_ = box_ + 1;
    Box("box", 0.5f, false, {{EVENT_COLLISION, ball_}});
    Object_Get(box_)->shapePoints = {{-7, -5}, {7, -5}, {7, 5}, {-7, 5}};
    Box("ball", 0.8f, false, {{EVENT_COLLISION, box_}});
    CObjectGM* ball = Object_Get(ball_);
    ball->shape = 0;
    ball->shapePoints = {{0, 0}, {6, 0}};
    ball->restitution = 0.3f;
    ground_ = Object_Add("ground", -1);
    Object_Get(ground_)->AddEvent(EVENT_OTHER, EVENT_OTHER_ROOM_START,
                                  testgame::CODE_tkl_Event_log);
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    Put(0, 1, ground_, 0, 0);
    for (int k = 0; k < 200; ++k) {
      Put(0, 2 + k, k % 2 == 0 ? box_ : ball_, 40 + (k % 20) * 36 + (k / 20) % 2 * 9,
          30 + (k / 20) * 30);
    }
    testgame::Events().action = [this](CInstance* self, CInstance*) {
      const RunningEvent& e = Event_Current();
      if (e.type == EVENT_OTHER && e.number == EVENT_OTHER_ROOM_START) {
        BuildGround(self);
      } else if (e.type == EVENT_COLLISION && self->physicsObject != nullptr &&
                 self->physicsObject->body->GetType() == b2_dynamicBody) {
        const b2Vec2 p = self->physicsObject->body->GetPosition();
        self->physicsObject->ApplyImpulse(p.x, p.y, 0.001f, -0.01f);
      }
    };
  }
  void BuildGround(CInstance* ground) {
    CPhysicsWorld& w = *Physics_CurrentWorld();
    CPhysicsFixture* walls = PhysicsFixture_Create();
    walls->SetChainShape(true);
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {80.0f, 0.0f}, {80.0f, 60.0f}, {0.0f, 60.0f}})
      walls->AddPoint(x, y);
    CPhysicsFixture* zigzag = PhysicsFixture_Create();
    zigzag->SetChainShape(false);
    for (int k = 0; k <= 8; ++k)
      zigzag->AddPoint(8.0f + 8.0f * k, k % 2 == 0 ? 40.0f : 44.0f);
    w.CreateBodyForInstance(walls, ground, 0, 0);
    w.CreateBodyForInstance(zigzag, ground, 0, 0);
    PhysicsFixture_Delete(walls->id);
    PhysicsFixture_Delete(zigzag->id);
    auto at = [](int k) { return Instance_Find(2 + k); };
    auto po = [&](int k) { return at(k)->physicsObject; };
    auto x = [&](int k) { return static_cast<float>(at(k)->x); };
    auto y = [&](int k) { return static_cast<float>(at(k)->y); };
    w.JointDistanceCreate(po(0), po(1), x(0), y(0), x(1), y(1), false);
    w.JointRevoluteCreate(po(2), po(3), x(2), y(2), -30, 30, true, 1, 0.5f, true, false);
    w.JointWeldCreate(po(4), po(5), x(4), y(4), 0, 4, 0.5f, false);
    w.JointRopeCreate(po(6), po(7), x(6), y(6), x(7), y(7), 60, true);
    w.JointPrismaticCreate(po(8), po(9), x(8), y(8), 1, 0, -20, 20, true, 2, 1, true, false);
  }
  // The hash of every frame of 600, chained.
  uint32_t Frames() {
    uint32_t hash = 0;
    for (int f = 0; f < 600; ++f) {
      MainLoop_Frame();
      hash = WorldHash() ^ (hash * 0x9E3779B1u);
    }
    EXPECT_EQ(Physics_CurrentWorld()->world->GetJointCount(), 5);
    EXPECT_TRUE(Physics_CheckInvariants(Room_Current()));
    return hash;
  }
  // room_restart: the frame that asks for it still steps the old room, then the room starts
  // again from its records.
  void Restart() {
    Command_RoomGoto(Run_State().room);
    MainLoop_Frame();
    ASSERT_EQ(Run_PendingRoom(), ROOM_PENDING_NONE);
  }
  int32_t box_ = -1, ball_ = -1, ground_ = -1;
};

TEST_F(RestartDeterminismTest, RoomRestartGivesTheSameSixHundredFrames) {
  Run_StartGame();
  ASSERT_EQ(Physics_CurrentWorld()->world->GetBodyCount(), 201);
  const uint32_t first = Frames();
  Restart();
  EXPECT_EQ(Frames(), first);
  // The memory manager's pools, every size class, with every other block given back: the
  // room's next allocations land in the holes.
  std::vector<void*> blocks;
  for (int k = 0; k < 6000; ++k) {
    const uint64_t size = k % 50 == 0 ? 16384 : static_cast<uint64_t>(8 + (k * 37) % 505);
    blocks.push_back(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
  }
  for (size_t k = 0; k < blocks.size(); k += 2)
    MemoryManager_Free(blocks[k]);
  Restart();
  EXPECT_EQ(Frames(), first);
  for (size_t k = 1; k < blocks.size(); k += 2)
    MemoryManager_Free(blocks[k]);
}

}  // namespace
