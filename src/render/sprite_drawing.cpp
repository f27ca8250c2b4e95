// Sprite drawing through this renderer: the texture drawing family and the culling state the
// sprites' draw operations hand their frames to.
#include "render/render.h"

#include "host/loader.h"
#include "render/graphics.h"
#include "render/texture_draw.h"
#include "sprite/sprite.h"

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
  out->cameraNot2D = !TextureDraw_CameraIs2D();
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
  };
  Sprite_SetDrawOps(&ops);
}
