// The gpu_*, matrix_*, draw_flush and draw_light_* built-ins over the GPU state, the renderer's
// matrices, a script matrix stack and the script light record.
#include "render/gpu_builtins.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/console.h"
#include "data/ds.h"
#include "host/events.h"
#include "host/views.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

using Args = RValue*;

// Invariant: 0 <= level <= 50; entries above the level are stale.
struct MatrixStack {
  float entries[kMatrixStackEntries][16] = {};
  int32_t level = 0;
};

MatrixStack g_stack;
ScriptLights g_lights;

// ---------------------------------------------------------------------------------------------
// Values in and out
// ---------------------------------------------------------------------------------------------

// Built-ins without a count text of their own refuse too few arguments before reading any.
bool HasArgs(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("%s :: takes %d arguments", Function_GetRunningName(), n);
  return false;
}

uint32_t U32(const RValue* a, int i) {
  return static_cast<uint32_t>(Arg_GetInt64(a, i));
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
float BitsFloat(uint32_t w) { return std::bit_cast<float>(w); }

void SetReals(RValue& r, int32_t n, const double* values) {
  RValue_SetNewArray(r, n);
  if (r.arr == nullptr) return;
  for (int32_t i = 0; i < n; ++i) RValue_SetReal(*Array_GetElement(r.arr, i), values[i]);
}

void SetMatrix(RValue& r, const float m[16]) {
  double d[16];
  for (int i = 0; i < 16; ++i) d[i] = m[i];
  SetReals(r, 16, d);
}

// The array a value holds (null for any other value).
RefDynamicArrayOfRValue* ArrayOf(const RValue& v) {
  return v.Kind() == VALUE_ARRAY ? v.arr : nullptr;
}

int32_t LengthOf(const RValue& v) {
  RefDynamicArrayOfRValue* a = ArrayOf(v);
  return a != nullptr ? Array_GetLength(a) : -1;
}

// The 16 numbers of a matrix array; false (nothing read) unless it is an array of exactly 16.
bool ReadMatrix(const RValue& v, float out[16]) {
  if (LengthOf(v) != 16) return false;
  for (int32_t i = 0; i < 16; ++i) out[i] = static_cast<float>(RValue_ToReal(*Array_GetElement(v.arr, i)));
  return true;
}

// The n values of the built-ins that take either n arguments or one array of them: false after
// raising `badArray` (an array that is not accepted) or `badCount`. `atLeast` accepts longer
// arrays (the first n elements are read).
bool ReadValues(int32_t argc, const RValue* a, int32_t n, bool atLeast, const char* badArray,
                const char* badCount, double* out) {
  if (argc == 1 && ArrayOf(a[0]) != nullptr) {
    const int32_t length = LengthOf(a[0]);
    if (length < n || (!atLeast && length != n)) {
      Error_Runtime("%s", badArray);
      return false;
    }
    for (int32_t i = 0; i < n; ++i) out[i] = RValue_ToReal(*Array_GetElement(a[0].arr, i));
    return true;
  }
  if (argc != n) {
    Error_Runtime("%s", badCount);
    return false;
  }
  for (int32_t i = 0; i < n; ++i) out[i] = Arg_GetReal(a, i);
  return true;
}

uint32_t AsWord(double d) {
  if (!std::isfinite(d)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(d), 4294967296.0)));
}

// ---------------------------------------------------------------------------------------------
// Render states
// ---------------------------------------------------------------------------------------------

CGPUState& S() { return GPUState(); }

template <int32_t Id, bool Bool>
void SetOne(const char* message, RValue& r, int32_t argc, const RValue* a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("%s", message);
    return;
  }
  S().SetRenderState(Id, Bool ? (Arg_GetBool(a, 0) ? 1u : 0u) : U32(a, 0));
}

#define SETTER(fn, id, isBool, text)                                       \
  void fn(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {       \
    SetOne<id, isBool>(text, r, argc, a);                                  \
  }
SETTER(F_SetBlendEnable, kRsBlendEnable, false,
       "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)")
SETTER(F_SetZTestEnable, kRsDepthTest, false,
       "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)")
SETTER(F_SetZWriteEnable, kRsDepthWrite, true,
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)")
SETTER(F_SetAlphaTestEnable, kRsAlphaTest, true,
       "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false "
       "parameter)")
SETTER(F_SetAlphaTestRef, kRsAlphaRef, false,
       "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) "
       "parameter)")
SETTER(F_SetZFunc, kRsDepthFunc, false, "gpu_set_zfunc() - should be passed a single parameter")
SETTER(F_SetCullMode, kRsCullMode, false, "gpu_set_cullmode() - should be passed a single parameter")
#undef SETTER

void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t sep) {
  S().SetRenderState(kRsSrcBlend, src);
  S().SetRenderState(kRsDestBlend, dest);
  S().SetRenderState(kRsSrcBlendAlpha, srcAlpha);
  S().SetRenderState(kRsDestBlendAlpha, destAlpha);
  S().SetRenderState(kRsSepAlphaBlend, sep);
}

