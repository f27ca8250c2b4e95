// Shader records and the shader built-ins on the recording fake: loading builder-made SHDR
// chunks (good, failed and hostile records), uniform look-ups and bytes, the built-in uniforms of
// an applied shader, the batch's draws with a user shader and the device reset.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "render/display.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "runtime/array.h"
#include "shader_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace shader_test {

namespace {

using namespace rendertest;
using rendertest::Call;  // not the built-in caller other files of the folder bring in

const char* const kVs = R"(#version 330 core
layout(std140) uniform VBlock {
  vec4 _u;
  vec2 arr2[2];
  vec2 arr1[1];
  mat4 m;
  mat4 ms[1];
  float scalars[3];
};
layout(std140) uniform Builtins {
  mat4 tk_Matrices[5];
  vec4 tk_Lights_Direction[8];
  vec4 tk_Lights_PosRange[8];
  vec4 tk_Lights_Colour[8];
  vec4 tk_AmbientColour;
  int tk_LightingEnabled;
};
in vec3 in_POSITION0;
in vec4 in_COLOR0;
void main() { gl_Position = vec4(in_POSITION0, 1.0) * m; }
)";
const char* const kFs = R"(#version 330 core
layout(std140) uniform PBlock { vec4 u; };
uniform sampler2D other;
uniform sampler2D sampler__s;
uniform sampler2D tk_BaseTexture;
out vec4 o;
void main() { o = u; }
)";

class ShaderRecordTest : public FakeTest {
 protected:
  static void SetUpTestSuite() { RegisterShaderRows(); }
  void SetUp() override {
    FakeTest::SetUp();
    VertexFormat_ResetProcessState();
    VertexFormat_Install();
    Shader_Install();
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetWorldViewProjection(identity, identity, identity);
  }
  void TearDown() override {
    Shader_FreeAll();
    VertexBuilder_SetUserShaderOps(nullptr);
    Matrix_SetShaderHook(nullptr);
    VertexFormat_ResetProcessState();
    VertexBuilder_SetFormatLookup(nullptr);
    FakeTest::TearDown();
  }
  // One good shader at index 0.
  void LoadMain() {
    builder::GameDataBuilder b;
    b.shaders.push_back(MakeShader("main", kVs, kFs));
    ASSERT_TRUE(loader_.Load(b));
    ASSERT_EQ(Shader_Count(), 1);
  }
  std::vector<float> Floats(int32_t handle) {
    uint32_t size = 0;
    const uint8_t* p = ShaderM_UniformBytes(handle, &size);
    std::vector<float> out(size / 4);
    if (p != nullptr) memcpy(out.data(), p, out.size() * 4);
    return out;
  }
  int32_t Uniform(const char* name) { return static_cast<int32_t>(Call("shader_get_uniform", {Num(0), Str(name)}).Real()); }

  ShaderLoader loader_;
};

