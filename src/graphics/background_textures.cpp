// The texture operations backgrounds call: the texture table's once installed, else recorders.
#include "graphics/background.h"

#include "render/texture_draw.h"
#include "texture/texture.h"

namespace {

bool g_recording = false;                         // record the calls (tests)
std::vector<BackgroundTextureCall> g_calls;       // recorded calls, oldest first
int32_t g_nextTexture = 1000;                     // next id a recorded creation hands out
const BackgroundTextureOps* g_installed = nullptr;  // the texture table's operations, or null

void Record(const char* name, int32_t texture) {
  if (g_recording) g_calls.push_back({name, texture});
}
int32_t IdOf(TextureRef image) {
  return image.entry != nullptr ? -2 : image.texture;
}

const BackgroundTextureOps kRecorders = {
    [](const CBitmap32&) {
      Record("Texture_CreateFromBitmap", -1);
      return g_recording ? g_nextTexture++ : -1;
    },
    [](int32_t texture) { Record("Texture_Free", texture); },
    [](int32_t texture) { Record("Texture_Preload", texture); },
    [](TextureRef image, float, float, float, float, float, float, float, float, float, uint32_t,
       uint32_t, uint32_t, uint32_t, float) {
      Record("DrawGeneral", IdOf(image));
      return false;
    },
    [](TextureRef image, float, float, float, float, float, float, float, float, uint32_t,
       float) {
      Record("DrawPart", IdOf(image));
      return false;
    },
    [](TextureRef image, float, float, float, float, bool, bool, float, float, float, float,
       uint32_t, float) {
      Record("DrawTiled", IdOf(image));
      return false;
    },
};

// The texture table's operations: textures live in its slots; a draw whose entry or texture
// has nothing loaded draws nothing, others go on to the drawing primitives (recorded until the
// renderer's primitives take their place).
bool Drawable(TextureRef image) {
  return Texture_Drawable(image.entry, image.texture);
}

const BackgroundTextureOps kTextureTable = {
    [](const CBitmap32& bitmap) { return Texture_CreateFromBitmap(&bitmap); },
    Texture_Free,
    Texture_Preload,
    [](TextureRef image, float left, float top, float width, float height, float x, float y,
       float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
       uint32_t c4, float alpha) {
      return Drawable(image) && kRecorders.drawGeneral(image, left, top, width, height, x, y,
                                                       xscale, yscale, angle, c1, c2, c3, c4,
                                                       alpha);
    },
    [](TextureRef image, float left, float top, float width, float height, float x, float y,
       float xscale, float yscale, uint32_t colour, float alpha) {
      return Drawable(image) && kRecorders.drawPart(image, left, top, width, height, x, y,
                                                    xscale, yscale, colour, alpha);
    },
    [](TextureRef image, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
       float alpha) {
      return Drawable(image) && kRecorders.drawTiled(image, x, y, xscale, yscale, htiled, vtiled,
                                                     areaLeft, areaTop, areaWidth, areaHeight,
                                                     colour, alpha);
    },
};

// The texture table's operations drawing through the renderer's texture primitives.
const BackgroundTextureOps kRenderer = {
    [](const CBitmap32& bitmap) { return Texture_CreateFromBitmap(&bitmap); },
    Texture_Free,
    Texture_Preload,
    [](TextureRef image, float left, float top, float width, float height, float x, float y,
       float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
       uint32_t c4, float alpha) {
      if (!Drawable(image)) return false;
      return image.entry != nullptr
                 ? TexturePageEntry_DrawGeneral(image.entry, left, top, width, height, x, y,
                                                xscale, yscale, angle, c1, c2, c3, c4, alpha)
                 : Texture_DrawGeneral(image.texture, left, top, width, height, x, y, xscale,
                                       yscale, angle, c1, c2, c3, c4, alpha);
    },
    [](TextureRef image, float left, float top, float width, float height, float x, float y,
       float xscale, float yscale, uint32_t colour, float alpha) {
      if (!Drawable(image)) return false;
      return image.entry != nullptr
                 ? TexturePageEntry_DrawPart(image.entry, left, top, width, height, x, y, xscale,
                                             yscale, 0.0f, colour, alpha)
                 : Texture_DrawPart(image.texture, left, top, width, height, x, y, xscale,
                                    yscale, 0.0f, colour, alpha);
    },
    [](TextureRef image, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
       float alpha) {
      if (!Drawable(image)) return false;
      // Page entries tile over the view bounds the renderer keeps (the same area).
      return image.entry != nullptr
                 ? TexturePageEntry_DrawTiled(image.entry, 0.0f, 0.0f, x, y, xscale, yscale,
                                              htiled, vtiled, colour, alpha)
                 : Texture_DrawTiled(image.texture, 0.0f, 0.0f, x, y, xscale, yscale, htiled,
                                     vtiled, areaLeft, areaTop, areaWidth, areaHeight, colour,
                                     alpha);
    },
};

}  // namespace

void Background_UseRenderer() {
  Background_SetTextureOps(&kRenderer);
}

void Background_UseTextureTable() {
  Background_SetTextureOps(&kTextureTable);
}

void Background_SetTextureOps(const BackgroundTextureOps* ops) {
  g_installed = ops;
}

const BackgroundTextureOps& Background_TextureOps() {
  return g_installed != nullptr ? *g_installed : kRecorders;
}

void BackgroundTextures_SetRecording(bool on) {
  g_recording = on;
  g_calls.clear();
  g_nextTexture = 1000;
}

const std::vector<BackgroundTextureCall>& BackgroundTextures_Calls() {
  return g_calls;
}