void F_SetBlendMode(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("gpu_set_blendmode() - should be passed a single parameter");
    return;
  }
  uint32_t src = 5, dest = 6;
  switch (Arg_GetInt32(a, 0)) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1, dest = 4; break;
    default: break;
  }
  SetBlend(src, dest, src, dest, 0);
}

void F_SetBlendModeExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  double v[2];
  if (!ReadValues(argc, a, 2, true, "gpu_set_blendmode_ext() - invalid array (must be 2 values)",
                  "gpu_set_blendmode_ext() - should be passed two parameters", v))
    return;
  SetBlend(AsWord(v[0]), AsWord(v[1]), AsWord(v[0]), AsWord(v[1]), 0);
}

void F_SetBlendModeSepAlpha(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  double v[4];
  if (!ReadValues(argc, a, 4, false,
                  "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)",
                  "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters", v))
    return;
  SetBlend(AsWord(v[0]), AsWord(v[1]), AsWord(v[2]), AsWord(v[3]), 1);
}

void F_SetColourWriteEnable(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  double v[4];
  if (!ReadValues(argc, a, 4, false, "gpu_set_colourwriteenable() - invalid array (must be 4 values)",
                  "gpu_set_colourwriteenable() - should be passed four parameters", v))
    return;
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (v[i] != 0) mask |= 1u << i;
  S().SetRenderState(kRsColourWriteMask, mask);
}

void F_SetFog(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  double v[4];
  if (!ReadValues(argc, a, 4, false, "gpu_set_fog() - invalid array (must be 4 values)",
                  "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, "
                  "start, end))",
                  v))
    return;
  const uint32_t enable = AsWord(v[0]);
  S().SetRenderState(kRsFogEnable, enable);
  if (enable == 0) return;
  S().SetRenderState(kRsFogColour, (AsWord(v[1]) & 0xFFFFFFu) | 0xFF000000u);
  S().SetRenderState(kRsFogStart, FloatBits(static_cast<float>(v[2])));
  S().SetRenderState(kRsFogEnd, FloatBits(static_cast<float>(v[3])));
}

// Getters without arguments: each refuses arguments with its own name.
bool NoArgs(int32_t argc, const char* name) {
  if (argc == 0) return true;
  Error_Runtime("%s() - shouldn't take any arguments", name);
  return false;
}

template <int32_t Id>
void GetFlag(const char* name, RValue& r, int32_t argc) {
  RValue_SetReal(r, -1);
  if (NoArgs(argc, name)) RValue_SetReal(r, S().GetRenderState(Id) != 0 ? 1 : 0);
}
template <int32_t Id>
void GetWord(const char* name, RValue& r, int32_t argc) {
  RValue_SetReal(r, -1);
  if (NoArgs(argc, name)) RValue_SetReal(r, S().GetRenderState(Id));
}

#define GETTER(fn, kind, id, name)                                          \
  void fn(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {          \
    kind<id>(name, r, argc);                                                \
  }
GETTER(F_GetBlendEnable, GetFlag, kRsBlendEnable, "gpu_get_blendenable")
GETTER(F_GetZTestEnable, GetFlag, kRsDepthTest, "gpu_get_ztestenable")
GETTER(F_GetZWriteEnable, GetFlag, kRsDepthWrite, "gpu_get_zwriteenable")
GETTER(F_GetAlphaTestEnable, GetFlag, kRsAlphaTest, "gpu_get_alphatestenable")
GETTER(F_GetZFunc, GetWord, kRsDepthFunc, "gpu_get_zfunc")
GETTER(F_GetCullMode, GetWord, kRsCullMode, "gpu_get_cullmode")
GETTER(F_GetAlphaTestRef, GetWord, kRsAlphaRef, "gpu_get_alphatestref")
GETTER(F_GetBlendSrc, GetWord, kRsSrcBlend, "gpu_get_blendmode_src")
GETTER(F_GetBlendDest, GetWord, kRsDestBlend, "gpu_get_blendmode_dest")
GETTER(F_GetBlendSrcAlpha, GetWord, kRsSrcBlendAlpha, "gpu_get_blendmode_srcalpha")
GETTER(F_GetBlendDestAlpha, GetWord, kRsDestBlendAlpha, "gpu_get_blendmode_destalpha")
#undef GETTER

void F_GetBlendMode(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (!NoArgs(argc, "gpu_get_blendmode")) return;
  const uint32_t src = S().GetRenderState(kRsSrcBlend), dest = S().GetRenderState(kRsDestBlend);
  if (src != S().GetRenderState(kRsSrcBlendAlpha) || dest != S().GetRenderState(kRsDestBlendAlpha))
    return;
  if (src == 5 && dest == 6) RValue_SetReal(r, 0);
  else if (src == 5 && dest == 2) RValue_SetReal(r, 1);
  else if (src == 5 && dest == 4) RValue_SetReal(r, 2);
  else if (src == 1 && dest == 4) RValue_SetReal(r, 3);
}

void F_GetBlendModeExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (!NoArgs(argc, "gpu_get_blendmode_ext")) return;
  const double v[2] = {double(S().GetRenderState(kRsSrcBlend)), double(S().GetRenderState(kRsDestBlend))};
  SetReals(r, 2, v);
}

