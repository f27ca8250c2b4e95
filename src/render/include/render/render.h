// The rendering back end's place in the runner: installs its start-up and shut-down into the
// loader's "Init Graphics" step.
#pragma once

// Installs the device layer's hooks (once per process, by the runner's main).
void Render_Install();
// Makes the texture table's slots from this back end's native textures (Render_Install does).
void Render_InstallTextureNatives();
// Hands sprites' frames to this renderer's texture drawing family and vector shapes to its batch
// and state model (Render_Install does).
void Render_InstallSpriteDrawing();
// Points the path and motion-planning drawing at the primitive batch (Render_Install does).
void Render_InstallPathDrawing();
// The debug overlay's drawing kit (filled quads in window pixels).
void Render_InstallDebugOverlayKit();
