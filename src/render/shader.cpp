// Shader assets: the SHDR records of the game data, the pending and applied shader, the built-in
// uniforms a shader receives when applied and the script built-ins of the "Shaders.." list.
#include "render/shader.h"
#include "runtime/js_runtime.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "host/game_image.h"
#include "host/loader.h"
#include "host/tags.h"
#include "render/display.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

const char* const kBuiltinUniformNames[6] = {"tk_Matrices",      "tk_Lights_Direction",
                                             "tk_Lights_PosRange", "tk_Lights_Colour",
                                             "tk_AmbientColour", "tk_LightingEnabled"};
enum { kUMatrices, kUDirection, kUPosRange, kUColour, kUAmbient, kULighting };

struct ShaderState {
  std::vector<std::unique_ptr<CShader>> table;  // null: no record at that index
  CShader* pending = nullptr;
  CShader* applied = nullptr;
  bool changed = false;
};
ShaderState g_shaders;

// --- SHDR -------------------------------------------------------------------------------------

bool RecordWord(const ChunkView& chunk, uint32_t record, uint64_t index, uint32_t* out) {
  return Image_U32(*chunk.image, uint64_t{record} + 4 * index, out);
}

// One record; false (reported) when it is malformed.
bool LoadRecord(const ChunkView& chunk, uint32_t record) {
  const GameImage& image = *chunk.image;
  uint32_t w[11];
  for (uint64_t i = 0; i < 11; ++i)
    if (!RecordWord(chunk, record, i, &w[i]))
      return ChunkError(chunk, "shader record at %u runs past the end of the file", record);
  const char* name = nullptr;
  if (!Image_Text(image, w[0], &name)) return ChunkError(chunk, "shader record at %u: bad name", record);
  CShader* s = Shader_Add(name, static_cast<int32_t>(w[1] & 0x7FFFFFFFu));
  for (int k = 0; k < 6; ++k)
    if (!Image_Text(image, w[2 + k], &s->sources[k]))
      return ChunkError(chunk, "shader \"%s\": bad source text offset", name ? name : "");
  const uint32_t vertex = w[8], pixel = w[9];
  if ((vertex != 0 && vertex >= image.size) || (pixel != 0 && pixel >= image.size))
    return ChunkError(chunk, "shader \"%s\": code offset outside the file", name ? name : "");
  if (vertex != 0) {
    s->vertexBlob = image.data + vertex;
    s->vertexAvailable = image.size - vertex;
  }
  if (pixel != 0) {
    s->pixelBlob = image.data + pixel;
    s->pixelAvailable = image.size - pixel;
  }
  const uint32_t attributes = w[10];
  if (!Image_Contains(image, uint64_t{record} + 44, uint64_t{attributes} * 4))
    return ChunkError(chunk, "shader \"%s\": %u attributes run past the end of the file",
                      name ? name : "", attributes);
  // Records that many offsets share would otherwise be parsed and compiled once per offset.
  uint32_t vertexSize = 0, pixelSize = 0;
  if (vertex != 0 && pixel != 0) {
    Image_U32(image, vertex, &vertexSize);
    Image_U32(image, pixel, &pixelSize);
    vertexSize = static_cast<uint32_t>(std::min<uint64_t>(vertexSize, image.size - vertex));
    pixelSize = static_cast<uint32_t>(std::min<uint64_t>(pixelSize, image.size - pixel));
  }
  if (!ChunkCharge(chunk, 44 + uint64_t{attributes} * 4 + vertexSize + pixelSize)) return false;
  s->attributes.resize(attributes);
  for (uint32_t a = 0; a < attributes; ++a) {
    uint32_t offset = 0;
    RecordWord(chunk, record, 11 + uint64_t{a}, &offset);
    if (!Image_Text(image, offset, &s->attributes[a]))
      return ChunkError(chunk, "shader \"%s\": bad attribute name", name ? name : "");
  }
  if (w[1] & 0x80000000u) {
    const uint64_t at = 11 + uint64_t{attributes};
    uint32_t version = 0;
    if (!RecordWord(chunk, record, at, &version))
      return ChunkError(chunk, "shader \"%s\": extension block past the end of the file", name ? name : "");
    if (version >= 1) {
      for (int k = 0; k < 4; ++k) {
        uint32_t offset = 0, size = 0;
        if (!RecordWord(chunk, record, at + 1 + 2 * k, &offset) ||
            !RecordWord(chunk, record, at + 2 + 2 * k, &size) ||
            (offset != 0 && !Image_Contains(image, offset, size)))
          return ChunkError(chunk, "shader \"%s\": bad extension block", name ? name : "");
        s->extensions[k].data = offset != 0 ? image.data + offset : nullptr;
        s->extensions[k].size = size;
      }
    }
    if (version >= 2) {
      for (int k = 0; k < 2; ++k) {
        uint32_t offset = 0;
        if (!RecordWord(chunk, record, at + 9 + 2 * k, &offset) || offset >= image.size)
          return ChunkError(chunk, "shader \"%s\": bad extension block", name ? name : "");
        s->extensionMore[k] = offset != 0 ? image.data + offset : nullptr;
      }
    }
  }
  // An error entry is a text: it must end inside the file.
  if ((vertex == 0) != (pixel == 0)) {
    const char* text = nullptr;
    if (!Image_Text(image, vertex != 0 ? vertex : pixel, &text))
      return ChunkError(chunk, "shader \"%s\": error text runs past the end of the file", name ? name : "");
  }
  if (!Shader_LinkNative(s) && !s->hasError) {
    DebugConsole->Print("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                        name ? name : "");
    s->hasError = true;
    s->errorText = "Invalid shader";
  }
  return true;
}

// The built-in uniforms of the applied shader.
void WriteBuiltinUniforms(const CShader* s) {
  float m[5][16];
  for (int i = 0; i < 5; ++i) Matrix_GetState(i, m[i]);
  ShaderM_SetUniformMatrix(s->builtinUniforms[kUMatrices], 5, &m[0][0]);
  LightShaderState l;
  Light_GetShaderState(&l);
  ShaderM_SetUniformFArray(s->builtinUniforms[kUAmbient], 4, l.ambient);
  ShaderM_SetUniformFArray(s->builtinUniforms[kUDirection], 32, &l.direction[0][0]);
  ShaderM_SetUniformFArray(s->builtinUniforms[kUColour], 32, &l.colour[0][0]);
  ShaderM_SetUniformFArray(s->builtinUniforms[kUPosRange], 32, &l.posRange[0][0]);
  ShaderM_SetUniformIArray(s->builtinUniforms[kULighting], 1, &l.lightingEnabled);
}

// Raised with the running event marked as a shader compilation, so the report names the shader
// and its stage.
void ReportError(const CShader* s) {
  RunningEvent& event = Event_Current();
  ShaderCompileState& compile = Shader_CompileState();
  const RunningEvent savedEvent = event;
  const ShaderCompileState savedCompile = compile;
  event.type = EVENT_TYPE_SHADER_COMPILE;
  compile.name = s->name;
  compile.fragment = s->errorStage == 1;
  struct Restore {
    RunningEvent& e;
    ShaderCompileState& c;
    RunningEvent se;
    ShaderCompileState sc;
    ~Restore() {
      e = se;
      c = sc;
    }
  } restore{event, compile, savedEvent, savedCompile};
  Error_RuntimeText(s->errorText.c_str());
}

void ApplyPending(bool report) {
  VertexBuilder_Flush();
  g_shaders.changed = false;
  g_shaders.applied = g_shaders.pending;
  CShader* s = g_shaders.applied;
  if (s == nullptr) return;
  if (s->hasError && report) ReportError(s);
  WriteBuiltinUniforms(s);
}

// --- The batch's seam ----------------------------------------------------------------------------

int32_t OpsCurrent() {
  return g_shaders.applied != nullptr ? g_shaders.applied->index : -1;
}
// The drawn clear steps aside from the shader and back; an error was reported when it was set.
void OpsSetCurrent(int32_t index) {
  Shader_SetPending(Shader_Get(index));
  if (g_shaders.changed) ApplyPending(false);
}
int32_t OpsBaseTextureStage() {
  return g_shaders.applied != nullptr ? g_shaders.applied->baseTextureSlot : 0;
}
const UserShaderOps kOps = {OpsCurrent, OpsSetCurrent, ShaderM_AppliedProgram, ShaderM_UploadApplied,
                            ShaderM_AppliedLayout, OpsBaseTextureStage};

void MatrixHook(const float matrices[5][16]) {
  const CShader* s = g_shaders.applied;
  if (s != nullptr) ShaderM_SetUniformMatrix(s->builtinUniforms[kUMatrices], 5, &matrices[0][0]);
}

void ResourceRelease() {
  ShaderM_ReleaseAll();
}
void ResourceRecreate() {
  ShaderM_RecreateAll();
}

// --- Built-ins ------------------------------------------------------------------------------------

using Args = RValue*;

void Real(RValue& r, double v) {
  RValue_SetReal(r, v);
}

void F_ShaderSet(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  Shader_SetByIndex(Arg_GetInt32(a, 0));
}
void F_ShaderReset(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  Real(r, 0);
  Shader_Reset();
}
void F_ShaderCurrent(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  Real(r, g_shaders.pending != nullptr ? g_shaders.pending->index : -1);
}
void F_ShaderGetName(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t index = Arg_GetInt32(a, 0);
  if (index < 0 || index >= Shader_Count()) {
    Error_Runtime("Illegal shader index %d", index);
    return;
  }
  RValue_SetString(r, Shader_GetName(index));
}

// The shader argument of the look-ups; null after raising "Illegal shader handle".
const CShader* ShaderArg(Args a, bool* bad) {
  const int32_t index = Arg_GetInt32(a, 0);
  *bad = index < 0 || index >= Shader_Count();
  if (*bad) Error_Runtime("Illegal shader handle");
  return *bad ? nullptr : Shader_Get(index);
}
void F_ShaderGetUniform(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, -1);
  bool bad = false;
  const CShader* s = ShaderArg(a, &bad);
  if (!bad) Real(r, Shader_FindUniform(s, Arg_GetString(a, 1)));
}
void F_ShaderGetSamplerIndex(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, -1);
  bool bad = false;
  const CShader* s = ShaderArg(a, &bad);
  if (!bad) Real(r, Shader_FindSampler(s, Arg_GetString(a, 1)));
}
void F_ShaderIsCompiled(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  bool bad = false;
  const CShader* s = ShaderArg(a, &bad);
  if (!bad) Real(r, s != nullptr && !s->hasError ? 1 : 0);
}
void F_ShadersAreSupported(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  Real(r, 1);
}

