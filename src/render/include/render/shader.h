// Shader assets (the game data's SHDR records), the script-visible shader state (the pending and
// applied shader with its built-in uniforms) and the native programs behind them: each record
// carries two code blobs (GLSL text with tables of its uniform blocks, variables, samplers and
// vertex inputs), which become a vertex and a pixel shader, their constant buffers with CPU
// copies, a uniform table scripts write by handle and a cache of input layouts per vertex format.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"

struct ChunkView;

// --- Parsed code blob -------------------------------------------------------------------------

struct ShaderDescription {
  uint32_t word0 = 0;  // the blob's size
  struct ConstantBuffer {
    std::string name;
    uint32_t slot = 0, unused[2] = {}, size = 0;
  };
  struct Variable {
    std::string name;
    uint32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
  };
  struct Sampler {
    std::string name;
    uint32_t slot = 0, unused = 0;
  };
  struct Signature {
    std::string name;
    uint32_t index = 0;
  };
  std::vector<ConstantBuffer> buffers;
  std::vector<Variable> variables;
  std::vector<Sampler> samplers;
  std::vector<Signature> signature;
  std::string code;
  // The binding tables the device takes with the code.
  std::vector<gpu::ShaderBinding> blockBindings, samplerBindings;
  gpu::ShaderCode Code() const;
};
// Parses a blob of at most `available` bytes; null when any count, offset, name or size leads
// outside the blob (its word 0), or a constant buffer is larger than 65,536 bytes.
std::unique_ptr<ShaderDescription> ShaderM_ParseBlob(const uint8_t* blob, size_t available);

// --- Native programs --------------------------------------------------------------------------

// Usage code of a signature name (case-insensitive; unknown names count as 4).
int32_t ShaderM_UsageCode(const char* name);
// Program index, or -1 (vertex shader not made: blob unreadable, compile failure) or -2 (pixel
// shader not made, or the pair does not link).
int32_t ShaderM_CreateProgram(const uint8_t* vertexBlob, size_t vertexAvailable,
                              const uint8_t* pixelBlob, size_t pixelAvailable, int32_t value);
bool ShaderM_ProgramExists(int32_t program);
// Device loss and reset: device objects go, descriptions and uniform values stay.
void ShaderM_ReleaseAll();
void ShaderM_RecreateAll();
// Every program freed (a new load, shut-down).
void ShaderM_FreeAll();
// Input layouts a program made (non-null ones) and the cache entries it holds.
int32_t ShaderM_LayoutCount(int32_t program, bool madeOnly);

// Uniform writers on the applied shader's program: false (nothing done) for a negative handle,
// no applied shader, no program or a handle past its uniform table.
bool ShaderM_SetUniformF(int32_t handle, int32_t count, double x, double y, double z, double w);
bool ShaderM_SetUniformI(int32_t handle, int32_t count, double x, double y, double z, double w);
bool ShaderM_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool ShaderM_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool ShaderM_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices);
// The CPU copy of a uniform of the applied shader's program (tests), or null.
const uint8_t* ShaderM_UniformBytes(int32_t handle, uint32_t* size);

// --- Shader assets ----------------------------------------------------------------------------

struct CShader {
  int32_t index = 0;
  const char* name = nullptr;
  int32_t type = 1;
  const char* sources[6] = {};
  const uint8_t* vertexBlob = nullptr;
  const uint8_t* pixelBlob = nullptr;
  size_t vertexAvailable = 0, pixelAvailable = 0;  // image bytes from each entry on
  struct Extension {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  } extensions[4];
  const uint8_t* extensionMore[2] = {};
  bool hasError = false;
  std::string errorText;
  uint8_t errorStage = 0;  // 0 vertex, 1 pixel
  std::vector<const char*> attributes;
  int32_t program = -1;
  int32_t baseTextureSlot = -1;
  // tk_Matrices, tk_Lights_Direction, tk_Lights_PosRange, tk_Lights_Colour, tk_AmbientColour,
  // tk_LightingEnabled.
  int32_t builtinUniforms[6] = {-1, -1, -1, -1, -1, -1};
};

// The SHDR chunk handler: a record whose offsets or counts lead outside the image fails the load.
bool Shader_LoadSHDR(const ChunkView& chunk);
CShader* Shader_Add(const char* name, int32_t type);
bool Shader_LinkNative(CShader* shader);
bool Shader_Exists(int32_t index);
CShader* Shader_Get(int32_t index);
int32_t Shader_Count();
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);  // "<undefined>" for none
int32_t Shader_FindUniform(const CShader* shader, const char* name);
int32_t Shader_FindSampler(const CShader* shader, const char* name);

void Shader_SetPending(CShader* shader);
// Raises "Illegal shader handle" for an index outside the table.
void Shader_SetByIndex(int32_t index);
void Shader_Reset();
void Shader_ApplyPending();
CShader* Shader_Pending();
CShader* Shader_Applied();

// The "Shaders.." list's shader rows.
void Shader_RegisterBuiltins();
// Chunk handler, asset registry, the batch's user-shader seam, the matrix hook, the frame's
// shader hooks and the device reset.
void Shader_Install();
// Every shader and program freed, state back to process start (shut-down, tests).
void Shader_FreeAll();

// --- What the shader state asks of the programs (the applied shader's program) -----------------
bool ShaderM_AppliedProgram(gpu::VertexShader* vs, gpu::PixelShader* ps);
void ShaderM_UploadApplied();
gpu::InputLayout ShaderM_AppliedLayout(int32_t format);
int32_t ShaderM_FindUniform(int32_t program, const char* name);
int32_t ShaderM_FindSampler(int32_t program, const char* name);
