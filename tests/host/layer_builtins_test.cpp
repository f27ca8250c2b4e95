// Layer, background and sprite element built-ins through the layer registration list, in a
// running room with the real collector.
#include "room/layer_builtins.h"

#include <gtest/gtest.h>

#include <cstring>

#include "event_fixture.h"
#include "layer_check.h"
#include "room/instance_lists.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "sprite/sprite.h"
#include "support/capture_console.h"

namespace {

class LayerBuiltinsTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Layer_ResetGlobals();
    Room_SetGameHasLayers(true);
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    Layer_Hooks() = LayerHooks{};
    Room_SetGameHasLayers(false);
    Room_ActivationChangeList().clear();
    EventTest::TearDown();
  }
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t count = 0;
    const BuiltinListEntry* rows = Layer_BuiltinList(&count);
    for (int32_t i = 0; i < count; ++i) {
      if (strcmp(rows[i].name, name) != 0) continue;
      RValue result;
      rows[i].routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
      EXPECT_TRUE(hosttest::LayersHold(room_.get())) << name;
      return result;
    }
    ADD_FAILURE() << "no built-in " << name;
    return RValue();
  }
  double Real(const char* name, std::vector<RValue> args) {
    return RValue_ToReal(Call(name, std::move(args)));
  }
  std::vector<double> Reals(const RValue& array) {
    std::vector<double> out;
    if (array.Kind() != VALUE_ARRAY) return {-999};
    for (int32_t k = 0; k < array.arr->length; ++k)
      out.push_back(RValue_ToReal(*Array_GetElement(array.arr, k)));
    return out;
  }
  std::string Printed() {
    std::string text = console_.Text();
    console_.text.clear();
    return text;
  }
  static RValue R(double v) { return RValue_Real(v); }
  static RValue S(const char* text) { return RValue_String(text); }

  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(LayerBuiltinsTest, FindingMakingAndListingLayers) {
  Layer_SetHighestLayerId(2);
  CLayer* three = Layer_Create(room_.get(), 10, "Ground");  // id 3
  ASSERT_EQ(three->id, 3);
  CLayer* five = Layer_Create(room_.get(), 10, "5");
  Layer_CreateAutomatic(room_.get(), 10);
  Layer_SetHighestLayerId(25);

  EXPECT_EQ(Real("layer_create", {R(100)}), 26);
  EXPECT_EQ(Real("layer_get_id", {S("_LAYER_1A")}), 26) << "named in hexadecimal, any case";
  EXPECT_EQ(RValue_StringOrEmpty(Call("layer_get_name", {R(26)})), std::string("_layer_1a"));
  EXPECT_EQ(Real("layer_create", {R(-5), S("Sky")}), 27);
  EXPECT_EQ(Real("layer_get_depth", {S("sky")}), -5);

  struct Case {
    const char* name;
    RValue arg;
    double expected;
  } cases[] = {
      {"layer_get_depth", R(3.9), 10},  // 3.9 names layer 3
      {"layer_get_id", S("GROUND"), 3},
      {"layer_get_id", R(5), double(five->id)},  // the name "5"
      {"layer_get_id", S("none"), -1},
      {"layer_exists", R(3), 1},
      {"layer_exists", R(4000), 0},
      {"layer_get_visible", R(4000), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Real(c.name, {c.arg}), c.expected) << c.name << " " << RValue_ToReal(c.arg);
  EXPECT_EQ(Printed(), "layer_get_visible() - could not find specified layer in current room\n");

  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(10)})),
            (std::vector<double>{3, double(five->id)}))
      << "the automatic layer at that depth is left out";
  EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(77)})), std::vector<double>{-1});
  EXPECT_EQ(Reals(Call("layer_get_all", {})).size(), 4u);

  Call("layer_force_draw_depth", {R(1), R(20000)});
  EXPECT_EQ(Real("layer_get_forced_depth", {}), 16000);
  EXPECT_EQ(Real("layer_is_draw_depth_forced", {}), 1);
  Call("layer_force_draw_depth", {R(0), R(-20000)});
  EXPECT_EQ(Real("layer_get_forced_depth", {}), -16000);

  EXPECT_EQ(test::ErrorOf([&] { Call("layer_shader", {R(3)}); }),
            "layer_shader() - wrong number of arguments");
  EXPECT_EQ(test::ErrorOf([&] { Call("layer_script_begin", {R(3), S("scr")}); }),
            "layer_script_begin :: invalid script reference");
  EXPECT_EQ(test::ErrorOf([&] { Call("layer_get_all", {R(1)}); }),
            "layer_get_all() - doesn't take any arguments");

  Call("layer_destroy", {R(3)});
  EXPECT_EQ(Real("layer_exists", {R(3)}), 0);
}

