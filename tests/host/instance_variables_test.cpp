// The instance built-in variables through the variables-by-id path, on instances of the room:
// read-only refusals over every registered name, the motion couplings, the flag and field rules
// and the deferred depth change.
#include <cmath>
#include <vector>

#include "host/instance_commands.h"
#include "host/main_loop.h"
#include "instance_fixture.h"
#include "room/variables.h"
#include "runtime/code.h"
#include "runtime/variable_access.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

class InstanceVariablesTest : public hosttest::InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    MainLoop_Reset();
    MainLoop_Install();
    Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
    Variable_InitBuiltIns();
    self_ = Command_InstanceCreateDepth(object_, 0, 0, 0);
  }
  void TearDown() override {
    MainLoop_Reset();
    InstanceFixture::TearDown();
  }

  static int32_t Id(const char* name) {
    const int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  double Read(const char* name, CInstance* on = nullptr, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    Variable_GetValueById(on != nullptr ? on : self_, Id(name), index, &out, false, false);
    return out.real;
  }
  void Write(const char* name, double value, CInstance* on = nullptr,
             int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValueById(on != nullptr ? on : self_, Id(name), index, RValue_Real(value));
  }

  CInstance* self_ = nullptr;
};

TEST_F(InstanceVariablesTest, ReadOnlyNamesRefuseWritesAndTheOthersAcceptOne) {
  std::vector<RValue> args(16);  // the argument variables need a vector to write into
  ScriptArgumentsScope arguments(args.data(), 16);
  int32_t readOnly = 0;
  for (int32_t id = 0; id < Variable_BuiltinCount(); ++id) {
    const char* name = Variable_GetBuiltinName(id);
    SCOPED_TRACE(name);
    const std::string error = test::ErrorOf(
        [&] { Variable_SetValueById(self_, id, ARRAY_INDEX_NONE, RValue_Real(1)); });
    if (Variable_GetBuiltinRecord(id)->canSet) {
      EXPECT_EQ(error, "");
    } else {
      ++readOnly;
      EXPECT_NE(error.find(std::string("unable to set built in variable ") + name),
                std::string::npos)
          << error;
    }
  }
  EXPECT_FALSE(Variable_GetBuiltinRecord(Id("fps"))->canSet);
  EXPECT_GT(readOnly, 50);
}

TEST_F(InstanceVariablesTest, SpeedAndDirectionFollowEachOther) {
  Write("hspeed", 3);
  Write("vspeed", -4);
  EXPECT_EQ(Read("speed"), 5.0);
  EXPECT_NEAR(Read("direction"), 53.1301, 1e-4) << "up and to the right";

  const struct {
    const char* name;
    double value;
    double hspeed, vspeed, speed, direction;
  } steps[] = {
      {"hspeed", 0, 0, -4, 4, 90},  {"vspeed", 2, 0, 2, 2, 270},
      {"vspeed", 0, 0, 0, 0, 0},    {"speed", 2, 2, 0, 2, 0},
      {"direction", 90, 0, -2, 2, 90},  // snapped: exactly 0 and -2
      {"direction", -90, 0, 2, 2, 270}, {"direction", 720, 2, 0, 2, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " = " + std::to_string(s.value));
    Write(s.name, s.value);
    EXPECT_EQ(Read("hspeed"), s.hspeed);
    EXPECT_EQ(Read("vspeed"), s.vspeed);
    EXPECT_EQ(Read("speed"), s.speed);
    EXPECT_EQ(Read("direction"), s.direction);
  }
  // An equal speed recomputes nothing; an equal direction recomputes.
  self_->hspeed = 7;
  Write("speed", 2);
  EXPECT_EQ(self_->hspeed, 7);
  Write("direction", 0);
  EXPECT_EQ(self_->hspeed, 2);
}

