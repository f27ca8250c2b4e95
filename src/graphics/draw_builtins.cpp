// The draw-state and colour built-ins, the built-in forms of the drawing primitives and of the
// user primitive: thin wrappers that check and read their arguments and call the draw state
// and the primitives.
#include <iterator>

#include "draw/draw_state.h"
#include "graphics/builtins.h"
#include "graphics_rows.h"
#include "host/main_loop.h"
#include "render/primitives.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

using Args = RValue*;

float F(Args a, int i) {
  return Arg_GetFloat(a, i);
}
int32_t I(Args a, int i) {
  return Arg_GetInt32(a, i);
}
uint32_t C(Args a, int i) {
  return static_cast<uint32_t>(Arg_GetInt32(a, i));
}
bool B(Args a, int i) {
  return Arg_GetBool(a, i);
}

// ---------------------------------------------------------------------------------------------
// Draw state
// ---------------------------------------------------------------------------------------------

void F_DrawSetColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_SetColour(I(a, 0));
}
void F_DrawGetColour(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Draw_GetColour() & 0xFFFFFFu);
}
void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_SetAlpha(F(a, 0));
}
void F_DrawGetAlpha(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Draw_GetAlpha());
}
void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_SetCirclePrecision(I(a, 0));
}
void F_DrawGetCirclePrecision(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Draw_GetCirclePrecision());
}
void F_ShaderEnableCornerId(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_SetCornerId(B(a, 0));
}
void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  MainLoop_State().drawEnabled = B(a, 0);
}
void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_EnableSwfAA(B(a, 0));
}
void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_SetSwfAALevel(F(a, 0));
}
void F_DrawGetSwfAALevel(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Draw_GetSwfAALevel());
}
void F_DrawEnableSkeletonBlendModes(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  Draw_EnableSkeletonBlendModes(B(a, 0));
  RValue_SetReal(r, -1.0);
}
void F_DrawGetEnableSkeletonBlendModes(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Draw_GetSkeletonBlendModes() ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

void F_ColourGetRed(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, C(a, 0) & 0xFFu);
}
void F_ColourGetGreen(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, (C(a, 0) >> 8) & 0xFFu);
}
void F_ColourGetBlue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, (C(a, 0) >> 16) & 0xFFu);
}
void F_ColourGetHue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Colour_GetHSV(I(a, 0)).h);
}
void F_ColourGetSaturation(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Colour_GetHSV(I(a, 0)).s);
}
void F_ColourGetValue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Colour_GetHSV(I(a, 0)).v);
}
void F_MakeColourRGB(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  // No masking: a channel above 255 spills into the next one.
  RValue_SetReal(r, double(I(a, 0)) + double(I(a, 1)) * 256.0 + double(I(a, 2)) * 65536.0);
}
void F_MakeColourHSV(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Colour_FromHSV(Colour_ClampHSV(F(a, 0), F(a, 1), F(a, 2))));
}
void F_MergeColour(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Colour_Lerp(C(a, 0), C(a, 1), F(a, 2)));
}

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------

void F_DrawClear(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Clear(C(a, 0) | 0xFF000000u);
}
void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_ClearAlpha(C(a, 0), F(a, 1));
}
void F_DrawPoint(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Point(F(a, 0), F(a, 1));
}
void F_DrawPointColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_PointColour(F(a, 0), F(a, 1), C(a, 2));
}
void F_DrawLine(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3));
}
void F_DrawLineColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_LineColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5));
}
void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_DrawLineWidthColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_LineWidthColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6));
}
void F_DrawArrow(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_DrawRectangle(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
void F_DrawRectangleColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_RectangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7),
                       B(a, 8));
}
void F_DrawRoundRect(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10.0f, 10.0f, B(a, 4));
}
void F_DrawRoundRectColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10.0f, 10.0f, C(a, 4), C(a, 5),
                       B(a, 6));
}
void F_DrawRoundRectExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  // The outline argument is a real that counts as set only above 0.
  Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6) > 0.0f);
}
void F_DrawRoundRectColourExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7),
                       B(a, 8));
}
void F_DrawTriangle(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6) > 0.0f);
}
void F_DrawTriangleColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_TriangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7),
                      C(a, 8), B(a, 9));
}
void F_DrawCircle(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3));
}
void F_DrawCircleColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_CircleColour(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5));
}
void F_DrawEllipse(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
void F_DrawEllipseColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_EllipseColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6));
}
void F_DrawButton(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const uint32_t minColour = C(a, 6), maxColour = C(a, 7);
  Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), minColour,
                 Colour_Lerp(minColour, maxColour, 0.5f), maxColour, I(a, 8), B(a, 9), B(a, 10));
}

