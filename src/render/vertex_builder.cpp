// The primitive batch: staging array, ring of dynamic vertex buffers, built-in shaders and
// layouts, the draw and the clear.
#include "render/vertex_builder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "builtin_shaders.h"
#include "core/assert.h"
#include "core/console.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/primitives.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/VertexBuilderM";

struct VertexBatch {
  int32_t type = -1;                  // current primitive type, -1 = empty
  CNativeTexture* texture = nullptr;  // current texture
  int32_t format = 0;                 // current vertex format code
  uint32_t stride = 1;                // its stride (1 for an unregistered user format)
  int32_t reserved = 0;               // vertices reserved in the staging array
  std::vector<uint8_t> staging;       // grows to powers of two, never shrinks
  int32_t capacity = 0;               // staging size / stride
  bool flushFirst = true;             // flush before the next reserve
  uint64_t frame = 1;                 // advanced by VertexBuilder_EndFrame
  GPUVertexBuffer* ring = nullptr;    // ring buffers in creation order
  GPUVertexBuffer* cursor = nullptr;  // the record last written
  uint32_t drawCalls = 0;             // draws this frame
};

// Layouts of user formats made against one built-in pair. Invariant: each format id appears
// once; a null layout records a failed creation, which is not tried again.
struct InputLayoutCache {
  std::vector<std::pair<int32_t, gpu::InputLayout>> table;
  int32_t lastId = -1;  // the last id looked up, and its layout
  gpu::InputLayout last;
};

struct DeviceObjects {
  // Each built-in pair is compiled at its first draw (a game that never draws in 3D never
  // compiles the 3D pairs); `made` keeps a failed pair from being tried and logged again.
  gpu::VertexShader vs[kPairCount];
  gpu::PixelShader ps[kPairCount];
  bool made[kPairCount] = {};
  gpu::InputLayout layout16, layout24, layout36;
  InputLayoutCache userLayouts[kPairCount];
  gpu::Buffer quadIndices;  // kIndexedQuads quads of a b c, c d a; none without indexed draws
};

// The quads one indexed draw can take: a batch holds at most VertexBuilder_MaxVerts vertices
// of six per quad.
constexpr int64_t kIndexedQuads = VertexBuilder_MaxVerts() / 6;

VertexBatch g_batch;
DeviceObjects g_objects;
VertexFormatLookup g_formatLookup = nullptr;
const UserShaderOps* g_userShader = nullptr;

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

// The stride of a format code; an unregistered user format logs and gives 1.
uint32_t StrideOf(int32_t format, UserVertexFormat* user = nullptr) {
  if ((format & kUserVertexFormatBit) == 0) return static_cast<uint32_t>(format);
  UserVertexFormat f;
  if (g_formatLookup == nullptr || !g_formatLookup(format, &f) || f.stride == 0) {
    DebugConsole->Print("Invalid vertex format: 0x%x\n", static_cast<unsigned>(format));
    return 1;
  }
  if (user != nullptr) *user = f;
  return f.stride;
}

gpu::Topology TopologyOf(int32_t type) {
  switch (type) {
    case kPrLineList: return gpu::Topology::kLineList;
    case kPrLineStrip: return gpu::Topology::kLineStrip;
    case kPrTriangleList:
    case kPrTriangleFan: return gpu::Topology::kTriangleList;
    case kPrTriangleStrip: return gpu::Topology::kTriangleStrip;
    default: return gpu::Topology::kPointList;
  }
}

// The layout of a user format for a built-in pair, made from the format's elements on first use.
gpu::InputLayout UserLayout(BuiltinPair pair, int32_t format, const UserVertexFormat& user) {
  InputLayoutCache& cache = g_objects.userLayouts[pair];
  if (cache.lastId == format) return cache.last;
  for (const auto& [id, layout] : cache.table) {
    if (id == format) {
      cache.lastId = id;
      cache.last = layout;
      return layout;
    }
  }
  gpu::InputLayout layout;
  Check(Display_Device()->CreateInputLayout(user.elements, BuiltinShader_Get(pair).vertex, &layout),
        "GR_D3D_Device->CreateInputLayout", __LINE__);
  cache.table.emplace_back(format, layout);
  cache.lastId = format;
  cache.last = layout;
  return layout;
}

