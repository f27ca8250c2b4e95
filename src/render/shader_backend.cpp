// The native side of user shaders: code blobs parsed into descriptions, programs with their
// constant buffers, uniform and sampler tables and input-layout caches, uniform writes into the
// CPU copies, uploads before draws, and the release and rebuild around a device reset.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/console.h"
#include "render/display.h"
#include "render/shader.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"

namespace {

constexpr const char* kSourceFile = "ShaderM";
constexpr uint32_t kHeaderBytes = 52;
constexpr uint32_t kMaxConstantBufferBytes = 65536;

struct ConstantBufferEntry {
  uint32_t slot = 0, size = 0;
  uint8_t stage = 0;
  std::vector<uint8_t> cpu;
  gpu::Buffer buffer;
  bool dirty = false;
};
struct SamplerEntry {
  std::string name;
  uint32_t slot = 0;
  uint8_t stage = 0;
};
struct UniformEntry {
  std::string name;
  uint32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};
struct LayoutEntry {
  int32_t format = 0;
  gpu::InputLayout layout;
};

struct CShaderProgram {
  gpu::VertexShader vs;
  gpu::PixelShader ps;
  std::unique_ptr<ShaderDescription> vertex, pixel;
  int32_t value = 0;
  std::vector<ConstantBufferEntry> buffers;
  std::vector<SamplerEntry> samplers;
  std::vector<UniformEntry> uniforms;
  std::vector<std::pair<int32_t, uint32_t>> signature;  // usage code, semantic index
  std::vector<LayoutEntry> layouts;
  int32_t lastLayout = -1;

  void UploadConstants();
  gpu::InputLayout GetInputLayout(int32_t format);
};

std::vector<std::unique_ptr<CShaderProgram>> g_programs;

bool Word(const uint8_t* blob, uint32_t size, uint64_t offset, uint32_t* out) {
  if (offset + 4 > size) return false;
  memcpy(out, blob + offset, 4);  // the image is little-endian, as is the host
  return true;
}

// The zero-terminated name at `offset` inside the blob; false when it runs past the blob's end.
bool Name(const uint8_t* blob, uint32_t size, uint32_t offset, std::string* out) {
  out->clear();
  if (offset == 0) return true;
  if (offset >= size) return false;
  const void* end = memchr(blob + offset, 0, size - offset);
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(blob + offset),
              static_cast<const uint8_t*>(end) - (blob + offset));
  return true;
}

// Reads `count` entries of `entryBytes` at `offset`: the name word, then the rest into `words`.
template <class Fn>
bool Table(const uint8_t* blob, uint32_t size, uint32_t count, uint32_t offset, uint32_t entryBytes,
           Fn&& take) {
  if (count == 0) return true;
  if (offset == 0 || uint64_t{offset} + uint64_t{count} * entryBytes > size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = offset + uint64_t{i} * entryBytes;
    uint32_t words[8] = {};
    for (uint32_t w = 0; w < entryBytes / 4; ++w) Word(blob, size, at + 4 * w, &words[w]);
    std::string name;
    if (!Name(blob, size, words[0], &name)) return false;
    if (!take(std::move(name), words + 1)) return false;
  }
  return true;
}

CShaderProgram* Program(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_programs.size()) return nullptr;
  return g_programs[static_cast<size_t>(index)].get();
}

CShaderProgram* AppliedProgram() {
  const CShader* s = Shader_Applied();
  return s != nullptr ? Program(s->program) : nullptr;
}

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

void ReportShaderLog(gpu::Device* d, const char* stage) {
  if (!d->ShaderLog().empty())
    DebugConsole->Print("Shader %s stage: %s\n", stage, d->ShaderLog().c_str());
}

