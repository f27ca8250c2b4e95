// Type tests, conversions, typeof and instanceof, kzAsm, and the method and
// weak-reference built-ins.
#include <cmath>

#include "builtins/builtins_internal.h"
#include "runtime/array.h"
#include "runtime/compare.h"
#include "runtime/error.h"
#include "runtime/object.h"

namespace {

inline void SetTest(RValue& result, bool b) {
  RValue_SetReal(result, b ? 1.0 : 0.0);
}

// The whole kind word, as the single-kind tests compare it.
inline bool KindIs(const RValue& v, uint32_t kind) {
  return v.kind == kind;
}

// The argument read as a real without any report; a value that cannot be
// read counts as 0. (The error switch is left alone, so a caller's record of
// an earlier suppressed error survives.)
double QuietReal(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v.real;
    case VALUE_INT32:
      return v.v32;
    case VALUE_INT64:
      return static_cast<double>(v.v64);
    case VALUE_STRING: {
      bool failed = false;
      double d = String_ToReal(RValue_GetCString(v), false, &failed);
      return failed ? 0.0 : d;
    }
    case VALUE_OBJECT: {
      RValue number;
      if (v.obj == nullptr || F_JS_ToNumber(number, v) != 0) return 0.0;
      return QuietReal(number);
    }
    default:
      return 0.0;
  }
}

}  // namespace

ENGINE_BUILTIN(F_IsBool) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_BOOL));
}
ENGINE_BUILTIN(F_IsReal) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_REAL));
}
ENGINE_BUILTIN(F_IsNumeric) {
  if (!Builtin_HasArgs(argc, 1)) return;
  uint32_t k = args[0].Kind();
  SetTest(result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL);
}
ENGINE_BUILTIN(F_IsString) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_STRING));
}
ENGINE_BUILTIN(F_IsArray) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_ARRAY));
}
ENGINE_BUILTIN(F_IsUndefined) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_UNDEFINED));
}
ENGINE_BUILTIN(F_IsInt32) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_INT32));
}
ENGINE_BUILTIN(F_IsInt64) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_INT64));
}
ENGINE_BUILTIN(F_IsPtr) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_PTR));
}
ENGINE_BUILTIN(F_IsVec3) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_VEC3));
}
ENGINE_BUILTIN(F_IsVec4) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, KindIs(args[0], VALUE_VEC4));
}
ENGINE_BUILTIN(F_IsMatrix) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const RValue& v = args[0];
  if (v.Kind() == VALUE_VEC44) {
    SetTest(result, true);
    return;
  }
  bool matrix = false;
  if (KindIs(v, VALUE_ARRAY) && v.arr != nullptr && v.arr->length == 16) {
    matrix = true;
    for (int32_t i = 0; i < 16 && matrix; ++i) {
      uint32_t k = v.arr->items[i].kind;
      matrix = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
    }
  }
  SetTest(result, matrix);
}
ENGINE_BUILTIN(F_IsNaN) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, std::isnan(QuietReal(args[0])));
}
ENGINE_BUILTIN(F_IsInfinity) {
  if (!Builtin_HasArgs(argc, 1)) return;
  SetTest(result, std::isinf(QuietReal(args[0])));
}
ENGINE_BUILTIN(F_Typeof) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetString(result, RValue_KindName(args[0]));
}
ENGINE_BUILTIN(F_Real) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (args[0].Kind() == VALUE_REAL) {
    Result_Copy(result, args[0]);
    return;
  }
  RValue_SetReal(result, RValue_ToReal(args[0]));
}
ENGINE_BUILTIN(F_Bool) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetBool(result, RValue_ToBool(args[0]));
}
ENGINE_BUILTIN(F_Int64) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetInt64(result, RValue_ToInt64(args[0]));
}
ENGINE_BUILTIN(F_Ptr) {
  if (!Builtin_HasArgs(argc, 1)) return;
  void* p = RValue_ToPtr(args[0]);
  result.Free();
  result.kind = VALUE_PTR;
  result.ptr = p;
}
ENGINE_BUILTIN(F_KzAsm) {
  if (!Builtin_HasArgs(argc, 1)) return;
  // Inline assembly has no meaning in compiled code: the text is read and dropped.
  (void)Arg_GetString(args, 0);
}
