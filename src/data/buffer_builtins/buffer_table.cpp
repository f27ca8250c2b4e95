// The process-wide buffer table: slot allocation under "Buffer_Alloc", creation, lookup,
// deletion and the typed writes compiled code calls by index.
#include "data/buffer_table.h"

#include <cstdlib>
#include <cstring>

#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer.h"
#include "runtime/error.h"

namespace {

// Marks a slot handed out by Buffer_AllocSlot whose buffer is not stored yet.
IBuffer* const kSlotTaken = reinterpret_cast<IBuffer*>(intptr_t(1));

struct BufferTable {
  IBuffer** slots = nullptr;  // capacity entries; null = free, kSlotTaken = being filled
  int32_t capacity = 0;       // 0, then 32, then doubling
};

BufferTable g_table;             // the one table of the run
CMutex g_alloc("Buffer_Alloc");  // guards the slot search and growth only
BufferRenderHooks g_render;      // rendering seams (surfaces, vertex buffers)

}  // namespace

void Buffer_Init() {
  Buffer_Shutdown();
}

void Buffer_Shutdown() {
  Buffer_DeleteAll();
  CMutexGuard lock(g_alloc);
  free(g_table.slots);
  g_table.slots = nullptr;
  g_table.capacity = 0;
  g_render = BufferRenderHooks();
}

int32_t Buffer_AllocSlot() {
  CMutexGuard lock(g_alloc);
  for (int32_t i = 0; i < g_table.capacity; ++i) {
    if (g_table.slots[i] == nullptr) {
      g_table.slots[i] = kSlotTaken;
      return i;
    }
  }
  const int32_t old = g_table.capacity;
  if (old >= (1 << 30)) return -1;
  const int32_t capacity = old == 0 ? 32 : old * 2;
  auto* slots = static_cast<IBuffer**>(realloc(g_table.slots, size_t(capacity) * sizeof(IBuffer*)));
  if (slots == nullptr) return -1;
  memset(slots + old, 0, size_t(capacity - old) * sizeof(IBuffer*));
  g_table.slots = slots;
  g_table.capacity = capacity;
  g_table.slots[old] = kSlotTaken;
  return old;
}

void Buffer_Store(int32_t index, IBuffer* buffer) {
  if (index < 0 || index >= g_table.capacity) return;
  g_table.slots[index] = buffer;
}

namespace {

// Gives a new buffer a table slot; -1, with the buffer deleted, when the table is full.
int32_t StoreNewBuffer(IBuffer* buffer) {
  const int32_t index = Buffer_AllocSlot();
  if (index < 0) {
    delete buffer;
    return -1;
  }
  Buffer_Store(index, buffer);
  return index;
}

}  // namespace

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  if (kind < BUFFER_FIXED || kind > BUFFER_VBUFFER) {
    Error_Runtime(
        "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
        "buffer_fast, buffer_vbuffer");
    return -1;
  }
  IBuffer* buffer = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                        : new Buffer_Standard(size, kind, alignment);
  return StoreNewBuffer(buffer);
}

int32_t Buffer_CreateFromData(uint8_t* bytes, int32_t length, bool owns, int32_t kind,
                              int32_t alignment) {
  if (length < 0) length = 0;
  IBuffer* buffer;
  if (kind == BUFFER_FAST) {
    buffer = new Buffer_Fast(length, alignment);
    if (length > 0 && bytes != nullptr) buffer->WriteBytes(BUFFER_U8, bytes, length);
    // The bytes are copied: a handed-over block has served its purpose.
    if (owns) MemoryManager_Free(bytes);
  } else {
    auto* standard = new Buffer_Standard();
    standard->InitWrapped(bytes, length, kind, alignment, owns);
    buffer = standard;
  }
  buffer->usedSize = buffer->size < length ? buffer->size : length;
  return StoreNewBuffer(buffer);
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_table.capacity) return nullptr;
  IBuffer* buffer = g_table.slots[index];
  return buffer == kSlotTaken ? nullptr : buffer;
}

void Buffer_Delete(int32_t index) {
  if (index < 0 || index >= g_table.capacity) return;
  IBuffer* buffer = g_table.slots[index];
  g_table.slots[index] = nullptr;
  if (buffer != kSlotTaken) delete buffer;
}

void Buffer_DeleteAll() {
  for (int32_t i = 0; i < g_table.capacity; ++i)
    Buffer_Delete(i);
}

int32_t Buffer_CountLive() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_table.capacity; ++i) {
    if (g_table.slots[i] != nullptr) ++n;
  }
  return n;
}

int32_t Buffer_Capacity() {
  return g_table.capacity;
}

int Buffer_Write(int32_t index, int type, const RValue& value) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_Runtime("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->WriteTyped(type, value);
}

int Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_Runtime("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->WriteBytes(BUFFER_U8, bytes, count);
}

BufferRenderHooks& Buffer_RenderHooks() {
  return g_render;
}
