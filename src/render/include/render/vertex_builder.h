// The primitive batch: every immediate-mode draw writes its vertices here; the batch turns a
// run of one primitive type, texture and vertex format into one draw call, streamed through a
// ring of dynamic vertex buffers, with the built-in shaders when no user shader is set.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "gpu/device.h"

struct CNativeTexture;

// Primitive types.
enum PrimitiveType : int32_t {
  kPrPointList = 1, kPrLineList = 2, kPrLineStrip = 3, kPrTriangleList = 4,
  kPrTriangleStrip = 5, kPrTriangleFan = 6
};
// Built-in vertex formats: the code is also the stride.
enum BuiltinVertexFormat : int32_t {
  kVertexPosColour = 16,           // x, y, z; colour
  kVertexTexColourPos = 24,        // u, v; colour; x, y, z
  kVertexPosNormalColourTex = 36,  // x, y, z; nx, ny, nz; colour; u, v
};
inline constexpr int32_t kUserVertexFormatBit = 0x1000000;

// One ring buffer (or a frozen buffer of a user).
struct GPUVertexBuffer {
  GPUVertexBuffer* next = nullptr;
  uint32_t flags = 0;  // bit 1: dynamic
  gpu::Buffer buffer;
  int32_t format = 0;    // the format it was made for
  uint32_t stride = 0;
  uint32_t offset = 0;   // where the next draw's data goes
  uint32_t size = 0;     // bytes
  uint64_t lastMapFrame = 0;
};

// Reserves room for `count` vertices; the caller writes them before the next batch call. They
// join the pending batch unless its texture, type or format differs, a state changed, the batch
// is a strip or fan, or the batch would pass VertexBuilder_MaxVerts vertices; else the pending
// batch is drawn first.
void* VertexBuilder_AllocVerts(int32_t type, CNativeTexture* texture, int32_t format, int32_t count);
void VertexBuilder_Unreserve(int32_t count);
// Draws what is pending, then hands dirty states on (also when nothing was pending).
void VertexBuilder_Flush();
inline constexpr int32_t VertexBuilder_MaxVerts() { return 16384; }
inline constexpr uint32_t VertexBuilder_MaxBufferBytes() { return 589824; }
// Once per frame after the last flush: the next frame may restart ring buffers.
void VertexBuilder_EndFrame();
void VertexBuilder_Draw(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
                        gpu::Buffer buffer);
bool VertexBuilder_DrawBuffer(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
                              CNativeTexture* texture, GPUVertexBuffer* record);
bool VertexBuilder_NewBuffer(GPUVertexBuffer* record, int32_t format, int32_t count, uint32_t flags);
// Device objects: shaders, layouts and ring buffers made / released.
void VertexBuilder_Init();
void VertexBuilder_ReleaseBuffers();
// Clears the current targets: colour (flags bit 0) to the 0xAABBGGRR colour, depth and stencil
// (bit 1) to 1.0 and 0.
void Graphics_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);

// A freed texture stops being the batch's texture (nothing is flushed).
void VertexBuilder_ForgetTexture(const CNativeTexture* texture);
// Inspection for the frame statistics and tests.
uint32_t VertexBuilder_DrawCalls();
void VertexBuilder_ResetDrawCalls();  // at the start of every frame
const GPUVertexBuffer* VertexBuilder_Ring();
uint64_t VertexBuilder_Frame();
int32_t VertexBuilder_StagingCapacity();  // whole vertices of the current stride
// The batch not yet drawn: its type (-1 when empty), texture, format, vertex count and bytes
// (tests: fans and strips are seen here before the flush turns them into what the device takes).
struct PendingBatch {
  int32_t type = -1;
  CNativeTexture* texture = nullptr;
  int32_t format = 0;
  int32_t count = 0;
  const uint8_t* data = nullptr;
};
PendingBatch VertexBuilder_Pending();
// Back to the process-start state (tests).
void VertexBuilder_Reset();

// User vertex formats (registered by their own module): stride, usage mask and elements of an
// id, false for an unregistered one. The elements must outlive the format's layouts.
struct UserVertexFormat {
  uint32_t stride = 0;
  uint32_t usage = 0;  // bit 2 position, 4 colour, 8 normal, 16 texture coordinates
  std::span<const gpu::InputElement> elements;
};
using VertexFormatLookup = bool (*)(int32_t id, UserVertexFormat* out);
void VertexBuilder_SetFormatLookup(VertexFormatLookup lookup);
// Layouts made for user formats against each built-in pair, kept by format id until the device
// objects are released: (layouts, lookups that made one).
int32_t VertexBuilder_CachedLayouts();

// The current user shader, as the shader back end keeps it (it installs these; until then no
// user shader is ever current). Every member is set.
struct UserShaderOps {
  int32_t (*current)();              // the current user shader, -1 for none
  void (*setCurrent)(int32_t shader);  // -1 unsets it
  // The current shader's native program; false when it has none.
  bool (*program)(gpu::VertexShader* vs, gpu::PixelShader* ps);
  void (*uploadConstants)();                    // its constant buffers, before a draw
  gpu::InputLayout (*inputLayout)(int32_t format);  // its layout for a format code (null: none)
  int32_t (*baseTextureStage)();                // the stage its base texture samples
};
// Null: no user shader.
void VertexBuilder_SetUserShaderOps(const UserShaderOps* ops);
// Whether a user shader is current.
bool VertexBuilder_UserShaderActive();
