// Instance iteration: what each target selector yields, the pending lists an object's walk
// reads after its including-children list, and the queries (number, find, id by position) over
// it.
#include <algorithm>

#include "host/main_loop.h"
#include "host/resource_builtins.h"
#include "instance_fixture.h"
#include "room/instance_lists.h"
#include "runtime/builtins.h"
#include "runtime/variable_names.h"

namespace {

class IterationTest : public hosttest::InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    MainLoop_Reset();
    MainLoop_Install();
    parent_ = object_;
    child_ = Object("child", {}, parent_);
    grandchild_ = Object("grandchild", {}, child_);
    other_ = Object("other", {});
    // Joined in this order; the room's list is by depth: p2, p1, o1, c1, g1.
    c1_ = Command_InstanceCreateDepth(child_, 0, 0, 5);
    p1_ = Command_InstanceCreateDepth(parent_, 0, 0, 1);
    o1_ = Command_InstanceCreateDepth(other_, 0, 0, 3);
    g1_ = Command_InstanceCreateDepth(grandchild_, 0, 0, 6);
    p2_ = Command_InstanceCreateDepth(parent_, 0, 0, 0);
  }
  void TearDown() override {
    Object_Hooks().objectRuntime = false;
    MainLoop_Reset();
    InstanceFixture::TearDown();
  }

  // What the iterator yields, as ids (-5 for the global object).
  static std::vector<int32_t> Walk(int32_t selector, CInstance* self, CInstance* other) {
    std::vector<int32_t> ids;
    CInstanceIterator it;
    it.Begin(selector, self, other);
    for (KZObjectBase* o = it.Current(); o != nullptr && ids.size() < 100;
         it.Next(), o = it.Current())
      ids.push_back(o->type == OBJECT_INSTANCE ? static_cast<CInstance*>(o)->id : -5);
    return ids;
  }
  // Takes the instance through the frame's activation-change list to the given state.
  static void Toggle(CInstance* i, bool deactivated) {
    Run_QueueActivationChange(i);
    i->SetDeactivated(deactivated);
  }
  double Number(int32_t target) { return Call("instance_number", {RValue_Real(target)}); }
  double Find(int32_t target, int32_t n) {
    return Call("instance_find", {RValue_Real(target), RValue_Real(n)});
  }

  int32_t parent_ = -1, child_ = -1, grandchild_ = -1, other_ = -1;
  CInstance *c1_ = nullptr, *p1_ = nullptr, *o1_ = nullptr, *g1_ = nullptr, *p2_ = nullptr;
};

TEST_F(IterationTest, EachSelectorYieldsItsInstances) {
  ASSERT_NE(Global(), nullptr);
  struct Case {
    const char* name;
    int32_t selector;
    std::vector<CInstance*> expected;  // null stands for the global object
    bool withoutRoom = false;
  } cases[] = {
      {"self", -1, {p1_}},
      {"other", -2, {o1_}},
      {"all, the room's list by depth", -3, {p2_, p1_, o1_, c1_, g1_}},
      {"all without a room", -3, {}, true},
      {"self without a room", -1, {p1_}, true},
      {"noone", -4, {}},
      {"global", -5, {nullptr}},
      {"a negative that names nothing", -7, {}},
      {"live id", p1_->id, {p1_}},
      {"missing id", 100999, {}},
      {"object with descendants, in the order they joined", parent_, {c1_, p1_, g1_, p2_}},
      {"child with its child", child_, {c1_, g1_}},
      {"object without descendants", other_, {o1_}},
      {"unknown object index", 55, {}},
  };
  for (const Case& c : cases) {
    if (c.withoutRoom) Room_SetCurrent(nullptr);
    std::vector<int32_t> expected;
    for (CInstance* i : c.expected)
      expected.push_back(i != nullptr ? i->id : -5);
    EXPECT_EQ(Walk(c.selector, p1_, o1_), expected) << c.name;
    Room_SetCurrent(room_.get());
  }

  // Current twice gives one instance; Next moves on.
  CInstanceIterator it;
  it.Begin(parent_, nullptr, nullptr);
  EXPECT_EQ(it.Current(), c1_);
  EXPECT_EQ(it.Current(), c1_);
  it.Next();
  EXPECT_EQ(it.Current(), p1_);
  EXPECT_EQ(it.Current(), p1_);
}

// A new parent takes the live instances of the object and its descendants into its family list
// at once, and the ancestors given up let them go, so with(parent) and instance_number agree
// with the parent relation; the moved object's own family keeps its order.
TEST_F(IterationTest, ReparentingMovesLiveInstancesBetweenFamilies) {
  ObjectBuiltins_Register();
  struct Step {
    int32_t object, parent;
    std::vector<CInstance*> parentWalk, childWalk, otherWalk;
  } steps[] = {
      {child_, other_, {p1_, p2_}, {c1_, g1_}, {o1_, c1_, g1_}},
      {grandchild_, parent_, {p1_, p2_, g1_}, {c1_}, {o1_, c1_}},
      {child_, -1, {p1_, p2_, g1_}, {c1_}, {o1_}},
      {grandchild_, child_, {p1_, p2_}, {c1_, g1_}, {o1_}},
  };
  auto ids = [](const std::vector<CInstance*>& list) {
    std::vector<int32_t> out;
    for (CInstance* i : list) out.push_back(i->id);
    return out;
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.object << " under " << s.parent);
    Call("object_set_parent", {RValue_Real(s.object), RValue_Real(s.parent)});
    EXPECT_EQ(Walk(parent_, nullptr, nullptr), ids(s.parentWalk));
    EXPECT_EQ(Walk(child_, nullptr, nullptr), ids(s.childWalk));
    EXPECT_EQ(Walk(other_, nullptr, nullptr), ids(s.otherWalk));
    EXPECT_EQ(Number(other_), double(s.otherWalk.size()));
  }
}

