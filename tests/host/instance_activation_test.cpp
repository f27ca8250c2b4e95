// Instance activation and deactivation: the built-ins flip the flag and queue the instance, the
// frame's flush moves it between the room's lists, and a room's saved state keeps both lists.
#include <functional>

#include "data/buffer_table.h"
#include "host/main_loop.h"
#include "instance_fixture.h"
#include "room/instance_lists.h"
#include "runtime/ibuffer.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

class ActivationTest : public hosttest::InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    InstanceActivation_Register();
    MainLoop_Reset();
    MainLoop_Install();
    child_ = Object("child", {}, object_);
    other_ = Object("other", {});
    sprite_ = test::MakeSprite(16, 16);
  }
  void TearDown() override {
    MainLoop_Reset();
    Sprite_FreeAll();
    InstanceFixture::TearDown();
  }

 public:
  CRoom& TheRoom() { return *room_; }
  CInstance* At(int32_t object, double x, double y, int32_t depth = 0, bool sprite = false) {
    CInstance* i = Command_InstanceCreateDepth(object, x, y, depth);
    i->SetSpriteIndex(sprite ? sprite_ : -1);
    return i;
  }
  void Run(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    Call(name, std::move(args), self);
  }
  static std::vector<RValue> Reals(std::initializer_list<double> values) {
    std::vector<RValue> out;
    for (double v : values)
      out.push_back(RValue_Real(v));
    return out;
  }
  static bool Active(const CInstance* i) {
    return (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0;
  }
  std::vector<int32_t> DeactivatedIds() const {
    std::vector<int32_t> ids;
    for (CInstance* i = room_->deactivatedFirst; i != nullptr; i = i->roomNext)
      ids.push_back(i->id);
    return ids;
  }

  int32_t child_ = -1, other_ = -1, sprite_ = -1;
};