TEST_F(LayerBuiltinsTest, InstancesOnLayers) {
  const int32_t parent = Object("parent", {});
  const int32_t child = Object("child", {}, parent);
  const int32_t other = Object("other", {});
  CLayer* a = Layer_Create(room_.get(), 0, "A");
  CLayer* b = Layer_Create(room_.get(), 5, "B");
  CInstance* kid = Make(child);
  CInstance* stranger = Make(other);
  Layer_AddInstanceToLayer(room_.get(), a, kid);
  Layer_AddInstanceToLayer(room_.get(), b, stranger);

  EXPECT_EQ(Real("layer_has_instance", {R(a->id), R(parent)}), 1) << "a child's instance";
  EXPECT_EQ(Real("layer_has_instance", {R(a->id), R(other)}), -1);
  EXPECT_EQ(Real("layer_has_instance", {R(a->id), R(stranger->id)}), -1) << "on layer B";
  EXPECT_EQ(Real("layer_has_instance", {R(b->id), R(stranger->id)}), 1);

  // layer_depth moves the layer and queues its instances' depth change.
  std::vector<CInstance*> queued;
  static std::vector<CInstance*>* sink = nullptr;
  sink = &queued;
  Instance_ListHooks().queueDepthChange = [](CInstance* i) { sink->push_back(i); };
  Call("layer_depth", {R(a->id), R(0)});
  EXPECT_TRUE(queued.empty()) << "the same depth changes nothing";
  Call("layer_depth", {R(a->id), R(50)});
  EXPECT_EQ(queued, std::vector<CInstance*>{kid});
  EXPECT_EQ(kid->depth, 50.0f);
  EXPECT_EQ(room_->layerData.last, a);
  Instance_ListHooks().queueDepthChange = nullptr;

  // Deactivation walks from the front and stops at an instance already deactivated.
  CInstance* second = Make(child);
  Layer_AddInstanceToLayer(room_.get(), a, second);
  Call("instance_deactivate_layer", {R(a->id)});
  EXPECT_EQ(Room_ActivationChangeList().size(), 2u);
  EXPECT_NE(kid->instanceFlags & INSTANCE_FLAG_DEACTIVATED, 0u);
  room_->ApplyActivation();
  Room_ActivationChangeList().clear();
  Call("instance_deactivate_layer", {R(a->id)});
  EXPECT_TRUE(Room_ActivationChangeList().empty());
  Call("instance_activate_layer", {R(a->id)});
  EXPECT_EQ(Room_ActivationChangeList().size(), 2u);
  room_->ApplyActivation();
  Room_ActivationChangeList().clear();

  Call("layer_destroy_instances", {R(a->id)});
  EXPECT_NE(kid->instanceFlags & INSTANCE_FLAG_DELETED, 0u);
  EXPECT_NE(second->instanceFlags & INSTANCE_FLAG_DELETED, 0u);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(Real("layer_instance_get_instance",
                 {R(room_->layerData.instanceElementMap.Find(stranger->id)->id)}),
            stranger->id);
}

// A room that is not running takes an element naming the instance; the instance joins that
// layer when the room runs.
TEST_F(LayerBuiltinsTest, TargetRoomTakesElementsUntilItStarts) {
  static CRoom* other = nullptr;
  auto target = std::make_unique<CRoom>();
  other = target.get();
  Layer_Hooks().roomByIndex = [](int32_t index) { return index == 4 ? other : nullptr; };
  CLayer* there = Layer_Create(other, 0, "There");
  CLayer* here = Layer_Create(room_.get(), 0, "Here");
  const int32_t object = Object("thing", {});
  CInstance* thing = Make(object);
  Layer_AddInstanceToLayer(room_.get(), here, thing);

  Call("layer_set_target_room", {R(4)});
  EXPECT_EQ(Real("layer_get_target_room", {}), 4);
  Call("layer_add_instance", {R(there->id), R(thing->id)});
  EXPECT_EQ(Layer_GetInstanceLayerId(other, thing->id), there->id);
  EXPECT_EQ(thing->layer, here->id) << "the instance stays where it is";
  Layer_Create(other, 0, "Decor");
  const double sprite = Real("layer_sprite_create", {S("decor"), R(1), R(2), R(0)});
  EXPECT_EQ(Real("layer_sprite_get_x", {R(sprite)}), 1) << "found while the room is the target";
  Call("layer_reset_target_room", {});
  EXPECT_EQ(Real("layer_sprite_get_x", {R(sprite)}), 0);

  // The room starts: the instance moves over and joins the element waiting for it.
  Layer_RemoveInstance(room_.get(), thing);
  room_->DetachInstance(thing);
  Room_SetCurrent(other);
  Room_EnterInstance(other, thing);
  Layer_CreateRoomElements(other);
  EXPECT_EQ(thing->layer, there->id);
  EXPECT_TRUE(hosttest::LayersHold(other));
  other->FreeActiveInstances();
  Room_SetCurrent(room_.get());
}

