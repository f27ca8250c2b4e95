// The skeleton rows of the graphics list as this library registers them: each gives the answer
// its built-in gives a caller without a skeleton, and changes nothing. The skeleton instances,
// a library above this one, install their own routines over these at start-up
// (Function_Graphics_SetExternal); a program without them keeps these answers.
#include <iterator>

#include "graphics/builtins.h"
#include "graphics_rows.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

template <int Value>
void F_Real(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Value);
}
void F_NoText(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, "");
}
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, Args) {}
void F_EventFrames(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const double none[1] = {-1.0};
  Graphics_ReturnRealArray(r, 1, none);
}
void F_MinMax(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
  Graphics_ReturnRealArray(r, 4, zeros);
}
void F_Bounds(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const GraphicsArrayItem items[2] = {{0.0, nullptr}, {0.0, ""}};
  Graphics_ReturnTypedArray(r, 2, items);
}

template <BuiltinRoutine R, int32_t N>
constexpr BuiltinRoutine Checked = Graphics_CheckedRoutine<R, N>;
constexpr BuiltinRoutine kZero = F_Real<0>, kMinusOne = F_Real<-1>;

constexpr BuiltinListEntry kRows[] = {
    {"skeleton_animation_set", Checked<kZero, 1>, 1},
    {"skeleton_animation_get", F_NoText, 0},
    {"skeleton_animation_mix", Checked<kMinusOne, 3>, 3},
    {"skeleton_animation_set_ext", Checked<kMinusOne, 2>, 2},
    {"skeleton_animation_get_ext", Checked<F_NoText, 1>, 1},
    {"skeleton_animation_get_duration", Checked<kZero, 1>, 1},
    {"skeleton_animation_get_frames", Checked<kZero, 1>, 1},
    {"skeleton_animation_clear", Checked<kZero, 1>, 1},
    {"skeleton_skin_set", Checked<kMinusOne, 2>, 2},
    {"skeleton_skin_get", Checked<F_NoText, 2>, 2},
    {"skeleton_attachment_set", Checked<kMinusOne, 2>, 2},
    {"skeleton_attachment_get", Checked<F_NoText, 2>, 2},
    {"skeleton_attachment_create", Checked<kMinusOne, 8>, 8},
    {"skeleton_attachment_create_colour", Checked<kMinusOne, 10>, 10},
    {"skeleton_attachment_create_color", Checked<kMinusOne, 10>, 10},
    {"skeleton_collision_draw_set", Checked<kMinusOne, 1>, 1},
    {"skeleton_bone_data_get", Checked<kMinusOne, 2>, 2},
    {"skeleton_bone_data_set", Checked<kMinusOne, 2>, 2},
    {"skeleton_bone_state_get", Checked<kMinusOne, 2>, 2},
    {"skeleton_bone_state_set", Checked<kMinusOne, 2>, 2},
    {"draw_skeleton", Checked<kMinusOne, 11>, 11},
    {"draw_skeleton_time", Checked<kMinusOne, 11>, 11},
    {"draw_skeleton_instance", Checked<kMinusOne, 11>, 11},
    {"draw_skeleton_collision", Checked<kMinusOne, 9>, 9},
    {"skeleton_animation_list", Checked<kMinusOne, 2>, 2},
    {"skeleton_skin_list", Checked<kMinusOne, 2>, 2},
    {"skeleton_bone_list", Checked<kMinusOne, 2>, 2},
    {"skeleton_slot_list", Checked<kMinusOne, 2>, 2},
    {"skeleton_slot_data", Checked<kMinusOne, 2>, 2},
    {"skeleton_slot_data_instance", Checked<kMinusOne, 1>, 1},
    {"skeleton_slot_colour_set", Checked<kMinusOne, 3>, 3},
    {"skeleton_slot_color_set", Checked<kMinusOne, 3>, 3},
    {"skeleton_slot_colour_get", Checked<kMinusOne, 1>, 1},
    {"skeleton_slot_color_get", Checked<kMinusOne, 1>, 1},
    {"skeleton_slot_alpha_get", Checked<kMinusOne, 1>, 1},
    {"skeleton_animation_get_frame", Checked<kMinusOne, 1>, 1},
    {"skeleton_animation_set_frame", Checked<kZero, 2>, 2},
    {"skeleton_animation_get_event_frames", Checked<F_EventFrames, 2>, 2},
    {"skeleton_get_minmax", F_MinMax, 0},
    {"skeleton_get_num_bounds", kZero, 0},
    {"skeleton_get_bounds", Checked<F_Bounds, 1>, 1},
    {"skeleton_find_slot", Checked<F_Nothing, 3>, 3},
};

}  // namespace

const BuiltinListEntry* GraphicsRows_Skeleton(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}
