// Instances as collectable script objects and their built-in fields: what the collector keeps
// and frees, the couplings of the motion and drawing setters, and the life-cycle built-ins
// (copy, change, layer creation, counting and finding, reference-mode results).
#include <cmath>
#include <cstring>

#include "host/instance_commands.h"
#include "host/main_loop.h"
#include "instance_fixture.h"
#include "data/buffer_table.h"
#include "runtime/array.h"
#include "runtime/ibuffer.h"
#include "runtime/constant.h"
#include "runtime/object.h"
#include "sprite/sprite.h"
#include "support/capture_console.h"
#include "support/test_sprite.h"

namespace {

class InstanceTest : public hosttest::InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    savedConsole_ = DebugConsole;
    DebugConsole = &console_;
    MainLoop_Reset();
    MainLoop_Install();
    // The collector finishes on the main thread; every collection starts from the root
    // container, as the loader's global object makes it in the runner.
    GC_SetBackgroundFreeRequest(false);
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
      out[0] = GC_GetRootContainer();
      return 1;
    });
  }
  void TearDown() override {
    GC_SetCallbackRootsSource(nullptr);
    Object_Hooks().objectRuntime = false;
    MainLoop_Reset();
    DebugConsole = savedConsole_;
    InstanceFixture::TearDown();
  }

  static void Collect() { GC_Collect(4, 0, true); }
  bool Printed(const std::string& text) { return console_.Text().find(text) != std::string::npos; }
  test::CaptureConsole console_;
  tagIConsole* savedConsole_ = nullptr;
};

// ---------------------------------------------------------------------------
// Collectable instances

TEST_F(InstanceTest, VariablesLiveWithTheInstanceAndGoWithItAfterThePurge) {
  const int32_t before = GC_GetObjectTable().liveCount;
  CInstance* i = Command_InstanceCreateDepth(object_, 0, 0, 0);
  ASSERT_NE(i, nullptr);
  EXPECT_GE(i->tableSlot, 0);
  {
    RValue array;
    RValue_SetNewArray(array, 3);
    RValue_SetString(array.arr->items[1], "held only by the instance");
    i->AddMemberValue("held", array, 0);
  }
  RValue_SetString(*i->GetVariableByName("text"), "its own text");
  EXPECT_EQ(GC_GetObjectTable().liveCount, before + 2);  // the instance and its array
  for (int k = 0; k < 3; ++k)
    Collect();
  RValue* held = i->FindVariableByName("held");
  ASSERT_EQ(held->Kind(), VALUE_ARRAY);
  EXPECT_STREQ(held->arr->items[1].str->text, "held only by the instance");
  EXPECT_STREQ(i->FindVariableByName("text")->str->text, "its own text");

  CWeakRef* watch = WeakRef_New(i);
  GC_AddRoot(watch);
  const int32_t withWatch = GC_GetObjectTable().liveCount;
  Call("instance_destroy", {}, i);
  Collect();
  EXPECT_EQ(watch->target, i) << "destroyed but not purged: the room still lists it";
  room_->RemoveDestroyedInstances();
  EXPECT_EQ(Object_Get(object_)->instanceCount, 0);
  Collect();
  EXPECT_EQ(watch->target, nullptr);
  EXPECT_EQ(GC_GetObjectTable().liveCount, withWatch - 2);  // the instance and its array
}

TEST_F(InstanceTest, AReferenceHeldByAScriptValueOutlivesThePurge) {
  Object_Hooks().objectRuntime = true;
  const RValue made = CallValue("instance_create_depth", {RValue_Real(4), RValue_Real(5),
                                                          RValue_Real(0), RValue_Real(object_)});
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  auto* i = static_cast<CInstance*>(made.obj);
  KZObjectBase* holder = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  GC_AddRoot(holder);
  holder->AddMemberValue("kept", made, 0);
  // The reference names the instance as a target; instance_copy still answers a real.
  EXPECT_EQ(Call("instance_exists", {made}), 1);
  const RValue copy = CallValue("instance_copy", {RValue_Real(0)}, i);
  EXPECT_EQ(copy.Kind(), VALUE_REAL);
  Call("instance_destroy", {made});
  room_->RemoveDestroyedInstances();
  Collect();
  EXPECT_EQ(i->x, 4);  // still readable: the struct holds it
  EXPECT_EQ(Call("instance_exists", {made}), 0);
  CWeakRef* watch = WeakRef_New(i);
  GC_AddRoot(watch);
  holder->AddMemberReal("kept", 0, 0);
  Collect();
  EXPECT_EQ(watch->target, nullptr);
}

// ---------------------------------------------------------------------------
// Built-in fields