void F_GetBlendModeSepAlpha(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (!NoArgs(argc, "gpu_get_blendmode_ext_sepalpha")) return;
  const double v[4] = {double(S().GetRenderState(kRsSrcBlend)), double(S().GetRenderState(kRsDestBlend)),
                       double(S().GetRenderState(kRsSrcBlendAlpha)),
                       double(S().GetRenderState(kRsDestBlendAlpha))};
  SetReals(r, 4, v);
}

void F_GetColourWriteEnable(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (!NoArgs(argc, "gpu_get_colorwriteenable_r")) return;
  const uint32_t mask = S().GetRenderState(kRsColourWriteMask);
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = (mask >> i) & 1;
  SetReals(r, 4, v);
}

void F_GetFog(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const double v[4] = {S().GetRenderState(kRsFogEnable) != 0 ? 1.0 : 0.0,
                       double(S().GetRenderState(kRsFogColour)),
                       BitsFloat(S().GetRenderState(kRsFogStart)),
                       BitsFloat(S().GetRenderState(kRsFogEnd))};
  SetReals(r, 4, v);
}

// ---------------------------------------------------------------------------------------------
// Sampler states
// ---------------------------------------------------------------------------------------------

// How a sampler setter turns its value into the words of its states.
enum class SamplerValue { kFilter, kRepeat, kWord, kFloat, kAniso };

struct SamplerSetter {
  int32_t state;
  SamplerValue how;
  const char* countText;     // the stage-less form's
  const char* extCountText;  // the _ext form's
};

