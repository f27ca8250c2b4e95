// The script asset collision_master: the collision probes of the game's platform movement. Each
// asks the instance collision built-ins whether the wall object (object 22), or the one-way or
// moving platform the caller keeps in `one_way` and `platform`, lies at a point, circle or
// segment placed in the frame of the caller's ground, and answers the real 1 or 0; the platform
// probes answer which platform stands under the caller. The asset's top-level code binds all
// eleven to globals of their names.
#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::Arg;

// The probes' literals: the object indices they test and the circle radii.
const RValue kWall = RValue_Real(OBJ_obj_wall);
const RValue kSemiSolid = RValue_Real(OBJ_obj_simi_solid);
const RValue kMovingPlatform = RValue_Real(OBJ_obj_moving_platform);
const RValue kRadius2 = RValue_Real(2);
const RValue kRadius3 = RValue_Real(3);
const RValue kRadius4 = RValue_Real(4);

bool Hit(const RValue& answer) {
  return RValue_ToBool(answer);
}

// collision_circle(x, y, radius, object, 1, 1) through the registry: an instance found?
bool Circle(CInstance* self, CInstance* other, const RValue& x, const RValue& y,
            const RValue& radius, const RValue& object, const RValue& notme = kit::kOne) {
  RValue answer;
  compiled::CallBuiltin(self, other, answer, SLOT_FN_collision_circle, x, y, radius, object,
                        kit::kOne, notme);
  return Hit(answer);
}

// The side and ceiling probes: one radius-3 circle against the wall object at (px, py).
RValue* WallProbe(compiled::Frame& frame, CInstance* self, CInstance* other, RValue* result,
                  const RValue& px, const RValue& py, int32_t missLine) {
  if (Circle(self, other, px, py, kRadius3, kWall)) {
    *result = kit::kOne;
    return result;
  }
  frame.Line(missLine);
  *result = kit::kZero;
  return result;
}

// A point d along a direction (s, c) from (x, y): x + s * d, then y + c * d, products first with
// the direction on the left.
struct Point {
  RValue x, y;
};
Point Along(const RValue& x, const RValue& y, const RValue& d, const RValue& s, const RValue& c) {
  Point p;
  p.x = x + s * d;
  p.y = y + c * d;
  return p;
}

// The segment of the line probes: d ahead (right) or behind (left) along the ground, from d to
// `far` along the down axis (s, c).
struct Segment {
  RValue x1, y1, x2, y2;
};
Segment LineSegment(bool right, const RValue& x, const RValue& y, const RValue& d,
                    const RValue& s, const RValue& c, const RValue& far) {
  // Each coordinate: the outer product, the product in the parenthesis, the inner sum or
  // difference, then the outer sum.
  auto side = [&](const RValue& origin, const RValue& factor, bool add) {
    const RValue product = factor * d;
    return add ? origin + product : origin - product;
  };
  Segment g;
  RValue outer = s * d;
  g.x1 = side(x, c, right) + outer;
  outer = c * d;
  g.y1 = side(y, s, !right) + outer;
  outer = s * far;
  g.x2 = side(x, c, right) + outer;
  outer = c * far;
  g.y2 = side(y, s, !right) + outer;
  return g;
}

bool LineHits(CInstance* self, CInstance* other, const Segment& g, const RValue& object) {
  RValue answer;
  compiled::CallBuiltin(self, other, answer, SLOT_FN_collision_line, g.x1, g.y1, g.x2, g.y2,
                        object, kit::kOne, kit::kOne);
  return Hit(answer);
}

