// The built-in shaders, written from the engine's shading maths. Matrices are row-major and
// used with row vectors (v * M); the pixel stage's fog colour is three scalars because std140
// cannot place a vec3 at offset 4, and its fog flag has a name of its own because GLSL block
// members share one namespace across the stages of a program.
#include "builtin_shaders.h"

#include <string>

namespace {

#define MATRICES                                                     \
  "layout(std140, row_major) uniform ModelViewProjectionConstantBuffer {\n" \
  "  mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat;\n"      \
  "};\n"                                                             \
  "layout(std140) uniform VertexMaterialConstantBuffer {\n"          \
  "  int lightingenable; int fogenable; float fogstart; float rcpfogrange;\n" \
  "};\n"
#define FOG_VALUE                                                               \
  "float FogValue(vec4 p) {\n"                                                  \
  "  return fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;\n" \
  "}\n"

constexpr const char* kColourVs = "#version 330 core\n" MATRICES FOG_VALUE R"(
in vec3 in_POSITION0;
in vec4 in_COLOR0;
out vec4 v_colour;
out float v_fog;
void main() {
  vec4 p = vec4(in_POSITION0, 1.0);
  gl_Position = p * worldviewprojmat;
  v_colour = in_COLOR0;
  v_fog = FogValue(p);
}
)";

// The textured and unlit 3D vertex shaders differ only in the normal the unlit one declares
// (its input layout carries one) and does not use.
constexpr const char* kTexturedMain = R"(
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 v_colour;
out vec2 v_uv;
out float v_fog;
void main() {
  vec4 p = vec4(in_POSITION0, 1.0);
  gl_Position = p * worldviewprojmat;
  v_colour = in_COLOR0;
  v_uv = in_TEXCOORD0;
  v_fog = FogValue(p);
}
)";

const std::string kTexturedVs =
    std::string("#version 330 core\n" MATRICES FOG_VALUE "in vec3 in_POSITION0;\n") + kTexturedMain;
const std::string kUnlitVs =
    std::string("#version 330 core\n" MATRICES FOG_VALUE "in vec3 in_POSITION0;\nin vec3 in_NORMAL0;\n") +
    kTexturedMain;

constexpr const char* kLitVs = "#version 330 core\n" MATRICES FOG_VALUE R"(
layout(std140) uniform LightingConstantBuffer {
  vec4 ambientcol;
  vec4 m_dirlights[16];    // direction, colour
  vec4 m_pointlights[16];  // position and range, colour
};
in vec3 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 v_colour;
out vec2 v_uv;
out float v_fog;
void main() {
  vec4 p = vec4(in_POSITION0, 1.0);
  gl_Position = p * worldviewprojmat;
  v_colour = in_COLOR0;
  if (lightingenable != 0) {
    vec3 n = normalize(in_NORMAL0 * mat3(worldmat));
    vec3 w = (p * worldmat).xyz;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i)
      sum += max(0.0, dot(-n, m_dirlights[2 * i].xyz)) * m_dirlights[2 * i + 1].rgb;
    for (int i = 0; i < 8; ++i) {
      vec3 d = w - m_pointlights[2 * i].xyz;
      float distance = length(d);
      if (distance < m_pointlights[2 * i].w && distance > 0.0)
        sum += max(0.0, dot(-n, d / distance)) * m_pointlights[2 * i + 1].rgb;
    }
    v_colour.rgb = min(sum * in_COLOR0.rgb + ambientcol.rgb, vec3(1.0));
  }
  v_uv = in_TEXCOORD0;
  v_fog = FogValue(p);
}
)";

#define PIXEL_CONSTANTS                                                               \
  "layout(std140) uniform PixelMaterialConstantBuffer {\n"                            \
  "  int pixelfogenable; float fogcolr; float fogcolg; float fogcolb;\n"              \
  "  int alphatestenable; float alpharef; float pad0; float pad1;\n"                  \
  "};\n"                                                                              \
  "out vec4 o_colour;\n"                                                              \
  "void Finish(vec4 c, float fog) {\n"                                                \
  "  if (alphatestenable != 0 && c.a <= alpharef) discard;\n"                         \
  "  float f = clamp(fog, 0.0, 1.0);\n"                                               \
  "  if (pixelfogenable != 0) c.rgb = c.rgb + f * (vec3(fogcolr, fogcolg, fogcolb) - c.rgb);\n" \
  "  o_colour = c;\n"                                                                 \
  "}\n"

constexpr const char* kColourPs = "#version 330 core\n" PIXEL_CONSTANTS R"(
in vec4 v_colour;
in float v_fog;
void main() { Finish(v_colour, v_fog); }
)";

constexpr const char* kTexturedPs = "#version 330 core\n" PIXEL_CONSTANTS R"(
uniform sampler2D simpleTexture;
in vec4 v_colour;
in vec2 v_uv;
in float v_fog;
void main() { Finish(v_colour * texture(simpleTexture, v_uv), v_fog); }
)";

const gpu::ShaderBinding kVsBlocks[] = {{"ModelViewProjectionConstantBuffer", 0},
                                        {"VertexMaterialConstantBuffer", 1},
                                        {"LightingConstantBuffer", 2}};
const gpu::ShaderBinding kPsBlocks[] = {{"PixelMaterialConstantBuffer", 0}};
const gpu::ShaderBinding kPsSamplers[] = {{"simpleTexture", 0}};

const BuiltinShader kPairs[kPairCount] = {
    {{kColourVs, kVsBlocks, {}}, {kColourPs, kPsBlocks, {}}},
    {{kTexturedVs, kVsBlocks, {}}, {kTexturedPs, kPsBlocks, kPsSamplers}},
    {{kUnlitVs, kVsBlocks, {}}, {kTexturedPs, kPsBlocks, kPsSamplers}},
    {{kLitVs, kVsBlocks, {}}, {kTexturedPs, kPsBlocks, kPsSamplers}},
};

}  // namespace

const BuiltinShader& BuiltinShader_Get(BuiltinPair pair) {
  return kPairs[pair];
}
