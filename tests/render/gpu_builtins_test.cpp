// The render-state, matrix and light built-ins through the registry: the states they leave,
// the ds_map forms, the matrix stack, the light record and the texts of refused calls.
#include "render/gpu_builtins.h"

#include <bit>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "data/ds.h"
#include "fake_fixture.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "runtime/array.h"

namespace {

using builtincall::Call;
using builtincall::CallValues;
using builtincall::Outcome;
using rendertest::FakeTest;

RValue Real(double d) {
  RValue v;
  RValue_SetReal(v, d);
  return v;
}

RValue Array(std::vector<double> values) {
  RValue v;
  RValue_SetNewArray(v, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    RValue_SetReal(*Array_GetElement(v.arr, static_cast<int32_t>(i)), values[i]);
  return v;
}

std::vector<double> Reals(const Outcome& o) {
  std::vector<double> out;
  if (o.result.Kind() != VALUE_ARRAY || o.result.arr == nullptr) return out;
  for (int32_t i = 0; i < Array_GetLength(o.result.arr); ++i)
    out.push_back(RValue_ToReal(*Array_GetElement(o.result.arr, i)));
  return out;
}

class GpuBuiltinsTest : public FakeTest {
 protected:
  static void SetUpTestSuite() {
    int32_t id = -1;
    if (!Function_FindByName("gpu_set_fog", &id)) GPU_RegisterBuiltins();
  }
  void SetUp() override {
    FakeTest::SetUp();
    DS_Init();
    GPU_ResetScriptState();
  }
  void TearDown() override {
    DS_Shutdown();
    GPU_ResetScriptState();
    FakeTest::TearDown();
  }
  static std::vector<uint32_t> AllStates() {
    std::vector<uint32_t> out;
    for (int32_t id = 0; id < kRsCount; ++id) out.push_back(GPUState().GetRenderState(id));
    for (int32_t stage = 0; stage < kGpuStages; ++stage)
      for (int32_t s = 0; s < kSsCount; ++s) out.push_back(GPUState().GetSamplerState(stage, s));
    return out;
  }
  static uint32_t R(int32_t id) { return GPUState().GetRenderState(id); }
  static uint32_t Sampler(int32_t stage, int32_t state) {
    return GPUState().GetSamplerState(stage, state);
  }
};

TEST_F(GpuBuiltinsTest, BlendFogAndColourWritesLeaveTheirStates) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::vector<std::pair<int32_t, uint32_t>> states;
    double blendmode;  // gpu_get_blendmode afterwards
  };
  std::vector<Case> cases;
  cases.push_back({"gpu_set_blendmode", {Real(1)}, {{6, 5}, {7, 2}, {34, 5}, {35, 2}, {33, 0}}, 1});
  cases.push_back({"gpu_set_blendmode", {Real(3)}, {{6, 1}, {7, 4}}, 3});
  cases.push_back({"gpu_set_blendmode_ext_sepalpha", {Real(5), Real(6), Real(2), Real(2)},
                   {{6, 5}, {7, 6}, {34, 2}, {35, 2}, {33, 1}}, -1});
  cases.push_back({"gpu_set_blendmode", {Real(7)}, {{6, 5}, {7, 6}, {34, 5}, {35, 6}, {33, 0}}, 0});
  cases.push_back({"gpu_set_blendmode_ext", {Array({5, 4, 99})}, {{6, 5}, {7, 4}, {34, 5}}, 2});
  cases.push_back({"gpu_set_colourwriteenable", {Array({1, 0, 1, 0})}, {{24, 5}}, 2});
  cases.push_back({"gpu_set_fog", {Real(1), Real(255), Real(0), Real(100)},
                   {{13, 1}, {15, 0xFF0000FF}, {17, 0}, {18, std::bit_cast<uint32_t>(100.0f)}}, 2});
  // Fog off changes only the enable.
  cases.push_back({"gpu_set_fog", {Real(0), Real(0x00FF00), Real(5), Real(6)},
                   {{13, 0}, {15, 0xFF0000FF}, {18, std::bit_cast<uint32_t>(100.0f)}}, 2});
  for (Case& c : cases) {
    EXPECT_EQ(CallValues(c.name, c.args).error, "") << c.name;
    for (const auto& [id, value] : c.states) EXPECT_EQ(R(id), value) << c.name << " state " << id;
    EXPECT_EQ(Call("gpu_get_blendmode").Real(), c.blendmode) << c.name;
  }
  EXPECT_EQ(Reals(Call("gpu_get_colourwriteenable")), (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, 0xFF0000FF, 0, 100}));
  EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 4, 5, 4}));
  Call("gpu_set_zwriteenable", {0});
  Call("gpu_set_cullmode", {2});
  EXPECT_EQ(Call("gpu_get_zwriteenable").Real(), 0);
  EXPECT_EQ(Call("gpu_get_cullmode").Real(), 2);
}