void ReleaseLayoutCache(gpu::Device* d, InputLayoutCache& cache) {
  if (d != nullptr)
    for (auto& entry : cache.table) d->Release(&entry.second);
  cache = InputLayoutCache{};
}

// The built-in pair's shaders, compiled on first use.
void BuiltinPairShaders(BuiltinPair pair, gpu::VertexShader* vs, gpu::PixelShader* ps) {
  gpu::Device* d = Display_Device();
  if (!g_objects.made[pair] && d != nullptr) {
    g_objects.made[pair] = true;
    const BuiltinShader& s = BuiltinShader_Get(pair);
    Check(d->CreateVertexShader(s.vertex, &g_objects.vs[pair]), "GR_D3D_Device->CreateVertexShader", __LINE__);
    Check(d->CreatePixelShader(s.pixel, &g_objects.ps[pair]), "GR_D3D_Device->CreatePixelShader", __LINE__);
  }
  *vs = g_objects.vs[pair];
  *ps = g_objects.ps[pair];
}

bool UserShaderCurrent() {
  return g_userShader != nullptr && g_userShader->current() >= 0;
}

// Whether drawing the batch would leave every pixel, depth and stencil value as it was: the
// built-in shaders give each fragment the vertex alpha times the texel's, so a batch whose
// vertices all have alpha 0 adds nothing where the blend keeps the destination for a source
// alpha of 0 (source factor zero or source alpha, destination factor one or inverse source
// alpha, for colour and alpha), nothing writes depth or stencil, and neither lighting nor fog
// recolours it. Games fade full-screen overlays in and out and leave them drawn at alpha 0;
// on a software rasteriser each is a whole pass over the target.
bool BatchInvisible(const VertexBatch& b, int64_t count) {
  uint32_t colourAt = 0;
  if (b.format == kVertexTexColourPos)
    colourAt = offsetof(TexVertex, colour);
  else if (b.format == kVertexPosColour)
    colourAt = offsetof(ColourVertex, colour);
  else
    return false;
  if (UserShaderCurrent()) return false;
  const CGPUState& s = GPUState();
  const auto keepsNothing = [](uint32_t f) { return f == 1 || f == 5 || f == 11; };
  const auto keepsAll = [](uint32_t f) { return f == 2 || f == 6; };
  if (s.GetRenderState(kRsBlendEnable) == 0 || !keepsNothing(s.GetRenderState(kRsSrcBlend)) ||
      !keepsAll(s.GetRenderState(kRsDestBlend)))
    return false;
  if (s.GetRenderState(kRsSepAlphaBlend) != 0 &&
      (!keepsNothing(s.GetRenderState(kRsSrcBlendAlpha)) ||
       !keepsAll(s.GetRenderState(kRsDestBlendAlpha))))
    return false;
  if ((s.GetRenderState(kRsDepthTest) != 0 && s.GetRenderState(kRsDepthWrite) != 0) ||
      s.GetRenderState(kRsStencilEnable) != 0 || s.GetRenderState(kRsLighting) != 0 ||
      s.GetRenderState(kRsFogEnable) != 0)
    return false;
  const uint8_t* p = b.staging.data() + colourAt + 3;  // the alpha byte of the colour word
  for (int64_t i = 0; i < count; ++i, p += b.stride)
    if (*p != 0) return false;
  return true;
}

// A ring buffer for `bytes`, where the flush copies the batch.
GPUVertexBuffer* ChooseBuffer(uint32_t bytes) {
  VertexBatch& b = g_batch;
  if (GPUVertexBuffer* c = b.cursor) {
    const uint64_t aligned = (uint64_t{c->offset} + b.stride - 1) / b.stride * b.stride;
    if (aligned + bytes <= c->size) {
      c->offset = static_cast<uint32_t>(aligned);
      return c;
    }
    // Walk the ring once, starting after the cursor.
    for (GPUVertexBuffer* r = c->next ? c->next : b.ring;; r = r->next ? r->next : b.ring) {
      if (r->size >= bytes && r->lastMapFrame < b.frame && r->buffer) {
        r->offset = 0;
        b.cursor = r;
        return r;
      }
      if (r == c) break;
    }
  }
  auto* record = new GPUVertexBuffer;
  const uint32_t count = std::max(VertexBuilder_MaxBufferBytes(), bytes) / b.stride;
  VertexBuilder_NewBuffer(record, b.format, static_cast<int32_t>(count), 2);
  GPUVertexBuffer** tail = &b.ring;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  b.cursor = record;
  return record;
}

