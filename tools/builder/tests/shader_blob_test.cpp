// Shader code blobs made from GLSL (tables, std140 offsets, refused texts) and the manifest's
// shader line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "support/temp_dir.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  memcpy(&v, b.data() + at, 4);
  return v;
}
std::string NameAt(const std::vector<uint8_t>& b, uint32_t at) {
  return reinterpret_cast<const char*>(b.data() + at);
}

TEST(ShaderBlob, TablesFollowTheTextWithStd140Offsets) {
  const std::string vs = R"(#version 330 core
// uniform vec4 commented_out;
layout(std140) uniform Block {
  float f;      // 0
  vec3 v3;      // 16
  vec2 arr[2];  // 32, padded elements: size 24
  mat4 m;       // 64
  int i;        // 128
};
layout(std140) uniform Second { vec4 c; } inst;
uniform sampler2D tk_BaseTexture;
in vec3 in_POSITION0;
in vec2 in_TEXCOORD1;
void main() { gl_Position = vec4(in_POSITION0, 1.0); }
)";
  builder::ShaderBlobResult r = builder::EncodeShaderBlob(vs, true);
  ASSERT_EQ(r.error, "");
  const auto& b = r.bytes;
  EXPECT_EQ(Word(b, 0), b.size());
  EXPECT_EQ(Word(b, 4), 2u);   // blocks
  EXPECT_EQ(Word(b, 8), 6u);   // variables
  EXPECT_EQ(Word(b, 12), 1u);  // samplers
  EXPECT_EQ(Word(b, 16), 0u);
  EXPECT_EQ(Word(b, 20), 2u);  // inputs
  EXPECT_EQ(Word(b, 24), vs.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + Word(b, 48)), vs.size()), vs);
  // Blocks: name, slot, -, -, size (rounded to 16).
  const uint32_t blocks = Word(b, 28);
  EXPECT_EQ(NameAt(b, Word(b, blocks)), "Block");
  EXPECT_EQ(Word(b, blocks + 16), 144u);
  EXPECT_EQ(NameAt(b, Word(b, blocks + 20)), "Second");
  EXPECT_EQ(Word(b, blocks + 24), 1u);
  EXPECT_EQ(Word(b, blocks + 36), 16u);
  // Variables: name, block, offset, size, type, columns, rows, elements.
  struct Want {
    const char* name;
    uint32_t block, offset, size, type, columns, rows, elements;
  } want[] = {{"f", 0, 0, 4, 3, 1, 1, 0},    {"v3", 0, 16, 12, 3, 3, 1, 0},
              {"arr", 0, 32, 24, 3, 2, 1, 2}, {"m", 0, 64, 64, 5, 4, 4, 0},
              {"i", 0, 128, 4, 2, 1, 1, 0},   {"c", 1, 0, 16, 3, 4, 1, 0}};
  const uint32_t vars = Word(b, 32);
  for (size_t i = 0; i < std::size(want); ++i) {
    const uint32_t at = vars + static_cast<uint32_t>(i) * 32;
    const Want& w = want[i];
    EXPECT_EQ(NameAt(b, Word(b, at)), w.name);
    const uint32_t got[7] = {Word(b, at + 4),  Word(b, at + 8),  Word(b, at + 12), Word(b, at + 16),
                             Word(b, at + 20), Word(b, at + 24), Word(b, at + 28)};
    const uint32_t expected[7] = {w.block, w.offset, w.size, w.type, w.columns, w.rows, w.elements};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], expected[k]) << w.name << " word " << k + 1;
  }
  EXPECT_EQ(NameAt(b, Word(b, Word(b, 36))), "tk_BaseTexture");
  const uint32_t sig = Word(b, 44);
  EXPECT_EQ(NameAt(b, Word(b, sig)), "POSITION");
  EXPECT_EQ(Word(b, sig + 4), 0u);
  EXPECT_EQ(NameAt(b, Word(b, sig + 20)), "TEXCOORD");
  EXPECT_EQ(Word(b, sig + 24), 1u);
}