TEST_F(GpuBuiltinsTest, SamplerSettersCoverEveryStageOrOne) {
  Call("gpu_set_texfilter", {0});
  for (int32_t stage = 0; stage < kGpuStages; ++stage) {
    EXPECT_EQ(Sampler(stage, kSsMagFilter), 0u);
    EXPECT_EQ(Sampler(stage, kSsMinFilter), 0u);
  }
  Call("gpu_set_tex_repeat_ext", {3, 1});
  EXPECT_EQ(Sampler(3, kSsAddressU), 0u);
  EXPECT_EQ(Sampler(3, kSsAddressV), 0u);
  EXPECT_EQ(Sampler(2, kSsAddressU), 1u);
  EXPECT_EQ(Call("gpu_get_texrepeat_ext", {3}).Real(), 1);
  EXPECT_EQ(Call("gpu_get_texrepeat").Real(), 0);
  Call("gpu_set_tex_mip_bias_ext", {5, 0.5});
  EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {5}).Real(), 0.5);
  // Stages outside 0-7 are ignored without a message.
  const std::vector<uint32_t> before = AllStates();
  EXPECT_EQ(Call("gpu_set_tex_filter_ext", {8, 1}).error, "");
  EXPECT_EQ(Call("gpu_set_tex_max_mip_ext", {-1, 3}).error, "");
  // An anisotropy outside 1-16 is a console line, not a change.
  EXPECT_EQ(Call("gpu_set_tex_max_aniso", {0}).error, "");
  EXPECT_EQ(std::string(debug_.Text()), "gpu_set_tex_max_aniso() - value must be between 1 and 16");
  EXPECT_EQ(AllStates(), before);
  Call("gpu_set_tex_max_aniso", {4});
  EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {7}).Real(), 4);
}

