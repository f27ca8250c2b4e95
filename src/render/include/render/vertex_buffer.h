// Vertex buffers scripts fill in their own formats: the buffer table, the element writers in a
// validating and a fast form, freezing into a static GPU buffer, and submitting to the batch.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

struct GPUVertexBuffer;

// Invariants: length <= capacity, the size of data, while not frozen; frozen buffers hold no data
// and have a GPU copy; writingFormat != -1 only between vertex_begin and vertex_end; stride and
// elementsPerVertex are those of writingFormat taken at vertex_begin, so a deleted format never
// lets a writer run past the data.
struct CVertexBuffer {
  std::unique_ptr<uint8_t[]> data;  // capacity bytes; null once frozen
  uint64_t capacity = 0;          // bytes; kept once frozen (vertex_get_buffer_size)
  uint64_t length = 0;            // bytes written
  uint32_t elementCounter = 0;    // elements of the current vertex (fast writers)
  uint32_t elementsPerVertex = 0; // of the format begun
  uint32_t writtenBits = 0;       // elements written in the current vertex (validating writers)
  uint32_t stride = 0;            // of the format begun
  int64_t vertexCount = 0;        // whole vertices
  bool frozen = false;
  int32_t writingFormat = -1;     // between vertex_begin and vertex_end, else -1
  int32_t finishedFormat = -1;    // format of the finished contents, -1 none
  GPUVertexBuffer* gpu = nullptr; // the static copy once frozen
};

// The buffer at a script index, or null (out of range or a free slot).
CVertexBuffer* VertexBuffer_Get(int32_t index);
// A new buffer of `capacity` bytes in the lowest free slot; its index.
int32_t VertexBuffer_Create(uint64_t capacity);
// Frees a buffer and its GPU copy and clears its slot; false for a bad index.
bool VertexBuffer_Delete(int32_t index);
// Shut-down: every buffer freed, the table emptied.
void VertexBuffer_DeleteAll();
// Graphics shut-down: the GPU copy of every frozen buffer released.
void VertexBuffer_ReleaseAllGPU();
// Freezes a finished buffer into a static GPU buffer; false (buffer unchanged) when it cannot
// be made.
bool VertexBuffer_Freeze(CVertexBuffer* vb);
// Draws a finished buffer (texture may be null); reports its script errors itself.
void VertexBuffer_Submit(CVertexBuffer* vb, int32_t type, struct CNativeTexture* texture);
// Vertices per batch reservation when submitting `count` vertices: all of them when they fit
// the batch, else whole primitives of a list type, 0 when a strip or fan is too large to draw.
int64_t VertexBuffer_PieceSize(int32_t type, uint32_t stride, int64_t count);

// Registers the vertex buffer built-ins (validating writers), in the current release mode.
void VertexBuffer_RegisterBuiltins();
// Installs the validating (true) or fast (false) writers, submit and freeze under their names.
void VertexBuffer_SelectForms(bool validating);
// Releases frozen buffers' GPU copies with the device's objects (once per process).
void VertexBuffer_InstallDeviceHooks();
// Installs the buffer built-ins' vertex-buffer seams (existence and the description they copy).
void VertexBuffer_InstallBufferHooks();
