// Script access to a playing sequence and the nodes of its evaluated tree: every property read
// and written through the accessor path compiled code takes (variable id and index pair), over
// sequences from the builder evaluated as the per-step update evaluates them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "room/layers.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/text.h"
#include "runtime/function.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "sequence/sequence_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace script_playing_test {

namespace {

using builder::SequenceDef;
using builder::TrackDef;
using seqtest::SequenceFixture;

TrackDef Param(int32_t id, std::vector<float> values) {
  TrackDef t{.model = "GMRealTrack", .name = "p", .sub_type = id};
  builder::SequenceKeyframeDef k{.frame = 0, .length = 100};
  for (size_t c = 0; c < values.size(); ++c)
    k.channels.push_back({.channel = static_cast<int32_t>(c), .value = values[c]});
  t.keys.push_back(k);
  return t;
}
// A real parameter track whose value runs from `from` at frame 0 to `to` at frame 10.
TrackDef Ramp(int32_t id, float from, float to) {
  TrackDef t{.model = "GMRealTrack", .name = "r", .sub_type = id, .interpolation = 1};
  t.keys.push_back({.frame = 0, .length = 1, .channels = {{.channel = 0, .value = from}}});
  t.keys.push_back({.frame = 10, .length = 1, .channels = {{.channel = 0, .value = to}}});
  return t;
}
TrackDef Group(std::vector<TrackDef> children) {
  TrackDef t{.model = "GMGroupTrack", .name = "g"};
  t.tracks.assign(children.rbegin(), children.rend());  // the reader lists them reversed
  return t;
}

class PlayingAccessTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    JS_InstallBaseHooks();
    SequenceScript_Install();
    Room_SetCurrent(nullptr);
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    Layer_FreeRoomLayers(&room_);
    SequenceFixture::TearDown();
    Function_Hooks() = FunctionHooks{};
  }
  static RValue Get(KZObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    RValue_SetUnset(out);
    Variable_GetValueById(object, Variable_FindOrAddSlotId(name), index, &out, false, false);
    return out;
  }
  static void Set(KZObjectBase* object, const char* name, const RValue& value,
                  int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValueById(object, Variable_FindOrAddSlotId(name), index, value);
  }
  static std::vector<double> Reals(const RValue& array) {
    std::vector<double> out;
    for (int32_t i = 0; i < Array_GetLength(array.arr); ++i)
      out.push_back(Array_GetElement(array.arr, i)->real);
    return out;
  }
  static RValue ArrayOfReals(std::vector<double> values) {
    RValue out;
    RValue_SetNewArray(out, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      *Array_GetElement(out.arr, static_cast<int32_t>(i)) = RValue_Real(values[i]);
    return out;
  }
  // Loads the sequences (tracks as given) and plays sequence 0 on a new instance at the head.
  void Play(std::vector<SequenceDef> sequences, float head) {
    for (SequenceDef& s : sequences)
      std::reverse(s.tracks.begin(), s.tracks.end());
    ASSERT_TRUE(LoadSequences(sequences)) << console_.Text();
    inst_ = SequenceManager::CreateInstance();
    inst_->sequence = 0;
    Evaluate(head);
  }
  // One evaluation as the update makes it: the head moved since the last one, or not.
  void Evaluate(float head) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CSequence* seq = SequenceManager::GetSequence(inst_->sequence);
    SequenceStack_Push(seq);
    SequenceManager::EvaluateTracks(nullptr, seq, inst_, world, head, head, 1.0f, false);
    SequenceStack_Pop();
  }
  CSequenceInstance* inst_ = nullptr;
  CRoom room_;
};

