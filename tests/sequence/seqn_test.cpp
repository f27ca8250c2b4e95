// The SEQN reader over files from the project's builder: records, track order, alignment,
// curves, event functions and moments, links, and the refusals of bad data.
#include <cmath>
#include <limits>

#include "runtime/builtins.h"
#include "runtime/function.h"
#include "sequence/sequence_fixture.h"
#include "sprite/sprite.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace seqn_test {

namespace {

using builder::SequenceDef;
using builder::TrackDef;
using seqtest::SequenceFixture;

std::vector<std::string> g_calls;

void F_SeqTestFn(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  g_calls.push_back("fn");
  result.Free();
}

TrackDef Graphic(const char* name, std::vector<float> frames, int32_t sprite = 7) {
  TrackDef t{.model = "GMGraphicTrack", .name = name};
  for (float f : frames)
    t.keys.push_back({.frame = f, .length = 1, .channels = {{.channel = 0, .sprite = sprite}}});
  return t;
}

std::vector<std::string> Names(CSequenceBaseTrack* first) {
  std::vector<std::string> out;
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next)
    out.push_back(t->name);
  return out;
}

class SeqnTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    Function_Math_Register();  // "method"
    Function_Register("seq_test_fn", F_SeqTestFn, 0);
    g_calls.clear();
  }
  void TearDown() override {
    SequenceFixture::TearDown();
    Function_FreeAll();
  }
};

