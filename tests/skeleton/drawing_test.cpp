// Skeleton drawing on the recording device: packed colours, the vertices of regions and meshes,
// per-slot blend modes, clipping, the collision lines, and the shader-less tint path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "builder/skeleton.h"
#include "draw/draw_state.h"
#include "fake_fixture.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "skeleton/skeleton_instance.h"
#include "support/skeleton_fixture.h"
#include "texture/texture.h"

namespace {

using skeltest::Bone;

// One root; each slot shows its own attachment of the standard page.
struct SlotSpec {
  const char* name;
  builder::SkeletonAttachmentDef attachment;
  std::optional<std::string> colour{}, blend{};
};

std::string Json(const std::vector<SlotSpec>& specs) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  std::vector<builder::SkeletonSlotDef> slots;
  builder::SkeletonSkinDef skin{.name = "default"};
  for (const SlotSpec& s : specs) {
    slots.push_back({.name = s.name, .bone = "root", .color = s.colour,
                     .attachment = s.attachment.key, .blend = s.blend});
    skin.slots.push_back({.slot = s.name, .attachments = {s.attachment}});
  }
  def.slots = slots;
  def.skins = {{skin}};
  return builder::WriteSkeletonJson(def);
}

builder::SkeletonAttachmentDef Region(const char* key, float w, float h) {
  return {.key = key, .width = w, .height = h};
}

class SkeletonDrawTest : public rendertest::FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallTextureNatives();
    std::vector<uint32_t> pixels(256 * 256, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(256, 256, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page_, 0);
    skeltest::YDown down(true);
  }
  void TearDown() override {
    VertexBuilder_Flush();
    sprite_.reset();
    SkeletonDraw_Reset();
    Draw_EnableSkeletonBlendModes(false);
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  // The sprite and a state posed at (0, 0), its pages on the test texture.
  CSkeletonInstance* Make(const std::string& json) {
    const std::string jsonText = builder::ScrambleSkeletonText(json);
    const std::string atlasText =
        builder::ScrambleSkeletonText(builder::WriteAtlasText(skeltest::StandardPages()));
    SpriteSkeletonBlock block;
    block.json = reinterpret_cast<const uint8_t*>(jsonText.data());
    block.jsonLength = static_cast<uint32_t>(jsonText.size());
    block.atlas = reinterpret_cast<const uint8_t*>(atlasText.data());
    block.atlasLength = static_cast<uint32_t>(atlasText.size());
    sprite_ = std::make_unique<skel::SkeletonSprite>(block);
    EXPECT_TRUE(sprite_->IsLoaded());
    skel::SkeletonSprite_SetPageTexture(sprite_->atlas->pages, page_);
    state_ = std::make_unique<CSkeletonInstance>(sprite_->data);
    skel::Bone_SetYAxisDown(1);
    state_->Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    VertexBuilder_Flush();
    fake()->ClearLog();
    return state_.get();
  }
  void DrawIt(uint32_t colour = 0xFFFFFF, float alpha = 1) {
    SkeletonDraw_Skeleton(*sprite_, state_->skeleton, colour, alpha);
  }
  // The vertices of the pending batch.
  std::vector<TexVertex> Pending() {
    const PendingBatch p = VertexBuilder_Pending();
    std::vector<TexVertex> out(static_cast<size_t>(std::max(p.count, 0)));
    if (p.count > 0) std::memcpy(out.data(), p.data, out.size() * sizeof(TexVertex));
    return out;
  }

  int32_t page_ = -1;
  std::unique_ptr<skel::SkeletonSprite> sprite_;
  std::unique_ptr<CSkeletonInstance> state_;
};

TEST_F(SkeletonDrawTest, ColoursMultiplyTheTintTheSlotAndTheAlpha) {
  const struct {
    uint32_t colour;
    float alpha;
    skel::Color slot;
    uint32_t packed;
  } rows[] = {
      {255, 0.5f, {1, 1, 1, 1}, 0x7F0000FFu},
      {0x00FF80, 0.25f, {1, 0.5f, 1, 1}, 0x3F007F80u},
  };
  for (const auto& row : rows) {
    Make(Json({{"body", Region("box", 100, 50)}}));
    state_->skeleton->slots[0]->color = row.slot;
    DrawIt(row.colour, row.alpha);
    const std::vector<TexVertex> v = Pending();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, row.packed) << std::hex << v[0].colour;
    VertexBuilder_Flush();
  }
}

