// The state manager: settings block, dirty flags, object rebuilds and constant buffers.
#include "render/state_manager.h"

#include <cstring>
#include <utility>
#include <vector>

#include "gpu/device.h"
#include "host/loader.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/StateManagerM";

// The settings block, saved and restored as one unit.
struct Settings {
  uint32_t srcBlend = 2, destBlend = 1, srcBlendAlpha = 2, destBlendAlpha = 1;
  uint32_t colourWriteMask = 15;
  uint8_t blendEnable = 0, depthEnable = 0;
  uint32_t depthFunc = 4;
  uint8_t depthWrite = 1, lighting = 0;
  uint32_t cullMode = 0;
  uint32_t fillMode = 3;
  int32_t magFilter[kGpuStages] = {}, minFilter[kGpuStages] = {}, mipFilter[kGpuStages] = {};
  int32_t addressU[kGpuStages] = {}, addressV[kGpuStages] = {};
  float minMip[kGpuStages] = {}, maxMip[kGpuStages] = {}, mipBias[kGpuStages] = {};
  int32_t maxAniso[kGpuStages] = {};
  uint8_t alphaTest = 0;
  uint32_t alphaRef = 0;
  uint8_t fogEnable = 0;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
  uint8_t stencilEnable = 0;
  uint32_t stencilRef = 0, stencilReadMask = 0xFF, stencilWriteMask = 0xFF, stencilFunc = 8;
  uint32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};

struct Light {
  float x = 0, y = 0, z = 0;  // direction or position
  float range = 0;
  int32_t kind = 0;  // 0 directional, 1 point
  bool enabled = false;
};

// The state objects made so far with their descriptions. The game moves between a few states
// many times a frame; the device keeps a slot for every object it ever made (a released handle
// never names another object), so making one for every change grew the device's table without
// end. An object is never changed once made, so one description shares one object.
template <class Desc, class Handle>
using MadeStates = std::vector<std::pair<Desc, Handle>>;

// More descriptions than this in one table (mip bias and levels are free numbers) and the ones
// not in use go.
constexpr size_t kMadeStatesLimit = 64;

struct StateManager {
  uint32_t flags = 0xFFFFFFFFu;            // dirty flags
  // The bound state objects, null until built; they belong to the tables below.
  gpu::BlendState blend;
  gpu::RasterizerState rasterizer;
  gpu::DepthStencilState depthStencil;
  gpu::SamplerState samplers[kGpuStages];
  gpu::Buffer matrixConstants;             // 192 bytes, vertex slot 0
  gpu::Buffer lightConstants;              // 528 bytes, vertex slot 2
  gpu::Buffer pixelConstants;              // 32 bytes, pixel slot 0
  gpu::Buffer fogConstants;                // 16 bytes, vertex slot 1
  float ambient[4] = {};                   // r, g, b, a
  uint32_t ambientPacked = 0;              // as set
  float lightColours[8][4] = {};           // per light
  Settings settings;                       // fed by the GPU state's flush
  Settings saved;                          // StateManager_SaveSettings
  Light lights[8];                         // the light table
  bool lightingFlag = false;               // the batch's lighting flag
  bool textured[kGpuStages] = {};          // stages with a texture bound
  MadeStates<gpu::BlendDesc, gpu::BlendState> blends;
  MadeStates<gpu::DepthStencilDesc, gpu::DepthStencilState> depthStencils;
  MadeStates<gpu::RasterizerDesc, gpu::RasterizerState> rasterizers;
  MadeStates<gpu::SamplerDesc, gpu::SamplerState> samplerStates;
};

StateManager g_sm;

bool Version2FromHeader() {
  return Loader_Header().majorVersion >= 2;
}
Version2Source g_version2 = Version2FromHeader;

float AsFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