constexpr SamplerSetter kFilterSet{kSsMagFilter, SamplerValue::kFilter,
                                   "gpu_set_texfilter() - should be passed a single parameter",
                                   "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr SamplerSetter kRepeatSet{kSsAddressU, SamplerValue::kRepeat,
                                   "gpu_set_texrepeat() - should be passed a single parameter",
                                   "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr SamplerSetter kMipFilterSet{kSsMipFilter, SamplerValue::kWord,
                                      "gpu_set_texmipfilter() - should be passed a single parameter",
                                      "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SamplerSetter kMinMipSet{kSsMinMip, SamplerValue::kFloat,
                                   "gpu_set_texminmip() - should be passed a single parameter",
                                   "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SamplerSetter kMaxMipSet{kSsMaxMip, SamplerValue::kFloat,
                                   "gpu_set_texmaxmip() - should be passed a single parameter",
                                   "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
constexpr SamplerSetter kMipBiasSet{kSsMipBias, SamplerValue::kFloat,
                                    "gpu_set_texmipbias() - should be passed a single parameter",
                                    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SamplerSetter kMaxAnisoSet{kSsMaxAniso, SamplerValue::kAniso,
                                     "gpu_set_texmaxaniso() - should be passed a single parameter",
                                     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SamplerSetter kMipEnableSet{kSsMipEnable, SamplerValue::kWord,
                                      "gpu_set_texmipenable() - should be passed a single parameter",
                                      "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// Sets a stage's states from the argument at `i`; false when the value is refused.
bool ApplySampler(const SamplerSetter& s, int32_t stage, const RValue* a, int i) {
  switch (s.how) {
    case SamplerValue::kFilter: {
      const uint32_t v = Arg_GetBool(a, i) ? 1 : 0;
      S().SetSamplerState(stage, kSsMagFilter, v);
      S().SetSamplerState(stage, kSsMinFilter, v);
      return true;
    }
    case SamplerValue::kRepeat: {
      const uint32_t v = Arg_GetBool(a, i) ? 0 : 1;
      S().SetSamplerState(stage, kSsAddressU, v);
      S().SetSamplerState(stage, kSsAddressV, v);
      return true;
    }
    case SamplerValue::kFloat:
      S().SetSamplerState(stage, s.state, FloatBits(Arg_GetFloat(a, i)));
      return true;
    case SamplerValue::kAniso: {
      const int64_t v = Arg_GetInt64(a, i);
      if (v < 1 || v > 16) {
        DebugConsole->Print("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return false;
      }
      S().SetSamplerState(stage, s.state, static_cast<uint32_t>(v));
      return true;
    }
    case SamplerValue::kWord:
      S().SetSamplerState(stage, s.state, U32(a, i));
      return true;
  }
  return false;
}

template <const SamplerSetter& Set>
void F_SetSampler(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("%s", Set.countText);
    return;
  }
  for (int32_t stage = 0; stage < kGpuStages; ++stage)
    if (!ApplySampler(Set, stage, a, 0)) return;
}

template <const SamplerSetter& Set>
void F_SetSamplerExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 2) {
    Error_Runtime("%s", Set.extCountText);
    return;
  }
  const int32_t stage = Arg_GetInt32(a, 0);
  if (stage < 0 || stage >= kGpuStages) return;
  ApplySampler(Set, stage, a, 1);
}

// How a sampler getter gives its state.
enum class SamplerRead { kIsOne, kIsZero, kWord, kFloat };

struct SamplerGetter {
  int32_t state;
  SamplerRead how;
  const char* countText;
  const char* extCountText;
};

constexpr SamplerGetter kFilterGet{kSsMagFilter, SamplerRead::kIsOne,
                                   "gpu_get_texfilter() - shouldn't take any arguments",
                                   "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kRepeatGet{kSsAddressU, SamplerRead::kIsZero,
                                   "gpu_get_texrepeat() - shouldn't take any arguments",
                                   "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kMipFilterGet{kSsMipFilter, SamplerRead::kWord,
                                      "gpu_get_texmipfilter() - shouldn't take any arguments",
                                      "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kMinMipGet{kSsMinMip, SamplerRead::kFloat,
                                   "gpu_get_texminmip() - shouldn't take any parameters",
                                   "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kMaxMipGet{kSsMaxMip, SamplerRead::kFloat,
                                   "gpu_get_texmaxmip() - shouldn't take any parameters",
                                   "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SamplerGetter kMipBiasGet{kSsMipBias, SamplerRead::kFloat,
                                    "gpu_get_texmipbias() - shouldn't take any parameters",
                                    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kMaxAnisoGet{kSsMaxAniso, SamplerRead::kWord,
                                     "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                     "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SamplerGetter kMipEnableGet{kSsMipEnable, SamplerRead::kWord,
                                      "gpu_get_texmipenable() - shouldn't take any parameters",
                                      "gpu_get_texmipenable_ext() - should take stage index"};

void ReadSampler(const SamplerGetter& g, int32_t stage, RValue& r) {
  const uint32_t w = S().GetSamplerState(stage, g.state);
  switch (g.how) {
    case SamplerRead::kIsOne: RValue_SetReal(r, w == 1 ? 1 : 0); break;
    case SamplerRead::kIsZero: RValue_SetReal(r, w == 0 ? 1 : 0); break;
    case SamplerRead::kWord: RValue_SetReal(r, w); break;
    case SamplerRead::kFloat: RValue_SetReal(r, BitsFloat(w)); break;
  }
}

// Refused calls give -1, the filter and repeat getters 0.
void Refused(const SamplerGetter& g, RValue& r) {
  const bool flag = g.how == SamplerRead::kIsOne || g.how == SamplerRead::kIsZero;
  RValue_SetReal(r, flag ? 0 : -1);
}

template <const SamplerGetter& Get>
void F_GetSampler(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  Refused(Get, r);
  if (argc != 0) {
    Error_Runtime("%s", Get.countText);
    return;
  }
  ReadSampler(Get, 0, r);
}

template <const SamplerGetter& Get>
void F_GetSamplerExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Refused(Get, r);
  if (argc != 1) {
    Error_Runtime("%s", Get.extCountText);
    return;
  }
  ReadSampler(Get, Arg_GetInt32(a, 0), r);
}

// ---------------------------------------------------------------------------------------------
// State stack and maps
// ---------------------------------------------------------------------------------------------

struct RenderKey {
  const char* key;
  int32_t id;
  bool isFloat;
};
const RenderKey kRenderKeys[] = {
    {"blendenable", kRsBlendEnable, false},       {"ztestenable", kRsDepthTest, false},
    {"zfunc", kRsDepthFunc, false},               {"zwriteenable", kRsDepthWrite, false},
    {"fogenable", kRsFogEnable, false},           {"fogcolor", kRsFogColour, false},
    {"fogstart", kRsFogStart, true},              {"fogend", kRsFogEnd, true},
    {"cullmode", kRsCullMode, false},             {"srcblend", kRsSrcBlend, false},
    {"destblend", kRsDestBlend, false},           {"srcblendalpha", kRsSrcBlendAlpha, false},
    {"destblendalpha", kRsDestBlendAlpha, false}, {"sepalphaenable", kRsSepAlphaBlend, false},
    {"colorwriteenable", kRsColourWriteMask, false}, {"alphatestenable", kRsAlphaTest, false},
    {"alphatestref", kRsAlphaRef, false},         {"alphatestfunc", kRsAlphaFunc, false},
};
const RenderKey kSamplerKeys[] = {
    {"magfilter", kSsMagFilter, false}, {"minfilter", kSsMinFilter, false},
    {"mipfilter", kSsMipFilter, false}, {"addressu", kSsAddressU, false},
    {"addressv", kSsAddressV, false},   {"mipmip", kSsMinMip, true},
    {"maxmip", kSsMaxMip, true},        {"mipbias", kSsMipBias, true},
    {"maxaniso", kSsMaxAniso, false},   {"mipenable", kSsMipEnable, false},
};

double ShownValue(uint32_t word, bool isFloat) {
  return isFloat ? static_cast<double>(BitsFloat(word)) : static_cast<double>(word);
}

uint32_t StoredWord(const RValue& v, bool isFloat) {
  const double d = RValue_ToReal(v);
  return isFloat ? FloatBits(static_cast<float>(d)) : AsWord(d);
}

void F_PushState(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1);
  S().Push();
}

void F_PopState(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1);
  S().Pop();
}

void F_GetState(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DsMutex_Lock lock;
  const int32_t handle = DsMap_Create();
  CDS_Map* map = DsMap_Get(handle);
  RValue_SetReal(r, handle);
  if (map == nullptr) return;
  auto add = [&](const char* key, double value) {
    RValue k = RValue_String(key), v;
    RValue_SetReal(v, value);
    map->Add(k, v);
  };
  for (const RenderKey& k : kRenderKeys) add(k.key, ShownValue(S().GetRenderState(k.id), k.isFloat));
  for (const RenderKey& k : kSamplerKeys) {
    for (int32_t stage = 0; stage < kGpuStages; ++stage) {
      char key[32];
      snprintf(key, sizeof key, "%s%d", k.key, stage);
      add(key, ShownValue(S().GetSamplerState(stage, k.id), k.isFloat));
    }
  }
}

// A sampler key's stage: the decimal digits after the prefix, -1 unless they name stage 0-7.
int32_t StageOf(const char* rest) {
  if (*rest < '0' || *rest > '9') return -1;
  char* end = nullptr;
  const long stage = strtol(rest, &end, 10);
  if (*end != '\0' || stage >= kGpuStages) return -1;
  return static_cast<int32_t>(stage);
}

void F_SetState(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  DsMutex_Lock lock;
  CDS_Map* map = DsMap_Get(Arg_GetInt32(a, 0));
  if (map == nullptr) {
    Error_Runtime("gpu_set_state() - ds_map index is invalid");
    return;
  }
  for (MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
    if (e->key.Kind() != VALUE_STRING) continue;
    const char* key = RValue_GetCString(e->key);
    if (key == nullptr) continue;
    bool done = false;
    for (const RenderKey& k : kRenderKeys) {
      if (strcmp(key, k.key) == 0) {
        S().SetRenderState(k.id, StoredWord(e->value, k.isFloat));
        done = true;
        break;
      }
    }
    if (done) continue;
    for (const RenderKey& k : kSamplerKeys) {
      const size_t n = strlen(k.key);
      if (strncmp(key, k.key, n) != 0) continue;
      // A stage outside 0-7 names no state: the key is ignored.
      const int32_t stage = StageOf(key + n);
      if (stage >= 0) S().SetSamplerState(stage, k.id, StoredWord(e->value, k.isFloat));
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

constexpr float kDegToRad = 0.017453292f;

void F_MatrixGet(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 1)) return;
  const int32_t type = Arg_GetInt32(a, 0);
  if (type < kMatrixView || type > kMatrixWorld) {
    Error_Runtime("Illegal matrix type");
    return;
  }
  float m[16];
  Matrix_GetState(type, m);
  SetMatrix(r, m);
}

void F_MatrixSet(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 2)) return;
  const int32_t type = Arg_GetInt32(a, 0);
  if (type < kMatrixView || type > kMatrixWorld) {
    Error_Runtime("Illegal matrix type");
    return;
  }
  float m[16];
  if (!ReadMatrix(a[1], m)) {
    Error_Runtime("Illegal matrix");
    return;
  }
  Matrix_SetState(type, m);
  if (type == kMatrixWorld) Graphics_InvalidateViewBounds();
}