// The program's tables once it linked: constant buffers on the device, samplers, uniforms and
// the signature.
void BuildTables(CShaderProgram* p) {
  gpu::Device* d = Display_Device();
  for (ConstantBufferEntry& b : p->buffers) {
    gpu::BufferDesc desc;
    desc.byteWidth = b.size;
    desc.bind = gpu::kBindConstantBuffer;
    if (b.size > 0) Check(d->CreateBuffer(desc, nullptr, &b.buffer), "GR_D3D_Device->CreateBuffer", __LINE__);
    b.dirty = true;
  }
  p->samplers.clear();
  for (int stage = 0; stage < 2; ++stage) {
    const ShaderDescription& desc = stage == 0 ? *p->vertex : *p->pixel;
    for (const auto& s : desc.samplers) p->samplers.push_back({s.name, s.slot, static_cast<uint8_t>(stage)});
  }
  p->uniforms.clear();
  const uint32_t vertexBuffers = static_cast<uint32_t>(p->vertex->buffers.size());
  for (int stage = 0; stage < 2; ++stage) {
    const ShaderDescription& desc = stage == 0 ? *p->vertex : *p->pixel;
    for (const auto& v : desc.variables) {
      const uint64_t index = uint64_t{v.buffer} + (stage == 1 ? vertexBuffers : 0);
      if (index >= p->buffers.size()) continue;
      // A variable reaching past its buffer could never be written safely.
      if (uint64_t{v.offset} + v.size > p->buffers[index].size) continue;
      p->uniforms.push_back({v.name, static_cast<uint32_t>(index), v.offset, v.size, v.type,
                             v.columns, v.rows, v.elements});
    }
  }
  p->signature.clear();
  for (const auto& s : p->vertex->signature)
    p->signature.emplace_back(ShaderM_UsageCode(s.name.c_str()), s.index);
}

void ReleaseDeviceObjects(CShaderProgram* p) {
  gpu::Device* d = Display_Device();
  if (d != nullptr) {
    d->Release(&p->vs);
    d->Release(&p->ps);
    for (ConstantBufferEntry& b : p->buffers) d->Release(&b.buffer);
    for (LayoutEntry& l : p->layouts) d->Release(&l.layout);
  }
  p->vs = {};
  p->ps = {};
  for (ConstantBufferEntry& b : p->buffers) b.buffer = {};
  p->samplers.clear();
  p->uniforms.clear();
  p->signature.clear();
  p->layouts.clear();
  p->lastLayout = -1;
}

// The shaders of a program from its descriptions: 0, -1 or -2.
int32_t CreateShaders(CShaderProgram* p) {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return -1;
  if (gpu::Failed(d->CreateVertexShader(p->vertex->Code(), &p->vs))) {
    ReportShaderLog(d, "vertex");
    return -1;
  }
  if (gpu::Failed(d->CreatePixelShader(p->pixel->Code(), &p->ps))) {
    ReportShaderLog(d, "pixel");
    return -2;
  }
  if (gpu::Failed(d->LinkShaders(p->vs, p->ps))) {
    ReportShaderLog(d, "link");
    return -2;
  }
  return 0;
}

const char* const kUsageNames[] = {"INVALID", "POSITION", "COLOR", "NORMAL", "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT",
                                   "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG", "DEPTH"};

gpu::InputElement Builtin(int32_t code, gpu::Format format, uint32_t offset) {
  gpu::InputElement e;
  e.semantic = kUsageNames[code];
  e.format = format;
  e.offset = offset;
  return e;
}

}  // namespace

gpu::ShaderCode ShaderDescription::Code() const {
  gpu::ShaderCode c;
  c.source = code;
  c.blocks = blockBindings;
  c.samplers = samplerBindings;
  return c;
}

