// Path and motion-planning grid drawing through the primitive batch: untextured vertices of the
// built-in position-and-colour format, at the current depth, in the draw colour.
#include "host/options.h"
#include "path/path.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/vertex_builder.h"

namespace {

// Opaque: the draw alpha joins the draw state when it lands.
uint32_t VertexColour(uint32_t colour) {
  return (colour & 0xFFFFFFu) | 0xFF000000u;
}

PathVertex* AllocVerts(int32_t type, int32_t count) {
  // One batch holds at most this many vertices; longer strips would only grow the staging
  // area without bound.
  if (count <= 0 || count > VertexBuilder_MaxVerts()) return nullptr;
  return static_cast<PathVertex*>(
      VertexBuilder_AllocVerts(type, nullptr, kVertexPosColour, count));
}

void Rectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
  PathVertex* v = AllocVerts(kPrTriangleList, 6);
  if (v == nullptr) return;
  const float z = Graphics_GetDrawDepth();
  const uint32_t c = VertexColour(colour);
  const PathVertex a{x1, y1, z, c}, b{x2, y1, z, c}, d{x2, y2, z, c}, e{x1, y2, z, c};
  v[0] = a;
  v[1] = b;
  v[2] = d;
  v[3] = d;
  v[4] = e;
  v[5] = a;
}

}  // namespace

void Render_InstallPathDrawing() {
  PathDrawHooks& hooks = Path_DrawHooks();
  hooks.allocVerts = AllocVerts;
  hooks.colour = [] { return VertexColour(Option_GetDrawColour()); };
  hooks.depth = Graphics_GetDrawDepth;
  hooks.rectangle = Rectangle;
}