// ---------------------------------------------------------------------------------------------
// User primitive
// ---------------------------------------------------------------------------------------------

void F_DrawPrimitiveBegin(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_PrimitiveBegin(I(a, 0), -1, nullptr);
}
// -1 in any numeric kind (surface_get_texture hands it out as a pointer-kind value).
bool IsMinusOne(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL: return v.real == -1.0;
    case VALUE_INT32: return v.v32 == -1;
    case VALUE_INT64:
    case VALUE_PTR: return v.v64 == -1;
    default: return false;
  }
}
// The texture argument: -1 for none, a texture id, or an entry handle; anything else (an
// invented number, the handle of an entry that died) is refused without being read.
void F_DrawPrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t kind = I(a, 0);
  const TextureArgument t = Texture_ResolveArgument(a[1]);
  bool ok;
  if (t.entry != nullptr) {
    ok = Draw_PrimitiveBegin(kind, -1, t.entry);
  } else if (t.texture >= 0) {
    ok = Draw_PrimitiveBegin(kind, t.texture, nullptr);
  } else {
    ok = Draw_PrimitiveBegin(kind, IsMinusOne(a[1]) ? -1 : -2, nullptr);
  }
  if (!ok) Error_Runtime("Illegal texture supplied.");
}
void F_DrawPrimitiveEnd(RValue&, CInstance*, CInstance*, int32_t, Args) {
  Draw_PrimitiveEnd();
}
void F_DrawVertex(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_Vertex(F(a, 0), F(a, 1));
}
void F_DrawVertexColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_VertexColour(F(a, 0), F(a, 1), C(a, 2), F(a, 3));
}
void F_DrawVertexTexture(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3));
}
void F_DrawVertexTextureColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Draw_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), F(a, 5));
}

template <BuiltinRoutine R, int32_t N>
constexpr BuiltinRoutine Checked = Graphics_CheckedRoutine<R, N>;

