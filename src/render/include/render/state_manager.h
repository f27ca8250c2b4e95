// The state manager: turns the engine's render and sampler states into the device's blend,
// depth-stencil, rasterizer and sampler objects and the four constant buffers of the built-in
// shaders, rebuilding only what changed, just before a draw. Main thread only.
#pragma once

#include <cstdint>

// Dirty flags: which device object the next draw rebuilds.
enum StateManagerFlag : uint32_t {
  kSmMatrices = 0x1,
  kSmBlend = 0x2,
  kSmDepthStencil = 0x4,
  kSmRasterizer = 0x8,
  kSmSamplers = 0xFF0,  // 0x10 << stage
  kSmPixelConstants = 0x1000,
  kSmFogConstants = 0x2000,
  kSmLightConstants = 0x4000,
  kSmEngineConstants = 0x7001,  // the buffers only built-in shaders read
  kSmAllStates = 0x3FFE,
};

// Sizes of the constant buffers.
inline constexpr uint32_t kMatrixConstantsBytes = 192;
inline constexpr uint32_t kFogConstantsBytes = 16;
inline constexpr uint32_t kLightConstantsBytes = 528;
inline constexpr uint32_t kPixelConstantsBytes = 32;

// Back to the start values: no objects, settings of its own, no textured stage, no lights.
void StateManager_Init();

// One render state (ids of the GPU state); ids the device does not use are ignored.
void StateManager_SetRenderState(int32_t id, uint32_t value);
// One sampler state (stage 0-7, state 0-8); flags the stage only while it has a texture.
void StateManager_SetSamplerState(int32_t stage, int32_t state, uint32_t value);
// Rebuilds and binds the flagged objects. `withEngineConstants` is false while a user shader is
// current: the engine's constant buffers then stay pending.
void StateManager_ApplyDirty(bool withEngineConstants);
void StateManager_SaveSettings();
void StateManager_RestoreSettings();
void StateManager_ResetTo2D();
void StateManager_ReleaseStates();
void StateManager_ReleaseAll();

// The dirty flags: raised by the device layer (all), the matrix state (matrices) and the
// texture binding (a stage's sampler).
void StateManager_MarkDirty(uint32_t flags);
uint32_t StateManager_DirtyFlags();
// The texture binding tells whether a stage has a texture; binding one to an empty stage raises
// that stage's sampler flag.
void StateManager_SetStageTextured(int32_t stage, bool textured);
// The lighting flag the batch reads to choose its lit shader.
bool StateManager_LightingEnabled();

// Whether the game data is of format version 2 or more (Loader_Header by default).
using Version2Source = bool (*)();
void StateManager_SetVersion2Source(Version2Source source);
bool StateManager_Version2();

// The light table.
void Light_SetDirectional(int32_t i, float x, float y, float z, uint32_t colour);
void Light_SetPoint(int32_t i, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t i, bool enable);
void Light_SetAmbient(uint32_t colour);
// The light table as user shaders receive it: the packed ambient colour's bytes / 255, per light
// a directional light's negated direction (w 1), a point light's position and range, its colour
// (alpha 1) times its enabled value; and the lighting flag.
struct LightShaderState {
  float ambient[4] = {};
  float direction[8][4] = {};
  float posRange[8][4] = {};
  float colour[8][4] = {};
  int32_t lightingEnabled = 0;
};
void Light_GetShaderState(LightShaderState* out);