void F_MatrixBuildIdentity(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  float m[16];
  Matrix_SetIdentity(m);
  SetMatrix(r, m);
}

void F_MatrixBuild(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 9) {
    Error_Runtime("Illegal argument count or type");
    return;
  }
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = Arg_GetFloat(a, i);
  float m[16];
  Matrix_BuildTransform(m, v[0], v[1], v[2], -v[3] * kDegToRad, -v[4] * kDegToRad,
                        -v[5] * kDegToRad, v[6], v[7], v[8]);
  SetMatrix(r, m);
}

void F_MatrixBuildLookAt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 9)) return;
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = Arg_GetFloat(a, i);
  float m[16];
  Matrix_BuildLookAt(m, v, v + 3, v + 6);
  SetMatrix(r, m);
}

void F_MatrixBuildOrtho(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 4)) return;
  float m[16];
  Matrix_BuildOrtho(m, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
  SetMatrix(r, m);
}

void F_MatrixBuildPerspective(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 4)) return;
  const float w = Arg_GetFloat(a, 0), h = Arg_GetFloat(a, 1);
  if (w == 0 || h == 0) {
    Error_Runtime("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  float m[16];
  Matrix_BuildPerspective(m, w, h, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
  SetMatrix(r, m);
}

void F_MatrixBuildPerspectiveFov(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 4)) return;
  const float fov = Arg_GetFloat(a, 0), aspect = Arg_GetFloat(a, 1);
  if (fov == 0 || aspect == 0) {
    Error_Runtime("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  float m[16];
  Matrix_BuildPerspectiveFov(m, fov * kDegToRad, aspect, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
  SetMatrix(r, m);
}

void F_MatrixMultiply(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 2) {
    Error_Runtime("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (ArrayOf(a[0]) == nullptr || ArrayOf(a[1]) == nullptr) {
    Error_Runtime("Illegal argument type expected array");
    return;
  }
  float x[16], y[16], m[16];
  if (!ReadMatrix(a[0], x) || !ReadMatrix(a[1], y)) {
    Error_Runtime("Illegal matrix expected array with 16 elements");
    return;
  }
  Matrix_Multiply(m, x, y);
  SetMatrix(r, m);
}

void F_MatrixTransformVertex(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 4)) return;
  float m[16];
  if (!ReadMatrix(a[0], m)) {
    Error_Runtime("Illegal argument type");
    return;
  }
  const float x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2), z = Arg_GetFloat(a, 3);
  const double v[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                       x * m[2] + y * m[6] + z * m[10] + m[14]};
  SetReals(r, 3, v);
}