TEST_F(SkeletonDrawTest, RegionsGiveSixVerticesOnTheirPageAndMeshesOnePerIndex) {
  builder::SkeletonAttachmentDef mesh{.key = "head", .type = "mesh"};
  mesh.uvs = std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1};
  mesh.vertices = std::vector<double>{-5, -5, 5, -5, 5, 5, -5, 5};
  mesh.triangles = std::vector<int32_t>{0, 1, 2, 2, 3, 0, 0, 1, 3};
  mesh.hull = 4;
  Make(Json({{"body", Region("box", 100, 50)}, {"mesh", mesh}}));
  skel::Slot* body = state_->skeleton->slots[0];
  float world[8];
  skel::RegionAttachment_ComputeWorldVertices(
      reinterpret_cast<skel::RegionAttachment*>(body->attachment), body->bone, world, 0, 2);
  DrawIt();
  const PendingBatch p = VertexBuilder_Pending();
  EXPECT_EQ(p.texture, Texture_GetNativeTexture(page_));
  EXPECT_EQ(p.type, kPrTriangleList);
  const std::vector<TexVertex> v = Pending();
  ASSERT_EQ(v.size(), 6u + 9u);
  const int corners[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, world[2 * corners[k]]) << k;
    EXPECT_FLOAT_EQ(v[k].y, world[2 * corners[k] + 1]) << k;
  }
}

TEST_F(SkeletonDrawTest, TheBlendSwitchDrawsSlotsWithTheirOwnBlend) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    Make(Json({{"glow", Region("box", 10, 10), std::nullopt, "additive"}}));
    Draw_EnableSkeletonBlendModes(on);
    CGPUState& gpu = GPUState();
    const uint32_t before[4] = {gpu.GetRenderState(6), gpu.GetRenderState(7),
                                gpu.GetRenderState(34), gpu.GetRenderState(35)};
    DrawIt();
    // The slot's vertices were reserved under (source alpha, one) or the game's blend.
    const PendingBatch pending = VertexBuilder_Pending();
    ASSERT_EQ(pending.count, 6);
    EXPECT_EQ(gpu.GetRenderState(6), before[0]);
    EXPECT_EQ(gpu.GetRenderState(7), before[1]);
    EXPECT_EQ(gpu.GetRenderState(34), before[2]);
    EXPECT_EQ(gpu.GetRenderState(35), before[3]);
    VertexBuilder_Flush();
    gpu::BlendState bound{};
    for (const gpu::Record& r : fake()->Log()) {
      if (r.op == gpu::Op::kSetBlendState) bound = gpu::BlendState{r.a};
      if (r.op == gpu::Op::kDraw) break;
    }
    const gpu::BlendDesc* desc = fake()->Describe(bound);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->src, gpu::Blend::kSrcAlpha);
    EXPECT_EQ(desc->dest, on ? gpu::Blend::kOne : gpu::Blend::kInvSrcAlpha);
    Draw_EnableSkeletonBlendModes(false);
  }
}

TEST_F(SkeletonDrawTest, ClippingCutsTheFollowingSlotsUpToItsEnd) {
  builder::SkeletonAttachmentDef clip{.key = "clip", .type = "clipping"};
  // The L shape: a 20 x 20 square without its upper right quarter.
  clip.vertex_count = 6;
  clip.vertices = std::vector<double>{0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
  clip.end = "inside";
  Make(Json({{"clipper", clip}, {"inside", Region("head", 40, 40)}, {"after", Region("head2", 40, 40)}}));
  DrawIt();
  const std::vector<TexVertex> v = Pending();
  // The clipped square inside the L, then the whole of the slot after its end.
  ASSERT_GT(v.size(), 6u);
  for (size_t k = 0; k + 6 < v.size(); ++k) {
    EXPECT_GE(v[k].x, -1e-3f);
    EXPECT_LE(v[k].x, 20.001f);
  }
  EXPECT_FLOAT_EQ(v[v.size() - 6].x, v[v.size() - 1].x);
  EXPECT_GT(std::fabs(v.back().x), 19.0f) << "the slot after the end is not clipped";
}

TEST_F(SkeletonDrawTest, CollisionLinesTakeTheDrawColour) {
  builder::SkeletonAttachmentDef box{.key = "hit", .type = "boundingbox"};
  box.vertex_count = 3;
  box.vertices = std::vector<double>{-10, -10, 10, -10, 0, 10};
  Make(Json({{"hit", box}}));
  Draw_SetColour(0x00FF00);
  SkeletonDraw_Collision(*sprite_, nullptr, 0, 20, 20, 1, 1, 0, nullptr);
  // Four box edges and three polygon edges, each a line of two vertices in the draw colour.
  const PendingBatch p = VertexBuilder_Pending();
  ASSERT_EQ(p.count, 14);
  EXPECT_EQ(p.type, kPrLineList);
  for (int k = 0; k < p.count; ++k) {
    uint32_t colour = 0;
    std::memcpy(&colour, p.data + k * p.format + 12, 4);
    EXPECT_EQ(colour, Draw_GetColour()) << k;
  }
}

TEST_F(SkeletonDrawTest, SlotsOnOnePageShareOneDraw) {
  Make(Json({{"a", Region("box", 10, 10)}, {"b", Region("box", 10, 10)}}));
  DrawIt();
  VertexBuilder_Flush();
  size_t draws = 0;
  for (const gpu::Record& r : fake()->Log()) draws += r.op == gpu::Op::kDraw;
  EXPECT_EQ(draws, 1u);
}

}  // namespace