TEST_F(InstanceTest, SettersKeepTheCouplings) {
  CInstance* i = Make(object_);
  struct Case {
    const char* name;
    void (*set)(CInstance*);
    double hspeed, vspeed, speed, direction;
    bool snapped;  // hspeed and vspeed made from speed and direction are exact
  } cases[] = {
      {"hspeed 3, vspeed -4",
       [](CInstance* c) {
         c->SetHSpeed(3);
         c->SetVSpeed(-4);
       },
       3, -4, 5, 53.130, true},
      {"direction 90, speed 2",
       [](CInstance* c) {
         c->SetDirection(90);
         c->SetSpeed(2);
       },
       0, -2, 2, 90, true},
      {"direction -90", [](CInstance* c) { c->SetDirection(-90); }, 0, 0, 0, 270, true},
      {"direction 720", [](CInstance* c) { c->SetDirection(720); }, 0, 0, 0, 0, true},
      {"friction 0.5 on speed 0.3",
       [](CInstance* c) {
         c->SetSpeed(0.3f);
         c->friction = 0.5f;
         c->ApplyFrictionGravity();
       },
       0, 0, 0, 0, true},
      {"gravity 1 downwards",
       [](CInstance* c) {
         c->gravity = 1;
         c->ApplyFrictionGravity();
       },
       0, 1, 1, 270, false},
      {"motion_add 2 at 180", [](CInstance* c) { c->AddMotion(180, 2); }, -2, 0, 2, 180, false},
  };
  for (const Case& c : cases) {
    i->hspeed = i->vspeed = 0;
    i->speed = i->direction = i->friction = i->gravity = 0;
    c.set(i);
    if (c.snapped) {
      EXPECT_EQ(i->hspeed, c.hspeed) << c.name;
      EXPECT_EQ(i->vspeed, c.vspeed) << c.name;
    }
    EXPECT_NEAR(i->hspeed, c.hspeed, 1e-6) << c.name;
    EXPECT_NEAR(i->vspeed, c.vspeed, 1e-6) << c.name;
    EXPECT_NEAR(i->speed, c.speed, 1e-4) << c.name;
    EXPECT_NEAR(i->direction, c.direction, 1e-3) << c.name;
  }

  // Writes of the current value leave the box fresh; changes make it stale.
  i->ComputeBoundingBox();
  i->SetHSpeed(i->hspeed);
  i->SetPosition(i->x, i->y);
  i->SetImageXScale(1);
  EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
  i->SetPosition(i->x + 1, i->y);
  EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);

  // Plain drawing follows scales, angle, blend and alpha.
  EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  i->SetImageAngle(10);
  EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  i->SetImageAngle(0);
  i->SetImageAlpha(0.5f);
  EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  i->SetImageAlpha(1);
  EXPECT_NE(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);

  // Alarms outside 0..11 read -1 and ignore writes.
  i->SetAlarm(12, 5);
  i->SetAlarm(-1, 5);
  i->SetAlarm(11, 7);
  EXPECT_EQ(i->GetAlarm(12), -1);
  EXPECT_EQ(i->GetAlarm(-1), -1);
  EXPECT_EQ(i->GetAlarm(11), 7);

  // A sprite with fewer frames than the image index puts the index back to 0.
  const int32_t two = test::MakeSprite(1, 1, 2);
  i->imageIndex = 3.5f;
  i->SetSpriteIndex(two);
  EXPECT_EQ(i->imageIndex, 0.0f);
  EXPECT_EQ(i->GetImageNumber(), 2);
  Sprite_FreeAll();
}