// Whether the triangle list is quads as the quad writers lay them out, two triangles a b c and
// c d a sharing a diagonal, byte for byte: then its four distinct vertices and the shared
// indices draw the same triangles in the same order, and the vertex stage shades two thirds of
// the vertices. `Stride` is the stride when the caller knows it at compile time (the sprites'
// format), so the compares are a few loads rather than two library calls a quad; 0 takes
// `stride`.
template <uint32_t Stride>
bool SharedDiagonalQuads(const uint8_t* v, int64_t quads, uint32_t stride) {
  const size_t s = Stride != 0 ? Stride : stride;
  for (int64_t q = 0; q < quads; ++q, v += 6 * s) {
    if (memcmp(v + 2 * s, v + 3 * s, Stride != 0 ? Stride : s) != 0 ||
        memcmp(v, v + 5 * s, Stride != 0 ? Stride : s) != 0)
      return false;
  }
  return true;
}

// Copies the quads' four distinct vertices a b c d (of a b c c d a) to `out`.
template <uint32_t Stride>
void CopyQuadCorners(uint8_t* out, const uint8_t* p, int64_t quads, uint32_t stride) {
  const size_t s = Stride != 0 ? Stride : stride;
  for (int64_t q = 0; q < quads; ++q, out += 4 * s, p += 6 * s) {
    memcpy(out, p, 3 * (Stride != 0 ? Stride : s));
    memcpy(out + 3 * s, p + 4 * s, Stride != 0 ? Stride : s);
  }
}

void DrawBatch(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
               gpu::Buffer buffer, bool indexedQuads);

}  // namespace

void VertexBuilder_SetFormatLookup(VertexFormatLookup lookup) {
  g_formatLookup = lookup;
}

void VertexBuilder_SetUserShaderOps(const UserShaderOps* ops) {
  g_userShader = ops;
}

int32_t VertexBuilder_CachedLayouts() {
  int32_t n = 0;
  for (const InputLayoutCache& c : g_objects.userLayouts)
    for (const auto& entry : c.table) n += entry.second ? 1 : 0;
  return n;
}

namespace {

// The reserve that starts a batch (`joins` false: the pending one is drawn first) or grows the
// staging array under it.
[[gnu::noinline]] void* AllocVertsSlow(int32_t type, CNativeTexture* texture, int32_t format,
                                       int32_t count, bool joins) {
  VertexBatch& b = g_batch;
  if (!joins) {
    VertexBuilder_Flush();
    b.type = type;
    b.texture = texture;
    b.format = format;
    b.stride = StrideOf(format);
    b.flushFirst = type == kPrLineStrip || type == kPrTriangleStrip || type == kPrTriangleFan;
    b.reserved = 0;
  }
  const uint64_t bytes = (static_cast<uint64_t>(b.reserved) + static_cast<uint64_t>(count)) * b.stride;
  if (bytes > b.staging.size()) b.staging.resize(std::bit_ceil(bytes));
  b.capacity = static_cast<int32_t>(std::min<uint64_t>(b.staging.size() / b.stride, INT32_MAX));
  uint8_t* at = b.staging.data() + static_cast<size_t>(b.reserved) * b.stride;
  b.reserved += count;
  ENGINE_ASSERT(b.reserved <= b.capacity);  // the staging array holds every reserved vertex
  return at;
}

}  // namespace