std::unique_ptr<ShaderDescription> ShaderM_ParseBlob(const uint8_t* blob, size_t available) {
  if (blob == nullptr || available < kHeaderBytes) return nullptr;
  uint32_t h[13];
  memcpy(h, blob, sizeof h);
  const uint32_t size = h[0];
  if (size < kHeaderBytes || size > available) return nullptr;
  auto d = std::make_unique<ShaderDescription>();
  d->word0 = size;
  const bool ok =
      Table(blob, size, h[1], h[7], 20, [&](std::string name, const uint32_t* w) {
        if (w[3] > kMaxConstantBufferBytes) return false;
        d->buffers.push_back({std::move(name), w[0], {w[1], w[2]}, w[3]});
        return true;
      }) &&
      Table(blob, size, h[2], h[8], 32, [&](std::string name, const uint32_t* w) {
        d->variables.push_back({std::move(name), w[0], w[1], w[2], w[3], w[4], w[5], w[6]});
        return true;
      }) &&
      Table(blob, size, h[3], h[9], 12, [&](std::string name, const uint32_t* w) {
        d->samplers.push_back({std::move(name), w[0], w[1]});
        return true;
      }) &&
      Table(blob, size, h[5], h[11], 20, [&](std::string name, const uint32_t* w) {
        d->signature.push_back({std::move(name), w[0]});
        return true;
      });
  if (!ok) return nullptr;
  if (h[6] > 0) {
    if (h[12] == 0 || uint64_t{h[12]} + h[6] > size) return nullptr;
    d->code.assign(reinterpret_cast<const char*>(blob + h[12]), h[6]);
  }
  for (const auto& b : d->buffers) d->blockBindings.push_back({b.name, b.slot});
  for (const auto& s : d->samplers) d->samplerBindings.push_back({s.name, s.slot});
  return d;
}

int32_t ShaderM_UsageCode(const char* name) {
  for (int32_t code = 1; code <= 12; ++code)
    if (strcasecmp(name, kUsageNames[code]) == 0) return code;
  return 4;
}

int32_t ShaderM_CreateProgram(const uint8_t* vertexBlob, size_t vertexAvailable,
                              const uint8_t* pixelBlob, size_t pixelAvailable, int32_t value) {
  auto p = std::make_unique<CShaderProgram>();
  p->value = value;
  p->vertex = ShaderM_ParseBlob(vertexBlob, vertexAvailable);
  if (p->vertex == nullptr) return -1;
  p->pixel = ShaderM_ParseBlob(pixelBlob, pixelAvailable);
  if (p->pixel == nullptr) return -2;
  for (int stage = 0; stage < 2; ++stage) {
    const ShaderDescription& desc = stage == 0 ? *p->vertex : *p->pixel;
    for (const auto& b : desc.buffers) {
      ConstantBufferEntry e;
      e.slot = b.slot;
      e.size = b.size;
      e.stage = static_cast<uint8_t>(stage);
      e.cpu.assign(b.size, 0);
      p->buffers.push_back(std::move(e));
    }
  }
  if (const int32_t r = CreateShaders(p.get()); r != 0) {
    ReleaseDeviceObjects(p.get());
    return r;
  }
  BuildTables(p.get());
  g_programs.push_back(std::move(p));
  return static_cast<int32_t>(g_programs.size() - 1);
}

bool ShaderM_ProgramExists(int32_t program) {
  return Program(program) != nullptr;
}

void ShaderM_ReleaseAll() {
  for (auto& p : g_programs) ReleaseDeviceObjects(p.get());
}

void ShaderM_RecreateAll() {
  for (auto& p : g_programs) {
    if (CreateShaders(p.get()) != 0) {
      ReleaseDeviceObjects(p.get());
      continue;
    }
    BuildTables(p.get());
  }
}

void ShaderM_FreeAll() {
  for (auto& p : g_programs) ReleaseDeviceObjects(p.get());
  g_programs.clear();
}

int32_t ShaderM_LayoutCount(int32_t program, bool madeOnly) {
  const CShaderProgram* p = Program(program);
  if (p == nullptr) return 0;
  if (!madeOnly) return static_cast<int32_t>(p->layouts.size());
  return static_cast<int32_t>(std::count_if(p->layouts.begin(), p->layouts.end(),
                                            [](const LayoutEntry& e) { return bool(e.layout); }));
}

// --- Uniform writes ---------------------------------------------------------------------------