gpu::Blend MapBlend(uint32_t code) {
  if ((code >= 1 && code <= 11) || code == 14 || code == 15) return static_cast<gpu::Blend>(code);
  return gpu::Blend::kZero;
}
gpu::Blend MapAlphaBlend(uint32_t code) {
  switch (code) {
    case 2: return gpu::Blend::kOne;
    case 3:
    case 5: return gpu::Blend::kSrcAlpha;
    case 4:
    case 6: return gpu::Blend::kInvSrcAlpha;
    case 7:
    case 9: return gpu::Blend::kDestAlpha;
    case 8:
    case 10: return gpu::Blend::kInvDestAlpha;
    case 11: return gpu::Blend::kSrcAlphaSat;
    case 14: return gpu::Blend::kBlendFactor;
    case 15: return gpu::Blend::kInvBlendFactor;
    default: return gpu::Blend::kZero;
  }
}
gpu::Comparison MapComparison(uint32_t code) {
  return code >= 1 && code <= 7 ? static_cast<gpu::Comparison>(code) : gpu::Comparison::kAlways;
}
gpu::StencilOp MapStencilOp(uint32_t code) {
  return code >= 2 && code <= 8 ? static_cast<gpu::StencilOp>(code) : gpu::StencilOp::kKeep;
}

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

// The state object of `desc` into `out`: the one made before for it, else a new one from `make`
// (kept in `made`). A full table first lets go of the objects nothing has bound.
template <class Desc, class Handle, class Make>
gpu::HResult FindOrMake(gpu::Device* d, MadeStates<Desc, Handle>& made, const Desc& desc,
                        Handle* out, const std::vector<Handle>& bound, Make make) {
  for (const auto& [known, handle] : made) {
    if (known == desc) {
      *out = handle;
      return gpu::kOk;
    }
  }
  if (made.size() >= kMadeStatesLimit) {
    std::erase_if(made, [&](std::pair<Desc, Handle>& entry) {
      for (const Handle& h : bound)
        if (h == entry.second) return false;
      d->Release(&entry.second);
      return true;
    });
  }
  *out = {};
  const gpu::HResult r = make(desc, out);
  if (!gpu::Failed(r) && *out) made.emplace_back(desc, *out);
  return r;
}

// Lets go of every state object of a table (with `d` null, the device's going took them).
template <class Desc, class Handle>
void ReleaseMade(gpu::Device* d, MadeStates<Desc, Handle>& made) {
  if (d != nullptr)
    for (auto& entry : made) d->Release(&entry.second);
  made.clear();
}

// Creates a constant buffer the first time and fills it whole.
void FillConstants(gpu::Device* d, gpu::Buffer* b, const void* bytes, uint32_t size) {
  if (!*b) {
    gpu::BufferDesc desc;
    desc.byteWidth = size;
    desc.bind = gpu::kBindConstantBuffer;
    Check(d->CreateBuffer(desc, nullptr, b), "GR_D3D_Device->CreateBuffer", __LINE__);
  }
  if (*b) d->UpdateBuffer(*b, bytes, size);
}

void PutFloat(uint8_t* at, float f) {
  memcpy(at, &f, 4);
}
void PutInt(uint8_t* at, int32_t v) {
  memcpy(at, &v, 4);
}

void UpdateMatrixConstants(gpu::Device* d) {
  float m[48];
  Matrix_GetState(kMatrixWorld, m);
  Matrix_GetState(kMatrixWorldView, m + 16);
  Matrix_GetState(kMatrixWorldViewProjection, m + 32);
  FillConstants(d, &g_sm.matrixConstants, m, kMatrixConstantsBytes);
}

void UpdateFogConstants(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  uint8_t b[kFogConstantsBytes];
  PutInt(b, s.lighting ? 1 : 0);
  PutInt(b + 4, s.fogEnable ? 1 : 0);
  PutFloat(b + 8, s.fogStart);
  const float span = s.fogEnd - s.fogStart;
  PutFloat(b + 12, span > 0.0f ? 1.0f / span : 1.0f);
  FillConstants(d, &g_sm.fogConstants, b, kFogConstantsBytes);
}