// The two line probes: the wall, then `one_way` and `platform` while they are not undefined.
RValue* LineProbe(compiled::Frame& frame, bool right, CInstance* self, CInstance* other,
                  RValue* result, int32_t argc, RValue** args, const int32_t lines[5]) {
  const RValue& x = Arg(argc, args, 0);
  const RValue& y = Arg(argc, args, 1);
  const RValue& d = Arg(argc, args, 2);
  const RValue& s = Arg(argc, args, 3);
  const RValue& c = Arg(argc, args, 4);
  frame.Line(lines[0]);
  const RValue far = d * 2.5;
  frame.Line(lines[1]);
  if (LineHits(self, other, LineSegment(right, x, y, d, s, c, far), kWall)) {
    *result = kit::kOne;
    return result;
  }
  const int32_t variables[2] = {VAR_one_way, VAR_platform};
  for (int k = 0; k < 2; ++k) {
    frame.Line(lines[2 + k]);
    if (kit::IsUndefined(self, kit::Own(self, variables[k]))) continue;
    const Segment g = LineSegment(right, x, y, d, s, c, far);
    const RValue object = kit::Own(self, variables[k]);
    if (LineHits(self, other, g, object)) {
      *result = kit::kOne;
      return result;
    }
  }
  frame.Line(lines[4]);
  *result = kit::kZero;
  return result;
}

// The platform probes: the instance of `object` under the caller's mask moved `reach` along its
// down axis, unless the caller moves up (an undefined vsp counts as up), and undefined when the
// caller's body circle already meets it.
RValue* PlatformProbe(compiled::Frame& frame, CInstance* self, CInstance* other, RValue* result,
                      const RValue& reach, const RValue& object, double radiusFactor,
                      int32_t argc, RValue** args, int32_t firstLine) {
  const RValue& r = Arg(argc, args, 0);
  const RValue& d = Arg(argc, args, 1);
  frame.Line(firstLine + 2);
  RValue candidate;
  {
    const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
    const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
    const Point p = Along(x, y, reach, kit::Own(self, VAR_asin), kit::Own(self, VAR_acos));
    compiled::CallBuiltin(self, other, candidate, SLOT_FN_instance_place, p.x, p.y, object);
  }
  frame.Line(firstLine + 4);
  if (RValue_Compare(&kit::Own(self, VAR_vsp), &kit::kZero, Math_GetEpsilon(), true) < 0) {
    frame.Line(firstLine + 9);
    *result = kit::kNoone;
    return result;
  }
  frame.Line(firstLine + 6);
  const RValue k = d - r;
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  const Point centre = Along(x, y, k, kit::Own(self, VAR_asin), kit::Own(self, VAR_acos));
  if (!Circle(self, other, centre.x, centre.y, r * radiusFactor, candidate, kit::kZero)) {
    frame.Line(firstLine + 7);
    *result = candidate;
  }
  return result;
}

}  // namespace

// s_collision_main(x, y, size, reach, dir_x, dir_y): a circle of radius size / 5 whose far edge
// lies `reach` along the direction: the wall, then `one_way`, then `platform` at 0.95 of it.
RValue* tkl_Script_s_collision_main(CInstance* self, CInstance* other, RValue* result,
                                    int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_main", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_main);
  RValueArgs a(argc, 6, args);
  frame.Line(10);
  a[2] = a[2] * 0.2;
  auto centre = [&] {
    const RValue toCentre = a[3] - a[2];
    Point p;
    p.x = a[0] + a[4] * toCentre;
    p.y = a[1] + a[5] * toCentre;
    return p;
  };
  frame.Line(13);
  {
    const Point p = centre();
    if (Circle(self, other, p.x, p.y, a[2], kWall, kit::kZero)) {
      *result = kit::kOne;
      return result;
    }
  }
  const int32_t variables[2] = {VAR_one_way, VAR_platform};
  for (int k = 0; k < 2; ++k) {
    frame.Line(14 + k);
    if (kit::IsUndefined(self, kit::Own(self, variables[k]))) continue;
    const Point p = centre();
    const RValue radius = a[2] * 0.95;
    const RValue object = kit::Own(self, variables[k]);
    if (Circle(self, other, p.x, p.y, radius, object, kit::kZero)) {
      *result = kit::kOne;
      return result;
    }
  }
  frame.Line(17);
  *result = kit::kZero;
  return result;
}

