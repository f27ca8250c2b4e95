// The runtime's allocation hooks, text copies, growable arrays and colour record.
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "skeleton/base.h"

namespace skel {

namespace {
constexpr const char* kSource = "skeleton/base";
}  // namespace

void* (*Spine_MallocHook)(size_t) = malloc;
void* (*Spine_ReallocHook)(void*, size_t) = realloc;
void (*Spine_FreeHook)(void*) = free;
void* (*Spine_DebugMallocHook)(size_t, const char*, int) = nullptr;
float (*Spine_RandomHook)() = Spine_DefaultRandom;

float Spine_DefaultRandom() {
  return static_cast<float>(rand()) / 32767.0f;
}

void* Spine_Malloc(size_t size, const char* file, int line) {
  if (Spine_DebugMallocHook != nullptr) return Spine_DebugMallocHook(size, file, line);
  return Spine_MallocHook(size);
}

void* Spine_Calloc(size_t count, size_t size, const char* file, int line) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  void* p = Spine_Malloc(bytes, file, line);
  if (p != nullptr && bytes != 0) memset(p, 0, bytes);
  return p;
}

void* Spine_Realloc(void* p, size_t size) {
  return Spine_ReallocHook(p, size);
}

void Spine_Free(void* p) {
  Spine_FreeHook(p);
}

void Spine_AllocationFailed(uint64_t bytes) {
  // The runner's handler raises its error report; whatever it does, the caller cannot go on
  // without the block, so the fatal path follows.
  MemoryManager_ReportFailure(bytes);
  MemoryManager_OutOfMemory(bytes);
}

void* Spine_MallocChecked(size_t size, const char* file, int line) {
  void* p = Spine_Malloc(size, file, line);
  if (p == nullptr && size != 0) Spine_AllocationFailed(size);
  return p;
}

void* Spine_CallocChecked(size_t count, size_t size, const char* file, int line) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) Spine_AllocationFailed(UINT64_MAX);
  void* p = Spine_Calloc(count, size, file, line);
  if (p == nullptr && bytes != 0) Spine_AllocationFailed(bytes);
  return p;
}

void* Spine_ReallocChecked(void* p, size_t size, const char* file, int line) {
  void* q = Spine_Realloc(p, size);
  if (q == nullptr && size != 0) Spine_AllocationFailed(size);
  return q;
}

char* Spine_CopyText(const char* text, const char* file, int line) {
  if (text == nullptr) return nullptr;
  return Spine_CopyTextN(text, strlen(text), file, line);
}

