// Skeleton drawing: slots as textured triangles in the shared batch (regions, meshes, clipped by
// clipping attachments), per-slot blend modes behind the draw switch, the tint-black uniform of
// the current shader, and the entry points that pose an instance's state or one of their own.
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/draw_state.h"
#include "render/graphics.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/primitives.h"
#include "render/shader.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "room/instance.h"
#include "skeleton/skeleton_instance.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

using namespace skel;

namespace {

// Render states of the blend, and the blend factors.
constexpr int32_t kSrcBlend = 6, kDestBlend = 7, kSrcBlendAlpha = 34, kDestBlendAlpha = 35;
constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

// The tint-black uniform cache: the shader it was looked up on, its handle (-1 none), the values
// last sent and whether they must be sent before the next slot.
struct DrawCache {
  const CShader* shader = nullptr;
  int32_t uniform = -1;
  float sent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool mark = false;
  std::vector<float> world;  // world positions of one attachment; only grows
};
DrawCache g_cache;

uint32_t Byte(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 2147483648.0f ? 0xFFu : static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFFu;
}

void BlendOf(int32_t mode, uint32_t* source, uint32_t* destination) {
  switch (mode) {
    case BLEND_MODE_ADDITIVE: *source = kSrcAlpha, *destination = kOne; break;
    case BLEND_MODE_MULTIPLY: *source = kDestColour, *destination = kInvSrcAlpha; break;
    case BLEND_MODE_SCREEN: *source = kOne, *destination = kInvSrcColour; break;
    default: *source = kSrcAlpha, *destination = kInvSrcAlpha; break;
  }
}

float* World(size_t floats) {
  if (g_cache.world.size() < floats) g_cache.world.resize(floats);
  return g_cache.world.data();
}

}  // namespace

void SkeletonDraw_Reset() {
  g_cache.shader = nullptr;
  g_cache.uniform = -1;
  std::fill(std::begin(g_cache.sent), std::end(g_cache.sent), 0.0f);
  g_cache.mark = false;
}

