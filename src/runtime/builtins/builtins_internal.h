// Declarations shared by the built-in families of this folder.
#pragma once

#include "runtime/builtins.h"
#include "runtime/error.h"
#include "runtime/function.h"

// Declares a built-in routine.
#define ENGINE_BUILTIN(fn)                                                   \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, \
          [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc,  \
          [[maybe_unused]] RValue* args)

// Math
ENGINE_BUILTIN(F_Logn);
ENGINE_BUILTIN(F_Power);
ENGINE_BUILTIN(F_Lerp);
ENGINE_BUILTIN(F_Clamp);
ENGINE_BUILTIN(F_Min);
ENGINE_BUILTIN(F_Max);
ENGINE_BUILTIN(F_Mean);
ENGINE_BUILTIN(F_Median);
ENGINE_BUILTIN(F_Choose);
ENGINE_BUILTIN(F_MathGetEpsilon);
ENGINE_BUILTIN(F_MathSetEpsilon);
ENGINE_BUILTIN(F_ArcTan2);
ENGINE_BUILTIN(F_DArcTan2);
ENGINE_BUILTIN(F_PointDirection);
ENGINE_BUILTIN(F_PointDistance);
ENGINE_BUILTIN(F_PointDistance3D);
ENGINE_BUILTIN(F_LengthDirX);
ENGINE_BUILTIN(F_LengthDirY);
ENGINE_BUILTIN(F_AngleDifference);
ENGINE_BUILTIN(F_DotProduct);
ENGINE_BUILTIN(F_DotProduct3D);
ENGINE_BUILTIN(F_DotProductNormalised);
ENGINE_BUILTIN(F_DotProduct3DNormalised);
ENGINE_BUILTIN(F_RandomRange);
ENGINE_BUILTIN(F_IRandom);
ENGINE_BUILTIN(F_IRandomRange);
ENGINE_BUILTIN(F_RandomSetSeed);
ENGINE_BUILTIN(F_RandomGetSeed);
ENGINE_BUILTIN(F_Randomize);

// Strings
ENGINE_BUILTIN(F_String);
ENGINE_BUILTIN(F_StringFormat);
ENGINE_BUILTIN(F_Chr);
ENGINE_BUILTIN(F_AnsiChar);
ENGINE_BUILTIN(F_Ord);
ENGINE_BUILTIN(F_StringLength);
ENGINE_BUILTIN(F_StringPos);
ENGINE_BUILTIN(F_StringPosExt);
ENGINE_BUILTIN(F_StringLastPos);
ENGINE_BUILTIN(F_StringLastPosExt);
ENGINE_BUILTIN(F_StringCopy);
ENGINE_BUILTIN(F_StringCharAt);
ENGINE_BUILTIN(F_StringOrdAt);
ENGINE_BUILTIN(F_StringByteLength);
ENGINE_BUILTIN(F_StringByteAt);
ENGINE_BUILTIN(F_StringSetByteAt);
ENGINE_BUILTIN(F_StringDelete);
ENGINE_BUILTIN(F_StringInsert);
ENGINE_BUILTIN(F_StringLower);
ENGINE_BUILTIN(F_StringUpper);
ENGINE_BUILTIN(F_StringRepeat);
ENGINE_BUILTIN(F_StringLetters);
ENGINE_BUILTIN(F_StringDigits);
ENGINE_BUILTIN(F_StringLettersDigits);
ENGINE_BUILTIN(F_StringReplace);
ENGINE_BUILTIN(F_StringReplaceAll);
ENGINE_BUILTIN(F_StringCount);
ENGINE_BUILTIN(F_StringHashToNewline);

// Type tests and conversions
ENGINE_BUILTIN(F_IsBool);
ENGINE_BUILTIN(F_IsReal);
ENGINE_BUILTIN(F_IsNumeric);
ENGINE_BUILTIN(F_IsString);
ENGINE_BUILTIN(F_IsArray);
ENGINE_BUILTIN(F_IsUndefined);
ENGINE_BUILTIN(F_IsInt32);
ENGINE_BUILTIN(F_IsInt64);
ENGINE_BUILTIN(F_IsPtr);
ENGINE_BUILTIN(F_IsVec3);
ENGINE_BUILTIN(F_IsVec4);
ENGINE_BUILTIN(F_IsMatrix);
ENGINE_BUILTIN(F_IsStruct);
ENGINE_BUILTIN(F_IsMethod);
ENGINE_BUILTIN(F_IsNaN);
ENGINE_BUILTIN(F_IsInfinity);
ENGINE_BUILTIN(F_Typeof);
ENGINE_BUILTIN(F_Instanceof);
ENGINE_BUILTIN(F_Real);
ENGINE_BUILTIN(F_Bool);
ENGINE_BUILTIN(F_Int64);
ENGINE_BUILTIN(F_Ptr);
ENGINE_BUILTIN(F_KzAsm);

