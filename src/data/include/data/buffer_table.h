// The buffer table (scripts name buffers by slot index), its engine-side helpers and the
// buffer_* built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/builtins.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"

// Deletes every buffer and resets the table to empty (tests, restarts). Safe to call twice.
void Buffer_Init();
void Buffer_Shutdown();

// Under "Buffer_Alloc": the lowest free slot, growing the table to 32 slots and then by
// doubling. The slot reads as taken until the caller stores its buffer with Buffer_Store.
int32_t Buffer_AllocSlot();
// Stores a buffer in a slot that Buffer_AllocSlot handed out.
void Buffer_Store(int32_t index, IBuffer* buffer);
// A new buffer of the kind (0..4; 3 makes the fast kind). A kind outside 0..4 raises "Unknown
// buffer type, ..." and gives -1 with no slot kept. Returns the index.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer over `length` bytes: the fast kind copies them (the block is then freed when
// owned); other kinds wrap the memory-manager block (freed by the buffer when `owns`). The
// used size becomes the length. Returns the index.
int32_t Buffer_CreateFromData(uint8_t* bytes, int32_t length, bool owns, int32_t kind,
                              int32_t alignment);
// The buffer at an index, or null for an index outside the table or a free slot.
IBuffer* Buffer_Get(int32_t index);
// Deletes the buffer at a valid index and frees the slot.
void Buffer_Delete(int32_t index);
// Deletes every buffer and frees every slot (capacity stays).
void Buffer_DeleteAll();
// Taken slots.
int32_t Buffer_CountLive();
// Slots allocated.
int32_t Buffer_Capacity();
// WriteTyped / WriteBytes(buffer_u8) on a buffer; a bad index raises "Illegal Buffer Index %d"
// and gives -1.
int Buffer_Write(int32_t index, int type, const RValue& value);
int Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count);

// What the buffer built-ins copy from a vertex buffer: its bytes (null once frozen), its whole
// vertices, the id of its finished format (-1 none) and whether that id is still registered,
// the format's stride, and the bytes written (never fewer than the data holds).
struct VertexBufferView {
  const uint8_t* data = nullptr;
  bool frozen = false;
  int64_t vertexCount = 0;
  int32_t formatId = -1;
  bool formatExists = false;
  uint32_t stride = 0;
  uint64_t length = 0;
};

// Seams of the rendering layer the surface and vertex-buffer built-ins ask. Until it installs
// them no surface and no vertex buffer exists.
struct BufferRenderHooks {
  bool (*surfaceExists)(int32_t surface) = nullptr;
  bool (*vertexBufferExists)(int32_t vertexBuffer) = nullptr;
  // Fills the view of an existing vertex buffer; false when there is none.
  bool (*describeVertexBuffer)(int32_t vertexBuffer, VertexBufferView* out) = nullptr;
  // A surface's whole texture as R, G, B, A rows top to bottom, with its size; empty when it
  // cannot be read.
  std::vector<uint8_t> (*readSurface)(int32_t surface, int32_t* width, int32_t* height) = nullptr;
  // A surface's size; false when it does not exist.
  bool (*surfaceSize)(int32_t surface, int32_t* width, int32_t* height) = nullptr;
  // Uploads width x height x 4 bytes as the surface's pixels (`size` holds at least that).
  void (*writeSurface)(int32_t surface, const uint8_t* pixels, size_t size) = nullptr;
};
BufferRenderHooks& Buffer_RenderHooks();

// The 40 buffer_* built-ins in registration order.
const BuiltinListEntry* Function_BufferList(int32_t* count);
// Registers them through the built-in registry.
void Function_Buffer_Register();
// The routine of the list entry of that name, or null (tests).
BuiltinRoutine Buffer_FindRoutine(const char* name);