char* Spine_CopyTextN(const char* text, size_t length, const char* file, int line) {
  if (length == SIZE_MAX) Spine_AllocationFailed(UINT64_MAX);
  char* copy = static_cast<char*>(Spine_MallocChecked(length + 1, file, line));
  if (length != 0) memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------------------------

int32_t Spine_GrowCapacity(int32_t count) {
  const float grown = static_cast<float>(count) * 1.75f;
  // 2^31 is the first float past the int32 range; anything at or beyond it cannot be counted.
  if (!(grown < 2147483648.0f)) Spine_AllocationFailed(UINT64_MAX);
  const int32_t capacity = static_cast<int32_t>(grown);
  return capacity < 8 ? 8 : capacity;
}

namespace {

// One implementation for every kind; A is the record, E its element.
template <typename A, typename E>
A* Create(int32_t capacity) {
  if (capacity < 0) capacity = 0;
  A* array = Spine_New<A>(kSource, __LINE__);
  array->capacity = capacity;
  array->items = static_cast<E*>(Spine_CallocChecked(size_t(capacity), sizeof(E), kSource, __LINE__));
  return array;
}

template <typename A>
void Dispose(A* array) {
  if (array == nullptr) return;
  Spine_Free(array->items);
  Spine_Free(array);
}

template <typename A, typename E>
void Reserve(A* array, int32_t capacity) {
  array->items = static_cast<E*>(
      Spine_ReallocChecked(array->items, size_t(capacity) * sizeof(E), kSource, __LINE__));
  array->capacity = capacity;
}

template <typename A, typename E>
A* SetSize(A* array, int32_t size) {
  if (size < 0) size = 0;
  array->size = size;
  if (array->capacity < size) Reserve<A, E>(array, Spine_GrowCapacity(size));
  return array;
}

template <typename A, typename E>
void Add(A* array, E value) {
  if (array->size == array->capacity) Reserve<A, E>(array, Spine_GrowCapacity(array->capacity));
  array->items[array->size++] = value;
}

template <typename A>
void RemoveAt(A* array, int32_t index) {
  --array->size;
  memmove(array->items + index, array->items + index + 1,
          sizeof(array->items[0]) * size_t(array->size - index));
}

}  // namespace

FloatArray* FloatArray_Create(int32_t capacity) { return Create<FloatArray, float>(capacity); }
void FloatArray_Dispose(FloatArray* array) { Dispose(array); }
FloatArray* FloatArray_Clear(FloatArray* array) {
  array->size = 0;
  return array;
}
FloatArray* FloatArray_SetSize(FloatArray* array, int32_t size) {
  return SetSize<FloatArray, float>(array, size);
}
void FloatArray_Add(FloatArray* array, float value) { Add<FloatArray, float>(array, value); }
void FloatArray_AddAll(FloatArray* array, const float* items, int32_t start, int32_t count) {
  for (int32_t i = start; i < start + count; ++i)
    FloatArray_Add(array, items[i]);
}

IntArray* IntArray_Create(int32_t capacity) { return Create<IntArray, int32_t>(capacity); }
void IntArray_Dispose(IntArray* array) { Dispose(array); }
IntArray* IntArray_SetSize(IntArray* array, int32_t size) {
  return SetSize<IntArray, int32_t>(array, size);
}
void IntArray_Add(IntArray* array, int32_t value) { Add<IntArray, int32_t>(array, value); }
void IntArray_RemoveAt(IntArray* array, int32_t index) { RemoveAt(array, index); }

ShortArray* ShortArray_Create(int32_t capacity) { return Create<ShortArray, int16_t>(capacity); }
void ShortArray_Dispose(ShortArray* array) { Dispose(array); }
ShortArray* ShortArray_Clear(ShortArray* array) {
  array->size = 0;
  return array;
}
ShortArray* ShortArray_SetSize(ShortArray* array, int32_t size) {
  return SetSize<ShortArray, int16_t>(array, size);
}
void ShortArray_EnsureCapacity(ShortArray* array, int32_t capacity) {
  if (array->capacity < capacity) Reserve<ShortArray, int16_t>(array, capacity);
}
void ShortArray_Add(ShortArray* array, int16_t value) { Add<ShortArray, int16_t>(array, value); }
void ShortArray_RemoveAt(ShortArray* array, int32_t index) { RemoveAt(array, index); }

UShortArray* UShortArray_Create(int32_t capacity) {
  return Create<UShortArray, uint16_t>(capacity);
}
void UShortArray_Dispose(UShortArray* array) { Dispose(array); }
UShortArray* UShortArray_Clear(UShortArray* array) {
  array->size = 0;
  return array;
}
UShortArray* UShortArray_SetSize(UShortArray* array, int32_t size) {
  return SetSize<UShortArray, uint16_t>(array, size);
}

FloatArrayArray* FloatArrayArray_Create(int32_t capacity) {
  return Create<FloatArrayArray, FloatArray*>(capacity);
}
void FloatArrayArray_Dispose(FloatArrayArray* array) { Dispose(array); }
FloatArrayArray* FloatArrayArray_Clear(FloatArrayArray* array) {
  array->size = 0;
  return array;
}
void FloatArrayArray_Add(FloatArrayArray* array, FloatArray* value) {
  Add<FloatArrayArray, FloatArray*>(array, value);
}
FloatArray* FloatArrayArray_Pop(FloatArrayArray* array) {
  return array->items[--array->size];
}
void FloatArrayArray_RemoveAt(FloatArrayArray* array, int32_t index) { RemoveAt(array, index); }

ShortArrayArray* ShortArrayArray_Create(int32_t capacity) {
  return Create<ShortArrayArray, ShortArray*>(capacity);
}
void ShortArrayArray_Dispose(ShortArrayArray* array) { Dispose(array); }
ShortArrayArray* ShortArrayArray_Clear(ShortArrayArray* array) {
  array->size = 0;
  return array;
}
void ShortArrayArray_Add(ShortArrayArray* array, ShortArray* value) {
  Add<ShortArrayArray, ShortArray*>(array, value);
}
ShortArray* ShortArrayArray_Pop(ShortArrayArray* array) {
  return array->items[--array->size];
}
void ShortArrayArray_RemoveAt(ShortArrayArray* array, int32_t index) { RemoveAt(array, index); }

// ---------------------------------------------------------------------------------------------
// Colour
// ---------------------------------------------------------------------------------------------

Color* Color_Create() {
  return static_cast<Color*>(Spine_MallocChecked(sizeof(Color), kSource, __LINE__));
}

void Color_Dispose(Color* color) {
  Spine_Free(color);
}

void Color_SetFromFloats(Color* color, float r, float g, float b, float a) {
  color->r = r;
  color->g = g;
  color->b = b;
  color->a = a;
  Color_Clamp(color);
}

void Color_SetFromColor(Color* color, const Color* other) {
  *color = *other;
}

void Color_AddFloats(Color* color, float r, float g, float b, float a) {
  color->r += r;
  color->g += g;
  color->b += b;
  color->a += a;
  Color_Clamp(color);
}

void Color_Clamp(Color* color) {
  float* channels[] = {&color->r, &color->g, &color->b, &color->a};
  for (float* c : channels) {
    if (*c < 0) *c = 0;
    else if (*c > 1) *c = 1;
  }
}

}  // namespace skel
