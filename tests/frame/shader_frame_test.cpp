// User shaders in the runner's frame: a builder-made shader record set on a layer paints that
// layer's instances through the view's matrices, and is reset after the layer.
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "render/shader.h"
#include "room/layers.h"
#include "room/room.h"
#include "support/registry_call.h"

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

const char* const kVs = R"(#version 330 core
layout(std140) uniform Builtins { mat4 tk_Matrices[5]; };
in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
void main() { gl_Position = vec4(in_POSITION0, 1.0) * tk_Matrices[4]; }
)";
const char* const kFs = R"(#version 330 core
layout(std140) uniform Pixel { vec4 u; };
out vec4 o;
void main() { o = u; }
)";

RValue Num(double v) {
  RValue r;
  RValue_SetReal(r, v);
  return r;
}
RValue Str(const char* s) {
  RValue r;
  RValue_SetString(r, s);
  return r;
}

using ShaderFrameTest = frametest::RunnerTest;

TEST_F(ShaderFrameTest, ALayersShaderPaintsItsInstancesAndIsResetAfterIt) {
  builder::GameDataBuilder b = NewGame(32, 32);
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 8, 8, Abgr(0, 255, 0));
  b.objects.push_back({.name = "obj", .sprite = green});
  builder::ShaderDef sh;
  sh.name = "sh_flat";
  sh.vertex_blob = builder::EncodeShaderBlob(kVs, true).bytes;
  sh.pixel_blob = builder::EncodeShaderBlob(kFs, false).bytes;
  b.shaders.push_back(sh);
  builder::RoomDef room{.name = "rm", .width = 32, .height = 32, .colour = 0xFF0000, .record_version = 2};
  room.instances = {{.x = 8, .y = 8, .object = 0, .id = 100001}};
  builder::RoomLayerDef layer{.name = "Instances", .id = 7, .kind = 2, .depth = 0};
  layer.instance_ids = {100001};
  room.layers = {layer};
  b.rooms.push_back(room);
  bool resetAfter[2] = {};
  const int code = Run(
      b, 2,
      [](int32_t frame) {
        CLayer* l = Room_Current()->FindLayer(7);
        if (frame == 1) {
          l->shader = -1;
          return;
        }
        l->shader = Shader_FindByName("sh_flat");
        // Uniform values stay with the program between applications.
        test::RegistryCall("shader_set", {Num(l->shader)});
        const double u = RValue_ToReal(test::RegistryCall("shader_get_uniform", {Num(l->shader), Str("u")}));
        test::RegistryCall("shader_set_uniform_f", {Num(u), Num(1), Num(0), Num(0), Num(1)});
        test::RegistryCall("shader_reset", {Num(0)});
      },
      [&](int32_t frame) { resetAfter[frame] = Shader_Applied() == nullptr; });
  ASSERT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 2u);
  ExpectNear(frames_[0].At(11, 11), C(Abgr(255, 0, 0)), "the instance through the layer's shader");
  ExpectNear(frames_[0].At(2, 2), C(Abgr(0, 0, 255)), "the room colour around it");
  ExpectNear(frames_[0].At(17, 11), C(Abgr(0, 0, 255)), "right of the instance");
  ExpectNear(frames_[1].At(11, 11), C(Abgr(0, 255, 0)), "without the shader");
  EXPECT_TRUE(resetAfter[0]);
  EXPECT_TRUE(resetAfter[1]);
}

}  // namespace
