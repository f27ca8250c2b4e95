// The registration lists of the math family and of the variable built-ins.
// The order is part of the contract with the game's code, which refers to
// built-ins by registry index: append nothing in the middle.

#include "builtins/builtins_internal.h"
#include "core/hash.h"
#include "runtime/math.h"

namespace {

const BuiltinListEntry kMathList[] = {
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_vec3", F_IsVec3, 1},
    {"is_vec4", F_IsVec4, 1},
    {"is_matrix", F_IsMatrix, 1},
    {"is_struct", F_IsStruct, 1},
    {"kzAsm", F_KzAsm, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNaN, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_Typeof, 1},
    {"instanceof", F_Instanceof, 1},
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, -1},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
    {"random", F_OfReal<Random_Real>, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"randomise", F_Randomize, 0},
    {"abs", F_OfReal<Math_Abs>, 1},
    {"round", F_OfReal<Math_Round>, 1},
    {"floor", F_OfReal<math_of::Floor>, 1},
    {"ceil", F_OfReal<math_of::Ceil>, 1},
    {"sign", F_OfReal<Math_Sign>, 1},
    {"frac", F_OfReal<math_of::Frac>, 1},
    {"sqrt", F_OfReal<math_of::Sqrt>, 1},
    {"sqr", F_OfReal<math_of::Sqr>, 1},
    {"exp", F_OfReal<math_of::Exp>, 1},
    {"ln", F_OfReal<math_of::Ln>, 1},
    {"log2", F_OfReal<math_of::Log2>, 1},
    {"log10", F_OfReal<math_of::Log10>, 1},
    {"sin", F_OfReal<math_of::Sin>, 1},
    {"cos", F_OfReal<math_of::Cos>, 1},
    {"tan", F_OfReal<math_of::Tan>, 1},
    {"arcsin", F_OfReal<math_of::ArcSin>, 1},
    {"arccos", F_OfReal<math_of::ArcCos>, 1},
    {"arctan", F_OfReal<math_of::ArcTan>, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_OfReal<math_of::DSin>, 1},
    {"dcos", F_OfReal<math_of::DCos>, 1},
    {"dtan", F_OfReal<math_of::DTan>, 1},
    {"darcsin", F_OfReal<math_of::DArcSin>, 1},
    {"darccos", F_OfReal<math_of::DArcCos>, 1},
    {"darctan", F_OfReal<math_of::DArcTan>, 1},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_OfReal<Math_DegToRad>, 1},
    {"radtodeg", F_OfReal<math_of::RadToDeg>, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
    {"string", F_String, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
};

const BuiltinListEntry kVariableList[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    // The struct forms share the instance forms' routines.
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
};

template <size_t N>
constexpr int32_t CountOf(const BuiltinListEntry (&)[N]) {
  return static_cast<int32_t>(N);
}

}  // namespace

const BuiltinListEntry* Function_MathList(int32_t* count) {
  *count = CountOf(kMathList);
  return kMathList;
}

const BuiltinListEntry* Function_VariableList(int32_t* count) {
  *count = CountOf(kVariableList);
  return kVariableList;
}

BuiltinRoutine Builtin_FindRoutine(const char* name) {
  if (BuiltinRoutine routine = Function_FindInTable(kMathList, name)) return routine;
  return Function_FindInTable(kVariableList, name);
}

void Function_Math_Register() {
  Function_RegisterTable(kMathList);
}

void Function_Variable_Register() {
  Function_RegisterTable(kVariableList);
}