void SkeletonDraw_Skeleton(SkeletonSprite& sprite, Skeleton* skeleton, uint32_t colour,
                           float alpha) {
  if (skeleton == nullptr) return;
  const bool blendModes = Draw_GetSkeletonBlendModes();
  uint32_t kept[4] = {};
  const int32_t blendStates[4] = {kSrcBlend, kDestBlend, kSrcBlendAlpha, kDestBlendAlpha};
  if (blendModes) {
    for (int k = 0; k < 4; ++k) kept[k] = GPUState().GetRenderState(blendStates[k]);
  }
  const float tintR = static_cast<float>(colour & 0xFFu) / 255.0f;
  const float tintG = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
  const float tintB = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
  const CShader* shader = Shader_Applied();
  if (shader != g_cache.shader) {
    g_cache.shader = shader;
    g_cache.mark = true;
    g_cache.uniform = shader != nullptr ? Shader_FindUniform(shader, "tk_SpineTintBlackColour") : -1;
  }
  const float depth = Graphics_GetDrawDepth();
  for (int32_t s = 0; s < skeleton->slotsCount; ++s) {
    Slot* slot = skeleton->drawOrder[s];
    Attachment* attachment = slot->attachment;
    if (attachment == nullptr) continue;
    if (blendModes) {
      uint32_t source = 0, destination = 0;
      BlendOf(slot->data->blendMode, &source, &destination);
      GPUState().SetRenderState(kSrcBlend, source);
      GPUState().SetRenderState(kSrcBlendAlpha, source);
      GPUState().SetRenderState(kDestBlend, destination);
      GPUState().SetRenderState(kDestBlendAlpha, destination);
    }
    Color a{1.0f, 1.0f, 1.0f, 1.0f};
    if (attachment->type == ATTACHMENT_REGION)
      a = reinterpret_cast<RegionAttachment*>(attachment)->color;
    else if (attachment->type == ATTACHMENT_MESH)
      a = reinterpret_cast<MeshAttachment*>(attachment)->color;
    const Color& k = skeleton->color;
    const uint32_t word = Byte(k.r * slot->color.r * a.r * tintR) |
                          (Byte(k.g * slot->color.g * a.g * tintG) << 8) |
                          (Byte(k.b * slot->color.b * a.b * tintB) << 16) |
                          (Byte(k.a * slot->color.a * a.a * alpha) << 24);
    if (shader != nullptr && g_cache.uniform != -1) {
      const Color dark = slot->darkColor != nullptr ? *slot->darkColor : Color{0, 0, 0, 0};
      const float values[4] = {dark.r * tintR, dark.g * tintG, dark.b * tintB, alpha};
      if (g_cache.mark || std::memcmp(values, g_cache.sent, sizeof(values)) != 0) {
        VertexBuilder_Flush();
        std::memcpy(g_cache.sent, values, sizeof(values));
        ShaderM_SetUniformF(g_cache.uniform, 4, values[0], values[1], values[2], values[3]);
        g_cache.mark = false;
      }
    }
    const float* positions = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    int32_t positionFloats = 0, indexCount = 0, texture = -1;
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    if (attachment->type == ATTACHMENT_REGION) {
      auto* region = reinterpret_cast<RegionAttachment*>(attachment);
      float* world = World(8);
      RegionAttachment_ComputeWorldVertices(region, slot->bone, world, 0, 2);
      positions = world;
      positionFloats = 8;
      uvs = region->uvs;
      indices = kQuad;
      indexCount = 6;
      const auto* atlasRegion = static_cast<const AtlasRegion*>(region->rendererObject);
      texture = atlasRegion != nullptr ? SkeletonSprite_PageTexture(atlasRegion->page) : -1;
    } else if (attachment->type == ATTACHMENT_MESH) {
      auto* mesh = reinterpret_cast<MeshAttachment*>(attachment);
      const int32_t length = mesh->super.worldVerticesLength;
      float* world = World(static_cast<size_t>(length));
      VertexAttachment_ComputeWorldVertices(&mesh->super, slot, 0, length, world, 0, 2);
      positions = world;
      positionFloats = length;
      uvs = mesh->uvs;
      indices = mesh->triangles;
      indexCount = mesh->trianglesCount;
      const auto* atlasRegion = static_cast<const AtlasRegion*>(mesh->rendererObject);
      texture = atlasRegion != nullptr ? SkeletonSprite_PageTexture(atlasRegion->page) : -1;
    } else if (attachment->type == ATTACHMENT_CLIPPING) {
      if (sprite.clipper == nullptr) sprite.clipper = SkeletonClipping_Create();
      SkeletonClipping_ClipStart(sprite.clipper, slot,
                                 reinterpret_cast<ClippingAttachment*>(attachment));
      continue;
    }
    if (sprite.clipper != nullptr && SkeletonClipping_IsClipping(sprite.clipper) &&
        indexCount > 0) {
      SkeletonClipping_ClipTriangles(sprite.clipper, positions, positionFloats, indices,
                                     indexCount, uvs, 2);
      positions = sprite.clipper->clippedVertices->items;
      positionFloats = sprite.clipper->clippedVertices->size;
      uvs = sprite.clipper->clippedUVs->items;
      indices = sprite.clipper->clippedTriangles->items;
      indexCount = sprite.clipper->clippedTriangles->size;
    }
    CNativeTexture* native = texture >= 0 ? Texture_GetNativeTexture(texture) : nullptr;
    if (indexCount > 0 && native != nullptr) {
      auto* v = static_cast<TexVertex*>(
          VertexBuilder_AllocVerts(kPrTriangleList, native, kVertexTexColourPos, indexCount));
      if (v != nullptr) {
        for (int32_t i = 0; i < indexCount; ++i) {
          const int32_t at = indices[i];
          // Indices come from the data: one past the vertices draws a degenerate corner.
          const bool inside = 2 * at + 1 < positionFloats;
          v[i] = TexVertex{inside ? uvs[2 * at] : 0.0f, inside ? uvs[2 * at + 1] : 0.0f, word,
                           inside ? positions[2 * at] : 0.0f,
                           inside ? positions[2 * at + 1] : 0.0f, depth};
        }
      }
    }
    if (sprite.clipper != nullptr) SkeletonClipping_ClipEnd(sprite.clipper, slot);
  }
  if (sprite.clipper != nullptr) SkeletonClipping_ClipEnd2(sprite.clipper);
  if (blendModes) {
    for (int k = 0; k < 4; ++k) GPUState().SetRenderState(blendStates[k], kept[k]);
  }
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

void SkeletonDraw_Sprite(SkeletonSprite& sprite, float frame, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
  CInstance* current = SkeletonInstance_Current();
  CSkeletonInstance* state = current != nullptr ? current->GetSkeletonAnimation() : nullptr;
  if (state == nullptr) {
    SkeletonDraw_Animation(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour,
                           alpha, nullptr);
    return;
  }
  if (state->skeleton == nullptr) return;
  SkeletonInstance_Use use(state);
  Bone_SetYAxisDown(1);
  state->Pose(frame, x, y, xscale, yscale, angle, current, nullptr);
  if (!state->Alive()) return;
  SkeletonDraw_Skeleton(sprite, state->skeleton, colour, alpha);
  if (state->drawCollision) SkeletonDraw_Bounds(state->bounds);
}

void SkeletonDraw_Animation(SkeletonSprite& sprite, const char* animation, const char* skin,
                            float frame, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha, CInstance* instance) {
  Bone_SetYAxisDown(1);
  CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonAnimation() : nullptr;
  CSkeletonInstance* temporary = own == nullptr ? new CSkeletonInstance(sprite.data) : nullptr;
  CSkeletonInstance* state = own != nullptr ? own : temporary;
  {
    SkeletonInstance_Use use(state);
    if (state->skeleton != nullptr) {
      if (animation != nullptr) {
        if (std::strcmp(animation, state->GetAnimationName(0)) != 0) state->SetAnimation(animation);
      } else if (state->data->animationsCount > 0) {
        state->SetAnimation(nullptr);
      }
      if (skin != nullptr) {
        if (std::strcmp(skin, state->GetSkinName()) != 0) state->SetSkin(skin);
      } else {
        state->SetSkin(nullptr);
      }
      state->Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
      if (state->Alive()) SkeletonDraw_Skeleton(sprite, state->skeleton, colour, alpha);
    }
  }
  delete temporary;
}

void SkeletonDraw_Time(SkeletonSprite& sprite, const char* animation, const char* skin,
                       float time, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha) {
  Bone_SetYAxisDown(1);
  CSkeletonInstance state(sprite.data);
  if (state.skeleton == nullptr) return;
  state.SetAnimation(animation);
  state.SetSkin(skin);
  state.PoseAtTime(time, x, y, xscale, yscale, angle);
  if (state.Alive()) SkeletonDraw_Skeleton(sprite, state.skeleton, colour, alpha);
}

void SkeletonDraw_InstanceState(SkeletonSprite& sprite, const CSkeletonInstance& given,
                                const char* animation, const char* skin, float frame, float x,
                                float y, float xscale, float yscale, float angle,
                                uint32_t colour, float alpha) {
  Bone_SetYAxisDown(1);
  CSkeletonInstance* copy = CSkeletonInstance::CopyFrom(given);
  if (copy->skeleton != nullptr && given.skeleton != nullptr) {
    copy->SetAnimation(animation);
    copy->SetSkin(skin);
    copy->Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    for (int32_t i = 0; i < given.skeleton->slotsCount; ++i) {
      const Slot* slot = given.skeleton->slots[i];
      copy->SetAttachment(slot->data->name,
                          slot->attachment != nullptr ? slot->attachment->name : nullptr, true);
    }
    if (copy->Alive()) SkeletonDraw_Skeleton(sprite, copy->skeleton, colour, alpha);
  }
  delete copy;
}

void SkeletonDraw_Collision(SkeletonSprite& sprite, const char* animation, float frame, float x,
                            float y, float xscale, float yscale, float angle,
                            const CSprite* spriteAsset) {
  Bone_SetYAxisDown(1);
  CSkeletonInstance state(sprite.data);
  if (state.skeleton == nullptr) return;
  state.SetAnimation(animation);
  state.Pose(frame, x, y, xscale, yscale, angle, nullptr, spriteAsset);
  if (state.Alive()) SkeletonDraw_Bounds(state.bounds);
}

void SkeletonDraw_Bounds(const SkeletonBounds* bounds) {
  if (bounds == nullptr) return;
  const float x0 = bounds->minX, y0 = bounds->minY, x1 = bounds->maxX, y1 = bounds->maxY;
  Skeleton_DrawLine(x0, y0, x0, y1);
  Skeleton_DrawLine(x0, y1, x1, y1);
  Skeleton_DrawLine(x1, y1, x1, y0);
  Skeleton_DrawLine(x1, y0, x0, y0);
  for (int32_t p = 0; p < bounds->count; ++p) {
    const BoundsPolygon* polygon = bounds->polygons[p];
    const int32_t n = polygon->count / 2;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t next = (k + 1) % n;
      Skeleton_DrawLine(polygon->vertices[2 * k], polygon->vertices[2 * k + 1],
                        polygon->vertices[2 * next], polygon->vertices[2 * next + 1]);
    }
  }
}

void Skeleton_DrawLine(float x1, float y1, float x2, float y2) {
  CNativeTexture* white = Texture_White();
  if (Shader_Applied() == nullptr || white == nullptr) {
    Draw_Line(x1, y1, x2, y2);
    return;
  }
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrLineList, white, kVertexTexColourPos, 2));
  if (v == nullptr) return;
  const uint32_t colour = Draw_GetColour();
  const float depth = Graphics_GetDrawDepth();
  v[0] = TexVertex{0.0f, 0.0f, colour, x1, y1, depth};
  v[1] = TexVertex{0.0f, 0.0f, colour, x2, y2, depth};
}
