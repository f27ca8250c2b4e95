// The texture operations backgrounds call: the texture table's once installed, else recorders.
#include "graphics/background.h"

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

}  // namespace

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