TEST_F(ShaderRecordTest, RecordsLoadWithTheirErrorsNamesAndExtensionBlocks) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("good", kVs, kFs));
  b.shaders.back().extension_version = 1;
  b.shaders.back().attributes = {"in_POSITION0", "in_COLOR0"};
  builder::ShaderDef empty;
  empty.empty = true;
  b.shaders.push_back(empty);  // takes no index
  builder::ShaderDef vertexText;
  vertexText.name = "vtext";
  vertexText.vertex_error = "line 3: syntax error";
  vertexText.extension_version = 2;
  b.shaders.push_back(vertexText);
  builder::ShaderDef pixelText;
  pixelText.name = "ptext";
  pixelText.pixel_error = "pixel trouble";
  b.shaders.push_back(pixelText);
  builder::ShaderDef neither;
  neither.name = "neither";
  b.shaders.push_back(neither);
  ASSERT_TRUE(loader_.Load(b));

  ASSERT_EQ(Shader_Count(), 4);
  struct Want {
    const char* name;
    bool compiled;
    const char* error;
    int stage;
  } want[] = {{"good", true, "", 0},
              {"vtext", false, "line 3: syntax error", 0},
              {"ptext", false, "pixel trouble", 1},
              {"neither", false, "Invalid shader", 0}};
  for (int i = 0; i < 4; ++i) {
    const CShader* s = Shader_Get(i);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, want[i].name);
    EXPECT_EQ(Shader_FindByName(want[i].name), i);
    EXPECT_EQ(Call("shader_is_compiled", {Num(i)}).Real(), want[i].compiled ? 1 : 0) << want[i].name;
    EXPECT_EQ(s->errorText, want[i].error);
    EXPECT_EQ(s->errorStage, want[i].stage) << want[i].name;
    const Outcome name = Call("shader_get_name", {Num(i)});
    EXPECT_STREQ(Arg_GetString(&name.result, 0), want[i].name);
  }
  EXPECT_NE(std::string(debug_.Text()).find(
                "Invalid shader (is it marked as incompatible type for this target?) \"neither\":\n"),
            std::string::npos);
  const CShader* good = Shader_Get(0);
  ASSERT_EQ(good->attributes.size(), 2u);
  EXPECT_STREQ(good->attributes[1], "in_COLOR0");
  EXPECT_EQ(good->extensions[3].size, 4u);
  ASSERT_NE(good->extensions[3].data, nullptr);
  EXPECT_EQ(memcmp(good->extensions[3].data, "XBK3", 4), 0);
  EXPECT_NE(Shader_Get(1)->extensionMore[1], nullptr);
  EXPECT_EQ(good->baseTextureSlot, 2);
  EXPECT_STREQ(Shader_GetName(7), "<undefined>");
  EXPECT_EQ(Call("shader_get_name", {Num(7)}).error, "Illegal shader index 7");
  for (const char* f : {"shader_is_compiled", "shader_set"})
    EXPECT_EQ(Call(f, {Num(4)}).error, "Illegal shader handle") << f;
  EXPECT_EQ(Call("shader_get_uniform", {Num(-2), Str("u")}).error, "Illegal shader handle");
  EXPECT_EQ(Call("shaders_are_supported").Real(), 1);
}

TEST_F(ShaderRecordTest, MalformedRecordsFailTheLoadClearly) {
  // Word patches relative to record 0 (or the chunk for the count).
  struct Case {
    const char* what;
    bool inChunk;
    uint32_t word;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"count", true, 0, 0x40000000, "shader offsets run past the chunk"},
      {"record offset", true, 1, 0xFFFFFFF0, "runs past the end of the file"},
      {"name", false, 0, 0xFFFFFF00, "bad name"},
      {"source text", false, 3, 0xFFFFFF00, "bad source text offset"},
      {"vertex entry", false, 8, 0xFFFFFF00, "code offset outside the file"},
      {"attribute count", false, 10, 0x3FFFFFFF, "attributes run past the end of the file"},
      {"extension block", false, 13, 0xFFFFFF00, "bad extension block"},
  };
  for (const Case& c : cases) {
    builder::GameDataBuilder b;
    b.shaders.push_back(MakeShader("s", kVs, kFs));
    b.shaders.back().extension_version = 1;
    b.shaders.back().attributes = {"in_POSITION0"};
    debug_.Reset();
    const bool ok = loader_.Load(b, [&](std::vector<uint8_t>& f, uint32_t chunk) {
      const uint32_t base = c.inChunk ? chunk : GetWord(f, chunk + 4);
      PutWord(f, base + 4 * c.word, c.value);
    });
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(std::string(debug_.Text()).find(c.message), std::string::npos)
        << c.what << ": " << debug_.Text();
  }
  // An error text that runs to the end of the file.
  builder::GameDataBuilder b;
  builder::ShaderDef t;
  t.name = "t";
  t.vertex_error = "x";
  b.shaders.push_back(t);
  EXPECT_FALSE(loader_.Load(b, [](std::vector<uint8_t>& f, uint32_t chunk) {
    const uint32_t text = GetWord(f, GetWord(f, chunk + 4) + 32);
    f.resize(text + 1);
    f[text] = 'x';
  }));
}