TEST_F(SeqnTest, RecordsReadAsTheBuilderWroteThem) {
  // N = 2 with the first slot empty; origins, message lengths, track and sub-track order.
  SequenceDef s{.name = "intro", .loopmode = 1, .speed = 60.0f, .speed_type = 1, .length = 90,
                .xorigin = 12, .yorigin = -3, .volume = 0.5f};
  s.messages.push_back({.frame = 4, .length = 5, .channels = {{0, {"hello", std::nullopt}}}});
  TrackDef group{.model = "GMGroupTrack", .name = "group"};
  group.tracks = {Graphic("a", {0}), Graphic("b", {0}), Graphic("c", {0})};
  s.tracks = {Graphic("first", {0}), Graphic("second", {0}), group};
  ASSERT_TRUE(LoadSequences({{.empty = true}, s})) << console_.Text();

  CSequence* empty = SequenceManager::GetSequence(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->fromDataFile);
  EXPECT_EQ(empty->firstTrack, nullptr);
  EXPECT_EQ(empty->playbackSpeed, 30.0f);
  CSequence* seq = SequenceManager::GetSequence(1);
  ASSERT_NE(seq, nullptr);
  EXPECT_TRUE(seq->fromDataFile);
  EXPECT_EQ(seq->index, 1);
  EXPECT_EQ(seq->name, "intro");
  EXPECT_EQ(seq->loopmode, 1);
  EXPECT_EQ(seq->playbackSpeed, 60.0f);
  EXPECT_EQ(seq->playbackSpeedType, 1);
  EXPECT_EQ(seq->xorigin, 12.0f);
  EXPECT_EQ(seq->yorigin, -3.0f);
  EXPECT_EQ(seq->volume, 0.5f);
  ASSERT_EQ(seq->messageEventKeyframes->count, 1);
  Keyframe* message = seq->messageEventKeyframes->keys[0];
  EXPECT_EQ(message->length, 0.0f);  // the record said 5
  ASSERT_NE(Keyframe_FirstKey(message), nullptr);
  EXPECT_EQ(Keyframe_FirstKey(message)->events, (std::vector<std::string>{"hello", ""}));
  EXPECT_EQ(Names(seq->firstTrack), (std::vector<std::string>{"group", "second", "first"}));
  EXPECT_EQ(seq->lastTrack->name, "first");
  EXPECT_EQ(Names(seq->firstTrack->firstChild), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(seq->firstTrack->firstChild->parent, seq->firstTrack);
  EXPECT_EQ(Sequence_GetName(1), std::string("intro"));
  EXPECT_EQ(Sequence_GetName(-1), nullptr);
  EXPECT_EQ(Sequence_GetName(0), nullptr);
  EXPECT_EQ(Sequence_FindIndexByName("intro"), 1);
  EXPECT_EQ(Sequence_FindIndexByName("Intro"), -1);
}

TEST_F(SeqnTest, KeyframeBlocksAlignFromTheFileStart) {
  // A 2-byte chunk before SEQN puts every record at 4k + 2; the block after the track header
  // is read from the next multiple of 4.
  builder::GameDataBuilder b;
  SequenceDef s;
  TrackDef real{.model = "GMRealTrack", .name = "position", .sub_type = 14, .interpolation = 1};
  real.keys.push_back({.frame = 3, .length = 2, .channels = {{.channel = 1, .value = 2.5f}}});
  s.tracks = {Graphic("g", {0, 10}, 9), real};
  b.sequences = {s};
  b.SetChunkOrder({{'P', 'A', 'D', '2'}, {'S', 'E', 'Q', 'N'}, {'S', 'T', 'R', 'G'}});
  b.SetRawChunk("PAD2", {0, 0});
  BuildFile(b, "SEQN");
  ASSERT_EQ(chunk_.offset % 4, 2u);
  ASSERT_TRUE(ReadSequences()) << console_.Text();
  CSequence* seq = SequenceManager::GetSequence(0);
  CSequenceBaseTrack* position = seq->firstTrack;
  CSequenceBaseTrack* graphic = position->next;
  ASSERT_EQ(graphic->store->count, 2);
  EXPECT_EQ(Keyframe_FirstKey(graphic->store->keys[1])->spriteIndex, 9);
  EXPECT_EQ(graphic->store->keys[1]->frame, 10.0f);
  EXPECT_EQ(static_cast<CSequenceParameterTrack*>(position)->interpolation, 1);
  ASSERT_EQ(position->store->count, 1);
  EXPECT_EQ(position->store->keys[0]->FindChannel(1)->value, 2.5f);
}

TEST_F(SeqnTest, TrackCurvesEnterTheTableKeyCurvesDoNot) {
  SequenceDef s;
  TrackDef real{.model = "GMRealTrack", .name = "rotation"};
  real.resources.push_back({.curve = Curve(0, 16, {{0, 0}, {1, 1}})});
  real.resources.push_back({.type = "TKOther"});
  builder::CurveDef keyCurve = Curve(0, 16, {{0, 5}, {1, 6}});
  real.keys.push_back({.frame = 0, .channels = {{.channel = 0, .value = 1, .curve = keyCurve},
                                                {.channel = 1, .value = 2}}});
  s.tracks = {real};
  ASSERT_TRUE(LoadSequences({s})) << console_.Text();
  EXPECT_EQ(AnimCurveManager::Curves().used, 1);
  CSequenceBaseTrack* track = SequenceManager::GetSequence(0)->firstTrack;
  ASSERT_EQ(track->ownedCurves.size(), 1u);
  EXPECT_EQ(track->ownedCurves[0]->index, 0);
  CTrackKeyBase* key = track->store->keys[0]->FindChannel(0);
  ASSERT_NE(key->embeddedCurve, nullptr);
  EXPECT_EQ(key->embeddedCurve->index, -1);
  ASSERT_EQ(key->embeddedCurve->channels.size(), 1u);
  EXPECT_EQ(key->embeddedCurve->channels[0]->points[1]->value, 6.0f);
  EXPECT_EQ(track->store->keys[0]->FindChannel(1)->value, 2.0f);  // no curve: next entry follows
}

TEST_F(SeqnTest, PreparedEventFunctionsAndMoments) {
  SequenceDef s;
  s.event_functions = {{3, "seq_test_fn"}, {-1, "seq_test_fn"}, {5, ""}, {4, "no_such_fn"}};
  s.moments.push_back({.frame = 2, .channels = {{0, "seq_test_fn"}, {1, "seq_test_fn"}}});
  ASSERT_TRUE(LoadSequences({s})) << console_.Text();
  CSequence* seq = SequenceManager::GetSequence(0);
  EXPECT_EQ(seq->eventFunctionCount, 3);
  ASSERT_TRUE(Sequence_Prepare());
  EXPECT_EQ(seq->FindVariableByName("event_step")->Kind(), VALUE_OBJECT);
  EXPECT_EQ(seq->FindVariableByName("event_step_begin")->Kind(), VALUE_REAL);
  EXPECT_EQ(seq->FindVariableByName("event_create")->Kind(), VALUE_REAL);
  Keyframe* moment = seq->momentKeyframes->keys[0];
  CTrackKeyBase* first = moment->FindChannel(0);
  CTrackKeyBase* second = moment->FindChannel(1);
  EXPECT_EQ(first->FindVariableByName("event")->Kind(), VALUE_OBJECT);
  EXPECT_TRUE(first->text.empty());
  EXPECT_EQ(second->FindVariableByName("event")->Kind(), VALUE_REAL);
  EXPECT_EQ(second->text, "seq_test_fn");
}

TEST_F(SeqnTest, EventMethodsFollowTheRegistryOfEachLoad) {
  // Each load registers its own built-ins: the "method" built-in may sit at another index in the
  // next game of the same process, and whatever sits at the old index makes no method.
  for (int shift : {0, 3}) {
    SCOPED_TRACE(shift);
    Function_FreeAll();
    for (int k = 0; k < shift; ++k)
      Function_Register("seq_test_filler", F_SeqTestFn, 0);
    Function_Math_Register();
    Function_Register("seq_test_fn", F_SeqTestFn, 0);
    SequenceDef s;
    s.event_functions = {{3, "seq_test_fn"}};
    ASSERT_TRUE(LoadSequences({s})) << console_.Text();
    ASSERT_TRUE(Sequence_Prepare());
    EXPECT_EQ(SequenceManager::GetSequence(0)->FindVariableByName("event_step")->Kind(),
              VALUE_OBJECT);
    EXPECT_TRUE(g_calls.empty());  // the filler was never called in its place
    Sequence_Shutdown();
  }
}

TEST_F(SeqnTest, ModelNamesAndLinks) {
  // Links name tracks by handle from the chunk's start, whatever the counter held before: tracks
  // made earlier (a sprite's sequence) and a second load both move the base.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Track_Create(1);  // an earlier track takes an id
    SequenceDef s;
    TrackDef bools{.model = "XYBoolTrack", .name = "flag"};
    bools.keys.push_back({.frame = 0, .channels = {{.channel = 0, .bool_word = 0x101}}});
    TrackDef linked = Graphic("linked", {5}, 4);
    linked.tags = {{.kind = 0, .linked = 1}, {.kind = 7}, {.kind = 2}};
    s.tracks = {bools, Graphic("source", {0}), linked};
    ASSERT_TRUE(LoadSequences({s})) << console_.Text();
    CSequence* seq = SequenceManager::GetSequence(0);
    CSequenceBaseTrack* link = seq->firstTrack;
    CSequenceBaseTrack* source = link->next;
    CSequenceBaseTrack* flag = source->next;
    EXPECT_EQ(flag->type, 5);
    EXPECT_TRUE(Keyframe_FirstKey(flag->store->keys[0])->boolValue);
    EXPECT_EQ(link->GetLinkedTrack(), source);
    EXPECT_EQ(link->store->count, 0);
    ASSERT_EQ(source->store->count, 2);  // its own key and the linked track's
    EXPECT_EQ(Keyframe_FirstKey(source->store->keys[1])->spriteIndex, 4);
    EXPECT_FALSE(Track_IsEnabled(link));
    EXPECT_TRUE(Track_IsVisible(link));
    Sequence_Shutdown();
  }
}