// Methods and weak references
ENGINE_BUILTIN(F_Method);
ENGINE_BUILTIN(F_MethodGetIndex);
ENGINE_BUILTIN(F_MethodGetSelf);
ENGINE_BUILTIN(F_WeakRefCreate);
ENGINE_BUILTIN(F_WeakRefAlive);
ENGINE_BUILTIN(F_WeakRefAnyAlive);

// Arrays
ENGINE_BUILTIN(F_ArrayLength);
ENGINE_BUILTIN(F_ArrayLength2D);
ENGINE_BUILTIN(F_ArrayHeight2D);
ENGINE_BUILTIN(F_ArrayGet);
ENGINE_BUILTIN(F_ArraySet);
ENGINE_BUILTIN(F_ArraySetPre);
ENGINE_BUILTIN(F_ArraySetPost);
ENGINE_BUILTIN(F_ArrayGet2D);
ENGINE_BUILTIN(F_ArraySet2D);
ENGINE_BUILTIN(F_ArraySet2DPre);
ENGINE_BUILTIN(F_ArraySet2DPost);
ENGINE_BUILTIN(F_ArrayEquals);
ENGINE_BUILTIN(F_ArrayCreate);
ENGINE_BUILTIN(F_ArrayCopy);
ENGINE_BUILTIN(F_ArrayResize);
ENGINE_BUILTIN(F_ArrayPush);
ENGINE_BUILTIN(F_ArrayPop);
ENGINE_BUILTIN(F_ArrayInsert);
ENGINE_BUILTIN(F_ArrayDelete);
ENGINE_BUILTIN(F_ArraySort);
ENGINE_BUILTIN(F_ArraySetOwner);

// Variables
ENGINE_BUILTIN(F_VariableGlobalExists);
ENGINE_BUILTIN(F_VariableGlobalGet);
ENGINE_BUILTIN(F_VariableGlobalSet);
ENGINE_BUILTIN(F_VariableInstanceExists);
ENGINE_BUILTIN(F_VariableInstanceGet);
ENGINE_BUILTIN(F_VariableInstanceSet);
ENGINE_BUILTIN(F_VariableInstanceGetNames);
ENGINE_BUILTIN(F_VariableInstanceNamesCount);
ENGINE_BUILTIN(F_VariableStructRemove);
ENGINE_BUILTIN(F_VariableStructSetPre);
ENGINE_BUILTIN(F_VariableStructSetPost);

// Copies value into result (the numbers have RValue_SetReal and its kin).
inline void Result_Copy(RValue& result, const RValue& value) {
  if (&result == &value) return;
  RValue copy(value);  // copied first: value may live inside result's payload
  result.Free();
  result.CopyFrom(copy);
}

struct KZObjectBase;

// The first object a target number designates for the built-ins that take one
// (-1 self, -2 other, -3 the first active instance, -5 the global object, an
// instance id from 100000, otherwise an object index); null when none. Never
// raises an error: each built-in reports a missing target its own way.
KZObjectBase* Builtin_FirstTarget(int32_t target, CInstance* self, CInstance* other);
// Calls visit for every object the target designates, skipping instances
// marked for deletion or deactivated, until it returns false.
void Builtin_ForEachTarget(int32_t target, CInstance* self, CInstance* other,
                           bool (*visit)(KZObjectBase* object, void* context), void* context);

// False (after "<name> :: takes <n> arguments") when a call passes fewer
// arguments than the routine reads. The registry does not enforce counts, and
// reading past the call's values would read whatever lies behind them.
inline bool Builtin_HasArgs(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("%s :: takes %d arguments", Function_GetRunningName(), n);
  return false;
}

// The built-ins of one real argument: the argument count checked, then the real result of the
// function of its value (the direct entries of runtime/math.h, or math.cpp's math_of).
template <double (*Op)(double)>
ENGINE_BUILTIN(F_OfReal) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetReal(result, Op(Arg_GetReal(args, 0)));
}
namespace math_of {
double Floor(double x);
double Ceil(double x);
double Frac(double x);
double Sqr(double x);
double Sqrt(double x);
double Exp(double x);
double Ln(double x);
double Log2(double x);
double Log10(double x);
double RadToDeg(double x);
double Sin(double x);
double Cos(double x);
double Tan(double x);
double ArcSin(double x);
double ArcCos(double x);
double ArcTan(double x);
double DArcSin(double x);
double DArcCos(double x);
double DSin(double x);
double DCos(double x);
double DTan(double x);
double DArcTan(double x);
}  // namespace math_of
