// The built-in shader pairs as GLSL 330 core text with their binding tables.
#pragma once

#include "gpu/device.h"

enum BuiltinPair : int { kPairColour = 0, kPairTextured, kPair3DUnlit, kPair3DLit, kPairCount };

struct BuiltinShader {
  gpu::ShaderCode vertex;
  gpu::ShaderCode pixel;
};
const BuiltinShader& BuiltinShader_Get(BuiltinPair pair);