void UpdateLightConstants(gpu::Device* d) {
  float b[kLightConstantsBytes / 4];
  memcpy(b, g_sm.ambient, 16);
  for (int group = 0; group < 2; ++group) {
    for (int i = 0; i < 8; ++i) {
      float* slot = b + 4 + (group * 8 + i) * 8;
      const Light& l = g_sm.lights[i];
      if (l.enabled && l.kind == group) {
        const float v[8] = {l.x, l.y, l.z, l.range, g_sm.lightColours[i][0],
                            g_sm.lightColours[i][1], g_sm.lightColours[i][2],
                            g_sm.lightColours[i][3]};
        memcpy(slot, v, sizeof v);
      } else {
        const float v[8] = {0, 1.0f, 0, 1.0f, 0, 0, 0, 0};
        memcpy(slot, v, sizeof v);
      }
    }
  }
  FillConstants(d, &g_sm.lightConstants, b, kLightConstantsBytes);
}

void UpdatePixelConstants(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  uint8_t b[kPixelConstantsBytes] = {};
  PutInt(b, s.fogEnable ? 1 : 0);
  PutFloat(b + 4, static_cast<float>(s.fogColour & 0xFF) / 255.0f);
  PutFloat(b + 8, static_cast<float>((s.fogColour >> 8) & 0xFF) / 255.0f);
  PutFloat(b + 12, static_cast<float>((s.fogColour >> 16) & 0xFF) / 255.0f);
  PutInt(b + 16, s.alphaTest ? 1 : 0);
  PutFloat(b + 20, static_cast<float>(s.alphaRef) / 255.0f);
  FillConstants(d, &g_sm.pixelConstants, b, kPixelConstantsBytes);
}

void CreateBlendState(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  gpu::BlendDesc b;
  b.enable = s.blendEnable != 0;
  b.src = MapBlend(s.srcBlend);
  b.dest = MapBlend(s.destBlend);
  b.srcAlpha = MapAlphaBlend(s.srcBlendAlpha);
  b.destAlpha = MapAlphaBlend(s.destBlendAlpha);
  b.writeMask = static_cast<uint8_t>(s.colourWriteMask & 15);
  Check(FindOrMake(d, g_sm.blends, b, &g_sm.blend, {},
                   [d](const gpu::BlendDesc& desc, gpu::BlendState* out) {
                     return d->CreateBlendState(desc, out);
                   }),
        "GR_D3D_Device->CreateBlendState", __LINE__);
}

void CreateDepthStencilState(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  gpu::DepthStencilDesc ds;
  ds.depthEnable = s.depthEnable != 0;
  ds.depthWrite = s.depthWrite != 0;
  ds.depthFunc = MapComparison(s.depthFunc);
  ds.stencilEnable = s.stencilEnable != 0;
  ds.readMask = static_cast<uint8_t>(s.stencilReadMask);
  ds.writeMask = static_cast<uint8_t>(s.stencilWriteMask);
  ds.fail = MapStencilOp(s.stencilFail);
  ds.depthFail = MapStencilOp(s.stencilDepthFail);
  ds.pass = MapStencilOp(s.stencilPass);
  ds.stencilFunc = MapComparison(s.stencilFunc);
  Check(FindOrMake(d, g_sm.depthStencils, ds, &g_sm.depthStencil, {},
                   [d](const gpu::DepthStencilDesc& desc, gpu::DepthStencilState* out) {
                     return d->CreateDepthStencilState(desc, out);
                   }),
        "GR_D3D_Device->CreateDepthStencilState", __LINE__);
}

void CreateRasterizerState(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  gpu::RasterizerDesc r;
  r.fill = s.fillMode == 1 || s.fillMode == 2 ? gpu::FillMode::kWireframe : gpu::FillMode::kSolid;
  r.cull = s.cullMode == 1   ? gpu::CullMode::kFront
           : s.cullMode == 2 ? gpu::CullMode::kBack
                             : gpu::CullMode::kNone;
  r.frontCounterClockwise = false;
  r.scissor = true;
  Check(FindOrMake(d, g_sm.rasterizers, r, &g_sm.rasterizer, {},
                   [d](const gpu::RasterizerDesc& desc, gpu::RasterizerState* out) {
                     return d->CreateRasterizerState(desc, out);
                   }),
        "GR_D3D_Device->CreateRasterizerState", __LINE__);
}