// s_collision_right(x, y, d, s, c): the wall d ahead along the ground (c, -s).
RValue* tkl_Script_s_collision_right(CInstance* self, CInstance* other, RValue* result,
                                     int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_right", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_right);
  frame.Line(35);
  const RValue px = Arg(argc, args, 0) + Arg(argc, args, 4) * Arg(argc, args, 2);
  const RValue py = Arg(argc, args, 1) - Arg(argc, args, 3) * Arg(argc, args, 2);
  return WallProbe(frame, self, other, result, px, py, 38);
}

// s_collision_left(x, y, d, s, c): the wall d behind along the ground (-c, s).
RValue* tkl_Script_s_collision_left(CInstance* self, CInstance* other, RValue* result,
                                    int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_left", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_left);
  frame.Line(57);
  const RValue px = Arg(argc, args, 0) - Arg(argc, args, 4) * Arg(argc, args, 2);
  const RValue py = Arg(argc, args, 1) + Arg(argc, args, 3) * Arg(argc, args, 2);
  return WallProbe(frame, self, other, result, px, py, 60);
}

// s_collision_top(x, y, d, s, c): the wall d up along the ground's normal (-s, -c).
RValue* tkl_Script_s_collision_top(CInstance* self, CInstance* other, RValue* result,
                                   int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_top", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_top);
  frame.Line(76);
  const RValue px = Arg(argc, args, 0) - Arg(argc, args, 3) * Arg(argc, args, 2);
  const RValue py = Arg(argc, args, 1) - Arg(argc, args, 4) * Arg(argc, args, 2);
  return WallProbe(frame, self, other, result, px, py, 78);
}

// s_collision_under(x, y, d, s, c): d down along the normal (s, c): the wall within 2, then
// `one_way` and `platform` within 4 while they are not undefined.
RValue* tkl_Script_s_collision_under(CInstance* self, CInstance* other, RValue* result,
                                     int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_under", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_under);
  const RValue& x = Arg(argc, args, 0);
  const RValue& y = Arg(argc, args, 1);
  const RValue& d = Arg(argc, args, 2);
  const RValue& s = Arg(argc, args, 3);
  const RValue& c = Arg(argc, args, 4);
  frame.Line(93);
  {
    const Point p = Along(x, y, d, s, c);
    if (Circle(self, other, p.x, p.y, kRadius2, kWall)) {
      *result = kit::kOne;
      return result;
    }
  }
  const int32_t variables[2] = {VAR_one_way, VAR_platform};
  for (int k = 0; k < 2; ++k) {
    frame.Line(94 + k);
    if (kit::IsUndefined(self, kit::Own(self, variables[k]))) continue;
    const Point p = Along(x, y, d, s, c);
    const RValue object = kit::Own(self, variables[k]);
    if (Circle(self, other, p.x, p.y, kRadius4, object)) {
      *result = kit::kOne;
      return result;
    }
  }
  frame.Line(98);
  *result = kit::kZero;
  return result;
}

// s_collision_ground(x, y, d, s, c): only `one_way`, within 4 of the point d along (s, c); 0 at
// once while it is undefined.
RValue* tkl_Script_s_collision_ground(CInstance* self, CInstance* other, RValue* result,
                                      int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_ground", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_ground);
  frame.Line(113);
  if (!kit::IsUndefined(self, kit::Own(self, VAR_one_way))) {
    const Point p = Along(Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2),
                          Arg(argc, args, 3), Arg(argc, args, 4));
    const RValue object = kit::Own(self, VAR_one_way);
    if (Circle(self, other, p.x, p.y, kRadius4, object)) {
      *result = kit::kOne;
      return result;
    }
  }
  frame.Line(116);
  *result = kit::kZero;
  return result;
}