TEST_F(InstanceTest, PlacedInstancesTakeTheirRecordsDrawingFields) {
  RoomInstanceRecord r;
  r.id = 100050;
  r.object = object_;
  r.x = 7;
  r.xScale = 2;
  r.angle = 45;
  r.colour = 0x80FF0000u;
  r.imageIndex = 3;
  r.imageSpeed = 0.5f;
  RoomInstanceRecord plain = r;
  plain.id = 100051;
  plain.xScale = 1;
  plain.angle = 0;
  plain.colour = 0xFFFFFFFFu;
  room_->instanceRecords = {r, plain};
  room_->CreateInstances();
  const CInstance* i = Instance_Find(100050);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->xScale, 2.0f);
  EXPECT_EQ(i->angle, 45.0f);
  EXPECT_EQ(i->blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(i->alpha, 128.0f / 255.0f);
  EXPECT_EQ(i->imageIndex, 3.0f);
  EXPECT_EQ(i->imageSpeed, 0.5f);
  EXPECT_EQ(i->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
  EXPECT_NE(Instance_Find(100051)->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
}

TEST_F(InstanceTest, SaveRecordsRoundTripThroughAByteBuffer) {
  Buffer_Init();
  const int32_t sprite = test::MakeSprite(16, 16, 0, 8, 8);
  Object_Get(object_)->spriteIndex = sprite;
  auto s32At = [](const IBuffer* b, int32_t at) {
    int32_t v;
    memcpy(&v, b->data + at, 4);
    return v;
  };
  auto save = [](CInstance* i) {
    IBuffer* b = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
    EXPECT_TRUE(i->SaveState(*b));
    return b;
  };
  auto load = [](IBuffer* b, bool join) {
    auto* i = new CInstance(0, -1, 0, 0);
    b->position = 0;
    const bool ok = i->LoadState(*b, join);
    return std::make_pair(ok, i);
  };

  CInstance* plain = Command_InstanceCreateDepth(object_, 100, 100, 0);
  plain->SetPosition(50, 60);  // the box is stale when saved
  plain->SetVisible(false);
  IBuffer* b = save(plain);
  EXPECT_EQ(s32At(b, 26 * 4), 42) << "bbox_left, recomputed";
  EXPECT_EQ(s32At(b, 43 * 4), 0) << "no path state: one 0";
  EXPECT_EQ(s32At(b, 45 * 4), 0) << "no variables";
  EXPECT_EQ(b->position, 46 * 4);
  auto [ok, loaded] = load(b, true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(loaded->id, plain->id);
  EXPECT_EQ(loaded->bboxLeft, 42);
  EXPECT_EQ(loaded->bboxBottom, 67);
  EXPECT_EQ(loaded->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "the box stays as loaded";
  EXPECT_EQ(loaded->instanceFlags & INSTANCE_FLAG_VISIBLE, 0u) << "the record's visible bit";
  EXPECT_EQ(Object_Get(object_)->instanceCount, 2);
  Room_FreeInstance(loaded);

  // A time line and variables; the loading instance's on-layer bit stays.
  plain->SetTimelinePosition(3);
  plain->pathSpeed = 2;
  plain->pathScale = 0.5f;
  plain->pathEndAction = 3;
  plain->pathOriginX = 12.5f;
  plain->pathOriginY = -4;
  RValue_SetString(*plain->GetVariableByName("name"), "kept");
  b = save(plain);
  EXPECT_EQ(s32At(b, 43 * 4), 1) << "path state present";
  EXPECT_EQ(s32At(b, (44 + 13 + 1) * 4), 1) << "one variable after 13 path values and the layer";
  auto* onLayer = new CInstance(0, -1, 0, 0);
  onLayer->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
  b->position = 0;
  ASSERT_TRUE(onLayer->LoadState(*b, true));
  EXPECT_NE(onLayer->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_EQ(onLayer->GetTimelinePosition(), 3.0f);
  EXPECT_EQ(onLayer->pathSpeed, 2.0f);
  EXPECT_EQ(onLayer->pathScale, 0.5f);
  EXPECT_EQ(onLayer->pathEndAction, 3);
  EXPECT_EQ(onLayer->pathOriginX, 12.5f);
  EXPECT_EQ(onLayer->pathOriginY, -4.0f);
  EXPECT_STREQ(onLayer->FindVariableByName("name")->str->text, "kept");
  Room_FreeInstance(onLayer);

  // A deactivated record does not join its object's list.
  plain->SetDeactivated(true);
  b = save(plain);
  plain->SetDeactivated(false);
  auto [deactivatedOk, deactivated] = load(b, true);
  ASSERT_TRUE(deactivatedOk);
  EXPECT_EQ(Object_Get(object_)->instanceCount, 1);
  Room_FreeInstance(deactivated);

  // Damaged records fail cleanly: cut short, or a variable count beyond the bytes left.
  b = save(plain);
  const int32_t countAt = (44 + 13 + 1) * 4;
  for (uint32_t count : {0x80000000u, 0x7FFFFFFFu, 2u}) {
    memcpy(b->data + countAt, &count, 4);
    auto [damagedOk, damaged] = load(b, false);
    EXPECT_FALSE(damagedOk) << count;
    Room_FreeInstance(damaged);
  }
  b->size = 100;
  auto [shortOk, cut] = load(b, false);
  EXPECT_FALSE(shortOk);
  Room_FreeInstance(cut);
  Buffer_Shutdown();
  Sprite_FreeAll();
}

// ---------------------------------------------------------------------------
// Life-cycle built-ins

TEST_F(InstanceTest, CopyTakesFieldsAndVariablesWithANewId) {
  CInstance* source = Command_InstanceCreateDepth(object_, 3, 4, 7);
  source->SetHSpeed(2);
  source->SetAlarm(1, 9);
  RValue_SetString(*source->GetVariableByName("name"), "original");
  Log().clear();
  const double withoutCreate = Call("instance_copy", {RValue_Real(0)}, source);
  const double withCreate = Call("instance_copy", {RValue_Real(1)}, source);
  ASSERT_EQ(withoutCreate, 100002);
  ASSERT_EQ(withCreate, 100003);
  const CInstance* copy = Instance_Find(100002);
  EXPECT_EQ(copy->x, 3);
  EXPECT_EQ(copy->depth, 7.0f);
  EXPECT_EQ(copy->hspeed, 2);
  EXPECT_EQ(copy->GetAlarm(1), 9);
  EXPECT_STREQ(const_cast<CInstance*>(copy)->FindVariableByName("name")->str->text, "original");
  EXPECT_EQ(copy->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
  EXPECT_TRUE(TypesOf(100002).empty());
  EXPECT_EQ(TypesOf(100003), (std::vector<int32_t>{EVENT_PRECREATE, EVENT_CREATE}));
  EXPECT_NE(Instance_Find(100003)->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
  EXPECT_EQ(Object_Get(object_)->instanceCount, 3);
  EXPECT_EQ(Call("instance_number", {RValue_Real(object_)}), 3);
}

TEST_F(InstanceTest, ChangeRunsTheEventsAsked) {
  const int32_t other =
      Object("other", {{EVENT_PRECREATE, 0}, {EVENT_CREATE, 0}, {EVENT_DESTROY, 0}});
  struct Case {
    const char* name;
    int32_t into;
    bool struct_target;
    bool perform;
    std::vector<int32_t> events;
    bool changed;
  } cases[] = {
      {"with events",
       other,
       false,
       true,
       {EVENT_DESTROY, EVENT_CLEANUP, EVENT_PRECREATE, EVENT_CREATE},
       true},
      {"without events", other, false, false, {}, true},
      {"missing object", 42, false, true, {}, false},
      {"struct target", other, true, true, {}, false},
  };
  for (const Case& c : cases) {
    CInstance* i = Command_InstanceCreateDepth(object_, 0, 0, 0);
    Log().clear();
    KZObjectBase* s = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    CInstance* self = c.struct_target ? reinterpret_cast<CInstance*>(s) : i;
    const std::string error = test::ErrorOf([&] {
      Call("instance_change", {RValue_Real(c.into), RValue_Real(c.perform)}, self);
    });
    EXPECT_EQ(error, c.into == 42      ? "Asking to change into non-existing object: 42"
                     : c.struct_target ? "not an instance"
                                       : "")
        << c.name;
    EXPECT_EQ(TypesOf(i->id), c.events) << c.name;
    EXPECT_EQ(i->objectIndex, c.changed ? other : object_) << c.name;
    // Counted under the new object at once, though the lists follow at the flush.
    EXPECT_EQ(Call("instance_number", {RValue_Real(other)}), c.changed ? 1 : 0) << c.name;
    EXPECT_EQ(Object_Get(object_)->instanceCount, 1) << c.name;
    Run_ProcessPendingLists();
    EXPECT_EQ(Object_Get(other)->instanceCount, c.changed ? 1 : 0) << c.name;
    // instance_change did not count as a destroy: a later destroy still runs Destroy.
    Log().clear();
    Call("instance_destroy", {}, i);
    EXPECT_EQ(TypesOf(i->id).at(0), EVENT_DESTROY) << c.name;
    room_->RemoveDestroyedInstances();
  }
}

TEST_F(InstanceTest, LayerCreationFindsTheLayerByIdOrName) {
  const int32_t front = Layer_Create(room_.get(), -100, "Front")->id;
  auto create = [this](RValue layer, double object) {
    return Call("instance_create_layer",
                {RValue_Real(1), RValue_Real(2), std::move(layer), RValue_Real(object)});
  };
  ASSERT_EQ(create(RValue_Real(front), object_), 100001);
  EXPECT_EQ(Instance_Find(100001)->depth, -100.0f);
  EXPECT_EQ(Instance_Find(100001)->layer, front);
  EXPECT_EQ(create(RValue_String("front"), object_), 100002);
  EXPECT_EQ(create(RValue_Real(front + 1), object_), -4);
  EXPECT_TRUE(Printed("Specified layer does not exist"));
  EXPECT_EQ(test::ErrorOf([&] { create(RValue_String("nope"), object_); }),
            "instance_create_layer :: specified layer \"nope\" does not exist");
  EXPECT_EQ(test::ErrorOf([&] { create(RValue_Real(front), 999); }),
            "Creating instance for non-existing object: 999");
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(create(RValue_String("nope"), object_), -4);
    EXPECT_EQ(create(RValue_Real(front), 999), -4);
  }
  EXPECT_EQ(room_->activeCount, 2);
}

TEST_F(InstanceTest, QueriesSkipWhatIsNotLive) {
  const int32_t child = Object("child", {}, object_);
  CInstance* a = Command_InstanceCreateDepth(object_, 0, 0, 5);
  CInstance* b = Command_InstanceCreateDepth(child, 0, 0, 1);
  CInstance* c = Command_InstanceCreateDepth(object_, 0, 0, 3);
  struct Case {
    const char* name;
    int32_t target;
    double number;
  } counts[] = {{"all", -3, 3},      {"object and child", object_, 3},
                {"child", child, 1}, {"self", -1, 1},
                {"id", 100002, 1},   {"missing object", 55, 0}};
  for (const Case& k : counts)
    EXPECT_EQ(Call("instance_number", {RValue_Real(k.target)}, a), k.number) << k.name;
  Call("instance_destroy", {RValue_Real(c->id)});
  b->SetDeactivated(true);
  EXPECT_EQ(Call("instance_number", {RValue_Real(object_)}), 1);
  EXPECT_EQ(Call("instance_find", {RValue_Real(object_), RValue_Real(0)}), a->id);
  EXPECT_EQ(Call("instance_find", {RValue_Real(object_), RValue_Real(1)}), -4);
  // instance_id_get walks the room's list whatever the flags: depth 1, 3, 5.
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(0)}), b->id);
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(1)}), c->id);
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(3)}), -4);
  EXPECT_EQ(Call("instance_id_get", {RValue_Real(-1)}), -4);
  b->SetDeactivated(false);
}