float* Top() { return g_stack.entries[g_stack.level]; }

void F_StackPush(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (g_stack.level >= kMatrixStackEntries - 1) {
    Error_Runtime("matrix_stack_push() - stack is full");
    return;
  }
  // The argument is checked before the level rises, so a refused push changes nothing.
  float m[16];
  if (argc >= 1) {
    if (argc == 1 && ArrayOf(a[0]) == nullptr) {
      Error_Runtime("matrix_stack_push() - argument must be matrix");
      return;
    }
    if (!ReadMatrix(a[0], m)) {
      Error_Runtime("matrix_stack_push() - matrix not valid");
      return;
    }
  }
  const float* below = Top();
  ++g_stack.level;
  if (argc >= 1) Matrix_Multiply(Top(), m, below);
  else memcpy(Top(), below, sizeof(float) * 16);
}

void F_StackPop(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1);
  if (--g_stack.level < 0) {
    g_stack.level = 0;
    Matrix_SetIdentity(g_stack.entries[0]);
  }
}

void F_StackSet(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1 || ArrayOf(a[0]) == nullptr) {
    Error_Runtime("matrix_stack_set() - expects matrix");
    return;
  }
  float m[16];
  if (!ReadMatrix(a[0], m)) {
    Error_Runtime("matrix_stack_set() - Illegal matrix");
    return;
  }
  memcpy(Top(), m, sizeof m);
}

void F_StackClear(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1);
  g_stack.level = 0;
  Matrix_SetIdentity(g_stack.entries[0]);
}

void F_StackTop(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetMatrix(r, Top());
}

void F_StackIsEmpty(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_stack.level == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Flushes
// ---------------------------------------------------------------------------------------------

void F_DrawFlush(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  VertexBuilder_Flush();
  RValue_SetReal(r, 0);
}

void F_DrawTextureFlush(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  VertexBuilder_Flush();
  Texture_ReleaseNativeAll(false);
  Debug_AddOutputMessage(4, "Flushed all textures");
  RValue_SetReal(r, 0);
}

// ---------------------------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------------------------

// The light an index argument names; null after the range message.
ScriptLight* LightArg(const RValue* a, int i) {
  const int32_t index = Arg_GetInt32(a, i);
  if (index < 0 || index >= kScriptLights) {
    Error_Runtime("Light index out of range - must be between 0 and 7 (inclusive)");
    return nullptr;
  }
  return &g_lights.lights[index];
}

void SetColour(ScriptLight* l, uint32_t colour) {
  for (int i = 0; i < 3; ++i) l->colour[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) * 0.003921569f;
  l->colour[3] = 1.0f;
}

void F_LightDefineDirection(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 5)) return;
  ScriptLight* l = LightArg(a, 0);
  if (l == nullptr) return;
  const float x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2), z = Arg_GetFloat(a, 3);
  const float length = std::sqrt(x * x + y * y + z * z);
  const float n[3] = {x / length, y / length, z / length};
  const uint32_t colour = Arg_GetUInt32(a, 4) | 0xFF000000u;
  l->kind = 0;
  const float direction[4] = {-n[0], -n[1], -n[2], 1.0f};
  memcpy(l->direction, direction, sizeof direction);
  memset(l->positionRange, 0, sizeof l->positionRange);
  SetColour(l, colour);
  Light_SetDirectional(static_cast<int32_t>(l - g_lights.lights), n[0], n[1], n[2], colour);
}