TEST_F(ShaderRecordTest, OneRecordBehindManyOffsetsSpendsTheLoadsBudget) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("s", kVs, kFs));
  builder::ShaderDef empty;
  empty.empty = true;
  b.shaders.resize(20000, empty);
  const bool ok = loader_.Load(b, [](std::vector<uint8_t>& f, uint32_t chunk) {
    const uint32_t record = GetWord(f, chunk + 4);
    for (uint32_t i = 1; i < 20000; ++i) PutWord(f, chunk + 4 + 4 * i, record);
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(std::string(debug_.Text()).find("records repeat"), std::string::npos) << debug_.Text();
  EXPECT_LT(Shader_Count(), 1000);
}

TEST_F(ShaderRecordTest, HostileBlobsMakeTheStageIncompatibleAndTheLoadGoesOn) {
  // Patches of the vertex blob's own bytes.
  using Blob = std::vector<uint8_t>;
  struct Case {
    const char* what;
    void (*patch)(Blob&);
  } cases[] = {
      {"word 0 past the end", [](Blob& v) { PutWord(v, 0, 0xFFFFFF00); }},
      {"word 0 below the header", [](Blob& v) { PutWord(v, 0, 40); }},
      {"table past the end", [](Blob& v) { PutWord(v, 28, GetWord(v, 0) - 8); }},
      {"huge variable count", [](Blob& v) { PutWord(v, 8, 0x10000000); }},
      {"70,000-byte buffer", [](Blob& v) { PutWord(v, GetWord(v, 28) + 16, 70000); }},
      {"code past the end", [](Blob& v) { PutWord(v, 24, GetWord(v, 0)); }},
      {"unterminated name",
       [](Blob& v) {
         const uint32_t size = GetWord(v, 0);
         v[size - 1] = 'x';
         PutWord(v, GetWord(v, 32), size - 1);
       }},
  };
  for (const Case& c : cases) {
    builder::GameDataBuilder b;
    b.shaders.push_back(MakeShader("hostile", kVs, kFs));
    c.patch(b.shaders.back().vertex_blob);
    b.shaders.push_back(MakeShader("fine", kVs, kFs));
    ASSERT_TRUE(loader_.Load(b)) << c.what;
    ASSERT_EQ(Shader_Count(), 2);
    EXPECT_EQ(Shader_Get(0)->errorText, "Vertex shader not compatible with this device") << c.what;
    EXPECT_EQ(Shader_Get(0)->program, -1);
    EXPECT_FALSE(Shader_Get(1)->hasError) << c.what;
  }
  // A hostile pixel blob names the pixel stage.
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("p", kVs, kFs));
  PutWord(b.shaders.back().pixel_blob, 0, 0xFFFFFF00);
  ASSERT_TRUE(loader_.Load(b));
  EXPECT_EQ(Shader_Get(0)->errorText, "Pixel shader not compatible with this device");
  EXPECT_EQ(Shader_Get(0)->errorStage, 1);
}

TEST_F(ShaderRecordTest, DeviceFailuresGiveTheStagesTexts) {
  struct Case {
    gpu::Call call;
    const char* text;
  } cases[] = {{gpu::Call::kCreateShader, "Vertex shader not compatible with this device"},
               {gpu::Call::kLinkShaders, "Pixel shader not compatible with this device"}};
  for (const Case& c : cases) {
    fake()->InjectFailure(c.call, gpu::kInvalidArg);
    LoadMain();
    EXPECT_EQ(Shader_Get(0)->errorText, c.text);
    EXPECT_EQ(Call("shader_is_compiled", {Num(0)}).Real(), 0);
  }
}

TEST_F(ShaderRecordTest, VariablesPastTheirBufferAreSkipped) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("s", kVs, kFs));
  auto& v = b.shaders.back().vertex_blob;
  PutWord(v, GetWord(v, 32) + 8, 4096);  // _u's offset, far past VBlock
  ASSERT_TRUE(loader_.Load(b));
  EXPECT_FALSE(Shader_Get(0)->hasError);
  // "u" now finds the pixel stage's uniform: the vertex one is gone.
  EXPECT_EQ(Call("shader_set", {Num(0)}).error, "");
  const int32_t u = Uniform("u");
  ASSERT_GE(u, 0);
  Call("shader_set_uniform_f", {Num(u), Num(5)});
  EXPECT_EQ(Floats(u)[0], 5.0f);
}

TEST_F(ShaderRecordTest, LookUpsPreferTheFirstUniformAndAcceptThePrefixes) {
  LoadMain();
  EXPECT_EQ(Uniform("u"), 0);  // "_u" of the vertex block, before the pixel block's "u"
  EXPECT_EQ(Uniform("arr2"), 1);
  EXPECT_EQ(Uniform("missing"), -1);
  EXPECT_EQ(Call("shader_get_sampler_index", {Num(0), Str("s")}).Real(), 1);
  EXPECT_EQ(Call("shader_get_sampler_index", {Num(0), Str("other")}).Real(), 0);
  EXPECT_EQ(Call("shader_get_sampler_index", {Num(0), Str("none")}).Real(), -1);
}

