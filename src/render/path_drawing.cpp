// Path and motion-planning grid drawing through the primitive batch: a path is a line strip of
// the position-and-colour format in the draw colour word, a grid's cells are filled rectangles
// of the drawing primitives, each at the current depth.
#include "draw/draw_state.h"
#include "path/path.h"
#include "render/graphics.h"
#include "render/primitives.h"
#include "render/render.h"
#include "render/vertex_builder.h"

namespace {

PathVertex* AllocVerts(int32_t type, int32_t count) {
  // One batch holds at most this many vertices; longer strips would only grow the staging
  // area without bound.
  if (count <= 0 || count > VertexBuilder_MaxVerts()) return nullptr;
  return static_cast<PathVertex*>(
      VertexBuilder_AllocVerts(type, nullptr, kVertexPosColour, count));
}

void Rectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
  Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

}  // namespace

void Render_InstallPathDrawing() {
  PathDrawHooks& hooks = Path_DrawHooks();
  hooks.allocVerts = AllocVerts;
  hooks.colour = Draw_GetColour;
  hooks.depth = Graphics_GetDrawDepth;
  hooks.rectangle = Rectangle;
}