TEST_F(InstanceTest, PositionBuiltinsActOnInstancesOverThePoint) {
  const int32_t sprite = test::MakeSprite(10, 10);
  const int32_t other = Object("other", {});
  Object_Get(object_)->spriteIndex = sprite;
  CInstance* near = Command_InstanceCreateDepth(object_, 0, 0, 0);
  CInstance* far = Command_InstanceCreateDepth(object_, 50, 50, 0);
  Call("position_change", {RValue_Real(5), RValue_Real(5), RValue_Real(other), RValue_Real(0)});
  EXPECT_EQ(near->objectIndex, other);
  EXPECT_EQ(far->objectIndex, object_);
  Call("position_destroy", {RValue_Real(55), RValue_Real(52)});
  EXPECT_NE(far->instanceFlags & INSTANCE_FLAG_DELETED, 0u);
  EXPECT_EQ(near->instanceFlags & INSTANCE_FLAG_DELETED, 0u);
  Sprite_FreeAll();
}

TEST_F(InstanceTest, ObjectNamesResolveAsAssetsBeforeConstants) {
  RValue found;
  EXPECT_TRUE(Constant_LookupAssetOrConstant("obj", &found));
  EXPECT_EQ(found.real, object_);
  EXPECT_FALSE(Constant_LookupAssetOrConstant("OBJ", &found));
  EXPECT_EQ(Services_ObjectName(object_), std::string("obj"));
}

}  // namespace