void F_LightDefinePoint(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 6)) return;
  ScriptLight* l = LightArg(a, 0);
  if (l == nullptr) return;
  const float p[4] = {Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4)};
  const uint32_t colour = Arg_GetUInt32(a, 5) | 0xFF000000u;
  l->kind = 1;
  memset(l->direction, 0, sizeof l->direction);
  memcpy(l->positionRange, p, sizeof p);
  SetColour(l, colour);
  Light_SetPoint(static_cast<int32_t>(l - g_lights.lights), p[0], p[1], p[2], p[3], colour);
}

void F_LightEnable(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 2)) return;
  ScriptLight* l = LightArg(a, 0);
  if (l == nullptr) return;
  const bool on = Arg_GetBool(a, 1);
  l->enabled = on ? 1.0f : 0.0f;
  Light_Enable(static_cast<int32_t>(l - g_lights.lights), on);
}

void F_LightDefineAmbient(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 1)) return;
  g_lights.ambient = Arg_GetUInt32(a, 0);
  Light_SetAmbient(g_lights.ambient);
}

void F_SetLighting(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (!HasArgs(argc, 1)) return;
  g_lights.lighting = Arg_GetBool(a, 0);
  Graphics_SetLighting(g_lights.lighting);
}

void F_GetLighting(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_lights.lighting ? 1 : 0);
}

void F_LightGetAmbient(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_lights.ambient);
}

void F_LightGet(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int32_t index = Arg_GetInt32(a, 0);
  if (index < 0 || index >= kScriptLights) {
    Error_Runtime("draw_light_get() - light index out of range");
    return;
  }
  const ScriptLight& l = g_lights.lights[index];
  const float* four = l.kind == 0 ? l.direction : l.positionRange;
  uint32_t colour = 0;
  for (int i = 0; i < 4; ++i) colour |= static_cast<uint32_t>(l.colour[i] * 255.0f) << (8 * i);
  const double v[7] = {l.enabled, double(l.kind), four[0], four[1], four[2], four[3], double(colour)};
  SetReals(r, 7, v);
}