// s_collision_line_right(x, y, d, s, c): the segment d ahead, from d to 2.5 d down.
RValue* tkl_Script_s_collision_line_right(CInstance* self, CInstance* other, RValue* result,
                                          int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_line_right", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_line_right);
  static constexpr int32_t kLines[5] = {131, 133, 136, 137, 140};
  return LineProbe(frame, true, self, other, result, argc, args, kLines);
}

// s_collision_line_left(x, y, d, s, c): the mirror, d behind.
RValue* tkl_Script_s_collision_line_left(CInstance* self, CInstance* other, RValue* result,
                                         int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_line_left", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_line_left);
  static constexpr int32_t kLines[5] = {155, 157, 159, 160, 164};
  return LineProbe(frame, false, self, other, result, argc, args, kLines);
}

// s_find_angle(x, y, angle, half_width, depth): the slope under (x, y) in whole degrees, from two
// feelers half_width behind and ahead along the angle snapped to 8 degrees, lowered one pixel a
// pass until each meets ground; the caller's own gravangle over a one-way platform.
RValue* tkl_Script_s_find_angle(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                RValue** args) {
  compiled::Frame frame("tkl_Script_s_find_angle", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_find_angle);
  const RValue& x0 = Arg(argc, args, 0);
  const RValue& y0 = Arg(argc, args, 1);
  const RValue& angle = Arg(argc, args, 2);
  const RValue& half = Arg(argc, args, 3);
  const RValue& depth = Arg(argc, args, 4);
  RValue temp;
  frame.Line(177);
  {
    const RValue id = compiled::GetBuiltin(self, SLOT_BV_id);
    const RValue name = compiled::String("gravangle");
    compiled::CallBuiltin(self, other, temp, SLOT_FN_variable_instance_exists, id, name);
  }
  if (RValue_ToBool(temp)) {
    frame.Line(179);
    const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
    const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
    const RValue reach = half / 2.0;
    compiled::CallCompiled(tkl_Script_s_collision_ground, self, other, temp, x, y, reach,
                           kit::kZero, kit::kOne);
    if (RValue_ToBool(temp)) {
      *result = kit::Own(self, VAR_gravangle);
      return result;
    }
  }
  frame.Line(182);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_round, angle / 8.0);
  const RValue snap = temp * 8;
  RValue dirCos, dirSin;
  frame.Line(184);
  compiled::CallBuiltin(self, other, dirCos, SLOT_FN_dcos, snap);
  frame.Line(185);
  compiled::CallBuiltin(self, other, dirSin, SLOT_FN_dsin, snap);
  RValue left[2], right[2];
  frame.Line(187);
  compiled::CallBuiltin(self, other, left[0], SLOT_FN_round, x0 - dirCos * half);
  frame.Line(188);
  compiled::CallBuiltin(self, other, left[1], SLOT_FN_round, y0 + dirSin * half);
  frame.Line(190);
  compiled::CallBuiltin(self, other, right[0], SLOT_FN_round, x0 + dirCos * half);
  frame.Line(191);
  compiled::CallBuiltin(self, other, right[1], SLOT_FN_round, y0 - dirSin * half);
  frame.Line(193);
  RValue leftHit = kit::kZero;
  frame.Line(195);
  RValue rightHit = kit::kZero;
  frame.Line(198);
  RValue step = kit::kZero;
  // One feeler's pass: three ground tests from its lines on, then one pixel down.
  auto feel = [&](RValue point[2], RValue& hit, int32_t line) {
    frame.Line(line);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_collision_point, point[0], point[1], kWall,
                          kit::kOne, kit::kOne);
    if (RValue_ToBool(temp)) hit = kit::kOne;
    const int32_t variables[2] = {VAR_one_way, VAR_platform};
    for (int k = 0; k < 2; ++k) {
      frame.Line(line + 1 + k);
      if (kit::IsUndefined(self, kit::Own(self, variables[k]))) continue;
      const RValue object = kit::Own(self, variables[k]);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_collision_point, point[0], point[1],
                            object, kit::kOne, kit::kOne);
      if (RValue_ToBool(temp)) hit = kit::kOne;
    }
    frame.Line(line + 4);
    point[0] += dirSin;
    frame.Line(line + 5);
    point[1] += dirCos;
  };
  for (;;) {
    frame.Line(199);
    if (RValue_Compare(&step, &depth, Math_GetEpsilon(), true) != -1) break;
    frame.Line(201);
    if (!RValue_ToBool(leftHit)) feel(left, leftHit, 203);
    frame.Line(210);
    if (!RValue_ToBool(rightHit)) feel(right, rightHit, 212);
    frame.Line(219);
    if (RValue_ToBool(leftHit) && RValue_ToBool(rightHit)) break;
    frame.Line(220);
    step += kit::kOne;
  }
  frame.Line(226);
  const float direction = Math_PointDirection(
      static_cast<float>(RValue_ToReal(left[0])), static_cast<float>(RValue_ToReal(left[1])),
      static_cast<float>(RValue_ToReal(right[0])), static_cast<float>(RValue_ToReal(right[1])));
  compiled::CallBuiltin(self, other, temp, SLOT_FN_round,
                        compiled::Real(static_cast<double>(direction)));
  *result = temp;
  return result;
}