namespace {

bool SetUniform(CShaderProgram* p, int32_t handle, const void* data, uint32_t bytes) {
  const UniformEntry& u = p->uniforms[static_cast<size_t>(handle)];
  ConstantBufferEntry& b = p->buffers[u.buffer];
  uint8_t* place = b.cpu.data() + u.offset;  // offset + size lie inside the buffer (BuildTables)
  const auto* src = static_cast<const uint8_t*>(data);
  if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
    const uint32_t elementBytes = u.columns * 4;
    const uint32_t n = elementBytes > 0 ? bytes / elementBytes : 0;
    if (n == 0) {
      DebugConsole->Print("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return false;
    }
    if (uint64_t{n - 1} * 16 + elementBytes > u.size) {
      DebugConsole->Print("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) memcpy(place + i * 16, src + i * elementBytes, elementBytes);
    // A trailing partial element goes to the next register only while it stays inside.
    const uint32_t rest = bytes - n * elementBytes;
    if (rest > 0 && uint64_t{n} * 16 + rest <= u.size) memcpy(place + n * 16, src + n * elementBytes, rest);
  } else if (Shader_Applied() != nullptr && Shader_Applied()->type == 1 && u.columns == 4 &&
             u.rows == 4 && u.type == 5) {
    const uint32_t count = std::min(bytes / 64, u.size / 64);
    for (uint32_t m = 0; m < count; ++m) {
      float in[16], out[16];
      memcpy(in, src + m * 64, 64);
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) out[k * 4 + j] = in[j * 4 + k];
      memcpy(place + m * 64, out, 64);
    }
  } else {
    memcpy(place, src, std::min(bytes, u.size));
  }
  b.dirty = true;
  return true;
}

CShaderProgram* Target(int32_t handle) {
  if (handle < 0) return nullptr;
  CShaderProgram* p = AppliedProgram();
  if (p == nullptr || static_cast<size_t>(handle) >= p->uniforms.size()) return nullptr;
  return p;
}

int32_t Truncate(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

bool ShaderM_SetUniformF(int32_t handle, int32_t count, double x, double y, double z, double w) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr) return false;
  const float v[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                      static_cast<float>(w)};
  SetUniform(p, handle, v, static_cast<uint32_t>(std::clamp(count, 0, 4)) * 4);
  return true;
}

bool ShaderM_SetUniformI(int32_t handle, int32_t count, double x, double y, double z, double w) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr) return false;
  const int32_t v[4] = {Truncate(x), Truncate(y), Truncate(z), Truncate(w)};
  SetUniform(p, handle, v, static_cast<uint32_t>(std::clamp(count, 0, 4)) * 4);
  return true;
}

bool ShaderM_SetUniformFArray(int32_t handle, int32_t count, const float* values) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr || count < 0) return false;
  SetUniform(p, handle, values, static_cast<uint32_t>(count) * 4);
  return true;
}

bool ShaderM_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr || count < 0) return false;
  SetUniform(p, handle, values, static_cast<uint32_t>(count) * 4);
  return true;
}

bool ShaderM_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr || count < 0) return false;
  SetUniform(p, handle, matrices, static_cast<uint32_t>(count) * 64);
  return true;
}

const uint8_t* ShaderM_UniformBytes(int32_t handle, uint32_t* size) {
  CShaderProgram* p = Target(handle);
  if (p == nullptr) return nullptr;
  const UniformEntry& u = p->uniforms[static_cast<size_t>(handle)];
  *size = u.size;
  return p->buffers[u.buffer].cpu.data() + u.offset;
}

// --- Draw-time services -----------------------------------------------------------------------

void CShaderProgram::UploadConstants() {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  for (ConstantBufferEntry& b : buffers) {
    if (b.dirty && b.buffer) {
      d->UpdateBuffer(b.buffer, b.cpu.data(), b.size);
      b.dirty = false;
    }
    const gpu::Buffer one[1] = {b.buffer};
    if (b.stage == 0) {
      d->VSSetConstantBuffers(b.slot, one);
    } else {
      d->PSSetConstantBuffers(b.slot, one);
    }
  }
}