void CreateSamplers(gpu::Device* d) {
  const Settings& s = g_sm.settings;
  int highest = -1;
  for (int stage = 0; stage < kGpuStages; ++stage) {
    const uint32_t bit = kSmSamplers & (0x10u << stage);
    if ((g_sm.flags & bit) == 0) continue;
    gpu::SamplerDesc sd;
    sd.anisotropic = s.mipFilter[stage] == 2;
    sd.min = s.minFilter[stage] == 1 ? gpu::Filter::kLinear : gpu::Filter::kPoint;
    sd.mag = s.magFilter[stage] == 1 ? gpu::Filter::kLinear : gpu::Filter::kPoint;
    sd.mip = s.mipFilter[stage] == 1 ? gpu::Filter::kLinear : gpu::Filter::kPoint;
    sd.wrapU = s.addressU[stage] == 0;
    sd.wrapV = s.addressV[stage] == 0;
    sd.mipLodBias = s.mipBias[stage];
    sd.maxAnisotropy = static_cast<uint32_t>(s.maxAniso[stage]);
    sd.minLod = s.minMip[stage];
    sd.maxLod = s.maxMip[stage];
    if (static_cast<uint32_t>(d->GetFeatureLevel()) <= static_cast<uint32_t>(gpu::FeatureLevel::k9_3))
      sd.maxLod = 3.402823466e+38f;
    // The other stages' samplers stay: they are bound.
    std::vector<gpu::SamplerState> bound;
    for (int other = 0; other < kGpuStages; ++other)
      if (other != stage && g_sm.samplers[other]) bound.push_back(g_sm.samplers[other]);
    Check(FindOrMake(d, g_sm.samplerStates, sd, &g_sm.samplers[stage], bound,
                     [d](const gpu::SamplerDesc& desc, gpu::SamplerState* out) {
                       return d->CreateSamplerState(desc, out);
                     }),
          "", __LINE__);
    g_sm.flags &= ~bit;
    highest = stage;
  }
  if (highest >= 0) d->PSSetSamplers(0, {g_sm.samplers, static_cast<size_t>(highest + 1)});
}

}  // namespace

void StateManager_Init() {
  gpu::Device* d = Display_Device();
  if (d != nullptr) StateManager_ReleaseAll();
  g_sm = StateManager{};
}

bool StateManager_Version2() {
  return g_version2();
}

void StateManager_SetVersion2Source(Version2Source source) {
  g_version2 = source != nullptr ? source : Version2FromHeader;
}

void StateManager_SetRenderState(int32_t id, uint32_t value) {
  Settings& s = g_sm.settings;
  const uint8_t flag = value != 0 ? 1 : 0;
  switch (id) {
    case 1:
      s.depthEnable = flag;
      if (!g_version2()) s.depthWrite = flag;
      g_sm.flags |= kSmDepthStencil;
      break;
    case 2: s.fillMode = value; g_sm.flags |= kSmRasterizer; break;
    case 4: s.depthWrite = flag; g_sm.flags |= kSmDepthStencil; break;
    case 5: s.alphaTest = flag; g_sm.flags |= kSmPixelConstants; break;
    case 6: s.srcBlend = value; g_sm.flags |= kSmBlend; break;
    case 7: s.destBlend = value; g_sm.flags |= kSmBlend; break;
    case 8: s.cullMode = value; g_sm.flags |= kSmRasterizer; break;
    case 9: s.depthFunc = value; g_sm.flags |= kSmDepthStencil; break;
    case 10: s.alphaRef = value; g_sm.flags |= kSmPixelConstants; break;
    case 12: s.blendEnable = flag; g_sm.flags |= kSmBlend; break;
    case 13: s.fogEnable = flag; g_sm.flags |= kSmPixelConstants | kSmFogConstants; break;
    case 15: s.fogColour = value; g_sm.flags |= kSmPixelConstants; break;
    case 17: s.fogStart = AsFloat(value); g_sm.flags |= kSmFogConstants; break;
    case 18: s.fogEnd = AsFloat(value); g_sm.flags |= kSmFogConstants; break;
    case 21:
      s.lighting = flag;
      g_sm.lightingFlag = flag != 0;
      g_sm.flags |= kSmFogConstants;
      break;
    case 24: s.colourWriteMask = value; g_sm.flags |= kSmBlend; break;
    case 25: s.stencilEnable = flag; g_sm.flags |= kSmDepthStencil; break;
    case 26: s.stencilFail = value; g_sm.flags |= kSmDepthStencil; break;
    case 27: s.stencilDepthFail = value; g_sm.flags |= kSmDepthStencil; break;
    case 28: s.stencilPass = value; g_sm.flags |= kSmDepthStencil; break;
    case 29: s.stencilFunc = value; g_sm.flags |= kSmDepthStencil; break;
    case 30: s.stencilRef = value; g_sm.flags |= kSmDepthStencil; break;
    case 31: s.stencilReadMask = value; g_sm.flags |= kSmDepthStencil; break;
    case 32: s.stencilWriteMask = value; g_sm.flags |= kSmDepthStencil; break;
    case 34: s.srcBlendAlpha = value; g_sm.flags |= kSmBlend; break;
    case 35: s.destBlendAlpha = value; g_sm.flags |= kSmBlend; break;
    default: break;
  }
}