// s_collision_one_way(r, d): the semi-solid platform under the caller's mask moved d / 2 down,
// with a body circle of 0.7 r centred d - r down.
RValue* tkl_Script_s_collision_one_way(CInstance* self, CInstance* other, RValue* result,
                                       int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_one_way", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_one_way);
  frame.Line(237);
  const RValue reach = Arg(argc, args, 1) / 2.0;
  frame.Line(238);
  return PlatformProbe(frame, self, other, result, reach, kSemiSolid, 0.7, argc, args, 237);
}

// s_collision_platform(r, d): the moving platform under the caller's mask moved d down, with a
// body circle of 0.8 r centred d - r down.
RValue* tkl_Script_s_collision_platform(CInstance* self, CInstance* other, RValue* result,
                                        int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_s_collision_platform", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_collision_platform);
  frame.Line(257);
  const RValue reach = Arg(argc, args, 1);
  frame.Line(258);
  return PlatformProbe(frame, self, other, result, reach, kMovingPlatform, 0.8, argc, args, 257);
}

// The asset's top-level code: each probe's method value in the global of its name.
RValue* tkl_GlobalScript_collision_master(CInstance* self, CInstance*, RValue* result, int32_t,
                                          RValue**) {
  compiled::Frame frame("tkl_GlobalScript_collision_master", self, result);
  const struct {
    int32_t line, variable;
    CompiledFunction function;
  } bindings[] = {
      {8, VAR_s_collision_main, tkl_Script_s_collision_main},
      {29, VAR_s_collision_right, tkl_Script_s_collision_right},
      {51, VAR_s_collision_left, tkl_Script_s_collision_left},
      {72, VAR_s_collision_top, tkl_Script_s_collision_top},
      {90, VAR_s_collision_under, tkl_Script_s_collision_under},
      {110, VAR_s_collision_ground, tkl_Script_s_collision_ground},
      {128, VAR_s_collision_line_right, tkl_Script_s_collision_line_right},
      {152, VAR_s_collision_line_left, tkl_Script_s_collision_line_left},
      {175, VAR_s_find_angle, tkl_Script_s_find_angle},
      {235, VAR_s_collision_one_way, tkl_Script_s_collision_one_way},
      {255, VAR_s_collision_platform, tkl_Script_s_collision_platform},
  };
  for (const auto& b : bindings) {
    frame.Line(b.line);
    kit::BindGlobal(self, b.variable, b.function);
  }
  return result;
}

}  // namespace tarnwick
