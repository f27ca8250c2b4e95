// Drawing a particle system: sprite frames or the built-in shape textures, blend switched per
// particle only when the kind changes, and always ending on normal blending.
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/frame_render.h"
#include "particles/particles.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

CNativeTexture* g_shapeTextures[kParticleShapeCount] = {};
bool g_shapeTexturesMade = false;
// The game's own images for the shapes (EMBI), preferred over the built-in textures.
const CTexturePageEntry* g_shapeImages[kParticleShapeCount] = {};

constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",
    "pt_shape_star",   "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere",
    "pt_shape_flare",  "pt_shape_spark", "pt_shape_explosion", "pt_shape_cloud",
    "pt_shape_smoke",  "pt_shape_snow"};

struct Vertex24 {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(Vertex24) == 24);

// Period-16 triangle wave in -1..1.
float Wiggle(int64_t k) {
  int64_t m = k % 16;
  if (m < 0) m += 16;
  float q = static_cast<float>(m) * 0.25f;
  if (q > 2.0f) q = 4.0f - q;
  return q - 1.0f;
}

uint32_t AlphaByte(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a > 0.0f)) return 0;  // negative or NaN
  if (a > 255.0f) return 255;
  return static_cast<uint32_t>(a);
}

// A centre that is not finite or does not fit int32 is not drawn.
bool TruncateCentre(float v, float* out) {
  if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return false;
  *out = static_cast<float>(static_cast<int32_t>(v));
  return true;
}

void DrawShape(CNativeTexture* texture, float x, float y, float xs, float ys, float angle,
               uint32_t colour, float alpha) {
  float px = 0.0f, py = 0.0f;
  if (!TruncateCentre(x, &px) || !TruncateCentre(y, &py)) return;
  const float hx = 32.0f * xs, hy = 32.0f * ys;
  float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
  float ox[4], oy[4];
  if (std::fabs(angle) < 0.0001f) {
    for (int i = 0; i < 4; ++i) ox[i] = px + cx[i], oy[i] = py + cy[i];
  } else {
    const float a = angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
      ox[i] = px + c * cx[i] + s * cy[i];
      oy[i] = py - s * cx[i] + c * cy[i];
    }
  }
  auto* v = static_cast<Vertex24*>(
      VertexBuilder_AllocVerts(kPrTriangleList, texture, kVertexTexColourPos, 6));
  if (v == nullptr) return;
  const float z = Graphics_GetDrawDepth();
  const uint32_t word = (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
  static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
  static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) {
    const int k = kCorner[i];
    v[i] = Vertex24{kU[k], kV[k], word, ox[k], oy[k], z};
  }
}

void DrawRange(const CParticleSystem& ps) {
  const int64_t count = static_cast<int64_t>(ps.particles.size());
  const int64_t first = ps.oldToNew ? 0 : count - 1;
  const int64_t end = ps.oldToNew ? count : -1;
  const int64_t step = ps.oldToNew ? 1 : -1;
  bool additiveOn = false;
  for (int64_t i = first; i != end; i += step) {
    const CParticle& p = ps.particles[static_cast<size_t>(i)];
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr || p.life <= 0) continue;
    const float dAngle = p.orientation + (t->orientationRelative ? p.direction : 0.0f) +
                         t->orientationWiggle * Wiggle(int64_t{p.age} + 2 * int64_t{p.seed});
    const float dSize = p.size + t->sizeWiggle * Wiggle(int64_t{p.age} + p.seed);
    CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
    CNativeTexture* texture = nullptr;
    const CTexturePageEntry* image = nullptr;
    int64_t frame = p.imageStart;
    if (sprite != nullptr) {
      if (sprite->frameCount <= 0) continue;
      if (t->animate && t->stretch)
        frame += int64_t{p.age} * sprite->frameCount / p.life;
      else if (t->animate)
        frame += p.age;
    } else {
      if (t->shape < 0 || t->shape >= kParticleShapeCount) continue;
      image = g_shapeImages[t->shape];
      texture = g_shapeTextures[t->shape];
      if (image == nullptr && texture == nullptr) continue;
    }
    if (t->additive && !additiveOn) {
      Graphics_SetBlendModeKind(1);
      additiveOn = true;
    } else if (!t->additive && additiveOn) {
      Graphics_SetBlendModeKind(0);
      additiveOn = false;
    }
    const float x = p.x + ps.x, y = p.y + ps.y;
    const uint32_t colour = static_cast<uint32_t>(p.colour);
    if (sprite != nullptr) {
      sprite->Draw(static_cast<float>(frame), x, y, t->xScale * dSize, t->yScale * dSize, dAngle,
                   colour, p.alpha);
    } else if (image != nullptr) {
      TexturePageEntry_Draw(image, 32.0f, 32.0f, x, y, t->xScale * dSize, t->yScale * dSize,
                            dAngle * 0.017453292f, colour, p.alpha);
    } else {
      DrawShape(texture, x, y, t->xScale * dSize, t->yScale * dSize, dAngle, colour, p.alpha);
    }
  }
  Graphics_SetBlendModeKind(0);
}

}  // namespace

void Particle_CreateShapeRecords() {
  if (g_shapeTexturesMade) return;
  g_shapeTexturesMade = true;
  for (int k = 0; k < kParticleShapeCount; ++k) g_shapeTextures[k] = NativeTexture_CreateFromPage(k + 1);
}

void Particle_FreeShapeRecords() {
  for (auto& t : g_shapeTextures) {
    if (t != nullptr) NativeTexture_Free(t);
    t = nullptr;
  }
  g_shapeTexturesMade = false;
  for (auto& image : g_shapeImages) image = nullptr;
}

void Particle_CreateShapeTextures() {
  for (int k = 0; k < kParticleShapeCount; ++k) {
    const EmbeddedImage* e = EmbeddedImage_Find(kShapeNames[k], true);
    g_shapeImages[k] = e != nullptr ? e->image : nullptr;
  }
}

void ParticleSystem_DrawIt(int32_t id) {
  const CParticleSystem* ps = ParticleSystem_Get(id);
  if (ps != nullptr) DrawRange(*ps);
}

void ParticleSystem_DrawIfAutomatic(int32_t id) {
  const CParticleSystem* ps = ParticleSystem_Get(id);
  if (ps != nullptr && ps->automaticDraw) ParticleSystem_DrawIt(id);
}

void ParticleSystem_DrawAtDepth(float depth) {
  const int32_t n = ParticleSystem_SlotCount();
  for (int32_t id = 0; id < n; ++id) {
    const CParticleSystem* ps = ParticleSystem_Get(id);
    if (ps != nullptr && ps->automaticDraw && std::fabs(ps->depth - depth) < 0.01f)
      ParticleSystem_DrawIt(id);
  }
}

void Particle_InstallDrawHooks() {
  FrameRenderHooks& h = FrameRender_Hooks();
  h.particleAutoDraw = [](int32_t id) {
    const CParticleSystem* ps = ParticleSystem_Get(id);
    return ps != nullptr && ps->automaticDraw;
  };
  h.particleDraw = ParticleSystem_DrawIt;
  h.particleNextDepth = ParticleSystem_GetNextDepthBelow;
  h.particleDrawAtDepth = ParticleSystem_DrawAtDepth;
}