TEST_F(InstanceVariablesTest, FieldsFollowTheirWriteRules) {
  const struct {
    const char* name;
    int32_t index;
    double value;
    const char* readName;  // what is read back, with readIndex
    int32_t readIndex;
    double expected;
  } cases[] = {
      {"visible", ARRAY_INDEX_NONE, -1, "visible", ARRAY_INDEX_NONE, 1},
      {"visible", ARRAY_INDEX_NONE, 0.5, "visible", ARRAY_INDEX_NONE, 0},
      {"timeline_running", ARRAY_INDEX_NONE, 1, "timeline_running", ARRAY_INDEX_NONE, 1},
      {"timeline_running", ARRAY_INDEX_NONE, -1, "timeline_running", ARRAY_INDEX_NONE, 0},
      {"timeline_running", ARRAY_INDEX_NONE, 1, "timeline_running", ARRAY_INDEX_NONE, 1},
      {"timeline_running", ARRAY_INDEX_NONE, 0.5, "timeline_running", ARRAY_INDEX_NONE, 0},
      {"solid", ARRAY_INDEX_NONE, -0.7, "solid", ARRAY_INDEX_NONE, 1},
      {"alarm", 15, 3.7, "alarm", 0, 3},
      {"alarm", ARRAY_INDEX_NONE, 5, "alarm", 0, 5},
      {"alarm", 4, -1.5, "alarm", 4, -2},
      {"image_single", ARRAY_INDEX_NONE, 2, "image_speed", ARRAY_INDEX_NONE, 0},
      {"image_single", ARRAY_INDEX_NONE, 2, "image_index", ARRAY_INDEX_NONE, 2},
      {"image_single", ARRAY_INDEX_NONE, 2, "image_single", ARRAY_INDEX_NONE, 2},
      {"image_single", ARRAY_INDEX_NONE, -1, "image_speed", ARRAY_INDEX_NONE, 1},
      {"image_single", ARRAY_INDEX_NONE, -1, "image_single", ARRAY_INDEX_NONE, -1},
      {"path_position", ARRAY_INDEX_NONE, 1.5, "path_position", ARRAY_INDEX_NONE, 1},
      {"path_position", ARRAY_INDEX_NONE, -2, "path_position", ARRAY_INDEX_NONE, 0},
      {"path_positionprevious", ARRAY_INDEX_NONE, 3, "path_positionprevious", ARRAY_INDEX_NONE, 1},
      {"path_endaction", ARRAY_INDEX_NONE, 2.5, "path_endaction", ARRAY_INDEX_NONE, 2},
      {"mask_index", ARRAY_INDEX_NONE, 3.5, "mask_index", ARRAY_INDEX_NONE, 4},
      {"sprite_index", ARRAY_INDEX_NONE, 2.9, "sprite_index", ARRAY_INDEX_NONE, 2},
      {"image_blend", ARRAY_INDEX_NONE, 255, "image_blend", ARRAY_INDEX_NONE, 255},
      {"layer", ARRAY_INDEX_NONE, 3, "layer", ARRAY_INDEX_NONE, -1},  // no such layer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value) + " -> " + c.readName);
    Write(c.name, c.value, nullptr, c.index);
    EXPECT_EQ(Read(c.readName, nullptr, c.readIndex), c.expected);
  }
}

TEST_F(InstanceVariablesTest, AlphaAndBlendRecomputeThePlainDrawFlag) {
  const uint32_t plain = 0x4000;
  ASSERT_NE(self_->instanceFlags & plain, 0u);
  Write("image_alpha", 0.5);
  EXPECT_EQ(self_->instanceFlags & plain, 0u);
  Write("image_alpha", 1);
  EXPECT_NE(self_->instanceFlags & plain, 0u);
  Write("image_blend", 0xFF);
  EXPECT_EQ(self_->instanceFlags & plain, 0u);
  Write("image_blend", 0xFFFFFF);
  Write("image_xscale", 2);
  EXPECT_EQ(self_->instanceFlags & plain, 0u);
  Write("image_xscale", 1);
  EXPECT_NE(self_->instanceFlags & plain, 0u);
}