void* VertexBuilder_AllocVerts(int32_t type, CNativeTexture* texture, int32_t format, int32_t count) {
  VertexBatch& b = g_batch;
  if (count < 0) count = 0;
  // The vertices join the pending batch while texture, type and format are the batch's, no
  // state changed since the last flush, the batch is no strip or fan, and the batch stays within
  // a reserve's worth of vertices (VertexBuilder_MaxVerts). The staging array is only storage:
  // it grows under a joining reserve (keeping the pending vertices), so its size never splits a
  // batch, and a larger array, grown by another format or an earlier frame, never makes a larger
  // draw.
  const int64_t total = int64_t{b.reserved} + count;
  const bool joins = texture == b.texture && type == b.type && format == b.format &&
                     !b.flushFirst && total <= VertexBuilder_MaxVerts() &&
                     GPUState().AnyDirty() == 0;
  // The common reserve (every quad of a run of sprites), small enough to be inlined into the
  // quad writers: it joins and the staging array already holds it (the capacity counts whole
  // vertices of this stride).
  if (!joins || total > b.capacity) return AllocVertsSlow(type, texture, format, count, joins);
  uint8_t* at = b.staging.data() + static_cast<size_t>(b.reserved) * b.stride;
  b.reserved = static_cast<int32_t>(total);
  return at;
}

PendingBatch VertexBuilder_Pending() {
  const VertexBatch& b = g_batch;
  if (b.type == -1) return {};
  return {b.type, b.texture, b.format, b.reserved, b.staging.data()};
}

void VertexBuilder_Unreserve(int32_t count) {
  g_batch.reserved = std::max(0, g_batch.reserved - std::max(0, count));
}

void VertexBuilder_Flush() {
  VertexBatch& b = g_batch;
  gpu::Device* d = Display_Device();
  if (b.type == -1 || d == nullptr) {
    b.type = -1;
    b.reserved = 0;
    GPUState().Flush();
    return;
  }
  int32_t type = b.type;
  int64_t n = b.reserved;
  const bool fan = type == kPrTriangleFan;
  if (fan) {
    // A fan of fewer than 3 vertices has no triangle.
    type = kPrTriangleList;
    n = b.reserved >= 3 ? 3 * (int64_t{b.reserved} - 2) : 0;
  }
  const bool textured = b.stride == sizeof(TexVertex);
  const bool quads = !fan && type == kPrTriangleList && g_objects.quadIndices && n % 6 == 0 &&
                     n / 6 <= kIndexedQuads &&
                     (textured ? SharedDiagonalQuads<sizeof(TexVertex)>(b.staging.data(), n / 6, 0)
                               : SharedDiagonalQuads<0>(b.staging.data(), n / 6, b.stride));
  const uint64_t bytes = static_cast<uint64_t>(quads ? n / 6 * 4 : n) * b.stride;
  if (n > 0 && bytes <= UINT32_MAX && !BatchInvisible(b, b.reserved)) {
    GPUVertexBuffer* r = ChooseBuffer(static_cast<uint32_t>(bytes));
    gpu::Mapped m;
    const gpu::MapType how = r->offset == 0 ? gpu::MapType::kWriteDiscard : gpu::MapType::kWriteNoOverwrite;
    if (r->buffer && d->MapBuffer(r->buffer, how, &m) == gpu::kOk) {
      r->lastMapFrame = b.frame;
      uint8_t* out = static_cast<uint8_t*>(m.data) + r->offset;
      if (fan) {
        const uint8_t* p = b.staging.data();
        for (int32_t i = 1; i + 1 < b.reserved; ++i) {
          memcpy(out, p, b.stride);
          memcpy(out + b.stride, p + static_cast<size_t>(i) * b.stride, 2 * size_t{b.stride});
          out += 3 * size_t{b.stride};
        }
      } else if (quads) {
        if (textured)
          CopyQuadCorners<sizeof(TexVertex)>(out, b.staging.data(), n / 6, 0);
        else
          CopyQuadCorners<0>(out, b.staging.data(), n / 6, b.stride);
      } else {
        memcpy(out, b.staging.data(), bytes);
      }
      d->UnmapBuffer(r->buffer);
      Texture_SetStage(UserShaderCurrent() ? g_userShader->baseTextureStage() : 0, b.texture);
      DrawBatch(type, static_cast<int32_t>(n), r->offset, b.format, r->buffer, quads);
      r->offset += static_cast<uint32_t>(bytes);
      ++b.drawCalls;
    }
  }
  b.type = -1;
  b.reserved = 0;
  b.flushFirst = true;
  GPUState().Flush();
}

