// Sprite drawing through this renderer: the texture drawing family and the culling state the
// sprites' draw operations hand their frames to.
#include "render/render.h"

#include "host/loader.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

void Cull(SpriteCullState* out) {
  View_UpdateCullBounds();
  const GraphicsDisplay& d = Graphics_Display();
  out->left = d.cullMinX;
  out->top = d.cullMinY;
  out->right = d.cullMaxX;
  out->bottom = d.cullMaxY;
  out->mode3D = d.depthMode;
  out->cullSuspend = d.cullingOff;
  out->version2 = Loader_Header().majorVersion >= 2;
  // The camera is asked through cameraNot2D, and only for a sprite off the rectangle.
}

// Vector shapes: triangle lists into the batch (no texture: the white default), the state model,
// and the size of the bound target for the antialiasing fringe.
void* VectorAlloc(int32_t texture, int32_t format, int32_t count) {
  return VertexBuilder_AllocVerts(kPrTriangleList,
                                  texture >= 0 ? Texture_GetNativeTexture(texture) : nullptr, format,
                                  count);
}

void VectorScreen(float wvp[16], float* width, float* height) {
  Matrix_GetState(kMatrixWorldViewProjection, wvp);
  const CNativeTexture* target = RenderTarget_Get(0);
  if (target == nullptr) target = Texture_BackBuffer();
  *width = target != nullptr ? static_cast<float>(target->width) : 0.0f;
  *height = target != nullptr ? static_cast<float>(target->height) : 0.0f;
}

bool VectorTextureSize(int32_t texture, int32_t* width, int32_t* height) {
  const CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr || t->native == nullptr || !(t->texelWidth > 0) || !(t->texelHeight > 0))
    return false;
  *width = static_cast<int32_t>(1.0f / t->texelWidth + 0.5f);
  *height = static_cast<int32_t>(1.0f / t->texelHeight + 0.5f);
  return true;
}

}  // namespace

void Render_InstallSpriteDrawing() {
  static const SpriteDrawOps ops = {
      .entryDraw = TexturePageEntry_Draw,
      .textureDraw = Texture_Draw,
      .entryDrawSimple = TexturePageEntry_DrawSimple,
      .textureDrawSimple = Texture_DrawSimple,
      .entryDrawPart = TexturePageEntry_DrawPart,
      .textureDrawPart = Texture_DrawPart,
      .entryDrawGeneral = TexturePageEntry_DrawGeneral,
      .textureDrawGeneral = Texture_DrawGeneral,
      .entryDrawPos = Texture_DrawPos,
      // The entry form tiles over the view bounds itself.
      .entryDrawTiled = [](const CTexturePageEntry* e, float ox, float oy, float x, float y,
                           float xs, float ys, bool tx, bool ty, float, float, float, float,
                           uint32_t c, float a) {
        return TexturePageEntry_DrawTiled(e, ox, oy, x, y, xs, ys, tx, ty, c, a);
      },
      .textureDrawTiled = Texture_DrawTiled,
      .cull = Cull,
      .cameraNot2D = [] { return !TextureDraw_CameraIs2D(); },
  };
  Sprite_SetDrawOps(&ops);
  static const VectorDrawOps vectorOps = {
      .allocVerts = VectorAlloc,
      .maxVerts = VertexBuilder_MaxVerts(),
      .getRenderState = [](int32_t id) { return GPUState().GetRenderState(id); },
      .setRenderState = [](int32_t id, uint32_t v) { GPUState().SetRenderState(id, v); },
      .getSamplerState = [](int32_t stage, int32_t s) { return GPUState().GetSamplerState(stage, s); },
      .setSamplerState =
          [](int32_t stage, int32_t s, uint32_t v) { GPUState().SetSamplerState(stage, s, v); },
      .drawDepth = Graphics_GetDrawDepth,
      .screenTransform = VectorScreen,
      .userShaderActive = VertexBuilder_UserShaderActive,
      .textureSize = VectorTextureSize,
  };
  Sprite_SetVectorDrawOps(&vectorOps);
}
