// Sprites that carry their own sequence animate instances and sprite elements through it: an
// image index written picks a frame key and moves the head there, each step moves the head and
// reads the image index from the frames track, and crossed messages are queued as sprite events.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "data/buffer_table.h"
#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "runtime/ibuffer.h"
#include "sequence/sequence_fixture.h"
#include "sprite/sprite.h"

namespace {

using builder::SequenceDef;
using builder::TrackDef;
using seqtest::SequenceFixture;

constexpr int32_t kId = 100001;

class SpriteAnimationTest : public SequenceFixture {
 protected:
  void SetUp() override {
    SequenceFixture::SetUp();
    Sequence_InstallSpriteHooks();
  }
  void TearDown() override {
    if (instance_ != nullptr) GCRoots_PopOne();
    Sprite_FreeAll();
    Sprite_SequenceHooks() = {};
    Instance_SequenceHooks() = {};
    Layer_SpriteSequenceStep() = nullptr;
    SequenceFixture::TearDown();
  }

  // Sprite 0 carries a sequence of length 4: two frame keys (image 0 over 0..2, image 1 over
  // 2..4) and messages at 1 and 3; sprite 1 has none.
  void LoadSprites(int32_t loopmode, float speed, int32_t speedType) {
    SequenceDef s{.name = "spr_walk",
                  .loopmode = loopmode,
                  .speed = speed,
                  .speed_type = speedType,
                  .length = 4};
    TrackDef frames{.model = "GMSpriteFramesTrack", .name = "frames"};
    for (int32_t i = 0; i < 2; ++i)
      frames.keys.push_back({.frame = float(2 * i), .length = 2, .channels = {{.image_index = i}}});
    s.tracks = {frames};
    s.messages = {{.frame = 1, .channels = {{0, {"1"}}}}, {.frame = 3, .channels = {{0, {"3"}}}}};
    builder::GameDataBuilder b;
    builder::SpriteDef walk{.name = "spr_walk",
                            .extended = true,
                            .record_version = 2,
                            .speed = speed,
                            .speed_type = speedType};
    walk.sequence = std::make_shared<SequenceDef>(s);
    b.sprites = {walk, {.name = "spr_plain", .extended = true, .record_version = 2}};
    BuildFile(b, "SPRT");
    CSprite::LoadSource source{.data = file_.data(),
                               .size = file_.size(),
                               .chunkBegin = chunk_.offset,
                               .chunkEnd = uint64_t{chunk_.offset} + chunk_.length,
                               .version2 = true};
    std::string error;
    ASSERT_TRUE(Sprite_Load(source, &error)) << error;
    ASSERT_TRUE(Sprite_Get(0)->HasSequence());
  }
  CInstance* MakeInstance(int32_t sprite) {
    instance_ = new CInstance(kId, -1, 0, 0);
    GCRoots_Push(instance_);
    instance_->spriteIndex = sprite;
    return instance_;
  }
  // The messages of the sprite queue (each keyframe's text), then the queue emptied; every entry
  // must carry `id`.
  static std::string TakeQueue(int32_t id) {
    std::string out;
    for (const SeqQueuePair& p : SpriteMessageQueue()) {
      EXPECT_EQ(p.word, id);
      out += Keyframe_FirstKey(p.keyframe)->events.at(0);
    }
    Sprite_ClearMessageEventQueue();
    return out;
  }