TEST_F(ActivationTest, BuiltinsFlipTheFlagAndTheFlushMovesTheLists) {
  struct Case {
    const char* name;
    std::function<void(ActivationTest&)> run;
  } cases[] = {
      {"deactivate_all(true) leaves exactly the caller active",
       [](ActivationTest& t) {
         CInstance* a = t.At(t.object_, 0, 0);
         CInstance* me = t.At(t.child_, 0, 0);
         CInstance* b = t.At(t.other_, 0, 0);
         t.Run("instance_deactivate_all", t.Reals({1}), me);
         EXPECT_FALSE(Active(a));
         EXPECT_TRUE(Active(me));
         EXPECT_FALSE(Active(b));
         EXPECT_EQ(t.Call("instance_number", t.Reals({-3})), 1);
         Run_ProcessPendingLists();
         EXPECT_EQ(t.ActiveIds(), (std::vector<int32_t>{me->id}));
         EXPECT_EQ(t.DeactivatedIds(), (std::vector<int32_t>{a->id, b->id}));
         EXPECT_EQ(Object_Get(t.object_)->familyCount, 1);  // me, a child
       }},
      {"deactivated and reactivated in one step keeps its place; reactivated from the list it "
       "goes after its equal depths",
       [](ActivationTest& t) {
         CInstance* a = t.At(t.object_, 0, 0, 1);
         CInstance* b = t.At(t.object_, 0, 0, 1);
         CInstance* c = t.At(t.object_, 0, 0, 1);
         t.Run("instance_deactivate_object", t.Reals({double(b->id)}));
         t.Run("instance_activate_object", t.Reals({double(b->id)}));
         Run_ProcessPendingLists();
         EXPECT_EQ(t.ActiveIds(), (std::vector<int32_t>{a->id, b->id, c->id}));
         t.Run("instance_deactivate_object", t.Reals({double(b->id)}));
         Run_ProcessPendingLists();
         t.Run("instance_activate_object", t.Reals({double(b->id)}));
         Run_ProcessPendingLists();
         EXPECT_EQ(t.ActiveIds(), (std::vector<int32_t>{a->id, c->id, b->id}));
         EXPECT_TRUE(t.DeactivatedIds().empty());
       }},
      {"a region with inside true deactivates a box touching its edge",
       [](ActivationTest& t) {
         CInstance* touching = t.At(t.object_, 100, 100, 0, true);  // box 100..115
         CInstance* beyond = t.At(t.object_, 200, 100, 0, true);
         t.Run("instance_deactivate_region", t.Reals({115, 0, 50, 300, 1, 0}));
         EXPECT_FALSE(Active(touching));
         EXPECT_TRUE(Active(beyond));
         // inside false: those outside the region.
         t.Run("instance_deactivate_region", t.Reals({115, 0, 50, 300, 0, 0}));
         EXPECT_FALSE(Active(beyond));
       }},
      {"activate_region takes the position without sprite and mask, the box otherwise",
       [](ActivationTest& t) {
         CInstance* bare = t.At(t.object_, 50, 50);
         CInstance* boxed = t.At(t.object_, 40, 40, 0, true);  // box 40..55
         CInstance* masked = t.At(t.object_, 40, 40);
         masked->SetMaskIndex(t.sprite_);
         t.Run("instance_deactivate_all", t.Reals({0}));
         Run_ProcessPendingLists();
         t.Run("instance_activate_region", t.Reals({52, 52, 10, 10, 1}));
         EXPECT_FALSE(Active(bare));
         EXPECT_TRUE(Active(boxed));
         EXPECT_TRUE(Active(masked));
       }},
      {"a region that deactivates nothing, then deactivate_all, deactivates every live one",
       [](ActivationTest& t) {
         CInstance* a = t.At(t.object_, 0, 0);
         (void)Room_SnapshotActive();  // cached
         CInstance* b = t.At(t.other_, 0, 0);
         t.Run("instance_deactivate_region", t.Reals({1000, 1000, 5, 5, 1, 0}));
         EXPECT_TRUE(Active(a));
         t.Run("instance_deactivate_all", t.Reals({0}));
         EXPECT_FALSE(Active(a));
         EXPECT_FALSE(Active(b));
       }},
      {"activate_object(parent) reactivates the children's instances",
       [](ActivationTest& t) {
         CInstance* p = t.At(t.object_, 0, 0);
         CInstance* c = t.At(t.child_, 0, 0);
         CInstance* o = t.At(t.other_, 0, 0);
         t.Run("instance_deactivate_all", t.Reals({0}));
         Run_ProcessPendingLists();
         t.Run("instance_activate_object", t.Reals({double(t.object_)}));
         EXPECT_TRUE(Active(p));
         EXPECT_TRUE(Active(c));
         EXPECT_FALSE(Active(o));
         Run_ProcessPendingLists();
         EXPECT_EQ(t.DeactivatedIds(), (std::vector<int32_t>{o->id}));
       }},
      {"one destroyed while deactivated is not reactivated and goes at the purge",
       [](ActivationTest& t) {
         CInstance* a = t.At(t.object_, 0, 0);
         CInstance* b = t.At(t.object_, 0, 0);
         t.Run("instance_deactivate_all", t.Reals({0}));
         Run_ProcessPendingLists();
         Command_InstanceDestroy(a);
         t.Run("instance_activate_all", {});
         EXPECT_FALSE(Active(a));
         EXPECT_TRUE(Active(b));
         Run_ProcessPendingLists();
         t.TheRoom().RemoveDestroyedInstances();
         EXPECT_EQ(t.ActiveIds(), (std::vector<int32_t>{b->id}));
         EXPECT_TRUE(t.DeactivatedIds().empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(*this);
    MainLoop_Reset();
    MainLoop_Install();
    room_->FreeActiveInstances();
    room_->FreeDeactivatedInstances();
  }
}

TEST_F(ActivationTest, ASavedRoomKeepsItsDeactivatedInstancesOutOfTheObjectLists) {
  Buffer_Init();
  CInstance* a = At(object_, 1, 2);
  CInstance* b = At(child_, 3, 4);
  Run("instance_deactivate_object", Reals({double(b->id)}));
  Run_ProcessPendingLists();
  IBuffer* buffer = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
  ASSERT_TRUE(room_->SaveState(*buffer));
  const int32_t aId = a->id, bId = b->id;
  room_->FreeActiveInstances();
  room_->FreeDeactivatedInstances();
  buffer->position = 0;
  ASSERT_TRUE(room_->LoadState(*buffer, true));
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{aId}));
  ASSERT_EQ(DeactivatedIds(), (std::vector<int32_t>{bId}));
  const CInstance* loaded = room_->deactivatedFirst;
  EXPECT_NE(loaded->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST, 0u);
  EXPECT_EQ(loaded->familyNodes, nullptr);
  EXPECT_EQ(Object_Get(child_)->instanceCount, 0);
  EXPECT_EQ(Object_Get(object_)->familyCount, 1);
  // It comes back through activation.
  Run("instance_activate_all", {});
  Run_ProcessPendingLists();
  EXPECT_EQ(Object_Get(object_)->familyCount, 2);
  Buffer_Shutdown();
}

}  // namespace