void StateManager_SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
  if (stage < 0 || stage >= kGpuStages || state < 0 || state > 8) return;
  Settings& s = g_sm.settings;
  const int32_t v = static_cast<int32_t>(value);
  switch (state) {
    case kSsMagFilter: s.magFilter[stage] = v; break;
    case kSsMinFilter: s.minFilter[stage] = v; break;
    case kSsAddressU: s.addressU[stage] = v; break;
    case kSsAddressV: s.addressV[stage] = v; break;
    case kSsMipFilter: s.mipFilter[stage] = v; break;
    case kSsMinMip: s.minMip[stage] = AsFloat(value); break;
    case kSsMaxMip: s.maxMip[stage] = AsFloat(value); break;
    case kSsMipBias: s.mipBias[stage] = AsFloat(value); break;
    case kSsMaxAniso: s.maxAniso[stage] = v; break;
  }
  if (g_sm.textured[stage]) g_sm.flags |= 0x10u << stage;
}

void StateManager_ApplyDirty(bool withEngineConstants) {
  if (g_sm.flags == 0) return;
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  if (withEngineConstants) {
    if (g_sm.flags & kSmMatrices) {
      UpdateMatrixConstants(d);
      d->VSSetConstantBuffers(0, {&g_sm.matrixConstants, 1});
    }
    if (g_sm.flags & kSmFogConstants) {
      UpdateFogConstants(d);
      d->VSSetConstantBuffers(1, {&g_sm.fogConstants, 1});
    }
    if (g_sm.flags & kSmLightConstants) {
      UpdateLightConstants(d);
      d->VSSetConstantBuffers(2, {&g_sm.lightConstants, 1});
    }
    if (g_sm.flags & kSmPixelConstants) {
      UpdatePixelConstants(d);
      d->PSSetConstantBuffers(0, {&g_sm.pixelConstants, 1});
    }
  }
  if (g_sm.flags & kSmBlend) {
    CreateBlendState(d);
    const float factor[4] = {0, 0, 0, 0};
    d->OMSetBlendState(g_sm.blend, factor, 0xFFFFFFFFu);
  }
  if (g_sm.flags & kSmDepthStencil) {
    CreateDepthStencilState(d);
    d->OMSetDepthStencilState(g_sm.depthStencil, g_sm.settings.stencilRef);
  }
  if (g_sm.flags & kSmRasterizer) {
    CreateRasterizerState(d);
    d->RSSetState(g_sm.rasterizer);
  }
  if (g_sm.flags & kSmSamplers) CreateSamplers(d);
  g_sm.flags &= withEngineConstants ? kSmSamplers : kSmEngineConstants;
}

void StateManager_SaveSettings() {
  g_sm.saved = g_sm.settings;
}

void StateManager_RestoreSettings() {
  g_sm.settings = g_sm.saved;
  g_sm.lightingFlag = g_sm.settings.lighting != 0;
  g_sm.flags |= kSmAllStates;
}

