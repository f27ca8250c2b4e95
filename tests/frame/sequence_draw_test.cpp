// Sequence elements drawn from hand-built evaluated node trees: a clip mask on the GL back end
// (the subject only where the mask has alpha, the stencil states back afterwards, also nested),
// and on the recording fake which frames and world matrices the graphic tracks hand on, with
// invisible and disabled tracks.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "frame/frame_render.h"
#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "room/layers.h"
#include "sequence/sequence.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

// --- Building sequences by hand ---------------------------------------------------------------

CSequenceBaseTrack* GraphicTrack(int32_t sprite) {
  CSequenceBaseTrack* t = Track_Create(1);
  CTrackKeyBase* key = TrackKey_New(KeyKind::kGraphic);
  key->spriteIndex = sprite;
  t->GetKeyframeStore()->AddKeyframe(0.0f, 100.0f, false, false, {{0, key}});
  return t;
}

TrackEvalNode* Node(float x = 0, float y = 0) {
  auto* n = new TrackEvalNode();
  n->matrix[12] = x;
  n->matrix[13] = y;
  return n;
}

// Nodes chained as siblings; returns the first.
TrackEvalNode* Chain(std::initializer_list<TrackEvalNode*> nodes) {
  TrackEvalNode* first = nullptr;
  TrackEvalNode* last = nullptr;
  for (TrackEvalNode* n : nodes) {
    if (last != nullptr)
      last->SetNext(n);
    else
      first = n;
    last = n;
  }
  return first;
}

// A sequence of the tracks playing at `head`, placed by a sequence element.
struct Placed {
  ~Placed() {
    // Out of the managers' tables, so later runs of the runner do not meet them.
    if (CSequenceInstance* i = SequenceManager::GetInstance(element.instanceId))
      SequenceManager::DestroyInstance(i);
    if (sequence != nullptr) SequenceManager::DestroySequence(sequence);
  }
  CLayer layer;
  CLayerSequenceElement element;
  CSequence* sequence = nullptr;
};
void Place(Placed* p, std::initializer_list<CSequenceBaseTrack*> tracks, TrackEvalNode* nodes,
           float head) {
  p->sequence = SequenceManager::CreateSequence();
  p->sequence->length = 100;
  for (CSequenceBaseTrack* t : tracks)
    p->sequence->AddTrack(t);
  CSequenceInstance* i = SequenceManager::CreateInstance();
  i->sequence = p->sequence->index;
  i->SetActiveTracks(nodes);
  i->headPosition = i->previousHeadPosition = head;
  p->element.instanceId = i->index;
}

// A clip mask of a mask graphic and a subject graphic, with its node tree.
CSequenceBaseTrack* ClipMask(CSequenceBaseTrack* maskContent, CSequenceBaseTrack* subjectContent,
                             TrackEvalNode** node, TrackEvalNode* maskContentNode,
                             TrackEvalNode* subjectContentNode) {
  CSequenceBaseTrack* clip = Track_Create(8);
  CSequenceBaseTrack* mask = Track_Create(9);
  CSequenceBaseTrack* subject = Track_Create(10);
  mask->AddSubTrack(maskContent);
  subject->AddSubTrack(subjectContent);
  clip->AddSubTrack(mask);
  clip->AddSubTrack(subject);
  TrackEvalNode* maskNode = Node();
  TrackEvalNode* subjectNode = Node();
  maskNode->SetFirstChild(maskContentNode);
  subjectNode->SetFirstChild(subjectContentNode);
  *node = Node();
  (*node)->SetFirstChild(Chain({maskNode, subjectNode}));
  return clip;
}

constexpr int32_t kStencilStates[9] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
std::array<uint32_t, 9> StencilStates() {
  std::array<uint32_t, 9> v;
  for (int i = 0; i < 9; ++i)
    v[i] = GPUState().GetRenderState(kStencilStates[i]);
  return v;
}

// --- On the GL back end -----------------------------------------------------------------------

constexpr int32_t kSide = 32;

class SequenceGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DebugConsole;
    DebugConsole = &console_;
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Render_InstallSpriteDrawing();
    Surface_ResetForTests();
    ASSERT_TRUE(Graphics_InitDisplay(kSide, kSide, 0) && Display_Device() != nullptr);
    Graphics_SetTexFilterAll(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    // Drawn into a surface, as the room is: it has the depth-stencil buffer clip masks need.
    surface_ = Surface_Create(kSide, kSide, -1);
    ASSERT_TRUE(Surface_SetTarget(0, surface_));
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetState(kMatrixWorld, identity);
  }
  void TearDown() override {
    // The sequence tables and the script prototypes the tracks made, released as a pass ends.
    Sequence_Shutdown();
    Surface_ResetTarget();
    Graphics_EndFrame(false);
    Graphics_ShutdownDisplay();
    Sprite_FreeAll();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    Sprite_SetDrawOps(nullptr);
    DebugConsole = saved_;
  }
  // A 32 x 32 sprite of the pixels (0xAABBGGRR) on its own texture.
  int32_t Sprite(const std::vector<uint32_t>& pixels) {
    const int32_t texture =
        Texture_CreateFromPixels(kSide, kSide, pixels.data(), pixels.size() * 4);
    EXPECT_GE(texture, 0);
    auto entry = std::make_unique<CTexturePageEntry>();
    const int16_t fields[] = {
        0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, static_cast<int16_t>(texture)};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      entry->Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
    const int32_t index = Sprite_CreateFromSurface();
    CSprite* s = Sprite_Get(index);
    s->width = s->height = kSide;
    s->frameCount = 1;
    s->boundingRadius = 64;
    s->frameEntries = {entry.get()};
    entries_.push_back(std::move(entry));
    return index;
  }
  std::array<uint8_t, 4> Pixel(int32_t x, int32_t y) {
    VertexBuilder_Flush();
    const auto p =
        Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(surface_)), x, y, 1, 1);
    if (p.size() != 4) return {};
    return {p[0], p[1], p[2], p[3]};
  }

  TErrStreamConsole console_;
  tagIConsole* saved_ = nullptr;
  int32_t surface_ = -1;
  std::vector<std::unique_ptr<CTexturePageEntry>> entries_;
};

std::vector<uint32_t> HalfOpaque(bool leftHalf) {
  std::vector<uint32_t> p(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      p[y * kSide + x] = (leftHalf ? x < kSide / 2 : y < kSide / 2) ? 0xFFFFFFFFu : 0x00FFFFFFu;
  return p;
}

TEST_F(SequenceGlTest, AClipMaskShowsItsSubjectOnlyWhereTheMaskHasAlpha) {
  const int32_t mask = Sprite(HalfOpaque(true));
  const int32_t red = Sprite(std::vector<uint32_t>(kSide * kSide, 0xFF0000FFu));
  TrackEvalNode* clipNode = nullptr;
  CSequenceBaseTrack* clip =
      ClipMask(GraphicTrack(mask), GraphicTrack(red), &clipNode, Node(), Node());
  Placed p;
  Place(&p, {clip}, clipNode, 10);
  const auto before = StencilStates();
  FrameRender_DrawSequenceElement({0, 0, kSide, kSide}, &p.layer, &p.element);
  VertexBuilder_Flush();
  EXPECT_EQ(StencilStates(), before);
  for (auto [x, y] : {std::pair{2, 2}, {14, 30}, {8, 16}}) {
    const auto px = Pixel(x, y);
    EXPECT_GT(px[0], 250) << x << "," << y;
    EXPECT_LT(px[1], 3) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{17, 2}, {30, 30}, {24, 16}}) {
    const auto px = Pixel(x, y);
    EXPECT_LT(px[0], 3) << "outside the mask " << x << "," << y;
  }
  EXPECT_EQ(std::string(console_.Text()).find("Error"), std::string::npos) << console_.Text();
}

TEST_F(SequenceGlTest, ANestedClipMaskPutsTheStencilStatesBack) {
  const int32_t left = Sprite(HalfOpaque(true));
  const int32_t top = Sprite(HalfOpaque(false));
  const int32_t green = Sprite(std::vector<uint32_t>(kSide * kSide, 0xFF00FF00u));
  TrackEvalNode* innerNode = nullptr;
  CSequenceBaseTrack* inner =
      ClipMask(GraphicTrack(top), GraphicTrack(green), &innerNode, Node(), Node());
  TrackEvalNode* outerNode = nullptr;
  CSequenceBaseTrack* outer = ClipMask(GraphicTrack(left), inner, &outerNode, Node(), innerNode);
  Placed p;
  Place(&p, {outer}, outerNode, 10);
  // States other than the defaults, so a write-back of defaults would show.
  GPUState().SetRenderState(kRsAlphaTest, 1);
  GPUState().SetRenderState(kRsAlphaRef, 7);
  GPUState().SetRenderState(kRsStencilRef, 9);
  const auto before = StencilStates();
  FrameRender_DrawSequenceElement({0, 0, kSide, kSide}, &p.layer, &p.element);
  VertexBuilder_Flush();
  EXPECT_EQ(StencilStates(), before);
  const auto px = Pixel(30, 30);
  EXPECT_LT(px[1], 3) << "green stays out of the outer mask";
}

// --- On the recording fake ---------------------------------------------------------------------

struct Drawn {
  int32_t frame;
  float world[16];
};
std::vector<Drawn> g_drawn;

