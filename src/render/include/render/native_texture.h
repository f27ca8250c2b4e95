// A texture on the device as the batch binds it: its GPU texture and view, and the eight
// texture stages. (Image decoding, padding and mip chains come with the texture pages.)
#pragma once

#include <cstdint>

#include "gpu/device.h"

struct CNativeTexture {
  gpu::Texture texture;          // null until made on the device
  gpu::ShaderResourceView view;  // its shader view
  int32_t width = 0, height = 0;
};

// A texture of w x h RGBA pixels (rows from the top); null for a size of 0 or less, beyond the
// device's largest side, or without a device.
CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels);
void NativeTexture_Free(CNativeTexture* texture);
// Binds a texture (or none) to a stage; a stage that gains a texture has its sampler rebuilt.
void Texture_SetStage(int32_t stage, CNativeTexture* texture);
CNativeTexture* Texture_GetStage(int32_t stage);
// Unbinds every stage (the start of a frame, device loss).
void Texture_ResetStages();