TEST_F(ShaderRecordTest, UniformWritesPlaceTheirBytes) {
  LoadMain();
  ASSERT_EQ(Call("shader_set", {Num(0)}).error, "");
  const int32_t vec4 = Uniform("u"), arr2 = Uniform("arr2"), arr1 = Uniform("arr1"),
                m = Uniform("m"), ms = Uniform("ms"), scalars = Uniform("scalars");
  // Two floats into a vec4 keep its other two.
  Call("shader_set_uniform_f", {Num(vec4), Num(9), Num(9), Num(9), Num(9)});
  Call("shader_set_uniform_f", {Num(vec4), Num(1), Num(2)});
  EXPECT_EQ(Floats(vec4), (std::vector<float>{1, 2, 9, 9}));
  Call("shader_set_uniform_i", {Num(vec4), Num(7.9), Num(-3.5)});
  int32_t ints[2];
  memcpy(ints, Floats(vec4).data(), 8);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], -3);
  // vec2 arrays: one element per 16-byte register.
  Call("shader_set_uniform_f_array", {Num(arr2), Arr({1, 2, 3, 4})});
  const std::vector<float> a2 = Floats(arr2);
  ASSERT_EQ(a2.size(), 6u);
  EXPECT_EQ(a2[0], 1);
  EXPECT_EQ(a2[1], 2);
  EXPECT_EQ(a2[4], 3);
  EXPECT_EQ(a2[5], 4);
  debug_.Reset();
  Call("shader_set_uniform_f_array", {Num(arr1), Arr({1, 2, 3, 4})});
  EXPECT_STREQ(debug_.Text(), "Trying to set too much data for shader uniform arr1...\n");
  EXPECT_EQ(Floats(arr1), (std::vector<float>{0, 0}));
  debug_.Reset();
  Call("shader_set_uniform_f", {Num(arr2)});
  EXPECT_STREQ(debug_.Text(), "Trying to set too little data for shader uniform arr2...\n");
  // A trailing partial element never passes the uniform's end.
  Call("shader_set_uniform_f_array", {Num(scalars), Arr({1, 2, 3})});
  const std::vector<float> sc = Floats(scalars);
  ASSERT_EQ(sc.size(), 9u);
  EXPECT_EQ(sc[0], 1);
  EXPECT_EQ(sc[4], 2);
  EXPECT_EQ(sc[8], 3);
  // Matrices arrive transposed: the world translation lands at floats 3 and 7.
  float world[16];
  Matrix_SetIdentity(world);
  world[12] = 10;
  world[13] = 20;
  Matrix_SetState(kMatrixWorld, world);
  Call("shader_set_uniform_matrix", {Num(m)});
  const std::vector<float> mm = Floats(m);
  EXPECT_EQ(mm[3], 10);
  EXPECT_EQ(mm[7], 20);
  EXPECT_EQ(mm[12], 0);
  std::vector<double> twenty(20, 0.0);
  twenty[1] = 5;  // row 0, column 1 -> stored at row 1, column 0
  Call("shader_set_uniform_matrix_array", {Num(ms), Arr(twenty)});
  EXPECT_EQ(Floats(ms)[4], 5);
  struct Refused {
    const char* name;
    RValue array;
    const char* error;
  } refused[] = {{"shader_set_uniform_matrix_array", Arr(std::vector<double>(15, 1.0)), "Illegal array count"},
                 {"shader_set_uniform_f_array", Arr({}), "Illegal array count"},
                 {"shader_set_uniform_i_array", Num(3), "Illegal argument type"},
                 {"shader_set_uniform_matrix_array", Str("x"), "Illegal argument type"}};
  for (Refused& r : refused) EXPECT_EQ(Call(r.name, {Num(ms), r.array}).error, r.error) << r.name;
  EXPECT_EQ(Floats(ms)[0], 0);
  // Handles outside the table and writes without a shader do nothing.
  Call("shader_set_uniform_f", {Num(99), Num(1)});
  Call("shader_set_uniform_f", {Num(-1), Num(1)});
  Call("shader_reset", {Num(0)});
  EXPECT_FALSE(ShaderM_SetUniformF(vec4, 1, 1, 0, 0, 0));
}