// Uniform writes first draw what was batched and apply a shader set since.
void PrepareUniformWrite() {
  VertexBuilder_Flush();
  if (g_shaders.changed) Shader_ApplyPending();
}

template <bool Integer>
void F_SetUniform(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (argc < 1) return;
  PrepareUniformWrite();
  double v[4] = {};
  const int32_t count = std::min(argc - 1, 4);
  for (int32_t i = 0; i < count; ++i) v[i] = Arg_GetReal(a, i + 1);
  const int32_t handle = Arg_GetInt32(a, 0);
  if (Integer) {
    ShaderM_SetUniformI(handle, count, v[0], v[1], v[2], v[3]);
  } else {
    ShaderM_SetUniformF(handle, count, v[0], v[1], v[2], v[3]);
  }
}

// The array argument of the array setters; null after raising its error.
RefDynamicArrayOfRValue* ArrayArg(Args a, int32_t minimum) {
  if ((a[1].kind & 0xFFFFFF) != VALUE_ARRAY || a[1].arr == nullptr) {
    Error_Runtime("Illegal argument type");
    return nullptr;
  }
  if (Array_GetLength(a[1].arr) < minimum) {
    Error_Runtime("Illegal array count");
    return nullptr;
  }
  return a[1].arr;
}

template <bool Integer>
void F_SetUniformArray(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  RefDynamicArrayOfRValue* arr = ArrayArg(a, 1);
  if (arr == nullptr) return;
  PrepareUniformWrite();
  const int32_t n = Array_GetLength(arr);
  const int32_t handle = Arg_GetInt32(a, 0);
  if (Integer) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) values[i] = Arg_GetInt32(Array_GetElement(arr, i), 0);
    ShaderM_SetUniformIArray(handle, n, values.data());
  } else {
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) values[i] = static_cast<float>(RValue_ToReal(*Array_GetElement(arr, i)));
    ShaderM_SetUniformFArray(handle, n, values.data());
  }
}