  CInstance* instance_ = nullptr;
};

// An image index written wraps by the number of frame keys and puts both heads at the key's time
// plus the index's fraction of the key's length; a sprite without a sequence keeps the value.
TEST_F(SpriteAnimationTest, ImageIndexWritesPickAFrameKeyAndMoveTheHead) {
  LoadSprites(1, 1, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t sprite;
    float value, index, head;
  } cases[] = {
      {0, 1.5f, 1.5f, 3.0f}, {0, 3.25f, 1.25f, 2.5f}, {0, -0.5f, 1.5f, 3.0f},
      {0, nan, 0.0f, 0.0f},  {0, -1e-9f, 0.0f, 0.0f}, {1, 7.0f, 7.0f, -1.0f},
  };
  CInstance* i = MakeInstance(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    i->spriteIndex = c.sprite;
    i->sequenceHead = i->sequencePreviousHead = -1.0f;
    i->SetImageIndex(c.value);
    EXPECT_EQ(i->imageIndex, c.index);
    EXPECT_EQ(i->sequenceHead, c.head);
    EXPECT_EQ(i->sequencePreviousHead, c.head);
  }
}

// A still sprite (image speed 0) set exactly onto a message hears it once; a moving one, or a
// head between messages, queues nothing.
TEST_F(SpriteAnimationTest, AStillSpriteSetOntoAMessageQueuesIt) {
  LoadSprites(1, 1, 1);
  const auto atHead = Instance_SequenceHooks().messageAtHead;
  ASSERT_NE(atHead, nullptr);
  const struct {
    float imageSpeed, head;
    const char* heard;
  } cases[] = {{0, 3, "3"}, {1, 3, ""}, {0, 2.5f, ""}, {0, 1, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    atHead(0, c.imageSpeed, c.head, kId);
    EXPECT_EQ(TakeQueue(kId), c.heard);
  }
}

// Each step moves the head by the sequence's speed (per second over the frame rate, or per step)
// times the image speed and the direction; the image index comes from the frames track; crossed
// messages are queued with the instance's id; a wrap or an end is the animation's end.
TEST_F(SpriteAnimationTest, StepsMoveTheHeadAndReadFramesMessagesAndEnds) {
  struct Step {
    float head, image;
    bool ended;
    const char* heard;
  };
  const struct {
    const char* name;
    int32_t loopmode;
    float speed;
    int32_t speedType;
    float imageSpeed, start;
    std::vector<Step> steps;
  } cases[] = {
      {"loop, a frame per step",
       1,
       1,
       1,
       1,
       0,
       {{1, 0.5f, false, ""}, {2, 1, false, "1"}, {3, 1.5f, false, ""}, {0, 0, true, "3"}}},
      {"per second at 60 fps, backwards",
       1,
       30,
       0,
       -1,
       1.5f,
       {{1, 0.5f, false, ""},
        {0.5f, 0.25f, false, "1"},
        {0, 0, false, ""},
        {3.5f, 1.75f, true, ""}}},
      // Past the end no key holds the head (-1 draws the last frame); the turned direction stays.
      {"ping-pong turns at the end",
       2,
       1,
       1,
       1,
       3,
       {{4, -1, true, "3"}, {3, 1.5f, false, ""}, {2, 1, false, "3"}}},
      {"once stays at the end", 0, 1, 1, 1, 3, {{4, -1, true, "3"}, {4, -1, true, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadSprites(c.loopmode, c.speed, c.speedType);
    CInstance* i = instance_ != nullptr ? instance_ : MakeInstance(0);
    i->imageSpeed = c.imageSpeed;
    i->sequenceHead = c.start;
    i->sequenceDirection = 1;
    for (const Step& s : c.steps) {
      const float before = i->sequenceHead;
      EXPECT_EQ(Instance_SequenceHooks().advance(i, 60.0), s.ended) << "at " << before;
      EXPECT_EQ(i->sequenceHead, s.head);
      EXPECT_EQ(i->sequencePreviousHead, before);
      EXPECT_EQ(i->imageIndex, s.image) << "at " << s.head;
      EXPECT_EQ(TakeQueue(kId), s.heard) << "at " << s.head;
    }
    Sprite_FreeAll();
  }
}

// A sprite element playing backwards hears the messages it passes going backwards (the image
// speed's sign gives the direction of travel), not those of a wrap it never made.
TEST_F(SpriteAnimationTest, ASpriteElementPlayingBackwardsHearsWhatItPasses) {
  LoadSprites(1, 1, 1);
  CLayerSpriteElement element;
  element.id = 9;
  element.sprite = 0;
  element.imageSpeed = -1;
  element.sequencePos = 3.5f;
  Layer_SpriteSequenceStep()(&element, 60.0);
  EXPECT_EQ(element.sequencePos, 2.5f);
  EXPECT_EQ(element.imageIndex, 1.0f);
  EXPECT_EQ(TakeQueue(9), "3");
}

// A saved game keeps the image index but has no place for the head: a loaded instance plays on
// from its loaded frame, not from wherever the loading instance's head stood.
TEST_F(SpriteAnimationTest, ALoadedInstancePlaysOnFromItsLoadedFrame) {
  LoadSprites(1, 1, 1);
  Buffer_Init();
  CInstance* saved = MakeInstance(0);
  saved->SetImageIndex(0.5f);  // head 1
  IBuffer* b = Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1));
  ASSERT_TRUE(saved->SaveState(*b));
  auto* loaded = new CInstance(0, -1, 0, 0);
  GCRoots_Push(loaded);
  loaded->sequenceHead = loaded->sequencePreviousHead = 0.5f;
  loaded->sequenceDirection = -1.0f;
  b->position = 0;
  ASSERT_TRUE(loaded->LoadState(*b, false));
  EXPECT_EQ(loaded->spriteIndex, 0);
  EXPECT_EQ(loaded->imageIndex, 0.5f);
  EXPECT_EQ(loaded->sequenceHead, 1.0f);
  EXPECT_EQ(loaded->sequencePreviousHead, 1.0f);
  EXPECT_EQ(loaded->sequenceDirection, 1.0f);
  Instance_SequenceHooks().advance(loaded, 60.0);
  EXPECT_EQ(loaded->sequenceHead, 2.0f);
  EXPECT_EQ(loaded->imageIndex, 1.0f);
  GCRoots_PopOne();
  Buffer_Shutdown();
}

// layer_sprite_index on an element whose sprite carries a sequence picks a frame key as an
// instance's image_index write does: the index wraps and the element's sequence position moves
// onto the frame; a sprite without a sequence stores the index as given.
TEST_F(SpriteAnimationTest, LayerSpriteIndexPicksAFrameKeyForTheElement) {
  LoadSprites(1, 1, 1);
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, "Assets");
  auto* element = new CLayerSpriteElement();
  const int32_t id = Layer_AddElement(&room, layer, element, false);
  Room_SetCurrent(&room);
  int32_t count = 0;
  const BuiltinListEntry* rows = Layer_BuiltinList(&count);
  const BuiltinListEntry* spriteIndex = nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "layer_sprite_index") == 0) spriteIndex = &rows[i];
  ASSERT_NE(spriteIndex, nullptr);
  const struct {
    int32_t sprite;
    float index, image, position;
  } cases[] = {{0, 3.25f, 1.25f, 2.5f}, {1, 3.25f, 3.25f, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sprite);
    element->sprite = c.sprite;
    element->sequencePos = -1.0f;
    RValue args[2] = {RValue_Real(id), RValue_Real(c.index)};
    RValue result;
    spriteIndex->routine(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(element->imageIndex, c.image);
    EXPECT_EQ(element->sequencePos, c.position);
  }
  Room_SetCurrent(nullptr);
  Layer_FreeRoomLayers(&room);
}

}  // namespace