TEST_F(LayerBuiltinsTest, MethodBeginScriptLivesWhileItsLayerDoes) {
  // Full collections run only with a window.
  g_RunnerSettings.headless = false;
  GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
    out[0] = GC_GetRootContainer();
    return int32_t{1};
  });
  CLayer* layer = Layer_Create(room_.get(), 0, "Scripted");
  CWeakRef* watch = nullptr;
  {
    RValue method;
    RValue_MakeMethod(method, nullptr, nullptr);
    watch = WeakRef_New(method.obj);
    GC_AddRoot(watch);
    Call("layer_script_begin", {R(layer->id), method});
    RValue back = Call("layer_get_script_begin", {R(layer->id)});
    EXPECT_EQ(back.obj, method.obj);
  }
  ASSERT_NE(layer->proxy, nullptr);
  EXPECT_EQ(layer->proxy->type, OBJECT_CONTAINER);
  EXPECT_TRUE(layer->HasBeginScript());
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_NE(watch->target, nullptr) << "held only by the layer";
  Call("layer_destroy", {R(layer->id)});
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_EQ(watch->target, nullptr);
  GC_SetCallbackRootsSource(nullptr);
  g_RunnerSettings.headless = true;
}

TEST_F(LayerBuiltinsTest, BackgroundAndSpriteElements) {
  CLayer* layer = Layer_Create(room_.get(), 0, "Back");
  const RValue l = R(layer->id);
  const double bg = Real("layer_background_create", {l, R(2)});
  const double sp = Real("layer_sprite_create", {l, R(5), R(6), R(1)});
  ASSERT_GE(bg, 0);
  ASSERT_GE(sp, 0);
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"layer_background_get_blend", {bg}, -1},
      {"layer_sprite_get_blend", {sp}, 4294967295.0},
      {"layer_background_get_speed", {bg}, 1},
      {"layer_background_get_sprite", {bg}, 2},
      {"layer_background_get_visible", {999}, 1},  // a missing element
      {"layer_background_get_index", {sp}, -1},    // a sprite is no background
      {"layer_sprite_get_xscale", {999}, 1},
      {"layer_sprite_index", {999, 2}, 0},
      {"layer_sprite_index", {sp, 2}, 0},
      {"layer_background_exists", {double(layer->id), sp}, 0},
      {"layer_background_exists", {double(layer->id), bg}, 1},
      {"layer_sprite_exists", {double(layer->id), sp}, 1},
      {"layer_background_get_id", {double(layer->id)}, -1},  // its name is not the layer's
      {"layer_get_element_type", {sp}, 4},
      {"layer_get_element_layer", {bg}, double(layer->id)},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args)
      args.push_back(R(a));
    EXPECT_EQ(Real(c.name, args), c.expected) << c.name << " " << c.args[0];
  }
  EXPECT_EQ(Real("layer_sprite_get_index", {R(sp)}), 2);
  Call("layer_background_blend", {R(bg), R(255)});
  EXPECT_EQ(Real("layer_background_get_blend", {R(bg)}), 255);
  Call("layer_background_htiled", {R(bg), R(1)});
  EXPECT_EQ(Real("layer_background_get_htiled", {R(bg)}), 1);
  EXPECT_EQ(test::ErrorOf([&] { Call("layer_background_create", {R(999), R(0)}); }),
            "layer_background_create() - could not find specified layer in current room");
  // Each new element goes in front of the layer's other non-instance elements.
  EXPECT_EQ(Reals(Call("layer_get_all_elements", {l})), (std::vector<double>{sp, bg}));

  // Destroying the last element of an automatic layer takes the layer with it.
  CLayer* automatic = Layer_CreateAutomatic(room_.get(), 40);
  const int32_t autoId = automatic->id;
  const double lone = Real("layer_background_create", {R(autoId), R(0)});
  Call("layer_background_destroy", {R(lone)});
  EXPECT_EQ(Layer_FindLayerById(room_.get(), autoId), nullptr);
  Call("layer_sprite_destroy", {R(sp)});
  EXPECT_EQ(Real("layer_sprite_exists", {l, R(sp)}), 0);
  EXPECT_NE(Layer_FindLayerById(room_.get(), layer->id), nullptr) << "a named layer stays";
}

