// Skeletal animation runtime, base layer: the replaceable allocation hooks every record, array
// and text copy goes through, the typed growable arrays that hold working data, and the colour
// record. Everything of the runtime lives in namespace skel as plain records with operations
// named Record_Action; records are allocated zeroed and own the arrays and texts they hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skel {

// ---- allocation hooks (fixed when the program starts) ----
extern void* (*Spine_MallocHook)(size_t size);
extern void* (*Spine_ReallocHook)(void* p, size_t size);
extern void (*Spine_FreeHook)(void* p);
// When set, Spine_Malloc asks it instead of the plain hook, with the caller's tag and line.
extern void* (*Spine_DebugMallocHook)(size_t size, const char* file, int line);
extern float (*Spine_RandomHook)();
// rand() / 32767 in single precision (0..1 inclusive). Nothing of the runtime calls it.
float Spine_DefaultRandom();

// The debug hook's answer when set, else the plain hook's; may be null.
void* Spine_Malloc(size_t size, const char* file, int line);
// count x size zeroed bytes, allocated as Spine_Malloc does; null when the hook gives null or
// the product does not fit in size_t. A zero product asks the hook for 0 bytes and touches no
// memory.
void* Spine_Calloc(size_t count, size_t size, const char* file, int line);
void* Spine_Realloc(void* p, size_t size);
void Spine_Free(void* p);

// The forms every module but the JSON reader uses: an allocation the hooks cannot give ends
// through the memory manager's failure path (the runner's error report, then the fatal
// out-of-memory exit) instead of handing back null. A request of 0 bytes is never a failure.
void* Spine_MallocChecked(size_t size, const char* file, int line);
void* Spine_CallocChecked(size_t count, size_t size, const char* file, int line);
void* Spine_ReallocChecked(void* p, size_t size, const char* file, int line);
// The failure path itself (also for counts that cannot be represented).
[[noreturn]] void Spine_AllocationFailed(uint64_t bytes);

// A copy of text (strlen + 1 bytes, terminator included) owned by the caller; null for null.
char* Spine_CopyText(const char* text, const char* file, int line);
// A copy of `length` bytes of text, terminated.
char* Spine_CopyTextN(const char* text, size_t length, const char* file, int line);

// A zeroed record of type T (T must be trivial: records are plain structs).
template <typename T>
T* Spine_New(const char* file, int line) {
  return static_cast<T*>(Spine_CallocChecked(1, sizeof(T), file, line));
}
// A zeroed array of count T (count below 0 counts as 0).
template <typename T>
T* Spine_NewArray(int64_t count, const char* file, int line) {
  return static_cast<T*>(
      Spine_CallocChecked(count > 0 ? static_cast<size_t>(count) : 0, sizeof(T), file, line));
}

// ---- typed growable arrays ----
// Invariant: 0 <= size <= capacity and items holds capacity elements (null only when the
// allocator gave null for capacity 0). The record and its storage belong to its creator; an
// array of arrays holds pointers only and never disposes the arrays it points to. Indices are
// the caller's responsibility (RemoveAt, Pop).
//
// Growth: the new capacity is the old count (the capacity for Add, the requested size for
// SetSize) times 1.75 in single precision, truncated, at least 8; past 2^31 - 1 elements the
// growth fails through the allocation failure path.
struct FloatArray {
  int32_t size;
  int32_t capacity;
  float* items;
};
struct IntArray {
  int32_t size;
  int32_t capacity;
  int32_t* items;
};
struct ShortArray {
  int32_t size;
  int32_t capacity;
  int16_t* items;
};
struct UShortArray {
  int32_t size;
  int32_t capacity;
  uint16_t* items;
};
struct FloatArrayArray {
  int32_t size;
  int32_t capacity;
  FloatArray** items;
};
struct ShortArrayArray {
  int32_t size;
  int32_t capacity;
  ShortArray** items;
};

// The growth rule: the capacity an array of `count` elements grows to.
int32_t Spine_GrowCapacity(int32_t count);

FloatArray* FloatArray_Create(int32_t capacity);
void FloatArray_Dispose(FloatArray* array);
FloatArray* FloatArray_Clear(FloatArray* array);
FloatArray* FloatArray_SetSize(FloatArray* array, int32_t size);
void FloatArray_Add(FloatArray* array, float value);
void FloatArray_AddAll(FloatArray* array, const float* items, int32_t start, int32_t count);

IntArray* IntArray_Create(int32_t capacity);
void IntArray_Dispose(IntArray* array);
IntArray* IntArray_SetSize(IntArray* array, int32_t size);
void IntArray_Add(IntArray* array, int32_t value);
void IntArray_RemoveAt(IntArray* array, int32_t index);

ShortArray* ShortArray_Create(int32_t capacity);
void ShortArray_Dispose(ShortArray* array);
ShortArray* ShortArray_Clear(ShortArray* array);
ShortArray* ShortArray_SetSize(ShortArray* array, int32_t size);
// Capacity becomes exactly `capacity` when it is smaller.
void ShortArray_EnsureCapacity(ShortArray* array, int32_t capacity);
void ShortArray_Add(ShortArray* array, int16_t value);
void ShortArray_RemoveAt(ShortArray* array, int32_t index);

UShortArray* UShortArray_Create(int32_t capacity);
void UShortArray_Dispose(UShortArray* array);
UShortArray* UShortArray_Clear(UShortArray* array);
UShortArray* UShortArray_SetSize(UShortArray* array, int32_t size);

FloatArrayArray* FloatArrayArray_Create(int32_t capacity);
void FloatArrayArray_Dispose(FloatArrayArray* array);
FloatArrayArray* FloatArrayArray_Clear(FloatArrayArray* array);
void FloatArrayArray_Add(FloatArrayArray* array, FloatArray* value);
FloatArray* FloatArrayArray_Pop(FloatArrayArray* array);
void FloatArrayArray_RemoveAt(FloatArrayArray* array, int32_t index);

ShortArrayArray* ShortArrayArray_Create(int32_t capacity);
void ShortArrayArray_Dispose(ShortArrayArray* array);
ShortArrayArray* ShortArrayArray_Clear(ShortArrayArray* array);
void ShortArrayArray_Add(ShortArrayArray* array, ShortArray* value);
ShortArray* ShortArrayArray_Pop(ShortArrayArray* array);
void ShortArrayArray_RemoveAt(ShortArrayArray* array, int32_t index);

// ---- colour ----
// Setting from floats and adding deltas clamp every channel to 0..1; copying does not.
struct Color {
  float r, g, b, a;
};
// Uninitialised channels; disposed with Color_Dispose.
Color* Color_Create();
void Color_Dispose(Color* color);
void Color_SetFromFloats(Color* color, float r, float g, float b, float a);
void Color_SetFromColor(Color* color, const Color* other);
void Color_AddFloats(Color* color, float r, float g, float b, float a);
void Color_Clamp(Color* color);

}  // namespace skel