// A version-2 sprite carries its own sequence after its body: read through the sprite reader's
// hooks, outside the table, with the sprite's origin taken from it and its links counted from
// the record; a bad record refuses the sprite chunk.
TEST_F(SeqnTest, SpritesReadTheirOwnSequences) {
  Sequence_InstallSpriteHooks();
  auto game = [](const SequenceDef& s) {
    builder::GameDataBuilder b;
    builder::SpriteDef sprite{.name = "spr_walk", .origin_x = 1, .origin_y = 1, .extended = true,
                              .record_version = 2};
    sprite.sequence = std::make_shared<SequenceDef>(s);
    b.sprites = {sprite};
    return b;
  };
  auto load = [this](const builder::GameDataBuilder& b, std::string* error) {
    BuildFile(b, "SPRT");
    CSprite::LoadSource source{.data = file_.data(), .size = file_.size(),
                               .chunkBegin = chunk_.offset,
                               .chunkEnd = uint64_t{chunk_.offset} + chunk_.length,
                               .version2 = true};
    return Sprite_Load(source, error);
  };
  SequenceDef s{.name = "spr_walk", .length = 4, .xorigin = 12, .yorigin = 5};
  TrackDef frames{.model = "GMSpriteFramesTrack", .name = "frames"};
  for (int32_t i = 0; i < 4; ++i)
    frames.keys.push_back({.frame = float(i), .channels = {{.channel = 0, .image_index = i}}});
  TrackDef linked{.model = "GMSpriteFramesTrack", .name = "linked"};
  linked.tags = {{.kind = 0, .linked = 0}};
  s.tracks = {frames, linked};
  s.messages.push_back({.frame = 2, .channels = {{0, {"step"}}}});
  Track_Create(1);  // an earlier track moves the counter, not the handles
  std::string error;
  ASSERT_TRUE(load(game(s), &error)) << error;
  CSprite* sprite = Sprite_Get(0);
  ASSERT_TRUE(sprite->HasSequence());
  EXPECT_EQ(sprite->xOrigin, 12);
  EXPECT_EQ(sprite->yOrigin, 5);
  EXPECT_EQ(SequenceManager::Sequences().used, 0) << "outside the table";
  CSequenceBaseTrack* first = sprite->sequence->firstTrack;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, 13);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->GetLinkedTrack(), first->next) << "the tracks read last first";
  EXPECT_EQ(static_cast<CSequenceSpriteFramesTrack*>(first->next)->GetImageIndexAt(2.5f), 2.5f);
  EXPECT_EQ(sprite->sequence->messageEventKeyframes->count, 1);

  // The sequence goes with the sprite, and a bad one refuses the chunk.
  const int32_t live = GC_GetObjectTable().liveCount;
  Sprite_FreeAll();
  GC_FrameStep(4);
  EXPECT_LT(GC_GetObjectTable().liveCount, live);
  s.length = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(load(game(s), &error));
  EXPECT_NE(error.find("length"), std::string::npos) << error;
  Sprite_FreeAll();
  Sprite_SequenceHooks() = {};
}