// A run-time room's added records draw their ids from the live-instance counter, so the
// instances made at its start and those made later never share an id.
TEST_F(InstanceTest, AddedInstanceRecordsTakeIdsFromTheLiveCounter) {
  room_->InitNewRoomData();
  Instance_LastId() = 100200;
  EXPECT_EQ(room_->AddInstanceRecord(10.9, -3.7, object_), 100201);
  EXPECT_EQ(room_->AddInstanceRecord(1e300, std::nan(""), object_), 100202);
  const RoomInstanceRecord& r = room_->instanceRecords[0];
  EXPECT_EQ(r.x, 10.0);
  EXPECT_EQ(r.y, -3.0);
  EXPECT_EQ(r.object, object_);
  EXPECT_EQ(r.creationCode, -1);
  EXPECT_EQ(r.xScale, 1.0f);
  EXPECT_EQ(r.colour, 0xFFFFFFFFu);
  EXPECT_EQ(room_->instanceRecords[1].x, double(INT32_MAX));
  EXPECT_EQ(room_->instanceRecords[1].y, 0.0);
  room_->CreateInstances();
  ASSERT_NE(Instance_Find(100201), nullptr);
  EXPECT_EQ(Instance_Find(100201)->x, 10.0f);
  EXPECT_EQ(Command_InstanceCreateDepth(object_, 0, 0, 0)->id, 100203);
}