TEST_F(LayerBuiltinsTest, BackgroundsAnimateAndWrapOnce) {
  const int32_t sprite = Sprite_CreateFromSurface();
  Sprite_Get(sprite)->frameCount = 4;
  CLayer* layer = Layer_Create(room_.get(), 0, "Anim");
  layer->hspeed = 2;
  struct Case {
    float index, speed;
    int32_t speedType;
    float expected;
  } cases[] = {
      {3, 1.5f, 1, 0.5f}, {3, 9, 1, 8},  // wrapped only once
      {0, -1, 1, 3},      {1, 30, 0, 2},  // per second at 30 frames a second
  };
  for (const Case& c : cases) {
    const double bg = Real("layer_background_create", {R(layer->id), R(sprite)});
    auto* e = static_cast<CLayerBackgroundElement*>(Layer_FindElementById(room_.get(), int32_t(bg)));
    e->background->imageIndex = c.index;
    e->background->imageSpeed = c.speed;
    e->background->speedType = c.speedType;
    room_->UpdateLayerAnimation(30);
    EXPECT_EQ(Real("layer_background_get_index", {R(bg)}), c.expected) << c.index << " " << c.speed;
    Call("layer_background_destroy", {R(bg)});
  }
  EXPECT_EQ(layer->x, 8) << "the layer scrolled once per step";
  Sprite_FreeAll();
}

// A tile map's animation frame moves on by 1,000,000 / (the set's frame time) / fps a step and
// wraps into the set's frame count; a set without a frame time, or no rate, holds it.
TEST_F(LayerBuiltinsTest, TileMapsAnimateByTheirSetsFrameTime) {
  LayerHooks saved = Layer_Hooks();
  Layer_Hooks().tileSet = [](int32_t index, TileSetInfo* out) {
    if (index < 0 || index > 1) return false;
    out->frameCount = 2;
    out->frameTime = index == 0 ? 100000 : 0;  // set 0: ten frames a second
    return true;
  };
  CLayer* layer = Layer_Create(room_.get(), 0, "Tiles");
  struct Case {
    int32_t tileset;
    double fps;
    int32_t steps;
    float frame;
  } cases[] = {{0, 20, 1, 0.5f}, {0, 20, 2, 1.0f}, {0, 20, 5, 0.5f}, {0, 10, 2, 0.0f},
               {1, 20, 3, 0.0f}, {0, 0, 3, 0.0f},  {2, 20, 3, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tileset << " " << c.fps << " " << c.steps);
    const double map = Real("layer_tilemap_create", {R(layer->id), R(0), R(0), R(c.tileset), R(2), R(2)});
    auto* e = static_cast<CLayerTilemapElement*>(Layer_FindElementById(room_.get(), int32_t(map)));
    ASSERT_NE(e, nullptr);
    for (int32_t i = 0; i < c.steps; ++i)
      room_->UpdateLayerAnimation(c.fps);
    EXPECT_FLOAT_EQ(e->frame, c.frame);
    Call("layer_tilemap_destroy", {R(map)});
  }
  Layer_Hooks() = saved;
}

// A stand-in sequence manager behind the sequence hooks: sequence 0 is 60 frames long.
struct FakeSequences {
  static inline std::vector<LayerSequenceState> playing;
  static inline std::vector<std::pair<int32_t, int32_t>> events;
};