TEST(ShaderBlob, TextsItCannotDescribeAreRefused) {
  struct Case {
    const char* glsl;
    const char* error;
  } cases[] = {
      {"uniform vec4 u;", "loose uniform u: put it in a layout(std140) uniform block"},
      {"layout(std140, binding = 2) uniform B { vec4 u; };", "explicit bindings are not taken"},
      {"layout(shared) uniform B { vec4 u; };", "layout qualifier shared is not taken"},
      {"layout(std140) uniform B { mat3 u; };", "uniform type mat3 is not taken in block B"},
      {"layout(std140) uniform B { vec4 u[0]; };", "array size of u must be"},
      {"layout(std140) uniform B { vec4 u;", "text ends inside uniform block"},
      {"in vec3 position;", "vertex input position must be named in_<SEMANTIC><index>"},
      {"in vec3 in_POSITION;", "vertex input in_POSITION must be named"},
      {"/* open", "unterminated comment"},
  };
  for (const Case& c : cases) {
    builder::ShaderBlobResult r = builder::EncodeShaderBlob(c.glsl, true);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.glsl << " gave: " << r.error;
    EXPECT_TRUE(r.bytes.empty());
  }
  // A pixel stage's inputs are its own business.
  EXPECT_EQ(builder::EncodeShaderBlob("in vec4 v_colour;", false).error, "");
}

TEST(ShaderBlob, ManifestLinesMakeRecordsOrNameTheirFault) {
  test::TempDir dir;
  test::WriteFile(dir.file("a.vsh"), "in vec3 in_POSITION0;\nvoid main() {}\n");
  test::WriteFile(dir.file("a.fsh"), "out vec4 o;\nvoid main() {}\n");
  test::WriteFile(dir.file("bad.fsh"), "uniform float x;\n");
  test::WriteFile(dir.file("shared.vsh"), "layout(std140) uniform S { vec4 a; };\n");
  test::WriteFile(dir.file("shared.fsh"), "layout(std140) uniform S { vec4 a; };\n");
  builder::GameDataBuilder b;
  builder::ManifestResult r = builder::Manifest_Parse(
      "shader name=sh vertex=a.vsh pixel=a.fsh extension=2 attributes=in_POSITION0\n"
      "shader name=broken vertex_error=\"line 3: oops\"\n",
      dir.path(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.shaders.size(), 2u);
  EXPECT_EQ(b.shaders[0].extension_version, 2u);
  EXPECT_EQ(Word(b.shaders[0].vertex_blob, 20), 1u);
  EXPECT_FALSE(b.shaders[0].pixel_blob.empty());
  EXPECT_EQ(b.shaders[0].attributes, std::vector<std::string>{"in_POSITION0"});
  EXPECT_EQ(b.shaders[1].vertex_error, "line 3: oops");
  EXPECT_TRUE(b.shaders[1].pixel_blob.empty());

  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"shader name=s vertex=a.vsh pixel=bad.fsh", "manifest:1: shader pixel: loose uniform x"},
      {"shader name=s vertex=a.vsh pixel=none.fsh", "cannot read"},
      {"shader name=s vertex=shared.vsh pixel=shared.fsh", "uniform block S is declared in both stages"},
      {"shader name=s extension=3", "extension must be 1 or 2"},
      {"shader name=s vertex=a.vsh vertex_error=x", "vertex and vertex_error both given"},
      {"shader name=s vertex_error=x pixel_error=y", "only one stage can carry an error text"},
      {"shader name=s vertex_error=x pixel=a.fsh", "give no pixel file"},
  };
  for (const Case& c : cases) {
    builder::GameDataBuilder bad;
    builder::ManifestResult e = builder::Manifest_Parse(c.line, dir.path(), bad);
    EXPECT_FALSE(e.ok) << c.line;
    EXPECT_NE(e.error.find(c.error), std::string::npos) << c.line << " gave: " << e.error;
  }
}

}  // namespace
