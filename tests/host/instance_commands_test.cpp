// Instances made and ended by scripts: depth order and ids, events before the call returns,
// errors for missing objects, and destroy running Destroy and Clean Up once.
#include "instance_fixture.h"

namespace {

using InstanceCommandTest = hosttest::InstanceFixture;

TEST_F(InstanceCommandTest, CreateOrdersByDepthAndRunsPreCreateThenCreateFirst) {
  std::vector<bool> existsInside;
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    existsInside.push_back(Instance_ExistsTarget(nullptr, nullptr, self->id));
  };
  for (double depth : {5.0, 1.0, 5.0})
    Call("instance_create_depth", {RValue_Real(0), RValue_Real(0), RValue_Real(depth),
                                   RValue_Real(object_)});
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100001, 100003}));
  EXPECT_EQ(TypesOf(100001), (std::vector<int32_t>{EVENT_PRECREATE, EVENT_CREATE}));
  EXPECT_EQ(existsInside, std::vector<bool>(6, true));
  const double id = Call("instance_create_depth", {RValue_Real(3), RValue_Real(4),
                                                   RValue_Real(2.7), RValue_Real(object_)});
  ASSERT_EQ(id, 100004);
  const CInstance* made = Instance_Find(100004);
  EXPECT_EQ(made->depth, 2.0f);
  EXPECT_NE(made->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100004, 100001, 100003}));
}

TEST_F(InstanceCommandTest, MissingObjectRaisesAndGivesMinusOne) {
  Error_SetSuppressed(true);
  EXPECT_EQ(Call("instance_create_depth",
                 {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(999)}),
            -1);
  Error_SetSuppressed(false);
  EXPECT_TRUE(ActiveIds().empty());
}

// The creation and position built-ins read x and y as single precision: a string raises the
// single-precision getter's message, and positions are narrowed to floats.
TEST_F(InstanceCommandTest, PositionsAreReadAsSinglePrecision) {
  const struct {
    const char* name;
    std::vector<RValue> args;
  } cases[] = {
      {"instance_create_depth", {RValue_String("a"), RValue_Real(0), RValue_Real(0), RValue_Real(0)}},
      {"instance_create_layer", {RValue_Real(0), RValue_String("a"), RValue_Real(0), RValue_Real(0)}},
      {"position_change", {RValue_String("a"), RValue_Real(0), RValue_Real(0), RValue_Real(0)}},
      {"position_destroy", {RValue_Real(0), RValue_String("a")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    try {
      Call(c.name, c.args);
    } catch (const KZTKLException& e) {
      error = e.Message();
    }
    EXPECT_NE(error.find("expecting a Number (KZGF)"), std::string::npos) << error;
  }
  const double id = Call("instance_create_depth", {RValue_Real(0.1), RValue_Real(16777217),
                                                   RValue_Real(0), RValue_Real(object_)});
  const CInstance* made = Instance_Find(static_cast<int32_t>(id));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->x, static_cast<double>(0.1f));
  EXPECT_EQ(made->y, 16777216.0);
}

TEST_F(InstanceCommandTest, DestroyRunsDestroyAndCleanUpOnce) {
  struct Case {
    const char* name;
    std::function<void(InstanceCommandTest&, CInstance*)> destroy;
    std::vector<int32_t> events;  // after Pre-Create and Create
  } cases[] = {
      {"twice",
       [](InstanceCommandTest& t, CInstance* i) {
         t.Call("instance_destroy", {RValue_Real(i->id)});
         t.Call("instance_destroy", {RValue_Real(i->id)});
       },
       {EVENT_DESTROY, EVENT_CLEANUP}},
      {"self, no arguments, from its own Destroy",
       [](InstanceCommandTest& t, CInstance* i) {
         testgame::Events().action = [&t](CInstance* self, CInstance*) {
           if (Event_Current().type == EVENT_DESTROY) t.Call("instance_destroy", {}, self);
         };
         t.Call("instance_destroy", {}, i);
       },
       {EVENT_DESTROY, EVENT_CLEANUP}},
      {"without the event, then again",
       [](InstanceCommandTest& t, CInstance* i) {
         t.Call("instance_destroy", {RValue_Real(i->objectIndex), RValue_Real(0)});
         t.Call("instance_destroy", {RValue_Real(i->id)});
       },
       {EVENT_CLEANUP}},
  };
  for (const Case& c : cases) {
    CInstance* i = Command_InstanceCreateDepth(object_, 0, 0, 0);
    ASSERT_NE(i, nullptr);
    const int32_t id = i->id;
    c.destroy(*this, i);
    testgame::Events().action = nullptr;
    std::vector<int32_t> expected = {EVENT_PRECREATE, EVENT_CREATE};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(TypesOf(id), expected) << c.name;
    EXPECT_EQ(Call("instance_exists", {RValue_Real(id)}), 0) << c.name;
    EXPECT_EQ(Call("instance_exists", {RValue_Real(object_)}), 0) << c.name;
    room_->RemoveDestroyedInstances();
    EXPECT_TRUE(ActiveIds().empty()) << c.name;
  }
}

}  // namespace