void VertexBuilder_EndFrame() {
  ++g_batch.frame;
  g_batch.type = -1;
  g_batch.reserved = 0;
}

void VertexBuilder_Draw(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
                        gpu::Buffer buffer) {
  DrawBatch(type, count, byteOffset, format, buffer, false);
}

namespace {

// VertexBuilder_Draw; `indexedQuads`: the buffer holds count / 6 quads of four vertices, drawn
// through the shared quad indices.
void DrawBatch(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
               gpu::Buffer buffer, bool indexedQuads) {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  UserVertexFormat user;  // usage 0 when unregistered
  const uint32_t stride = StrideOf(format, &user);
  const bool lit = StateManager_LightingEnabled();
  gpu::VertexShader vs;
  gpu::PixelShader ps;
  gpu::InputLayout layout = g_objects.layout36;
  bool builtIn = true;
  if (UserShaderCurrent()) {
    builtIn = false;
    if (g_userShader->program(&vs, &ps)) {
      g_userShader->uploadConstants();
      layout = g_userShader->inputLayout(format);
      StateManager_MarkDirty(kSmEngineConstants);
    } else {
      // No native program: the colour pair with the format-36 layout.
      BuiltinPairShaders(kPairColour, &vs, &ps);
    }
  } else {
    BuiltinPair pair = kPairColour;
    if (format & kUserVertexFormatBit) {
      // Masks 6, 22 and 30 choose a pair by usage and that pair's layout of the format; any
      // other mask, an unregistered id's included, the colour pair with the format-36 layout.
      const BuiltinPair byMask = user.usage == 6    ? kPairColour
                                 : user.usage == 22 ? kPairTextured
                                 : user.usage == 30 ? (lit ? kPair3DLit : kPair3DUnlit)
                                                    : kPairCount;
      if (byMask != kPairCount) {
        pair = byMask;
        layout = UserLayout(pair, format, user);
      }
    } else if (format == kVertexPosColour) {
      layout = g_objects.layout16;
    } else if (format == kVertexTexColourPos) {
      pair = kPairTextured;
      layout = g_objects.layout24;
    } else if (format == kVertexPosNormalColourTex) {
      pair = lit ? kPair3DLit : kPair3DUnlit;
    }
    BuiltinPairShaders(pair, &vs, &ps);
  }
  if (!layout) {
    DebugConsole->Print("Draw failed due to invalid input layout\n");
    return;
  }
  d->IASetVertexBuffer(buffer, stride, byteOffset);
  d->IASetPrimitiveTopology(TopologyOf(type));
  d->IASetInputLayout(layout);
  d->VSSetShader(vs);
  d->PSSetShader(ps);
  StateManager_ApplyDirty(builtIn);
  if (indexedQuads) {
    d->IASetIndexBuffer(g_objects.quadIndices);
    d->DrawIndexed(static_cast<uint32_t>(count), 0);
  } else {
    d->Draw(static_cast<uint32_t>(count), 0);
  }
}

}  // namespace

bool VertexBuilder_DrawBuffer(int32_t type, int32_t count, uint32_t byteOffset, int32_t format,
                              CNativeTexture* texture, GPUVertexBuffer* record) {
  if (record == nullptr) return false;
  VertexBuilder_Flush();
  Texture_SetStage(UserShaderCurrent() ? g_userShader->baseTextureStage() : 0, texture);
  VertexBuilder_Draw(type, count, byteOffset, format, record->buffer);
  ++g_batch.drawCalls;
  return true;
}

bool VertexBuilder_NewBuffer(GPUVertexBuffer* record, int32_t format, int32_t count, uint32_t flags) {
  record->format = format;
  record->stride = StrideOf(format);
  record->flags = flags;
  const uint64_t size = uint64_t{record->stride} * static_cast<uint64_t>(std::max(count, 0));
  record->size = size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
  gpu::Device* d = Display_Device();
  if (d == nullptr) return true;
  gpu::BufferDesc desc;
  desc.byteWidth = record->size;
  desc.usage = (flags & 2) ? gpu::Usage::kDynamic : gpu::Usage::kDefault;
  desc.cpuWrite = (flags & 2) != 0;
  desc.bind = gpu::kBindVertexBuffer;
  Check(d->CreateBuffer(desc, nullptr, &record->buffer), "GR_D3D_Device->CreateBuffer", __LINE__);
  return true;
}

