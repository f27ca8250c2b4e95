// Shader records built with the project's builder and read by the SHDR chunk handler on the
// display layer's current device, with the shader and format built-ins registered.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "host/game_image.h"
#include "render/matrix.h"
#include "render/shader.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "support/registry_call.h"

namespace rendertest {

inline void RegisterShaderRows() {
  int32_t id = -1;
  if (!Function_FindByName("shader_set", &id)) Shader_RegisterBuiltins();
  if (!Function_FindByName("vertex_format_begin", &id)) VertexFormat_RegisterBuiltins();
}

// A shader definition from GLSL texts (both stages must encode).
inline builder::ShaderDef MakeShader(const char* name, const std::string& vs, const std::string& fs) {
  builder::ShaderDef d;
  d.name = name;
  builder::ShaderBlobResult v = builder::EncodeShaderBlob(vs, true);
  builder::ShaderBlobResult p = builder::EncodeShaderBlob(fs, false);
  EXPECT_EQ(v.error, "") << name;
  EXPECT_EQ(p.error, "") << name;
  d.vertex_blob = v.bytes;
  d.pixel_blob = p.bytes;
  return d;
}

inline void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  ASSERT_LE(at + 4, b.size());
  memcpy(b.data() + at, &v, 4);
}
inline uint32_t GetWord(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}

// Script calls by name: the result and the texts of a raised error.
using Outcome = test::CallOutcome;
inline Outcome Call(const char* name, std::vector<RValue> args = {}) {
  return test::RegistryCallCatching(name, std::move(args));
}
inline RValue Num(double v) {
  RValue r;
  RValue_SetReal(r, v);
  return r;
}
inline RValue Str(const char* s) {
  RValue r;
  RValue_SetString(r, s);
  return r;
}
inline RValue Arr(const std::vector<double>& values) {
  RValue r;
  RValue_SetNewArray(r, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    RValue_SetReal(*Array_GetElement(r.arr, static_cast<int32_t>(i)), values[i]);
  return r;
}

// Builds a file of these shaders (after `patch` may change its bytes) and reads its SHDR chunk.
class ShaderLoader {
 public:
  template <class Patch>
  bool Load(const builder::GameDataBuilder& b, Patch&& patch) {
    builder::BuildOutput out = b.WriteToMemory();
    EXPECT_TRUE(out.ok()) << out.error;
    file_ = out.bytes;
    for (size_t at = 8; at + 8 <= file_.size();) {
      uint32_t length = GetWord(file_, at + 4);
      if (memcmp(&file_[at], "SHDR", 4) == 0) {
        chunk_.offset = static_cast<uint32_t>(at + 8);
        chunk_.length = length;
        break;
      }
      at += 8 + length;
    }
    EXPECT_NE(chunk_.offset, 0u) << "no SHDR chunk";
    patch(file_, chunk_.offset);
    image_ = GameImage{file_.data(), file_.size()};
    chunk_.image = &image_;
    memcpy(chunk_.tag, "SHDR", 5);
    ChunkCharge_Reset(image_);
    const bool ok = Shader_LoadSHDR(chunk_);
    ChunkCharge_End();
    return ok;
  }
  bool Load(const builder::GameDataBuilder& b) {
    return Load(b, [](std::vector<uint8_t>&, uint32_t) {});
  }
  // File offset of shader record i.
  uint32_t Record(uint32_t i) const { return GetWord(file_, chunk_.offset + 4 + 4 * i); }

  std::vector<uint8_t> file_;
  GameImage image_;
  ChunkView chunk_;
};

}  // namespace rendertest