// The rows of this file; the graphics list places them by name.
constexpr BuiltinListEntry kRows[] = {
    {"draw_enable_drawevent", Checked<F_DrawEnableDrawEvent, 1>, 1},
    {"draw_set_colour", Checked<F_DrawSetColour, 1>, 1},
    {"draw_set_color", Checked<F_DrawSetColour, 1>, 1},
    {"draw_set_alpha", Checked<F_DrawSetAlpha, 1>, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_colour_rgb", Checked<F_MakeColourRGB, 3>, 3},
    {"make_color_rgb", Checked<F_MakeColourRGB, 3>, 3},
    {"make_colour_hsv", Checked<F_MakeColourHSV, 3>, 3},
    {"make_color_hsv", Checked<F_MakeColourHSV, 3>, 3},
    {"colour_get_red", Checked<F_ColourGetRed, 1>, 1},
    {"color_get_red", Checked<F_ColourGetRed, 1>, 1},
    {"colour_get_green", Checked<F_ColourGetGreen, 1>, 1},
    {"color_get_green", Checked<F_ColourGetGreen, 1>, 1},
    {"colour_get_blue", Checked<F_ColourGetBlue, 1>, 1},
    {"color_get_blue", Checked<F_ColourGetBlue, 1>, 1},
    {"colour_get_hue", Checked<F_ColourGetHue, 1>, 1},
    {"color_get_hue", Checked<F_ColourGetHue, 1>, 1},
    {"colour_get_saturation", Checked<F_ColourGetSaturation, 1>, 1},
    {"color_get_saturation", Checked<F_ColourGetSaturation, 1>, 1},
    {"colour_get_value", Checked<F_ColourGetValue, 1>, 1},
    {"color_get_value", Checked<F_ColourGetValue, 1>, 1},
    {"merge_colour", Checked<F_MergeColour, 3>, 3},
    {"merge_color", Checked<F_MergeColour, 3>, 3},
    {"draw_clear", Checked<F_DrawClear, 1>, 1},
    {"draw_clear_alpha", Checked<F_DrawClearAlpha, 2>, 2},
    {"draw_point", Checked<F_DrawPoint, 2>, 2},
    {"draw_line", Checked<F_DrawLine, 4>, 4},
    {"draw_line_width", Checked<F_DrawLineWidth, 5>, 5},
    {"draw_rectangle", Checked<F_DrawRectangle, 5>, 5},
    {"draw_roundrect", Checked<F_DrawRoundRect, 5>, 5},
    {"draw_roundrect_ext", Checked<F_DrawRoundRectExt, 7>, 7},
    {"draw_triangle", Checked<F_DrawTriangle, 7>, 7},
    {"draw_circle", Checked<F_DrawCircle, 4>, 4},
    {"draw_ellipse", Checked<F_DrawEllipse, 5>, 5},
    {"draw_arrow", Checked<F_DrawArrow, 5>, 5},
    {"draw_button", Checked<F_DrawButton, 5>, 5},
    {"draw_healthbar", Checked<F_DrawHealthbar, 11>, 11},
    {"draw_point_colour", Checked<F_DrawPointColour, 3>, 3},
    {"draw_point_color", Checked<F_DrawPointColour, 3>, 3},
    {"draw_line_colour", Checked<F_DrawLineColour, 6>, 6},
    {"draw_line_color", Checked<F_DrawLineColour, 6>, 6},
    {"draw_line_width_colour", Checked<F_DrawLineWidthColour, 7>, 7},
    {"draw_line_width_color", Checked<F_DrawLineWidthColour, 7>, 7},
    {"draw_rectangle_colour", Checked<F_DrawRectangleColour, 9>, 9},
    {"draw_rectangle_color", Checked<F_DrawRectangleColour, 9>, 9},
    {"draw_roundrect_colour", Checked<F_DrawRoundRectColour, 7>, 7},
    {"draw_roundrect_color", Checked<F_DrawRoundRectColour, 7>, 7},
    {"draw_roundrect_colour_ext", Checked<F_DrawRoundRectColourExt, 9>, 9},
    {"draw_roundrect_color_ext", Checked<F_DrawRoundRectColourExt, 9>, 9},
    {"draw_triangle_colour", Checked<F_DrawTriangleColour, 10>, 10},
    {"draw_triangle_color", Checked<F_DrawTriangleColour, 10>, 10},
    {"draw_circle_colour", Checked<F_DrawCircleColour, 6>, 6},
    {"draw_circle_color", Checked<F_DrawCircleColour, 6>, 6},
    {"draw_ellipse_colour", Checked<F_DrawEllipseColour, 7>, 7},
    {"draw_ellipse_color", Checked<F_DrawEllipseColour, 7>, 7},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", Checked<F_DrawSetCirclePrecision, 1>, 1},
    {"draw_primitive_begin", Checked<F_DrawPrimitiveBegin, 1>, 1},
    {"draw_primitive_begin_texture", Checked<F_DrawPrimitiveBeginTexture, 2>, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", Checked<F_DrawVertex, 2>, 2},
    {"draw_vertex_colour", Checked<F_DrawVertexColour, 4>, 4},
    {"draw_vertex_color", Checked<F_DrawVertexColour, 4>, 4},
    {"draw_vertex_texture", Checked<F_DrawVertexTexture, 4>, 4},
    {"draw_vertex_texture_colour", Checked<F_DrawVertexTextureColour, 6>, 6},
    {"draw_vertex_texture_color", Checked<F_DrawVertexTextureColour, 6>, 6},
    {"shader_enable_corner_id", Checked<F_ShaderEnableCornerId, 1>, 1},
    {"draw_enable_skeleton_blendmodes", Checked<F_DrawEnableSkeletonBlendModes, 1>, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0},
    {"draw_enable_swf_aa", Checked<F_DrawEnableSwfAA, 1>, 1},
    {"draw_set_swf_aa_level", Checked<F_DrawSetSwfAALevel, 1>, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

}  // namespace

const BuiltinListEntry* GraphicsRows_Draw(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}