void F_SetUniformMatrix(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  PrepareUniformWrite();
  float world[16];
  Matrix_GetState(kMatrixWorld, world);
  ShaderM_SetUniformMatrix(Arg_GetInt32(a, 0), 1, world);
}

void F_SetUniformMatrixArray(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  RefDynamicArrayOfRValue* arr = ArrayArg(a, 16);
  if (arr == nullptr) return;
  PrepareUniformWrite();
  const int32_t matrices = Array_GetLength(arr) / 16;
  std::vector<float> values(static_cast<size_t>(matrices) * 16);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(RValue_ToReal(*Array_GetElement(arr, static_cast<int32_t>(i))));
  ShaderM_SetUniformMatrix(Arg_GetInt32(a, 0), matrices, values.data());
}

// A texture argument: a loaded texture id or a live texture-page entry whose texture is loaded.
CNativeTexture* TextureArg(const RValue& value) {
  const TextureArgument t = Texture_ResolveArgument(value);
  int32_t id = t.texture;
  if (id < 0 && t.entry != nullptr) id = TextureEntry_Texture(t.entry);
  return id >= 0 ? Texture_GetNativeTexture(id) : nullptr;
}

void F_TextureSetStage(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 0);
  VertexBuilder_Flush();
  const int32_t stage = Arg_GetInt32(a, 0);
  if (stage < 0 || stage >= static_cast<int32_t>(gpu::Device::kStages)) return;
  // An entry whose texture is not loaded leaves the stage as it is; a texture id that names
  // nothing unbinds it.
  const TextureArgument t = Texture_ResolveArgument(a[1]);
  if (t.texture < 0 && t.entry != nullptr && TextureEntry_Texture(t.entry) < 0) return;
  Texture_SetStage(stage, TextureArg(a[1]));
}