TEST_F(IterationTest, PendingListsFollowTheObjectList) {
  // c1 deactivated and brought into the deactivated list: it leaves every object list.
  Toggle(c1_, true);
  Run_ProcessPendingLists();
  ASSERT_EQ(Object_Get(child_)->instanceCount, 0);
  EXPECT_EQ(Walk(child_, nullptr, nullptr), (std::vector<int32_t>{g1_->id}));
  // Reactivated this step: still in the deactivated list, so -3 skips it, but its object's walk
  // finds it on the activation-change list although the object's own list is empty.
  Toggle(c1_, false);
  EXPECT_EQ(Walk(-3, nullptr, nullptr), (std::vector<int32_t>{p2_->id, p1_->id, o1_->id, g1_->id}));
  EXPECT_EQ(Walk(child_, nullptr, nullptr), (std::vector<int32_t>{g1_->id, c1_->id}));
  // Toggled three times in the step, it stands in the list three times and counts once.
  Toggle(c1_, true);
  Toggle(c1_, false);
  EXPECT_EQ(Walk(child_, nullptr, nullptr),
            (std::vector<int32_t>{g1_->id, c1_->id, c1_->id, c1_->id}));
  EXPECT_EQ(Number(child_), 2);
  EXPECT_EQ(Find(child_, 1), c1_->id);
  EXPECT_EQ(Find(child_, 2), -4);
  // An active instance deactivated and reactivated in the step is on its list and the change
  // list: counted once.
  Toggle(p1_, true);
  Toggle(p1_, false);
  EXPECT_EQ(Number(parent_), 3);  // c1 is counted under its own object only until the flush
  Run_ProcessPendingLists();
  EXPECT_EQ(Number(parent_), 4);
  EXPECT_EQ(Walk(child_, nullptr, nullptr), (std::vector<int32_t>{g1_->id, c1_->id}));

  // instance_change into the child: counted under the child only, though the instance stays on
  // the old object's list until the flush; the object-change list yields it for the child.
  Call("instance_change", {RValue_Real(child_), RValue_Real(0)}, o1_);
  EXPECT_EQ(Walk(child_, nullptr, nullptr), (std::vector<int32_t>{g1_->id, c1_->id, o1_->id}));
  EXPECT_EQ(Walk(other_, nullptr, nullptr), (std::vector<int32_t>{o1_->id}));
  EXPECT_EQ(Number(child_), 3);
  EXPECT_EQ(Number(other_), 0);
  EXPECT_EQ(Find(other_, 0), -4);
  EXPECT_EQ(Find(child_, 2), o1_->id);
  Run_ProcessPendingLists();
  EXPECT_EQ(Number(child_), 3);
  EXPECT_EQ(Number(other_), 0);
}

TEST_F(IterationTest, FindSkipsTheDestroyedWhileIdGetListsItUntilThePurge) {
  Call("instance_destroy", {RValue_Real(c1_->id)});
  EXPECT_EQ(Find(parent_, 0), p1_->id);
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(3)}), c1_->id);
  EXPECT_EQ(Number(parent_), 3);
  room_->RemoveDestroyedInstances();
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(3)}), g1_->id);
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(4)}), -4);
  EXPECT_EQ(Object_Get(parent_)->familyCount, 3);
  // Header flag bit 15: the instance itself.
  Object_Hooks().objectRuntime = true;
  const RValue found = CallValue("instance_find", {RValue_Real(parent_), RValue_Real(0)});
  EXPECT_EQ(found.Kind(), VALUE_OBJECT);
  EXPECT_EQ(found.obj, p1_);
  EXPECT_EQ(Find(parent_, 3), -4);
}

// Object slots stay in the table after object_delete: a walk over an object's children goes past
// a deleted slot to the children above it, in the iterator and in the runtime's own target walk.
TEST_F(IterationTest, ChildrenAboveADeletedObjectAreStillReached) {
  Function_Variable_Register();
  const int32_t gone = Object("gone", {});
  const int32_t late = Object("late", {}, parent_);
  ASSERT_GT(late, gone);
  CInstance* l1 = Command_InstanceCreateDepth(late, 0, 0, 2);
  ASSERT_NE(l1, nullptr);
  *l1->GetOrCreateVariable(Variable_FindOrAddSlotId("mark")) = RValue_Real(7);
  ASSERT_TRUE(Object_Delete(gone));
  const std::vector<int32_t> walked = Walk(parent_, nullptr, nullptr);
  EXPECT_NE(std::find(walked.begin(), walked.end(), l1->id), walked.end()) << "with over the parent";
  EXPECT_EQ(Number(parent_), 5);
  EXPECT_EQ(Call("variable_instance_exists", {RValue_Real(parent_), RValue_String("mark")}), 1)
      << "the runtime's walk over the parent's targets";
}

}  // namespace
