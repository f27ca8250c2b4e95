// Script vertex buffers: 100,000 vertices through the validating and the fast writers (called
// through the registry as compiled code calls them) against a plain loop writing the same bytes;
// and a 300,000-vertex triangle list submitted frozen and unfrozen on GL over llvmpipe, against
// the copy alone that an unfrozen submit makes.
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/display.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "render/state_manager.h"
#include "render/vertex_buffer.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

struct Vertex {
  float x, y;
  uint32_t colour;
};

int32_t Id(const char* name) {
  int32_t id = -1;
  Function_FindByName(name, &id);
  return id;
}

void Invoke(int32_t id, std::initializer_list<double> args) {
  RValue values[4];
  RValue* pointers[4];
  int32_t n = 0;
  for (double a : args) {
    RValue_SetReal(values[n], a);
    pointers[n] = &values[n];
    ++n;
  }
  RValue r;
  Function_CallByIndex(nullptr, nullptr, r, n, id, pointers);
}

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  VertexFormat_RegisterBuiltins();
  VertexBuffer_RegisterBuiltins();
  VertexFormat_Install();
}

int32_t PositionColour() {
  Invoke(Id("vertex_format_begin"), {});
  Invoke(Id("vertex_format_add_position"), {});
  Invoke(Id("vertex_format_add_colour"), {});
  RValue r;
  Function_CallByIndex(nullptr, nullptr, r, 0, Id("vertex_format_end"), nullptr);
  return static_cast<int32_t>(Arg_GetReal(&r, 0));
}

constexpr int kWritten = 100000;

void Writers(benchmark::State& state, bool validating) {
  Register();
  VertexBuffer_SelectForms(validating);
  const int32_t format = PositionColour();
  const int32_t vb = VertexBuffer_Create(32768);
  const int32_t begin = Id("vertex_begin"), end = Id("vertex_end");
  const int32_t position = Id("vertex_position"), colour = Id("vertex_colour");
  for (auto _ : state) {
    Invoke(begin, {double(vb), double(format)});
    for (int i = 0; i < kWritten; ++i) {
      Invoke(position, {double(vb), double(i % 640), double(i % 360)});
      Invoke(colour, {double(vb), 0xFFFFFF, 1.0});
    }
    Invoke(end, {double(vb)});
  }
  state.SetItemsProcessed(state.iterations() * kWritten);
  VertexBuffer_DeleteAll();
  VertexFormat_DeleteAll();
  VertexBuffer_SelectForms(true);
}

void BM_WriteValidating(benchmark::State& state) { Writers(state, true); }
void BM_WriteFast(benchmark::State& state) { Writers(state, false); }
BENCHMARK(BM_WriteValidating)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFast)->Unit(benchmark::kMillisecond);

void BM_WritePlainLoop(benchmark::State& state) {
  std::vector<Vertex> out(kWritten);
  for (auto _ : state) {
    for (int i = 0; i < kWritten; ++i)
      out[static_cast<size_t>(i)] = {float(i % 640), float(i % 360), 0xFFFFFFFFu};
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWritten);
}
BENCHMARK(BM_WritePlainLoop)->Unit(benchmark::kMillisecond);

constexpr int kSubmitted = 300000;

// A GL display on llvmpipe and a finished buffer of small triangles.
int32_t GlBuffer(int32_t* formatOut) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  Register();
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(nullptr);
  Display_InitD3D(640, 360, 0);
  GPUState().SetDefaults();
  GPUState().FlushAll();
  // Identity matrices: the built-in shaders see the same clip-space triangles the raw program
  // draws.
  float identity[16];
  Matrix_SetIdentity(identity);
  for (int32_t slot : {kMatrixView, kMatrixProjection, kMatrixWorld}) Matrix_SetState(slot, identity);
  const int32_t format = PositionColour();
  const int32_t index = VertexBuffer_Create(uint64_t{kSubmitted} * sizeof(Vertex));
  CVertexBuffer* vb = VertexBuffer_Get(index);
  auto* v = reinterpret_cast<Vertex*>(vb->data.get());
  for (int i = 0; i < kSubmitted; ++i) {
    const float x = float(i / 3 % 640) / 320.0f - 1.0f, y = float(i / 3 % 360) / 180.0f - 1.0f;
    v[i] = {x + (i % 3 == 1 ? 0.01f : 0.0f), y + (i % 3 == 2 ? 0.01f : 0.0f), 0xFFFFFFFFu};
  }
  vb->length = uint64_t{kSubmitted} * sizeof(Vertex);
  vb->vertexCount = kSubmitted;
  vb->stride = sizeof(Vertex);
  vb->finishedFormat = format;
  *formatOut = format;
  return index;
}