template <bool Width>
void F_TexelSize(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Real(r, 1);
  const CNativeTexture* t = TextureArg(a[0]);
  if (t == nullptr) return;
  const int32_t side = Width ? t->width : t->height;
  if (side > 0) Real(r, 1.0 / side);
}

constexpr BuiltinListEntry kRows[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_f", F_SetUniform<false>, -1},
    {"shader_set_uniform_i", F_SetUniform<true>, -1},
    {"shader_set_uniform_f_array", F_SetUniformArray<false>, 2},
    {"shader_set_uniform_i_array", F_SetUniformArray<true>, 2},
    {"shader_set_uniform_matrix", F_SetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TexelSize<true>, 1},
    {"texture_get_texel_height", F_TexelSize<false>, 1},
};

}  // namespace

// --- Assets ---------------------------------------------------------------------------------------

bool Shader_LoadSHDR(const ChunkView& chunk) {
  Shader_FreeAll();
  uint32_t n = 0;
  if (!chunk.Word(0, &n)) return chunk.length == 0 ? true : ChunkError(chunk, "no shader count");
  if (!chunk.HasWords(1, n)) return ChunkError(chunk, "%u shader offsets run past the chunk", n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t record = 0;
    chunk.Word(1 + uint64_t{i}, &record);
    if (record == 0) continue;
    if (!LoadRecord(chunk, record)) return false;
  }
  return true;
}

CShader* Shader_Add(const char* name, int32_t type) {
  auto s = std::make_unique<CShader>();
  s->index = static_cast<int32_t>(g_shaders.table.size());
  s->name = name;
  s->type = type;
  g_shaders.table.push_back(std::move(s));
  return g_shaders.table.back().get();
}