TEST_F(InstanceVariablesTest, TimeLineReadsItsDefaultsUntilARecordIsMade) {
  EXPECT_EQ(Read("timeline_speed"), -1);
  EXPECT_EQ(Read("timeline_position"), -1);
  EXPECT_EQ(Read("timeline_index"), -1);
  Write("timeline_index", 0);
  EXPECT_EQ(Read("timeline_speed"), 1);
  EXPECT_EQ(Read("timeline_position"), 0);
  EXPECT_EQ(Read("timeline_index"), 0);
}

TEST_F(InstanceVariablesTest, SpriteMeasuresScaleAndReadZeroWithoutASprite) {
  EXPECT_EQ(Read("sprite_width"), 0);
  EXPECT_EQ(Read("image_number"), 0);
  const int32_t sprite = test::MakeSprite(16, 8, 4, 3);
  self_->imageIndex = 6.5f;
  Write("sprite_index", sprite);
  EXPECT_EQ(Read("image_index"), 0) << "beyond the new sprite's frames";
  Write("image_xscale", -2);
  EXPECT_EQ(Read("sprite_width"), -32);
  EXPECT_EQ(Read("sprite_xoffset"), -6);
  EXPECT_EQ(Read("sprite_height"), 8);
  EXPECT_EQ(Read("image_number"), 4);
  Sprite_FreeAll();
}

TEST_F(InstanceVariablesTest, DepthIsReadAtOnceAndMovesTheInstanceAtTheFlush) {
  CInstance* second = Command_InstanceCreateDepth(object_, 0, 0, 0);
  ASSERT_EQ(ActiveIds(), (std::vector<int32_t>{self_->id, second->id}));
  static int32_t queued = 0;
  queued = 0;
  Instance_ListHooks().queueDepthChange = [](CInstance* i) {
    ++queued;
    Run_QueueDepthChange(i);
  };
  Write("depth", 100);
  Write("depth", 100);
  EXPECT_EQ(queued, 1) << "an equal depth queues nothing";
  Write("depth", 50);
  EXPECT_EQ(Read("depth"), 50);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{self_->id, second->id})) << "not moved yet";
  Run_ProcessPendingLists();
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{second->id, self_->id}));
}

TEST_F(InstanceVariablesTest, LayerWritesMoveTheInstanceOntoARoomLayer) {
  const int32_t front = Layer_Create(room_.get(), -100, "Front")->id;
  Write("layer", front + 0.9);
  EXPECT_EQ(Read("layer"), front);
  EXPECT_EQ(Read("depth"), -100);
  Write("layer", front + 1);
  EXPECT_EQ(Read("layer"), -1);
  // Placed by depth on the automatic layer the runtime makes for it: that layer reads -1.
  Room_SetGameHasLayers(true);
  self_->layer = -1;
  self_->depth = 37;  // no layer at that depth
  Layer_AddInstance(room_.get(), self_);
  Room_SetGameHasLayers(false);
  const CLayer* automatic = room_->FindLayer(self_->layer);
  ASSERT_NE(automatic, nullptr);
  ASSERT_TRUE(automatic->automatic);
  EXPECT_EQ(Read("layer"), -1);
}

TEST_F(InstanceVariablesTest, InstanceNamesOnAStructAreItsOwnMembers) {
  KZObjectBase* s = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  RValue out;
  Variable_GetValueById(s, Id("x"), ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_EQ(out.Kind(), VALUE_UNSET);
  self_->SetPosition(4, 4);
  Variable_SetValueById(s, Id("x"), ARRAY_INDEX_NONE, RValue_Real(9));
  Variable_GetValueById(s, Id("x"), ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_EQ(out.real, 9);
  EXPECT_EQ(self_->x, 4);
  // The id getter called on a struct reads -1.
  Variable_GetBuiltinRecord(Id("id"))->getter(reinterpret_cast<CInstance*>(s), ARRAY_INDEX_NONE,
                                              &out);
  EXPECT_EQ(out.real, -1);
}

}  // namespace