const BuiltinListEntry kRows[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
    {"matrix_stack_push", F_StackPush, 0},
    {"matrix_stack_pop", F_StackPop, 0},
    {"matrix_stack_set", F_StackSet, 1},
    {"matrix_stack_clear", F_StackClear, 0},
    {"matrix_stack_top", F_StackTop, 0},
    {"matrix_stack_is_empty", F_StackIsEmpty, 0},
    {"gpu_set_blendenable", F_SetBlendEnable, 1},
    {"gpu_set_ztestenable", F_SetZTestEnable, 1},
    {"gpu_set_zfunc", F_SetZFunc, 1},
    {"gpu_set_zwriteenable", F_SetZWriteEnable, 1},
    {"gpu_set_cullmode", F_SetCullMode, 1},
    {"gpu_set_blendmode", F_SetBlendMode, 1},
    {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_SetAlphaTestRef, 1},
    {"gpu_set_texfilter", F_SetSampler<kFilterSet>, 1},
    {"gpu_set_texrepeat", F_SetSampler<kRepeatSet>, 1},
    {"gpu_set_tex_filter", F_SetSampler<kFilterSet>, 1},
    {"gpu_set_tex_repeat", F_SetSampler<kRepeatSet>, 1},
    {"gpu_set_tex_mip_filter", F_SetSampler<kMipFilterSet>, 1},
    {"gpu_set_tex_mip_bias", F_SetSampler<kMipBiasSet>, 1},
    {"gpu_set_tex_min_mip", F_SetSampler<kMinMipSet>, 1},
    {"gpu_set_tex_max_mip", F_SetSampler<kMaxMipSet>, 1},
    {"gpu_set_tex_max_aniso", F_SetSampler<kMaxAnisoSet>, 1},
    {"gpu_set_tex_mip_enable", F_SetSampler<kMipEnableSet>, 1},
    {"gpu_set_fog", F_SetFog, -1},
    {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeSepAlpha, -1},
    {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_texfilter_ext", F_SetSamplerExt<kFilterSet>, 2},
    {"gpu_set_texrepeat_ext", F_SetSamplerExt<kRepeatSet>, 2},
    {"gpu_set_tex_filter_ext", F_SetSamplerExt<kFilterSet>, 2},
    {"gpu_set_tex_repeat_ext", F_SetSamplerExt<kRepeatSet>, 2},
    {"gpu_set_tex_mip_filter_ext", F_SetSamplerExt<kMipFilterSet>, 2},
    {"gpu_set_tex_mip_bias_ext", F_SetSamplerExt<kMipBiasSet>, 2},
    {"gpu_set_tex_min_mip_ext", F_SetSamplerExt<kMinMipSet>, 2},
    {"gpu_set_tex_max_mip_ext", F_SetSamplerExt<kMaxMipSet>, 2},
    {"gpu_set_tex_max_aniso_ext", F_SetSamplerExt<kMaxAnisoSet>, 2},
    {"gpu_set_tex_mip_enable_ext", F_SetSamplerExt<kMipEnableSet>, 2},
    {"gpu_get_blendenable", F_GetBlendEnable, 0},
    {"gpu_get_ztestenable", F_GetZTestEnable, 0},
    {"gpu_get_zfunc", F_GetZFunc, 0},
    {"gpu_get_zwriteenable", F_GetZWriteEnable, 0},
    {"gpu_get_fog", F_GetFog, 0},
    {"gpu_get_cullmode", F_GetCullMode, 0},
    {"gpu_get_blendmode", F_GetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GetBlendSrc, 0},
    {"gpu_get_blendmode_dest", F_GetBlendDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0},
    {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_alphatestenable", F_GetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GetAlphaTestRef, 0},
    {"gpu_get_texfilter", F_GetSampler<kFilterGet>, 0},
    {"gpu_get_texrepeat", F_GetSampler<kRepeatGet>, 0},
    {"gpu_get_tex_filter", F_GetSampler<kFilterGet>, 0},
    {"gpu_get_tex_repeat", F_GetSampler<kRepeatGet>, 0},
    {"gpu_get_tex_mip_filter", F_GetSampler<kMipFilterGet>, 0},
    {"gpu_get_tex_mip_bias", F_GetSampler<kMipBiasGet>, 0},
    {"gpu_get_tex_min_mip", F_GetSampler<kMinMipGet>, 0},
    {"gpu_get_tex_max_mip", F_GetSampler<kMaxMipGet>, 0},
    {"gpu_get_tex_max_aniso", F_GetSampler<kMaxAnisoGet>, 0},
    {"gpu_get_tex_mip_enable", F_GetSampler<kMipEnableGet>, 0},
    {"gpu_get_texfilter_ext", F_GetSamplerExt<kFilterGet>, 1},
    {"gpu_get_texrepeat_ext", F_GetSamplerExt<kRepeatGet>, 1},
    {"gpu_get_tex_filter_ext", F_GetSamplerExt<kFilterGet>, 1},
    {"gpu_get_tex_repeat_ext", F_GetSamplerExt<kRepeatGet>, 1},
    {"gpu_get_tex_mip_filter_ext", F_GetSamplerExt<kMipFilterGet>, 1},
    {"gpu_get_tex_mip_bias_ext", F_GetSamplerExt<kMipBiasGet>, 1},
    {"gpu_get_tex_min_mip_ext", F_GetSamplerExt<kMinMipGet>, 1},
    {"gpu_get_tex_max_mip_ext", F_GetSamplerExt<kMaxMipGet>, 1},
    {"gpu_get_tex_max_aniso_ext", F_GetSamplerExt<kMaxAnisoGet>, 1},
    {"gpu_get_tex_mip_enable_ext", F_GetSamplerExt<kMipEnableGet>, 1},
    {"gpu_push_state", F_PushState, 0},
    {"gpu_pop_state", F_PopState, 0},
    {"gpu_get_state", F_GetState, 0},
    {"gpu_set_state", F_SetState, 1},
    {"draw_light_define_ambient", F_LightDefineAmbient, 1},
    {"draw_light_define_direction", F_LightDefineDirection, 5},
    {"draw_light_define_point", F_LightDefinePoint, 6},
    {"draw_light_enable", F_LightEnable, 2},
    {"draw_set_lighting", F_SetLighting, 1},
    {"draw_light_get_ambient", F_LightGetAmbient, 0},
    {"draw_light_get", F_LightGet, 1},
    {"draw_get_lighting", F_GetLighting, 0},
};

}  // namespace

const ScriptLights& GPU_ScriptLights() { return g_lights; }

int32_t GPU_MatrixStackLevel() { return g_stack.level; }

void GPU_RegisterBuiltins() {
  Function_RegisterTable(kRows);
  Matrix_SetIdentity(g_stack.entries[0]);
}

void GPU_ResetScriptState() {
  g_stack = MatrixStack{};
  Matrix_SetIdentity(g_stack.entries[0]);
  g_lights = ScriptLights{};
}