// Each refusal names the sequence and track; nothing leaks (LeakSanitizer runs at exit).
struct BadCase {
  const char* name;
  void (*shape)(SequenceDef&);
  const char* message;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();

const BadCase kBad[] = {
    {"missing model", [](SequenceDef& s) { s.tracks = {TrackDef{.model = std::nullopt}}; },
     "sequence 0 track 0: model name missing"},
    {"short model", [](SequenceDef& s) { s.tracks = {TrackDef{.model = "G"}}; },
     "model name too short"},
    {"unknown model", [](SequenceDef& s) { s.tracks = {TrackDef{.model = "GMFooTrack"}}; },
     "unknown model name \"GMFooTrack\""},
    {"huge key count",
     [](SequenceDef& s) { s.tracks = {Graphic("g", {0}), TrackDef{.key_count = kHuge}}; },
     "sequence 0 track 1: 2147483647 keyframes run past the chunk"},
    {"NaN frame", [](SequenceDef& s) { s.tracks = {Graphic("g", {kNaN})}; },
     "keyframe frame is not a finite number"},
    {"NaN length",
     [](SequenceDef& s) {
       s.tracks = {Graphic("g", {0})};
       s.tracks[0].keys[0].length = INFINITY;
     },
     "keyframe length is not a finite number"},
    {"NaN speed", [](SequenceDef& s) { s.speed = kNaN; }, "playback speed is not a finite"},
    {"NaN sequence length", [](SequenceDef& s) { s.length = -INFINITY; }, "length is not a finite"},
    {"NaN volume", [](SequenceDef& s) { s.volume = kNaN; }, "volume is not a finite number"},
    {"two keys at a frame", [](SequenceDef& s) { s.tracks = {Graphic("g", {3, 3})}; },
     "sequence 0 track 0: two keyframes at frame 3"},
    {"two moments at a frame",
     [](SequenceDef& s) { s.moments = {{.frame = 1}, {.frame = 1}}; }, "two keyframes at frame 1"},
    {"deep nesting",
     [](SequenceDef& s) {
       TrackDef t{.model = "GMGroupTrack"};
       for (int i = 0; i < 64; ++i) {
         TrackDef outer{.model = "GMGroupTrack"};
         outer.tracks = {t};
         t = outer;
       }
       s.tracks = {t};
     },
     "tracks nest deeper than 64"},
};

class BadSeqnTest : public SeqnTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSeqnTest, RefusedWithItsReason) {
  SequenceDef s;
  GetParam().shape(s);
  EXPECT_FALSE(LoadSequences({s}));
  EXPECT_NE(console_.Text().find("Bad chunk SEQN: "), std::string::npos) << console_.Text();
  EXPECT_NE(console_.Text().find(GetParam().message), std::string::npos) << console_.Text();
}

INSTANTIATE_TEST_SUITE_P(Seqn, BadSeqnTest, ::testing::ValuesIn(kBad),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(SeqnTest, RecordsOutsideTheChunkAndHugeCountsAreRefused) {
  const struct {
    uint32_t at;  // body offset patched
    uint32_t word;
    const char* message;
  } cases[] = {
      {8, 0xFFFFFF00u, "lies outside the chunk"},
      {4, 0x7FFFFFFFu, "sequence offsets do not fit the body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Sequence_Shutdown();
    console_.text.clear();
    BuildFile([] {
      builder::GameDataBuilder b;
      b.sequences = {SequenceDef{}};
      return b;
    }(), "SEQN");
    PatchBody(c.at, c.word);
    EXPECT_FALSE(ReadSequences());
    EXPECT_NE(console_.Text().find(c.message), std::string::npos) << console_.Text();
  }
  // A track count the body cannot hold.
  Sequence_Shutdown();
  SequenceDef s;
  s.tracks = {Graphic("g", {0})};
  BuildFile([&] {
    builder::GameDataBuilder b;
    b.sequences = {s};
    return b;
  }(), "SEQN");
  uint32_t record = 0;
  std::memcpy(&record, &file_[chunk_.offset + 8], 4);
  const uint32_t tracksAt = record - chunk_.offset + 36;  // after M = 0
  PatchBody(tracksAt, kHuge);
  EXPECT_FALSE(ReadSequences());
  EXPECT_NE(console_.Text().find("2147483647 tracks run past the chunk"), std::string::npos)
      << console_.Text();
}

}  // namespace

}  // namespace seqn_test