void Submit(benchmark::State& state, bool frozen) {
  int32_t format = 0;
  const int32_t index = GlBuffer(&format);
  CVertexBuffer* vb = VertexBuffer_Get(index);
  if (frozen && !VertexBuffer_Freeze(vb)) state.SkipWithError("freeze failed");
  for (auto _ : state) {
    Display_BeginFrame();
    VertexBuffer_Submit(vb, kPrTriangleList, nullptr);
    VertexBuilder_Flush();
    Display_EndFrame();
    Display_PresentFrame();
  }
  state.SetItemsProcessed(state.iterations() * kSubmitted);
  VertexBuffer_DeleteAll();
  VertexFormat_DeleteAll();
  Display_ResetForTests();
}

void BM_SubmitFrozenGl(benchmark::State& state) { Submit(state, true); }
void BM_SubmitUnfrozenGl(benchmark::State& state) { Submit(state, false); }
BENCHMARK(BM_SubmitFrozenGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitUnfrozenGl)->Unit(benchmark::kMillisecond);

// The floor under a frozen submit: glDrawArrays of the same vertices from one VBO with a GLSL
// program of the same work as the built-in colour pair, on the device's own context.
void BM_DrawArraysRawGl(benchmark::State& state) {
  int32_t format = 0;
  const int32_t index = GlBuffer(&format);
  const CVertexBuffer* vb = VertexBuffer_Get(index);
#define GL(type, name) auto name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name))
  GL(PFNGLCREATESHADERPROC, glCreateShader);
  GL(PFNGLSHADERSOURCEPROC, glShaderSource);
  GL(PFNGLCOMPILESHADERPROC, glCompileShader);
  GL(PFNGLCREATEPROGRAMPROC, glCreateProgram);
  GL(PFNGLATTACHSHADERPROC, glAttachShader);
  GL(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
  GL(PFNGLLINKPROGRAMPROC, glLinkProgram);
  GL(PFNGLUSEPROGRAMPROC, glUseProgram);
  GL(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
  GL(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
  GL(PFNGLGENBUFFERSPROC, glGenBuffers);
  GL(PFNGLBINDBUFFERPROC, glBindBuffer);
  GL(PFNGLBUFFERDATAPROC, glBufferData);
  GL(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
  GL(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
  GL(PFNGLDRAWARRAYSPROC, glDrawArrays);
  GL(PFNGLGETINTEGERVPROC, glGetIntegerv);
  GL(PFNGLFINISHPROC, glFinish);
#undef GL
  const char* vsText =
      "#version 330 core\nin vec2 p; in vec4 c; out vec4 colour;\n"
      "void main() { colour = c; gl_Position = vec4(p, 0.5, 1.0); }\n";
  const char* psText =
      "#version 330 core\nin vec4 colour; out vec4 o;\nvoid main() { o = colour; }\n";
  const GLuint vs = glCreateShader(GL_VERTEX_SHADER), ps = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(vs, 1, &vsText, nullptr);
  glShaderSource(ps, 1, &psText, nullptr);
  glCompileShader(vs);
  glCompileShader(ps);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glBindAttribLocation(program, 0, "p");
  glBindAttribLocation(program, 1, "c");
  glLinkProgram(program);
  GLint savedVao = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVao);
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vb->length), vb->data.get(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void*>(8));
  for (auto _ : state) {
    Display_BeginFrame();
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, kSubmitted);
    glBindVertexArray(static_cast<GLuint>(savedVao));
    Display_EndFrame();
    Display_PresentFrame();
  }
  glFinish();
  state.SetItemsProcessed(state.iterations() * kSubmitted);
  VertexBuffer_DeleteAll();
  VertexFormat_DeleteAll();
  Display_ResetForTests();
}
BENCHMARK(BM_DrawArraysRawGl)->Unit(benchmark::kMillisecond);

// The copy an unfrozen submit cannot avoid: the same bytes into a staging block.
void BM_SubmitCopyOnly(benchmark::State& state) {
  std::vector<Vertex> in(kSubmitted), out(kSubmitted);
  for (auto _ : state) {
    memcpy(out.data(), in.data(), sizeof(Vertex) * kSubmitted);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSubmitted);
}
BENCHMARK(BM_SubmitCopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