const SpriteDrawOps kRecording = {
    .entryDraw =
        [](const CTexturePageEntry* e, float, float, float, float, float, float, float, uint32_t,
           float) {
          Drawn d{e->Get(CTexturePageEntry::kSourceX), {}};
          Matrix_GetState(kMatrixWorld, d.world);
          g_drawn.push_back(d);
          return true;
        },
    .cull = [](SpriteCullState* out) { *out = {.cullSuspend = true}; },
};

class SequenceFakeTest : public ::testing::Test {
 protected:
  static std::unique_ptr<gpu::Device> MakeFake(std::string*) {
    return std::make_unique<gpu::FakeDevice>();
  }
  void SetUp() override {
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(MakeFake);
    ASSERT_TRUE(Display_InitD3D(64, 48, 0));
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetState(kMatrixWorld, identity);
    Sprite_SetDrawOps(&kRecording);
    g_drawn.clear();
  }
  void TearDown() override {
    Sequence_Shutdown();
    Sprite_SetDrawOps(nullptr);
    Sprite_FreeAll();
    Display_ResetForTests();
    Display_SetDeviceFactory(nullptr);
    StateManager_Init();
  }
  // A sprite of `frames` frames told apart by their entries' source x.
  int32_t Sprite(int32_t frames) {
    const int32_t index = Sprite_CreateFromSurface();
    CSprite* s = Sprite_Get(index);
    s->width = s->height = 8;
    s->frameCount = frames;
    for (int16_t f = 0; f < frames; ++f) {
      auto e = std::make_unique<CTexturePageEntry>();
      e->Set(CTexturePageEntry::kSourceX, f);
      s->frameEntries.push_back(e.get());
      entries_.push_back(std::move(e));
    }
    return index;
  }
  std::vector<std::unique_ptr<CTexturePageEntry>> entries_;
};

TEST_F(SequenceFakeTest, InvisibleTracksConsumeTheirNodeAndDisabledOnesNone) {
  const int32_t sprite = Sprite(1);
  CSequenceBaseTrack* invisible = GraphicTrack(sprite);
  invisible->AddTag(std::make_unique<TagInvisible>());
  CSequenceBaseTrack* disabled = GraphicTrack(sprite);
  disabled->AddTag(std::make_unique<TagDisable>());
  CSequenceBaseTrack* shown = GraphicTrack(sprite);
  // Nodes for the invisible and the shown track only: the disabled one takes none.
  Placed p;
  Place(&p, {invisible, disabled, shown}, Chain({Node(100, 0), Node(5, 6)}), 10);
  FrameRender_DrawSequenceElement({0, 0, 64, 48}, &p.layer, &p.element);
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].world[12], 5.0f);
  EXPECT_EQ(g_drawn[0].world[13], 6.0f);
}

TEST_F(SequenceFakeTest, GraphicFramesAndThePlacementMatrix) {
  const int32_t one = Sprite(1), four = Sprite(4);
  CSequenceBaseTrack* single = GraphicTrack(one);
  CSequenceBaseTrack* indexed = GraphicTrack(four);
  TrackEvalNode* singleNode = Node();
  TrackEvalNode* indexedNode = Node();
  indexedNode->overrideBits = 0x08;
  indexedNode->imageindex = 7;
  Placed p;
  Place(&p, {single, indexed}, Chain({singleNode, indexedNode}), 57);
  p.sequence->xorigin = 3;
  p.sequence->yorigin = 4;
  float before[16];
  Matrix_GetState(kMatrixWorld, before);
  FrameRender_DrawSequenceElement({0, 0, 64, 48}, &p.layer, &p.element);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].frame, 0) << "a one-frame sprite draws frame 0 at any head";
  EXPECT_EQ(g_drawn[1].frame, 3) << "image index 7 clamped to the last of 4 frames";
  // An element at (0, 0), scale 1, angle 0: only the origin offset.
  float expected[16];
  Matrix_SetIdentity(expected);
  expected[12] = -3;
  expected[13] = -4;
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(g_drawn[0].world[i], expected[i]) << i;
  float after[16];
  Matrix_GetState(kMatrixWorld, after);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(after[i], before[i]) << "world restored " << i;
  // Placed at (10, 20), scale 2: the origin lands on the element's position.
  g_drawn.clear();
  p.element.x = 10;
  p.element.y = 20;
  p.element.xscale = p.element.yscale = 2;
  FrameRender_DrawSequenceElement({0, 0, 64, 48}, &p.layer, &p.element);
  ASSERT_EQ(g_drawn.size(), 2u);
  const float* w = g_drawn[0].world;
  EXPECT_FLOAT_EQ(3 * w[0] + 4 * w[4] + w[12], 10.0f);
  EXPECT_FLOAT_EQ(3 * w[1] + 4 * w[5] + w[13], 20.0f);
  EXPECT_FLOAT_EQ(w[0], 2.0f);
}

}  // namespace