void VertexBuilder_Init() {
  VertexBuilder_ReleaseBuffers();
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  const gpu::InputElement e16[] = {{"POSITION", 0, gpu::Format::kR32G32B32Float, 0},
                                   {"COLOR", 0, gpu::Format::kR8G8B8A8UnormVertex, 12}};
  const gpu::InputElement e24[] = {{"TEXCOORD", 0, gpu::Format::kR32G32Float, 0},
                                   {"COLOR", 0, gpu::Format::kR8G8B8A8UnormVertex, 8},
                                   {"POSITION", 0, gpu::Format::kR32G32B32Float, 12}};
  const gpu::InputElement e36[] = {{"POSITION", 0, gpu::Format::kR32G32B32Float, 0},
                                   {"NORMAL", 0, gpu::Format::kR32G32B32Float, 12},
                                   {"COLOR", 0, gpu::Format::kR8G8B8A8UnormVertex, 24},
                                   {"TEXCOORD", 0, gpu::Format::kR32G32Float, 28}};
  Check(d->CreateInputLayout(e16, BuiltinShader_Get(kPairColour).vertex, &g_objects.layout16),
        "GR_D3D_Device->CreateInputLayout", __LINE__);
  Check(d->CreateInputLayout(e24, BuiltinShader_Get(kPairTextured).vertex, &g_objects.layout24),
        "GR_D3D_Device->CreateInputLayout", __LINE__);
  Check(d->CreateInputLayout(e36, BuiltinShader_Get(kPair3DUnlit).vertex, &g_objects.layout36),
        "GR_D3D_Device->CreateInputLayout", __LINE__);
  if (d->CanDrawIndexed()) {
    // Without it every batch is drawn unindexed, as on a device that cannot index.
    std::vector<uint16_t> indices(static_cast<size_t>(kIndexedQuads) * 6);
    for (size_t q = 0; q < static_cast<size_t>(kIndexedQuads); ++q) {
      const auto a = static_cast<uint16_t>(4 * q);
      const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3), a};
      std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(6 * q));
    }
    gpu::BufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
    desc.bind = gpu::kBindIndexBuffer;
    d->CreateBuffer(desc, indices.data(), &g_objects.quadIndices);
  }
}

void VertexBuilder_ReleaseBuffers() {
  gpu::Device* d = Display_Device();
  for (GPUVertexBuffer* r = g_batch.ring; r != nullptr;) {
    GPUVertexBuffer* next = r->next;
    if (d != nullptr) d->Release(&r->buffer);
    delete r;
    r = next;
  }
  g_batch.ring = g_batch.cursor = nullptr;
  if (d != nullptr) {
    for (int p = 0; p < kPairCount; ++p) {
      d->Release(&g_objects.vs[p]);
      d->Release(&g_objects.ps[p]);
    }
    d->Release(&g_objects.layout16);
    d->Release(&g_objects.layout24);
    d->Release(&g_objects.layout36);
    d->Release(&g_objects.quadIndices);
  }
  for (InputLayoutCache& cache : g_objects.userLayouts) ReleaseLayoutCache(d, cache);
  g_objects = DeviceObjects{};
}