TEST_F(ShaderRecordTest, ApplyingHandsTheShaderMatricesAndLights) {
  LoadMain();
  Light_SetDirectional(0, 0, 0, 1, 0xFFFFFF);  // the state manager takes the normalised direction
  Light_Enable(0, true);
  Light_SetPoint(1, 1, 2, 3, 40, 0x0000FF);  // defined, not enabled
  Light_SetAmbient(0x204080);
  float view[16];
  Matrix_SetIdentity(view);
  view[14] = 7;
  Matrix_SetState(kMatrixView, view);
  ASSERT_EQ(Call("shader_set", {Num(0)}).error, "");
  auto at = [&](const char* name) { return Floats(Uniform(name)); };
  const std::vector<float> dir = at("tk_Lights_Direction");
  EXPECT_EQ(std::vector<float>(dir.begin(), dir.begin() + 4), (std::vector<float>{0, 0, -1, 1}));
  const std::vector<float> colour = at("tk_Lights_Colour");
  EXPECT_EQ(std::vector<float>(colour.begin(), colour.begin() + 8), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0}));
  const std::vector<float> pos = at("tk_Lights_PosRange");
  EXPECT_EQ(std::vector<float>(pos.begin() + 4, pos.begin() + 8), (std::vector<float>{1, 2, 3, 40}));
  const std::vector<float> ambient = at("tk_AmbientColour");
  EXPECT_EQ(ambient, (std::vector<float>{128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 0}));
  // The five matrices, each transposed: the view's z translation sits at float 11 of matrix 0.
  std::vector<float> mats = at("tk_Matrices");
  ASSERT_EQ(mats.size(), 80u);
  EXPECT_EQ(mats[11], 7);
  EXPECT_EQ(mats[3 * 16 + 11], 7);  // world-view
  // A matrix change reaches the applied shader at once.
  view[14] = 3;
  Matrix_SetState(kMatrixView, view);
  EXPECT_EQ(at("tk_Matrices")[11], 3);
}

TEST_F(ShaderRecordTest, PendingAndAppliedShadersAndTheErrorReport) {
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("main", kVs, kFs));
  builder::ShaderDef bad;
  bad.name = "bad";
  bad.pixel_error = "0:4: undeclared identifier";
  b.shaders.push_back(bad);
  ASSERT_TRUE(loader_.Load(b));
  EXPECT_EQ(Call("shader_current").Real(), -1);
  ASSERT_EQ(Call("shader_set", {Num(0)}).error, "");
  EXPECT_EQ(Call("shader_current").Real(), 0);
  EXPECT_EQ(Shader_Applied(), Shader_Get(0));
  // Setting the pending shader again does nothing, not even a flush.
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 3);
  Call("shader_set", {Num(0)});
  EXPECT_EQ(VertexBuilder_Pending().count, 3);
  // shader_set(-1) drops it (with a flush, since it changes).
  Call("shader_set", {Num(-1)});
  EXPECT_EQ(VertexBuilder_Pending().count, 0);
  EXPECT_EQ(Shader_Applied(), nullptr);
  EXPECT_EQ(Call("shader_current").Real(), -1);
  // A failed shader raises its text when applied, with the stage's heading and its name.
  const Outcome o = Call("shader_set", {Num(1)});
  EXPECT_EQ(o.error, "0:4: undeclared identifier");
  EXPECT_NE(o.longMessage.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: bad\n\n\n0:4: undeclared identifier"),
            std::string::npos)
      << o.longMessage;
  EXPECT_EQ(Shader_Applied(), Shader_Get(1));
  Call("shader_reset", {Num(0)});
  EXPECT_EQ(Shader_Applied(), nullptr);
}

struct V16 {
  float x, y, z;
  uint32_t colour;
};