void StateManager_ResetTo2D() {
  Settings& s = g_sm.settings;
  s.blendEnable = 0;
  s.srcBlend = s.srcBlendAlpha = 2;
  s.destBlend = s.destBlendAlpha = 1;
  s.depthEnable = 1;
  s.fillMode = 3;
  s.cullMode = 0;
  g_sm.flags |= kSmAllStates;
}

void StateManager_ReleaseStates() {
  // Without a device its objects went with it; the bound handles belong to the tables.
  gpu::Device* d = Display_Device();
  g_sm.blend = {};
  g_sm.depthStencil = {};
  g_sm.rasterizer = {};
  for (gpu::SamplerState& s : g_sm.samplers) s = {};
  ReleaseMade(d, g_sm.blends);
  ReleaseMade(d, g_sm.depthStencils);
  ReleaseMade(d, g_sm.rasterizers);
  ReleaseMade(d, g_sm.samplerStates);
}

void StateManager_ReleaseAll() {
  gpu::Device* d = Display_Device();
  if (d != nullptr) d->Release(&g_sm.matrixConstants);
  else g_sm.matrixConstants = {};
  StateManager_ReleaseStates();
  for (gpu::Buffer* b : {&g_sm.pixelConstants, &g_sm.fogConstants, &g_sm.lightConstants}) {
    if (d != nullptr) d->Release(b);
    else *b = {};
  }
}

void StateManager_MarkDirty(uint32_t flags) {
  g_sm.flags |= flags;
}
uint32_t StateManager_DirtyFlags() {
  return g_sm.flags;
}
void StateManager_SetStageTextured(int32_t stage, bool textured) {
  if (stage < 0 || stage >= kGpuStages) return;
  if (textured && !g_sm.textured[stage]) g_sm.flags |= 0x10u << stage;
  g_sm.textured[stage] = textured;
}
bool StateManager_LightingEnabled() {
  return g_sm.lightingFlag;
}

namespace {
void ColourToFloats(uint32_t colour, float out[4]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}
}  // namespace

void Light_SetDirectional(int32_t i, float x, float y, float z, uint32_t colour) {
  if (i < 0 || i > 7) return;
  Light& l = g_sm.lights[i];
  l.x = x;
  l.y = y;
  l.z = z;
  l.kind = 0;
  ColourToFloats(colour, g_sm.lightColours[i]);
  g_sm.flags |= kSmLightConstants;
}

void Light_SetPoint(int32_t i, float x, float y, float z, float range, uint32_t colour) {
  if (i < 0 || i > 7) return;
  Light& l = g_sm.lights[i];
  l.x = x;
  l.y = y;
  l.z = z;
  l.range = range;
  l.kind = 1;
  ColourToFloats(colour, g_sm.lightColours[i]);
  g_sm.flags |= kSmLightConstants;
}

void Light_Enable(int32_t i, bool enable) {
  if (i >= 0 && i <= 7) g_sm.lights[i].enabled = enable;
  g_sm.flags |= kSmLightConstants;
}

void Light_SetAmbient(uint32_t colour) {
  g_sm.ambientPacked = colour;
  ColourToFloats(colour, g_sm.ambient);
  g_sm.flags |= kSmLightConstants;
}

void Light_GetShaderState(LightShaderState* out) {
  *out = LightShaderState{};
  for (int b = 0; b < 4; ++b)
    out->ambient[b] = static_cast<float>((g_sm.ambientPacked >> (8 * b)) & 0xFF) / 255.0f;
  for (int i = 0; i < 8; ++i) {
    const Light& l = g_sm.lights[i];
    if (l.kind == 0) {
      const float d[4] = {-l.x, -l.y, -l.z, 1.0f};
      memcpy(out->direction[i], d, sizeof d);
    } else {
      const float p[4] = {l.x, l.y, l.z, l.range};
      memcpy(out->posRange[i], p, sizeof p);
    }
    const float on = l.enabled ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c) out->colour[i][c] = g_sm.lightColours[i][c] * on;
  }
  out->lightingEnabled = g_sm.lightingFlag ? 1 : 0;
}