bool Shader_LinkNative(CShader* s) {
  s->program = -1;
  if (s->vertexBlob != nullptr && s->pixelBlob != nullptr) {
    const int32_t r = ShaderM_CreateProgram(s->vertexBlob, s->vertexAvailable, s->pixelBlob,
                                            s->pixelAvailable, 0);
    if (r < 0) {
      s->hasError = true;
      s->errorStage = r == -1 ? 0 : 1;
      s->errorText = r == -1 ? "Vertex shader not compatible with this device"
                             : "Pixel shader not compatible with this device";
      return false;
    }
    s->program = r;
    s->baseTextureSlot = Shader_FindSampler(s, "tk_BaseTexture");
    for (int i = 0; i < 6; ++i) s->builtinUniforms[i] = Shader_FindUniform(s, kBuiltinUniformNames[i]);
    return true;
  }
  // One entry alone is the compiler's text for that stage (checked to end inside the image).
  if (s->vertexBlob != nullptr || s->pixelBlob != nullptr) {
    s->hasError = true;
    s->errorStage = s->vertexBlob != nullptr ? 0 : 1;
    s->errorText = reinterpret_cast<const char*>(s->vertexBlob != nullptr ? s->vertexBlob : s->pixelBlob);
  }
  return false;
}

bool Shader_Exists(int32_t index) {
  return Shader_Get(index) != nullptr;
}
CShader* Shader_Get(int32_t index) {
  if (index < 0 || index >= Shader_Count()) return nullptr;
  return g_shaders.table[static_cast<size_t>(index)].get();
}
int32_t Shader_Count() {
  return static_cast<int32_t>(g_shaders.table.size());
}
int32_t Shader_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (const auto& s : g_shaders.table)
    if (s != nullptr && s->name != nullptr && strcmp(s->name, name) == 0) return s->index;
  return -1;
}
const char* Shader_GetName(int32_t index) {
  const CShader* s = Shader_Get(index);
  return s != nullptr && s->name != nullptr ? s->name : "<undefined>";
}
int32_t Shader_FindUniform(const CShader* shader, const char* name) {
  return shader != nullptr ? ShaderM_FindUniform(shader->program, name) : -1;
}
int32_t Shader_FindSampler(const CShader* shader, const char* name) {
  return shader != nullptr ? ShaderM_FindSampler(shader->program, name) : -1;
}

// --- State ----------------------------------------------------------------------------------------

void Shader_SetPending(CShader* shader) {
  if (shader == g_shaders.pending) return;
  g_shaders.pending = shader;
  g_shaders.changed = shader != g_shaders.applied;
}

void Shader_SetByIndex(int32_t index) {
  if (index != -1 && (index < 0 || index >= Shader_Count())) {
    Error_Runtime("Illegal shader handle");
    return;
  }
  Shader_SetPending(index == -1 ? nullptr : Shader_Get(index));
  if (g_shaders.changed) Shader_ApplyPending();
}

void Shader_Reset() {
  VertexBuilder_Flush();
  if (g_shaders.pending != nullptr) {
    g_shaders.pending = nullptr;
    g_shaders.changed = g_shaders.applied != nullptr;
  }
  if (g_shaders.changed) Shader_ApplyPending();
}

void Shader_ApplyPending() {
  ApplyPending(true);
}

CShader* Shader_Pending() {
  return g_shaders.pending;
}
CShader* Shader_Applied() {
  return g_shaders.applied;
}

void Shader_RegisterBuiltins() {
  Function_RegisterTable(kRows);
}

void Shader_Install() {
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "SHDR", Shader_LoadSHDR);
  Asset_SetRegistry(ASSET_SHADER, Shader_FindByName, [](int32_t index) -> const char* {
    return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
  });
  // The object runtime's "resource" object names the shaders.
  JS_SetResourceKind(JSResourceKindId::kShaders, {Shader_Count, Shader_Exists, Shader_GetName});
  VertexBuilder_SetUserShaderOps(&kOps);
  Matrix_SetShaderHook(MatrixHook);
  static bool deviceHooks = false;
  if (!deviceHooks) Display_AddDeviceObjects({ResourceRelease, ResourceRecreate});
  deviceHooks = true;
}

void Shader_FreeAll() {
  g_shaders.pending = nullptr;
  g_shaders.applied = nullptr;
  g_shaders.changed = false;
  g_shaders.table.clear();
  ShaderM_FreeAll();
}