TEST_F(ShaderRecordTest, DrawsUploadTheProgramsBuffersAndCacheOneLayoutPerFormat) {
  LoadMain();
  ASSERT_EQ(Call("shader_set", {Num(0)}).error, "");
  const int32_t u = Uniform("u");
  Call("shader_set_uniform_f", {Num(u), Num(1), Num(2), Num(3), Num(4)});
  fake()->ClearLog();
  for (int i = 0; i < 2; ++i) {
    VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 3);
    VertexBuilder_Flush();
  }
  EXPECT_EQ(fake()->Count(gpu::Op::kDraw), 2u);
  EXPECT_EQ(fake()->Count(gpu::Op::kCreateInputLayout), 1u);
  EXPECT_EQ(ShaderM_LayoutCount(Shader_Get(0)->program, true), 1);
  // Both vertex blocks and the pixel block bound on every draw; each uploaded once (dirty).
  EXPECT_EQ(fake()->Count(gpu::Op::kSetVSConstants), 4u);
  EXPECT_EQ(fake()->Count(gpu::Op::kSetPSConstants), 2u);
  EXPECT_EQ(fake()->Count(gpu::Op::kUpdate), 3u);
  gpu::Buffer pixelBlock = BoundConstants(gpu::Op::kSetPSConstants, 0);
  std::vector<float> contents(4);
  memcpy(contents.data(), fake()->Contents(pixelBlock).data(), 16);
  EXPECT_EQ(contents, (std::vector<float>{0, 0, 0, 0}));  // "u" is the vertex stage's "_u"
}

TEST_F(ShaderRecordTest, UserFormatsFeedExactlyTheInputsTheShaderDeclares) {
  const char* vs = "in vec3 in_POSITION0;\nin vec2 in_TEXCOORD1;\nvoid main() {}\n";
  const char* vsNormal = "in vec3 in_POSITION0;\nin vec3 in_NORMAL0;\nvoid main() {}\n";
  builder::GameDataBuilder b;
  b.shaders.push_back(MakeShader("tex1", vs, kFs));
  b.shaders.push_back(MakeShader("normal", vsNormal, kFs));
  ASSERT_TRUE(loader_.Load(b));
  Call("vertex_format_begin");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_texcoord");
  Call("vertex_format_add_custom", {Num(2), Num(4)});
  const int32_t format = static_cast<int32_t>(Call("vertex_format_end").Real());
  const CVertexFormat* f = VertexFormat_Find(format);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stride, 32u);
  EXPECT_EQ(f->usageMask, 22u);
  EXPECT_EQ(f->descriptions[3].offset, 24u);
  EXPECT_EQ(f->descriptions[3].index, 1u);

  Call("shader_set", {Num(0)});
  fake()->ClearLog();
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, format, 3);
  VertexBuilder_Flush();
  ASSERT_EQ(fake()->Count(gpu::Op::kCreateInputLayout), 1u);
  for (const gpu::Record& r : fake()->Log())
    if (r.op == gpu::Op::kCreateInputLayout) {
      EXPECT_EQ(r.b, 2u);  // position and TEXCOORD1 only
    }
  EXPECT_EQ(fake()->Count(gpu::Op::kDraw), 1u);

  Call("shader_set", {Num(1)});
  debug_.Reset();
  for (int i = 0; i < 2; ++i) {
    VertexBuilder_AllocVerts(kPrTriangleList, nullptr, format, 3);
    VertexBuilder_Flush();
  }
  EXPECT_STREQ(debug_.Text(),
               "Could not generate input layout (is there a mismatch between your shader and vertex "
               "format?)\nDraw failed due to invalid input layout\nDraw failed due to invalid input layout\n");
}

TEST_F(ShaderRecordTest, UniformsSurviveADeviceReset) {
  LoadMain();
  Call("shader_set", {Num(0)});
  const int32_t u = Uniform("u");
  Call("shader_set_uniform_f", {Num(u), Num(0.25), Num(0.5)});
  Display_ResetDevice();
  EXPECT_EQ(Shader_Applied(), Shader_Get(0));
  EXPECT_EQ(Uniform("u"), u);
  fake()->ClearLog();
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 3);
  VertexBuilder_Flush();
  ASSERT_EQ(fake()->Count(gpu::Op::kDraw), 1u);
  const gpu::Buffer block = BoundConstants(gpu::Op::kSetVSConstants, 0);
  std::vector<float> contents(2);
  memcpy(contents.data(), fake()->Contents(block).data(), 8);
  EXPECT_EQ(contents, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(ShaderRecordTest, TextureArgumentsThatNameNothing) {
  EXPECT_EQ(Call("texture_get_texel_width", {Num(-1)}).Real(), 1);
  EXPECT_EQ(Call("texture_get_texel_height", {Num(12345)}).Real(), 1);
  EXPECT_EQ(Call("texture_set_stage", {Num(1), Num(-1)}).error, "");
  EXPECT_EQ(Call("texture_set_stage", {Num(9), Num(-1)}).error, "");
}

}  // namespace

}  // namespace shader_test
