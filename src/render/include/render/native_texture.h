// Native textures: where a texture's pixels come from ("RAW " block, PNG stream or its own
// pixel buffer) and its GPU copy, made on first use and dropped at will; the eight texture
// stages; the render-target stack; and the two default textures (16 x 16 white, drawn when a
// stage has none, and the window-sized back-buffer texture the frame is drawn into).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/device.h"

// Format codes.
enum NativeFormat : int32_t { kNativeRGBA8 = 6, kNative565 = 11 };
// Creation flags.
enum NativeCreateFlag : uint32_t {
  kNativeTarget = 0x2,      // render target: exact size, no pixel buffer
  kNativeTargetDepth = 0x4, // with its own depth buffer
  kNativeWantMips = 0x20,
  kNativeKeepGpu = 0x40,
};

struct CNativeTexture {
  int32_t format = kNativeRGBA8;
  int32_t width = 0, height = 0;  // allocated size (powers of two with a pixel buffer)
  int32_t mipLimit = 0;           // above 0: at most this + 1 levels
  bool target = false;            // render target
  bool depthBuffer = false;       // render target with its own depth buffer
  bool wantMips = false;
  bool fullSizePng = false;       // decode the PNG source without the texture scale
  std::vector<uint8_t> pixels;    // own buffer: width x height x 4 (+16) bytes, or empty
  const uint8_t* source = nullptr;  // "RAW " block or PNG stream (not owned)
  size_t sourceSize = 0;
  // The GPU copy (texture null when there is none).
  gpu::Texture texture;
  gpu::ShaderResourceView view;
  gpu::RenderTargetView targetView;
  gpu::Texture depth;
  gpu::DepthStencilView depthView;
  bool mipsPossible = false, mipsBuilt = false;
  CNativeTexture* next = nullptr;  // the list of all native textures
};

// Information a caller gets on creation from image data.
struct TextureInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0, reserved = 0, format = 0;
};

CNativeTexture* NativeTexture_Create(int32_t width, int32_t height, int32_t mipLimit,
                                     uint32_t flags, int32_t format);
CNativeTexture* NativeTexture_CreateFromPixels(const uint32_t* pixels, int32_t width,
                                               int32_t height, TextureInfo* info);
// "RAW " or PNG data (kept, not copied); null for anything else, and for a "RAW " block whose
// size is not positive or whose pixels run past the data.
CNativeTexture* NativeTexture_CreateFromImageData(const uint8_t* data, size_t size,
                                                  TextureInfo* info, int32_t flag);
void NativeTexture_Free(CNativeTexture* texture);
// Copies a source image into the top-left of the pixel buffer, padding one column and one
// row with the last ones; a source larger than the texture is cut to it. Uploads when on the
// GPU.
void NativeTexture_SetPixels(CNativeTexture* texture, int32_t width, int32_t height,
                             const uint32_t* pixels);
// The GPU copy, made for the mip type when missing (0 none, 1 mips, 2 only when wanted,
// -1 as made) or rebuilt when it does not match.
void NativeTexture_EnsureGPU(CNativeTexture* texture, bool resolve, int32_t mipType);
void NativeTexture_ReleaseGPU(CNativeTexture* texture);
void SetupD3DTexture(CNativeTexture* texture, int32_t mipType);
// Makes the GPU copy now, for stage 0's mip setting.
void Texture_Prefetch(CNativeTexture* texture);
// Drops the GPU copy (it is made again at the next use); the texture leaves the batch and the
// render-target stack.
void Texture_Flush(CNativeTexture* texture);
// Re-uploads a rectangle of the pixel buffer, clipped to the texture; false without a texture
// or pixel buffer.
bool NativeTexture_UpdateRect(CNativeTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Drops the GPU copy of every texture (device loss); each is made again on its next use.
void NativeTexture_ReleaseAllGPU();

// The built-in image table (a 32-bit count, then (size, offset) pairs naming images inside the
// same block), registered once at start-up; false, and no table, when an entry lies outside
// the block. Entries are read with flag 1; an index outside the table gives null.
bool TexturePages_Set(const uint8_t* table, size_t bytes);
int32_t TexturePages_Count();
CNativeTexture* NativeTexture_CreateFromPage(int32_t index);
// Whether a pointer lies inside the registered block (such sources are never freed).
bool TexturePages_Contains(const void* pointer);

// Shorthands: an RGBA image (rounded up to powers of two, padded) and a render target.
CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels);
CNativeTexture* NativeTexture_CreateTarget(int32_t w, int32_t h, bool depth);

// Binds a texture (or the white texture for none) to a stage; a stage that gains a texture
// has its sampler rebuilt. A texture that is a colour target or the depth source of the
// current render-target level above 0 is refused with a console line.
void Texture_SetStage(int32_t stage, CNativeTexture* texture);
void Texture_BindStage(int32_t stage, CNativeTexture* texture, bool forced);
CNativeTexture* Texture_GetStage(int32_t stage);
void Texture_ResetStages();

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
CNativeTexture* RenderTarget_Get(int32_t index);
CNativeTexture* RenderTarget_DepthSource();
void RenderTarget_Reset();