TEST_F(GpuBuiltinsTest, StateMapsRoundTripAndSetOnlyWhatTheyName) {
  Call("gpu_set_fog", {1, 0x123456, 2.5, 300});
  Call("gpu_set_tex_min_mip_ext", {2, 1.5});
  Call("gpu_set_blendmode_ext_sepalpha", {2, 3, 4, 7});
  const std::vector<uint32_t> before = AllStates();
  const double map = Call("gpu_get_state").Real();
  {
    DsMutex_Lock lock;
    CDS_Map* m = DsMap_Get(static_cast<int32_t>(map));
    ASSERT_NE(m, nullptr);
    const MapEntry* start = m->Find(RValue_String("fogstart"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(RValue_ToReal(start->value), 2.5);
    EXPECT_EQ(RValue_ToReal(m->Find(RValue_String("mipmip2"))->value), 1.5);
    EXPECT_EQ(RValue_ToReal(m->Find(RValue_String("fogcolor"))->value), double(0xFF123456u));
  }
  Call("gpu_set_blendmode", {0});
  Call("gpu_set_fog", {0, 0, 0, 0});
  EXPECT_EQ(Call("gpu_set_state", {map}).error, "");
  EXPECT_EQ(AllStates(), before);

  // One key at a time on the defaults.
  struct Case {
    const char* key;
    double value;
    int32_t stage, state;  // stage -1: a render state
    uint32_t expect;
  } cases[] = {
      {"magfilter3", 0, 3, kSsMagFilter, 0},
      {"zfunc", 8, -1, kRsDepthFunc, 8},
      {"maxmip7", 4.5, 7, kSsMaxMip, std::bit_cast<uint32_t>(4.5f)},
      {"magfilter9", 0, -2, 0, 0},     // no stage 9: nothing changes
      {"magfilter", 0, -2, 0, 0},      // no stage at all
      {"ztestenable2", 1, -2, 0, 0},   // render keys match whole
  };
  for (const Case& c : cases) {
    GPUState().SetDefaults();
    const std::vector<uint32_t> defaults = AllStates();
    const int32_t handle = DsMap_Create();
    {
      DsMutex_Lock lock;
      DsMap_Get(handle)->Add(RValue_String(c.key), Real(c.value));
    }
    EXPECT_EQ(Call("gpu_set_state", {double(handle)}).error, "") << c.key;
    std::vector<uint32_t> expect = defaults;
    if (c.stage == -1) expect[static_cast<size_t>(c.state)] = c.expect;
    if (c.stage >= 0) expect[static_cast<size_t>(kRsCount + c.stage * kSsCount + c.state)] = c.expect;
    EXPECT_EQ(AllStates(), expect) << c.key;
  }
}

TEST_F(GpuBuiltinsTest, RefusedCallsGiveTheirTexts) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  // "true\false" holds a form feed where a slash might be expected.
  ASSERT_EQ(std::string("true\false")[4], '\f');
  std::vector<Case> table = {
      {"gpu_set_blendenable", {}, "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_alphatestref", {Real(1), Real(2)}, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
      {"gpu_set_zfunc", {}, "gpu_set_zfunc() - should be passed a single parameter"},
      {"gpu_set_blendmode_ext", {Array({1})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {"gpu_set_blendmode_ext", {Real(1), Real(2), Real(3)}, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {"gpu_set_blendmode_ext_sepalpha", {Array({1, 2, 3, 4, 5})}, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
      {"gpu_set_colorwriteenable", {Real(1)}, "gpu_set_colourwriteenable() - should be passed four parameters"},
      {"gpu_set_fog", {Array({1, 2, 3})}, "gpu_set_fog() - invalid array (must be 4 values)"},
      {"gpu_set_fog", {Real(1)}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_get_blendmode", {Real(1)}, "gpu_get_blendmode() - shouldn't take any arguments"},
      {"gpu_get_colourwriteenable", {Real(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_set_tex_mip_filter", {}, "gpu_set_texmipfilter() - should be passed a single parameter"},
      {"gpu_set_tex_max_aniso_ext", {Real(1)}, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
      {"gpu_get_tex_max_mip", {Real(0)}, "gpu_get_texmaxmip() - shouldn't take any parameters"},
      {"gpu_get_texfilter_ext", {}, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
      {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
      {"gpu_set_state", {Real(42)}, "gpu_set_state() - ds_map index is invalid"},
      {"matrix_get", {Real(3)}, "Illegal matrix type"},
      {"matrix_set", {Real(0), Array({1, 2, 3})}, "Illegal matrix"},
      {"matrix_set", {Real(0), Real(1)}, "Illegal matrix"},
      {"matrix_build", {Real(1)}, "Illegal argument count or type"},
      {"matrix_build_projection_perspective", {Real(0), Real(1), Real(1), Real(2)}, "matrix_build_projection_perspective() - can't have width or height of zero"},
      {"matrix_build_projection_perspective_fov", {Real(60), Real(0), Real(1), Real(2)}, "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
      {"matrix_multiply", {Real(1)}, "Illegal argument count expected 2 got 1"},
      {"matrix_multiply", {Real(1), Array({})}, "Illegal argument type expected array"},
      {"matrix_multiply", {Array({1}), Array({1})}, "Illegal matrix expected array with 16 elements"},
      {"matrix_transform_vertex", {Array({1, 2}), Real(0), Real(0), Real(0)}, "Illegal argument type"},
      {"matrix_stack_push", {Real(3)}, "matrix_stack_push() - argument must be matrix"},
      {"matrix_stack_push", {Array({1, 2})}, "matrix_stack_push() - matrix not valid"},
      {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
      {"matrix_stack_set", {Array({1})}, "matrix_stack_set() - Illegal matrix"},
      {"draw_light_enable", {Real(8), Real(1)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_define_point", {Real(-1), Real(0), Real(0), Real(0), Real(1), Real(0)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
      {"draw_light_get", {Real(8)}, "draw_light_get() - light index out of range"},
  };
  const std::vector<uint32_t> before = AllStates();
  for (const Case& c : table) EXPECT_EQ(CallValues(c.name, c.args).error, c.error) << c.name;
  EXPECT_EQ(AllStates(), before);
  EXPECT_EQ(GPU_MatrixStackLevel(), 0);
}

TEST_F(GpuBuiltinsTest, MatricesComposeInCallOrderAndTheStackHoldsFifty) {
  const Outcome t = Call("matrix_build", {10, 0, 0, 0, 0, 0, 1, 1, 1});
  const Outcome rz = Call("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
  const Outcome both = CallValues("matrix_multiply", {t.result, rz.result});
  // Translate first, then rotate: the origin goes to (10, 0) and then a quarter turn.
  const std::vector<double> p =
      Reals(CallValues("matrix_transform_vertex", {both.result, Real(0), Real(0), Real(0)}));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(std::abs(p[0]), 0, 1e-4);
  EXPECT_NEAR(std::abs(p[1]), 10, 1e-4);
  // matrix_set and matrix_get round-trip through the renderer's matrices.
  EXPECT_EQ(CallValues("matrix_set", {Real(kMatrixWorld), both.result}).error, "");
  EXPECT_EQ(Reals(Call("matrix_get", {kMatrixWorld})), Reals(both));

  for (int i = 0; i < 50; ++i) ASSERT_EQ(CallValues("matrix_stack_push", {t.result}).error, "");
  EXPECT_EQ(Call("matrix_stack_push").error, "matrix_stack_push() - stack is full");
  EXPECT_EQ(GPU_MatrixStackLevel(), 50);
  // Fifty translations by 10 along x.
  EXPECT_FLOAT_EQ(static_cast<float>(Reals(Call("matrix_stack_top"))[12]), 500.0f);
  Call("matrix_stack_clear");
  EXPECT_EQ(Call("matrix_stack_is_empty").Real(), 1);
  Call("matrix_stack_pop");
  EXPECT_EQ(GPU_MatrixStackLevel(), 0);
  EXPECT_EQ(Reals(Call("matrix_stack_top")), Reals(Call("matrix_build_identity")));
}

TEST_F(GpuBuiltinsTest, LightsKeepTheRecordScriptsAndShadersRead) {
  Call("draw_light_define_direction", {0, 0, 0, 2, 0xFFFFFF});
  Call("draw_light_enable", {0, 1});
  Call("draw_light_define_ambient", {0x204080});
  EXPECT_EQ(Reals(Call("draw_light_get", {0})),
            (std::vector<double>{1, 0, 0, 0, -1, 1, 4294967295.0}));
  const ScriptLight& l = GPU_ScriptLights().lights[0];
  EXPECT_EQ(l.colour[0], 1.0f);
  EXPECT_EQ(Call("draw_light_get_ambient").Real(), 0x204080);
  Call("draw_light_define_point", {3, 1, 2, 3, 50, 0x0000FF});
  EXPECT_EQ(Reals(Call("draw_light_get", {3})),
            (std::vector<double>{0, 1, 1, 2, 3, 50, double(0xFF0000FFu)}));
  Call("draw_set_lighting", {1});
  EXPECT_EQ(Call("draw_get_lighting").Real(), 1);
  EXPECT_EQ(R(kRsLighting), 1u);
}

}  // namespace