gpu::InputLayout CShaderProgram::GetInputLayout(int32_t format) {
  if (lastLayout >= 0 && layouts[static_cast<size_t>(lastLayout)].format == format)
    return layouts[static_cast<size_t>(lastLayout)].layout;
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (layouts[i].format == format) {
      lastLayout = static_cast<int32_t>(i);
      return layouts[i].layout;
    }
  }
  std::vector<gpu::InputElement> elements;
  if (format & kUserVertexFormatBit) {
    if (const CVertexFormat* f = VertexFormat_Find(format)) {
      for (const auto& [code, index] : signature) {
        for (size_t e = 0; e < f->elements.size() && e < f->descriptions.size(); ++e) {
          if (f->elements[e].usage == code && f->descriptions[e].index == index) {
            gpu::InputElement el = f->descriptions[e];
            el.semantic = kUsageNames[code];
            elements.push_back(el);
            break;
          }
        }
      }
    }
  } else {
    std::vector<gpu::InputElement> table;
    if (format == kVertexPosColour) {
      table = {Builtin(1, gpu::Format::kR32G32B32Float, 0),
               Builtin(2, gpu::Format::kR8G8B8A8UnormVertex, 12)};
    } else if (format == kVertexTexColourPos) {
      table = {Builtin(4, gpu::Format::kR32G32Float, 0), Builtin(2, gpu::Format::kR8G8B8A8UnormVertex, 8),
               Builtin(1, gpu::Format::kR32G32B32Float, 12)};
    } else if (format == kVertexPosNormalColourTex) {
      table = {Builtin(1, gpu::Format::kR32G32B32Float, 0), Builtin(3, gpu::Format::kR32G32B32Float, 12),
               Builtin(2, gpu::Format::kR8G8B8A8UnormVertex, 24), Builtin(4, gpu::Format::kR32G32Float, 28)};
    }
    for (const auto& [code, index] : signature) {
      for (const gpu::InputElement& t : table) {
        if (code >= 0 && code <= 13 && strcmp(t.semantic, kUsageNames[code]) == 0) {
          gpu::InputElement el = t;
          el.index = index;
          elements.push_back(el);
          break;
        }
      }
    }
  }
  gpu::InputLayout layout;
  gpu::Device* d = Display_Device();
  if (!elements.empty() && d != nullptr) {
    if (gpu::Failed(d->CreateInputLayout(elements, vertex->Code(), &layout)) || !layout) {
      layout = {};
      DebugConsole->Print(
          "Could not generate input layout (is there a mismatch between your shader and vertex "
          "format?)\n");
    }
  }
  layouts.push_back({format, layout});
  return layout;
}

// The batch's view of the applied shader's program.
bool ShaderM_AppliedProgram(gpu::VertexShader* vs, gpu::PixelShader* ps) {
  CShaderProgram* p = AppliedProgram();
  if (p == nullptr || !p->vs || !p->ps) return false;
  *vs = p->vs;
  *ps = p->ps;
  return true;
}
void ShaderM_UploadApplied() {
  if (CShaderProgram* p = AppliedProgram()) p->UploadConstants();
}
gpu::InputLayout ShaderM_AppliedLayout(int32_t format) {
  CShaderProgram* p = AppliedProgram();
  return p != nullptr ? p->GetInputLayout(format) : gpu::InputLayout{};
}
int32_t ShaderM_FindUniform(int32_t program, const char* name) {
  const CShaderProgram* p = Program(program);
  if (p == nullptr || name == nullptr) return -1;
  const size_t n = strlen(name);
  for (size_t i = 0; i < p->uniforms.size(); ++i) {
    const std::string& u = p->uniforms[i].name;
    if (u == name || (u.size() == n + 1 && u[0] == '_' && u.compare(1, n, name) == 0))
      return static_cast<int32_t>(i);
  }
  return -1;
}
int32_t ShaderM_FindSampler(int32_t program, const char* name) {
  const CShaderProgram* p = Program(program);
  if (p == nullptr || name == nullptr) return -1;
  const std::string prefixed = std::string("sampler__") + name;
  for (const SamplerEntry& s : p->samplers)
    if (s.name == name || s.name == prefixed) return static_cast<int32_t>(s.slot);
  return -1;
}