TEST_F(PlayingAccessTest, PrototypesOfThePlayingClasses) {
  SequenceDef s;
  s.tracks = {Group({Group({})})};
  Play({s}, 1);
  TrackEvalNode* node = inst_->activeTracks;
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->firstChild, nullptr);
  const struct {
    KZObjectBase* object;
    const char* classText;
    const char* prototype;
  } cases[] = {{inst_, "SequenceInstance", "SequenceInstancePrototype"},
               {node, "SequenceEvalNode", "SequenceEvalNodePrototype"},
               {node->firstChild, "SequenceEvalNode", "SequenceEvalNodePrototype"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(c.object->className, c.classText);
    ASSERT_NE(c.object->prototype, nullptr);
    EXPECT_STREQ(c.object->prototype->className, c.prototype);
  }
  // A child's parent leads back to it through the parent's "activeTracks".
  RValue child;
  child.kind = VALUE_OBJECT;
  child.obj = node->firstChild;
  TextBlock block;
  RValue_ToString(block, child);
  const std::string printed = block.text;
  TextBlock_Free(block);
  EXPECT_NE(printed.find("activeTracks : [ \"Warning: recursive struct found\" ]"),
            std::string::npos)
      << printed;
}

TEST_F(PlayingAccessTest, PlayingSequenceProperties) {
  SequenceDef a{.length = 60};
  a.tracks = {Group({})};
  SequenceDef b{.length = 30};
  Play({a, b}, 2);
  CSequenceBaseTrack* track = SequenceManager::GetSequence(0)->firstTrack;
  RValue trackRef;
  trackRef.kind = VALUE_OBJECT;
  trackRef.obj = track;
  RValue nullRef;
  nullRef.kind = VALUE_OBJECT;
  nullRef.obj = nullptr;
  const double kRead = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    RValue write;  // NaN: read only
    int32_t index;
    double read;
    const char* error;
    const char* console;
  } cases[] = {
      {"headPosition", RValue_Real(12.5), ARRAY_INDEX_NONE, 12.5, "", ""},
      {"headPosition", RValue_Real(-5), ARRAY_INDEX_NONE, 0, "", ""},
      {"headPosition", RValue_Real(1000), ARRAY_INDEX_NONE, 60, "", ""},
      {"headDirection", RValue_Real(-0.1), ARRAY_INDEX_NONE, -1, "", ""},
      {"headDirection", RValue_Real(0), ARRAY_INDEX_NONE, -1, "", ""},
      {"headDirection", RValue_Real(3), ARRAY_INDEX_NONE, 1, "", ""},
      {"speedScale", RValue_Real(0.1), ARRAY_INDEX_NONE, double{0.1f}, "", ""},
      {"volume", RValue_Real(-2), ARRAY_INDEX_NONE, 0, "", ""},
      {"volume", RValue_Real(0.5), ARRAY_INDEX_NONE, 0.5, "", ""},
      {"speedScale", RValue_Real(kRead), 0, double{0.1f},
       "trying to index a property which is not an array", ""},
      {"paused", RValue_Real(kRead), ARRAY_INDEX_NONE, 0, "", ""},
      {"finished", RValue_Real(kRead), ARRAY_INDEX_NONE, 0, "", ""},
      {"elementID", RValue_Real(kRead), ARRAY_INDEX_NONE, -1, "", ""},  // no room
      {"async_load", RValue_Real(kRead), ARRAY_INDEX_NONE, -1, "", ""},
      {"event_data", RValue_Real(kRead), ARRAY_INDEX_NONE, -1, "", ""},
  };
  for (const auto& c : cases) {
    console_.text.clear();
    const std::string what = std::string(c.name) + " " + std::to_string(c.write.real);
    const std::string error = test::ErrorOf([&] {
      if (!std::isnan(c.write.real)) {
        Set(inst_, c.name, c.write, c.index);
      } else if (c.index != ARRAY_INDEX_NONE) {
        Get(inst_, c.name, c.index);
      }
    });
    EXPECT_EQ(error, c.error) << what;
    EXPECT_EQ(console_.Text(), c.console) << what;
    const RValue read = Get(inst_, c.name);
    ASSERT_EQ(read.Kind(), static_cast<uint32_t>(VALUE_REAL)) << what;
    EXPECT_EQ(read.real, c.read) << what;
  }
  // Either head write moves the previous head with it: no keyframe counts as crossed.
  EXPECT_EQ(inst_->previousHeadPosition, 60.0f);

  // "sequence": refused writes print their line and keep the sequence; a good one records it.
  const struct {
    RValue write;
    const char* console;
    int32_t stored;
  } sequences[] = {
      {RValue_Real(5), "sequence property - specified sequence does not exist\n", 0},
      {nullRef, "sequence property - invalid sequence specified\n", 0},
      {trackRef, "sequence property - specified object is not a sequence\n", 0},
      {RValue_Real(1), "setting sequence ID 1!!!\n", 1},
  };
  for (const auto& c : sequences) {
    console_.text.clear();
    Set(inst_, "sequence", c.write);
    EXPECT_EQ(console_.Text(), c.console);
    EXPECT_EQ(inst_->sequence, c.stored);
  }
  EXPECT_EQ(Get(inst_, "sequence").obj, SequenceManager::GetSequence(1));
  inst_->sequence = 9;  // a slot the table does not have reads as the index itself
  EXPECT_EQ(Get(inst_, "sequence").real, 9);
  inst_->sequence = 0;

  // The top-level nodes, one of them, and the bounds message.
  RValue active = Get(inst_, "activeTracks");
  ASSERT_EQ(active.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(Array_GetLength(active.arr), 1);
  EXPECT_EQ(Array_GetElement(active.arr, 0)->obj, inst_->activeTracks);
  active.Free();
  EXPECT_EQ(Get(inst_, "activeTracks", 0).obj, inst_->activeTracks);
  EXPECT_EQ(test::ErrorOf([&] { Get(inst_, "activeTracks", 5); }),
            "trying to access index 5 from an array with 1 elements");
}

