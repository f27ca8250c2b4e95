// Textures on the device as the batch binds them: GPU texture and views, the eight texture
// stages, the render-target stack, and the two default textures (the 16 x 16 white texture
// drawn when a stage has none, and the window-sized back-buffer texture the frame is drawn
// into). Image decoding, padding and mip chains come with the texture pages.
#pragma once

#include <cstdint>

#include "gpu/device.h"

struct CNativeTexture {
  gpu::Texture texture;           // null until made on the device
  gpu::ShaderResourceView view;   // its shader view
  gpu::RenderTargetView target;   // render targets: the target view
  gpu::Texture depth;             // render targets with a depth buffer
  gpu::DepthStencilView depthView;
  int32_t width = 0, height = 0;
};

// A texture of w x h RGBA pixels (rows from the top; null pixels: undefined contents); null
// for a size of 0 or less, beyond the device's largest side, or without a device.
CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels);
// A render target of w x h, with a depth-stencil buffer when asked; null as above.
CNativeTexture* NativeTexture_CreateTarget(int32_t w, int32_t h, bool depth);
void NativeTexture_Free(CNativeTexture* texture);

// Binds a texture (or the white texture for none) to a stage; a stage that gains a texture
// has its sampler rebuilt. A texture that is a colour target or the depth source of the
// current render-target level above 0 is refused with a console line.
void Texture_SetStage(int32_t stage, CNativeTexture* texture);
CNativeTexture* Texture_GetStage(int32_t stage);
// Every stage to none (the white texture).
void Texture_ResetStages();

// Default textures: made at device start and after a reset, freed at loss and shut-down.
void DefaultTextures_Create();
void DefaultTextures_Free();
void BackBufferTexture_Recreate();
CNativeTexture* Texture_BackBuffer();
CNativeTexture* Texture_White();

// The render-target stack: 8 levels of 4 colour targets and a depth source.
bool RenderTarget_Push();   // false at level 7
void RenderTarget_Pop();    // flushes; not below level 0
bool RenderTarget_Set(int32_t index, CNativeTexture* texture);  // index 0 also sets the depth
void RenderTarget_Forget(CNativeTexture* texture);
void RenderTarget_Apply();  // binds the current level (the swap chain's buffer when empty)
int32_t RenderTarget_Level();
// Colour target 0-3 and the depth source of the current level (null when none).
CNativeTexture* RenderTarget_Get(int32_t index);
CNativeTexture* RenderTarget_DepthSource();
// Back to level 0 with nothing bound (device loss, tests).
void RenderTarget_Reset();