namespace {

// The clear drawn as a quad over the viewport (steps of a clear that covers part of a target).
void ClearByDrawing(uint32_t colour, float depth, uint32_t flags, std::span<CNativeTexture* const> targets) {
  const SavedMatrices matrices = Matrix_SaveAndSetIdentity();
  StateManager_SaveSettings();
  StateManager_SetRenderState(kRsCullMode, 0);
  StateManager_SetRenderState(kRsAlphaTest, 0);
  StateManager_SetRenderState(kRsBlendEnable, 0);
  StateManager_SetRenderState(kRsColourWriteMask, (flags & 1) ? 15 : 0);
  if (flags & 2) {
    StateManager_SetRenderState(kRsDepthTest, 1);
    StateManager_SetRenderState(kRsDepthFunc, 8);
    StateManager_SetRenderState(kRsDepthWrite, 1);
  } else {
    StateManager_SetRenderState(kRsDepthTest, 0);
  }
  const int32_t userShader = g_userShader != nullptr ? g_userShader->current() : -1;
  if (userShader >= 0) g_userShader->setCurrent(-1);
  auto quad = [&] {
    struct Vertex {
      float x, y, z;
      uint32_t colour;
    };
    auto* v = static_cast<Vertex*>(VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
    v[0] = {-1, -1, depth, colour};
    v[1] = {-1, 1, depth, colour};
    v[2] = {1, -1, depth, colour};
    v[3] = {1, 1, depth, colour};
    VertexBuilder_Flush();
  };
  if (targets.size() <= 1) {
    quad();
  } else {
    // Each target alone as target 0, on a level of its own.
    RenderTarget_Push();
    for (CNativeTexture* t : targets) {
      for (int i = 1; i < 4; ++i) RenderTarget_Set(i, nullptr);
      RenderTarget_Set(0, t);
      quad();
    }
    RenderTarget_Pop();
  }
  Matrix_Restore(matrices);
  StateManager_RestoreSettings();
  if (userShader >= 0) g_userShader->setCurrent(userShader);
}

}  // namespace

void Graphics_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || flags == 0) return;
  (void)stencil;  // a full clear uses 0; the drawn clear leaves stencil alone
  VertexBuilder_Flush();
  // The current level's targets, or the swap chain's buffer (which has no depth view).
  CNativeTexture* colourTargets[4];
  gpu::RenderTargetView views[4];
  size_t count = 0;
  for (int i = 0; i < 4; ++i) {
    if (CNativeTexture* t = RenderTarget_Get(i)) {
      NativeTexture_EnsureGPU(t, false, -1);
      if (!t->targetView) continue;
      colourTargets[count] = t;
      views[count++] = t->targetView;
    }
  }
  const size_t native = count;  // targets of the level (0: the swap chain's buffer)
  int32_t w = Display_BackBufferWidth(), h = Display_BackBufferHeight();
  if (native > 0) {
    w = colourTargets[0]->width;
    h = colourTargets[0]->height;
  } else if (Display_BackBufferView()) {
    views[count++] = Display_BackBufferView();
  }
  const gpu::Viewport vp = Display_CurrentViewport();
  if (vp.x != 0 || vp.y != 0 || vp.width != static_cast<float>(w) || vp.height != static_cast<float>(h)) {
    ClearByDrawing(colour, depth, flags, {colourTargets, native});
    return;
  }
  CNativeTexture* depthSource = RenderTarget_DepthSource();
  const gpu::DepthStencilView depthView = depthSource != nullptr ? depthSource->depthView : gpu::DepthStencilView{};
  StateManager_SaveSettings();
  if (flags & 1) {
    const float c[4] = {static_cast<float>(colour & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                        static_cast<float>(colour >> 24) / 255.0f};
    for (size_t i = 0; i < count; ++i) d->ClearRenderTargetView(views[i], c);
  }
  if ((flags & 2) && depthView)
    d->ClearDepthStencilView(depthView, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0);
  StateManager_RestoreSettings();
}

void VertexBuilder_ForgetTexture(const CNativeTexture* texture) {
  if (g_batch.texture == texture) g_batch.texture = nullptr;
}

uint32_t VertexBuilder_DrawCalls() { return g_batch.drawCalls; }
void VertexBuilder_ResetDrawCalls() { g_batch.drawCalls = 0; }
const GPUVertexBuffer* VertexBuilder_Ring() { return g_batch.ring; }
uint64_t VertexBuilder_Frame() { return g_batch.frame; }
int32_t VertexBuilder_StagingCapacity() { return g_batch.capacity; }

void VertexBuilder_Reset() {
  VertexBuilder_ReleaseBuffers();
  g_batch = VertexBatch{};
}

bool VertexBuilder_UserShaderActive() {
  return UserShaderCurrent();
}
