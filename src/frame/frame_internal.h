// What the frame drawing's files share among themselves.
#pragma once

#include <cstdint>

// The target cleared to the window colour (draw_clear of the window colour).
void FrameRenderInternal_ClearToWindowColour();
// Microseconds of the clock the debug overlay reads.
int64_t FrameRenderInternal_Now();
// A shader set through the shader hook is in force (between shaderSet and shaderReset).
bool FrameRenderInternal_ShaderIsSet();
void FrameRenderInternal_FreeLayerScriptInstance();
// Forgets which texture-page entries of the game data were found opaque (the game is left).
void FrameRenderInternal_ForgetOpaqueEntries();
// draw_tilemap and draw_tile hand their work to the tile drawers.
void FrameRenderInternal_InstallTileHooks();
