// The debug overlay's drawing kit on the renderer: filled quads in window pixels from the
// top-left corner, drawn through the batch with the matrices of the frame kept aside. Text is the
// font library's part of the kit.
#include "render/render.h"

#include "host/debug_overlay.h"
#include "render/display.h"
#include "render/matrix.h"
#include "render/vertex_builder.h"

namespace {

SavedMatrices g_saved;  // the frame's matrices while the overlay draws
bool g_drawing = false;

void BeginDraw() {
  if (Display_Device() == nullptr) return;
  const float w = static_cast<float>(Display_GetWindowWidth());
  const float h = static_cast<float>(Display_GetWindowHeight());
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  VertexBuilder_Flush();
  g_saved = Matrix_SaveAndSetIdentity();
  // One unit per window pixel, y down: (x, y) -> (2x/w - 1, 1 - 2y/h).
  float pixels[16];
  Matrix_SetIdentity(pixels);
  pixels[0] = 2.0f / w;
  pixels[5] = -2.0f / h;
  pixels[12] = -1.0f;
  pixels[13] = 1.0f;
  Matrix_SetWorldViewProjection(nullptr, nullptr, pixels);
  g_drawing = true;
}

void EndDraw() {
  if (!g_drawing) return;
  VertexBuilder_Flush();
  Matrix_Restore(g_saved);
  g_drawing = false;
}

// Later quads are drawn over earlier ones by their order in the batch.
void FilledQuad(const DebugOverlayQuad& q) {
  if (!g_drawing) return;
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<Vertex*>(
      VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
  if (v == nullptr) return;
  v[0] = {q.x0, q.y0, 0.0f, q.colour};
  v[1] = {q.x1, q.y0, 0.0f, q.colour};
  v[2] = {q.x0, q.y1, 0.0f, q.colour};
  v[3] = {q.x1, q.y1, 0.0f, q.colour};
  VertexBuilder_Flush();
}

// The input layer's visible virtual keys: a list of triangles in window pixels.
void Triangles(const OverlayVertex* in, int32_t count) {
  if (!g_drawing || count <= 0) return;
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<Vertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, count));
  if (v == nullptr) return;
  for (int32_t i = 0; i < count; ++i)
    v[i] = {in[i].x, in[i].y, 0.0f, in[i].colour};
  VertexBuilder_Flush();
}

}  // namespace

void Render_InstallDebugOverlayKit() {
  DebugOverlayDrawKit& kit = DebugOverlay_DrawKit();
  kit.beginDraw = BeginDraw;
  kit.endDraw = EndDraw;
  kit.filledQuad = FilledQuad;
  kit.triangles = Triangles;
  kit.displayWidth = Display_GetWindowWidth;
  kit.displayHeight = Display_GetWindowHeight;
}
