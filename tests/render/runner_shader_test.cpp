// Shader records in the real runner: a builder-made game whose manifest names GLSL files is
// loaded after the device exists, each record compiled there; failures are reported and the
// game goes on.
#include <gtest/gtest.h>
#include <string>

#include "builder/builder.h"
#include "game_manifest.h"
#include "runner_run.h"
#include "support/temp_dir.h"

namespace {

TEST(RunnerShaders, RecordsCompileAtLoadAndFailuresAreReported) {
  test::TempDir dir;
  test::WriteFile(dir.file("flat.vsh"),
                  "#version 330 core\n"
                  "layout(std140) uniform Builtins { mat4 tk_Matrices[5]; };\n"
                  "in vec3 in_POSITION0;\n"
                  "void main() { gl_Position = vec4(in_POSITION0, 1.0) * tk_Matrices[4]; }\n");
  test::WriteFile(dir.file("flat.fsh"),
                  "#version 330 core\nlayout(std140) uniform Pixel { vec4 u; };\n"
                  "out vec4 o;\nvoid main() { o = u; }\n");
  test::WriteFile(dir.file("unlinked.fsh"),
                  "#version 330 core\nvec4 f();\nout vec4 o;\nvoid main() { o = f(); }\n");
  builder::GameDataBuilder b;
  const builder::ManifestResult r = builder::Manifest_Parse(
      tarnwick::GameTable_ManifestLines() +
          "shader name=sh_flat vertex=flat.vsh pixel=flat.fsh\n"
          "shader name=sh_unlinked vertex=flat.vsh pixel=unlinked.fsh extension=1\n"
          "shader name=sh_text pixel_error=\"0:1: not for this target\"\n"
          "shader name=sh_none\n"
          "room name=rm_start\n",
      dir.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  b.header.window_width = 64;
  b.header.window_height = 32;
  const std::string game = dir.file("g.win");
  ASSERT_EQ(b.Write(game), "");
  std::string text;
  EXPECT_EQ(rendertest::RunTarnwickHeadless(dir, game, &text), 0)
      << test::ReadFile(dir.file("out.txt"));
  const size_t device = text.find("DirectX11: Using warp device\n");
  const size_t chunk = text.find("Process Chunk: SHDR");
  ASSERT_NE(device, std::string::npos) << text;
  ASSERT_NE(chunk, std::string::npos) << text;
  EXPECT_LT(device, chunk);
  // Only the unlinked pair and the empty record say anything.
  EXPECT_NE(text.find("Shader link stage: error: unresolved reference to function `f'", chunk),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n", chunk),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Shader vertex stage"), std::string::npos) << text;
  EXPECT_EQ(text.find("Shader pixel stage"), std::string::npos) << text;
  EXPECT_EQ(text.find("Bad chunk SHDR"), std::string::npos) << text;
}

}  // namespace
