// The script surface of the render state, the matrices and the lights: the gpu_*, matrix_*,
// draw_flush and draw_light_* built-ins, the script matrix stack and the script light record
// that user shaders' built-in uniforms read. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kScriptLights = 8;
inline constexpr int32_t kMatrixStackEntries = 51;  // entries 0-50

// One light as scripts defined it. A directional light keeps its negated unit direction with
// w = 1 and a zero position; a point light a zero direction and (x, y, z, range).
struct ScriptLight {
  float enabled = 0.0f;       // 0.0 or 1.0
  int32_t kind = 0;           // 0 directional, 1 point
  float direction[4] = {};
  float positionRange[4] = {};
  float colour[4] = {};       // each byte / 255, alpha 1.0
};

struct ScriptLights {
  ScriptLight lights[kScriptLights];
  bool lighting = false;          // also render state 21
  uint32_t ambient = 0xFFFFFFFF;  // packed 0xAABBGGRR
};

// The record the draw_light_* built-ins keep.
const ScriptLights& GPU_ScriptLights();
// The matrix stack's level (0-50).
int32_t GPU_MatrixStackLevel();
// Registers the built-ins ("3D.." list) and sets stack entry 0 to the identity.
void GPU_RegisterBuiltins();
// Lights, lighting flag and stack back to the process-start state (tests, restarts).
void GPU_ResetScriptState();