TEST_F(LayerBuiltinsTest, SequenceElementsOverTheSequenceSeam) {
  FakeSequences::playing.clear();
  FakeSequences::events.clear();
  LayerSequenceHooks& h = Layer_SequenceHooks();
  h.instance = [](int32_t id) -> LayerSequenceState* {
    return id >= 0 && id < int32_t(FakeSequences::playing.size()) ? &FakeSequences::playing[id]
                                                                   : nullptr;
  };
  h.length = [](int32_t sequence, float* frames) {
    *frames = 60;
    return sequence == 0;
  };
  h.fromValue = [](const RValue& v) { return RValue_ToReal(v) == 0 ? 0 : -1; };
  h.performEvent = [](int32_t id, int32_t type, int32_t) {
    FakeSequences::events.push_back({id, type});
  };
  Layer_Hooks().createSequenceInstance = [](CLayerSequenceElement* e) {
    LayerSequenceState s;
    s.sequence = e->sequence;
    FakeSequences::playing.push_back(s);
    return int32_t(FakeSequences::playing.size()) - 1;
  };

  CLayer* layer = Layer_Create(room_.get(), 0, "Seq");
  const RValue l = R(layer->id);
  const double el = Real("layer_sequence_create", {l, R(4), R(5), R(0)});
  ASSERT_GE(el, 0);
  LayerSequenceState& s = FakeSequences::playing.at(0);
  struct Case {
    const char* set;
    double value;
    const char* get;
    double expected;
  } cases[] = {
      {"layer_sequence_headpos", 1000, "layer_sequence_get_headpos", 60},
      {"layer_sequence_headpos", -5, "layer_sequence_get_headpos", 0},
      {"layer_sequence_headdir", -3, "layer_sequence_get_headdir", -1},
      {"layer_sequence_headdir", 0, "layer_sequence_get_headdir", -1},  // 0 leaves it
      {"layer_sequence_speedscale", -2, "layer_sequence_get_speedscale", -2},
      {"layer_sequence_xscale", 3, "layer_sequence_get_xscale", 3},
  };
  for (const Case& c : cases) {
    Call(c.set, {R(el), R(c.value)});
    EXPECT_EQ(Real(c.get, {R(el)}), c.expected) << c.set << " " << c.value;
  }
  EXPECT_EQ(s.previousHeadPosition, 0);
  EXPECT_EQ(Real("layer_sequence_get_headdir", {R(999)}), 1) << "a missing element";
  EXPECT_EQ(Real("layer_sequence_get_length", {R(el)}), 60);

  // A finished sequence playing backwards restarts at its last frame; forwards at 0.
  s.finished = true;
  s.paused = true;
  Call("layer_sequence_play", {R(el)});
  EXPECT_EQ(s.headPosition, 59);
  EXPECT_FALSE(s.finished);
  EXPECT_FALSE(s.paused);
  s.finished = true;
  s.headDirection = 1;
  Call("layer_sequence_play", {R(el)});
  EXPECT_EQ(s.headPosition, 0);

  const double sprite = Real("layer_sprite_create", {l, R(0), R(0), R(0)});
  Call("layer_sequence_x", {R(sprite), R(10)});
  EXPECT_EQ(Printed(), "layer_sequence_x() - invalid sequence element specified");
  EXPECT_EQ(Real("layer_sprite_get_x", {R(sprite)}), 0);

  EXPECT_TRUE(RValue_ToBool(Call("sequence_instance_exists", {R(0)})));
  Call("layer_sequence_destroy", {R(el)});
  EXPECT_EQ(FakeSequences::events, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_FALSE(RValue_ToBool(Call("sequence_instance_exists", {R(0)})));
  EXPECT_EQ(Real("layer_sequence_exists", {l, R(el)}), 0);

  // In a room that is not running the element waits for its instance.
  static CRoom* other = nullptr;
  auto target = std::make_unique<CRoom>();
  other = target.get();
  Layer_Hooks().roomByIndex = [](int32_t index) { return index == 1 ? other : nullptr; };
  Layer_Create(other, 0, "Later");
  Call("layer_set_target_room", {R(1)});
  const double waiting = Real("layer_sequence_create", {S("later"), R(0), R(0), R(0)});
  EXPECT_GE(waiting, 0);
  EXPECT_EQ(Real("layer_sequence_get_headpos", {R(waiting)}), -1);
  Room_SetCurrent(other);
  Layer_CreateRoomElements(other);
  EXPECT_EQ(Real("layer_sequence_get_headpos", {R(waiting)}), 0);
  Call("layer_reset_target_room", {});
  Room_SetCurrent(room_.get());
  h = LayerSequenceHooks{};
}

}  // namespace