TEST_F(PlayingAccessTest, EvaluatedNodeProperties) {
  SequenceDef s;
  TrackDef nest{.model = "GMSequenceTrack", .name = "nest"};
  nest.keys.push_back({.frame = 0, .length = 20, .channels = {{.channel = 0, .sequence = 1}}});
  s.tracks = {Group({Param(14, {10, 20}), Param(15, {2, 3}), Group({})}),
              TrackDef{.model = "GMGraphicTrack", .name = "sprite"}, nest};
  Play({s, SequenceDef{}}, 1);
  TrackEvalNode* node = inst_->activeTracks;
  ASSERT_NE(node, nullptr);
  TrackEvalNode* graphic = node->nextNode;
  ASSERT_NE(graphic, nullptr);
  TrackEvalNode* nested = graphic->nextNode;
  ASSERT_NE(nested, nullptr);

  // Scalars: stored as float32, their override bit, the matrix rebuilt for transform values.
  const struct {
    const char* name;
    double write;
    uint32_t override;
    float matrix12;  // the x translation after the write
  } scalars[] = {
      {"posx", 0.1, 0, 0.1f * 1},       {"scalex", 1, 0, 0.1f},
      {"rotation", 0, 0, 0.1f},         {"xorigin", 4, 0x01, 0.1f - 4},
      {"yorigin", 0, 0x02, 0.1f - 4},   {"posy", 7, 0, 0.1f - 4},
      {"gain", 0.5, 0, 0.1f - 4},       {"width", 9, 0x10, 0.1f - 4},
      {"height", 9, 0x20, 0.1f - 4},    {"imageindex", 2, 0x08, 0.1f - 4},
      {"imagespeed", 3, 0x04, 0.1f - 4}, {"pitch", 2, 0, 0.1f - 4},
      {"falloff", 1, 0, 0.1f - 4},      {"scaley", 1, 0, 0.1f - 4},
  };
  for (const auto& c : scalars) {
    node->overrideBits = 0;
    Set(node, c.name, RValue_Real(c.write));
    EXPECT_EQ(Get(node, c.name).real, static_cast<double>(static_cast<float>(c.write))) << c.name;
    EXPECT_EQ(node->overrideBits, c.override) << c.name;
    EXPECT_FLOAT_EQ(node->matrix[12], c.matrix12) << c.name;
  }
  EXPECT_FLOAT_EQ(node->matrix[13], 7);

  // Track-kind values and links.
  const struct {
    TrackEvalNode* node;
    const char* name;
    double read;
  } kinds[] = {
      {graphic, "instanceID", -4}, {graphic, "spriteIndex", -1}, {node, "spriteIndex", -1},
      {node, "emitterIndex", -1},  {node, "soundIndex", -1},     {node, "sequenceID", -1},
      {node, "sequence", -1},      {node, "parent", -1},          {graphic, "sequence", -1},
      {nested, "sequenceID", 1},   {nested, "instanceID", -4},
  };
  for (const auto& c : kinds) EXPECT_EQ(Get(c.node, c.name).real, c.read) << c.name;
  EXPECT_EQ(Get(nested, "sequence").obj, SequenceManager::GetSequence(1));
  EXPECT_EQ(Get(node, "track").obj, SequenceManager::GetSequence(0)->firstTrack);
  EXPECT_EQ(Get(node, "activeTracks", 0).obj, node->firstChild);
  EXPECT_EQ(Get(node->firstChild, "parent").obj, node);
  EXPECT_EQ(test::ErrorOf([&] { Get(node, "activeTracks", 1); }),
            "trying to access index 1 from an array with 1 elements");
  EXPECT_EQ(test::ErrorOf([&] { Get(node, "posx", 0); }),
            "trying to index a property which is not an array");

  // Colours: a word sets one of the two, read back alpha first; by index in storage order.
  const float multiply[4] = {node->colorMultiply[0], node->colorMultiply[1],
                             node->colorMultiply[2], node->colorMultiply[3]};
  node->setFlags = 0;
  Set(node, "coloradd", RValue_Real(255));
  EXPECT_EQ(std::vector<float>(node->colorAdd, node->colorAdd + 4),
            (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(std::memcmp(multiply, node->colorMultiply, sizeof multiply), 0);
  EXPECT_EQ(node->setFlags, 0x200u);
  RValue argb = ArrayOfReals({0.5, 1, 0.25, 0});
  Set(node, "colourmultiply", argb);
  EXPECT_EQ(std::vector<float>(node->colorMultiply, node->colorMultiply + 4),
            (std::vector<float>{1, 0.25f, 0, 0.5f}));
  EXPECT_EQ(node->setFlags, 0x100600u);
  RValue read = Get(node, "colormultiply");
  EXPECT_EQ(Reals(read), (std::vector<double>{0.5, 1, 0.25, 0}));
  read.Free();
  EXPECT_EQ(Get(node, "colormultiply", 0).real, 1);
  Set(node, "colouradd", RValue_Real(0.75), 3);
  EXPECT_EQ(node->colorAdd[3], 0.75f);

  // Matrices: whole or by element, both setting their flags; refused writes change nothing.
  node->setFlags = 0;
  RValue sixteen = ArrayOfReals(std::vector<double>(16, 2.0));
  Set(node, "matrix", sixteen);
  EXPECT_EQ(Reals(Get(node, "matrix")), std::vector<double>(16, 2.0));
  EXPECT_EQ(node->setFlags, 0x8c100u);
  Set(node, "matrix", RValue_Real(5), 3);
  EXPECT_EQ(Get(node, "matrix", 3).real, 5);
  RValue fifteen = ArrayOfReals(std::vector<double>(15, 1.0));
  const struct {
    const char* what;
    const char* name;
    RValue value;
    int32_t index;
    bool write;
    const char* error;
  } refused[] = {
      {"15 elements", "matrix", fifteen, ARRAY_INDEX_NONE, true,
       "Invalid array passed to matrix property"},
      {"a number", "matrix", RValue_Real(1), ARRAY_INDEX_NONE, true,
       "Invalid array passed to matrix property"},
      {"element 16", "matrix", RValue_Real(1), 16, true,
       "Trying to access index 16 from an array with 16 elements"},
      {"read 16", "matrix", RValue_Real(1), 16, false,
       "trying to access index 16 from an array with 16 elements"},
      {"16 colours", "coloradd", sixteen, ARRAY_INDEX_NONE, true,
       "Invalid array passed to colorAdd property"},
      {"multiply of 16", "colormultiply", sixteen, ARRAY_INDEX_NONE, true,
       "Invalid array passed to colorMultiply property"},
      {"colour 4", "colormultiply", RValue_Real(1), 4, true,
       "Trying to access index 4 from an array with 4 elements"},
      {"read colour -1", "coloradd", RValue_Real(1), -1, false,
       "trying to access index -1 from an array with 4 elements"},
  };
  float matrix[16];
  std::memcpy(matrix, node->matrix, sizeof matrix);
  float colours[8];
  std::memcpy(colours, node->colorMultiply, 16);
  std::memcpy(colours + 4, node->colorAdd, 16);
  for (const auto& c : refused) {
    const std::string error = test::ErrorOf([&] {
      if (c.write) {
        Set(node, c.name, c.value, c.index);
      } else {
        Get(node, c.name, c.index);
      }
    });
    EXPECT_EQ(error, c.error) << c.what;
  }
  EXPECT_EQ(std::memcmp(matrix, node->matrix, sizeof matrix), 0);
  EXPECT_EQ(std::memcmp(colours, node->colorMultiply, 16), 0);
  EXPECT_EQ(std::memcmp(colours + 4, node->colorAdd, 16), 0);
  // A transform value written after the matrix rebuilds it from the node's values.
  Set(node, "posx", RValue_Real(1));
  EXPECT_FLOAT_EQ(node->matrix[0], 1);
  EXPECT_FLOAT_EQ(node->matrix[12], 1 - 4);
  argb.Free();
  sixteen.Free();
  fifteen.Free();
}

// A write lasts while the head stands still and gives way to the next evaluation.
TEST_F(PlayingAccessTest, NodeWritesLastUntilTheNextEvaluation) {
  SequenceDef s;
  s.tracks = {Group({Ramp(14, 0, 10)})};
  Play({s}, 2);
  TrackEvalNode* node = inst_->activeTracks;
  EXPECT_FLOAT_EQ(node->posx, 2);
  Set(node, "xorigin", RValue_Real(30));
  Set(node, "posx", RValue_Real(50));
  Evaluate(2);  // a paused step: the head did not move
  EXPECT_EQ(node->xorigin, 30.0f);
  EXPECT_EQ(node->posx, 50.0f);
  EXPECT_EQ(node->overrideBits & 0x01, 0x01u);
  Evaluate(3);
  EXPECT_EQ(node->xorigin, 0.0f);
  EXPECT_FLOAT_EQ(node->posx, 3);
  EXPECT_EQ(node->overrideBits & 0x01, 0u);
}

// "elementID" looks the instance up in the current room's layers and caches what it found.
TEST_F(PlayingAccessTest, ElementIdFindsThePlayingElement) {
  SequenceDef s;
  Play({s}, 0);
  CLayer* first = Layer_Create(&room_, 0, "a");
  CLayer* second = Layer_Create(&room_, 10, "b");
  auto* other = new CLayerSequenceElement();
  other->instanceId = inst_->index + 1;
  Layer_AddElement(&room_, first, other, false);
  auto* playing = new CLayerSequenceElement();
  playing->instanceId = inst_->index;
  const int32_t id = Layer_AddElement(&room_, second, playing, false);
  EXPECT_EQ(Get(inst_, "elementID").real, -1);  // no current room
  Room_SetCurrent(&room_);
  EXPECT_EQ(Get(inst_, "elementID").real, id);
  EXPECT_EQ(inst_->elementID, id);
  // A cached id that names an element playing another instance is searched again.
  inst_->elementID = other->id;
  EXPECT_EQ(Get(inst_, "elementID").real, id);
  Layer_RemoveElement(&room_, second, playing, false);
  EXPECT_EQ(Get(inst_, "elementID").real, -1);
  EXPECT_EQ(inst_->elementID, -1);
}

// A broadcast reaches the room's running sequences with its map as the instance's async_load.
double g_seenAsyncLoad = -2;
std::string g_seenMessage;
RValue* RecordAsyncLoad(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  RValue handle;
  RValue_SetUnset(handle);
  Variable_GetValueById(reinterpret_cast<KZObjectBase*>(self),
                        Variable_FindOrAddSlotId("async_load"), ARRAY_INDEX_NONE, &handle, false,
                        false);
  g_seenAsyncLoad = handle.real;
  if (CDS_Map* map = DsMap_Get(static_cast<int32_t>(handle.real))) {
    RValue key;
    RValue_SetString(key, "message");
    if (const MapEntry* e = map->Find(key); e != nullptr && e->value.Kind() == VALUE_STRING)
      g_seenMessage = RValue_GetCString(e->value);
    key.Free();
  }
  return result;
}

TEST_F(PlayingAccessTest, BroadcastMessageSeesItsMapAsAsyncLoad) {
  SequenceDef s;
  Play({s}, 0);
  static int32_t s_instance;
  s_instance = inst_->index;
  static SequenceElementView s_view;
  s_view = SequenceElementView{.id = 3, .instanceIndex = s_instance};
  SequenceSeams& seams = Sequence_Seams();
  seams.roomElementIds = [](void*) { return std::vector<int32_t>{3}; };
  seams.findElement = [](int32_t id) { return id == 3 ? &s_view : nullptr; };
  Room_SetCurrent(&room_);
  RValue method;
  RValue_MakeMethod(method, RecordAsyncLoad, nullptr);
  Set(SequenceManager::GetSequence(0), "event_broadcast_message", method);
  method.Free();
  CTrackKeyBase* key = TrackKey_New(KeyKind::kMessage);
  key->events = {"hello"};
  CKeyFrameStore* store = SequenceManager::GetSequence(0)->messageEventKeyframes;
  ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, {{0, key}}));
  SeqMessageQueue_Push(store->keys[0], 3);
  g_seenAsyncLoad = -2;
  Sequence_PostMessageEvents();
  EXPECT_GE(g_seenAsyncLoad, 0);
  EXPECT_EQ(g_seenMessage, "hello");
  EXPECT_EQ(DS_AsyncLoadHandle(), -1);
}

// An event method runs with the playing instance as self even when a script bound it to
// something else: the binding is cleared before the call, as the design has it.
KZObjectBase* g_seenSelf = nullptr;
RValue* RecordSelf(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  g_seenSelf = reinterpret_cast<KZObjectBase*>(self);
  return result;
}

TEST_F(PlayingAccessTest, EventMethodsRunWithThePlayingInstanceAsSelf) {
  SequenceDef s;
  Play({s}, 0);
  RValue bound;
  RValue_NewStruct(bound);
  GC_AddRoot(bound.obj);
  RValue method;
  RValue_MakeMethod(method, RecordSelf, bound.obj);
  Set(SequenceManager::GetSequence(0), "event_step", method);
  for (int call = 0; call < 2; ++call) {
    g_seenSelf = nullptr;
    SequenceManager::PerformEvent(inst_, 3, 0);
    EXPECT_EQ(g_seenSelf, inst_) << call;
  }
  EXPECT_NE(static_cast<CScriptRef*>(method.obj)->boundSelf.Kind(), VALUE_OBJECT);
  method.Free();
  GC_RemoveRoot(bound.obj);
}

}  // namespace

}  // namespace script_playing_test
