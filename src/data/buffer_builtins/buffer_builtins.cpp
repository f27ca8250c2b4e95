// The buffer_* built-ins: argument checks and error texts over the buffer table, file names
// resolved through the file layer's sandbox.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory.h"
#include "data/async_save_load.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/files.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

// A new grow buffer that `fill` fills; its index, or -1 with the buffer deleted again when
// it cannot be made or fill answers false.
template <typename Fill>
int32_t NewFilledBuffer(Fill&& fill) {
  const int32_t index = Buffer_Create(0, BUFFER_GROW, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return -1;
  if (!fill(buffer)) {
    Buffer_Delete(index);
    return -1;
  }
  return index;
}

// The buffer a built-in's index argument names; null after "Illegal Buffer Index %d".
IBuffer* BufferArg(const RValue* args, int index) {
  const int32_t n = Arg_GetInt32(args, index);
  IBuffer* buffer = Buffer_Get(n);
  if (buffer == nullptr) Error_Runtime("Illegal Buffer Index %d", n);
  return buffer;
}

// The index an argument of buffer_exists and its twins names: reals, strings, int32, int64
// and bools convert; anything else (and a text that is no number) names nothing.
IBuffer* LooseBufferArg(const RValue& arg) {
  int64_t n = -1;
  switch (arg.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const double d = arg.real;
      if (!(d > -2147483649.0 && d < 2147483648.0)) return nullptr;
      n = int64_t(d);
      break;
    }
    case VALUE_INT32:
      n = arg.v32;
      break;
    case VALUE_INT64:
      n = arg.v64;
      break;
    case VALUE_STRING: {
      ErrorSuppressScope quiet;
      Error_ClearOccurred();
      n = RValue_ToInt32(arg);
      if (Error_Occurred()) {
        Error_ClearOccurred();
        return nullptr;
      }
      break;
    }
    default:
      return nullptr;
  }
  if (n < 0 || n > INT32_MAX) return nullptr;
  return Buffer_Get(int32_t(n));
}

// Full path of a name to read: the save area when the file is there, else the game folder.
// Empty when the sandbox refuses the name.
std::string ResolveForReading(const char* name) {
  if (name == nullptr || std::strncmp(name, "http://", 7) == 0 ||
      std::strncmp(name, "https://", 8) == 0) {
    return std::string();
  }
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (!path.empty() && LoadSave_FileOpens(path)) return path;
  LoadSave_ResolveBundlePath(path, name);
  return path;
}

// Writes a range of a buffer as a whole file in the save area (folders made on the way).
bool SaveRange(IBuffer* buffer, const char* name, int32_t offset, int32_t size) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (path.empty()) return false;
  File_CreateDirectoriesForPath(path);
  return buffer->Save(path.c_str(), offset, size);
}

bool LoadRange(IBuffer* buffer, const char* name, int32_t srcOffset, int32_t srcSize,
               int32_t destOffset) {
  const std::string path = ResolveForReading(name);
  if (path.empty()) return false;
  return buffer->Load(path.c_str(), srcOffset, srcSize, destOffset);
}

// ---------------------------------------------------------------------------
// Creation, deletion, typed access

void F_BufferCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t kind = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (size < 0) {
    Error_Runtime("buffer_create: Illegal size %d", size);
    return;
  }
  if (alignment <= 0 || alignment > 1024) {
    Error_Runtime("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  RValue_SetReal(result, Buffer_Create(size, kind, alignment));
}

void F_BufferDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return;
  if (buffer->inFlight > 0) {
    Error_Runtime("Cannot delete buffer, it's in use by %d others", buffer->inFlight);
    return;
  }
  Buffer_Delete(index);
}

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int type = Arg_GetInt32(args, 1);
  RValue_SetReal(result, buffer->WriteTyped(type, args[2]));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int type = Arg_GetInt32(args, 1);
  RValue value;
  const int status = buffer->ReadTyped(type, value);
  if (status != 0 && value.Kind() == VALUE_REAL && value.real == -3.0) {
    RValue_SetReal(result, 0.0);
    Error_Runtime("Attempting to read from outside the buffer, returning 0");
    return;
  }
  result = value;
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int type = Arg_GetInt32(args, 2);
  buffer->Poke(offset, type, args[3]);
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  result.Free();
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int type = Arg_GetInt32(args, 2);
  buffer->Peek(offset, type, result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int base = Arg_GetInt32(args, 1);
  const int offset = Arg_GetInt32(args, 2);
  RValue_SetReal(result, buffer->Seek(base, offset));
}

// ---------------------------------------------------------------------------
// Files

void F_BufferSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  SaveRange(buffer, Arg_GetString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  SaveRange(buffer, name, offset, size);
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* name = Arg_GetString(args, 0);
  const int32_t index = NewFilledBuffer([name](IBuffer* buffer) {
    if (LoadRange(buffer, name, 0, -1, 0)) return true;
    DebugConsole->Print("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
    return false;
  });
  RValue_SetReal(result, index);
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  LoadRange(buffer, name, 0, -1, offset);
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t srcOffset = Arg_GetInt32(args, 2);
  const int32_t srcSize = Arg_GetInt32(args, 3);
  const int32_t destOffset = Arg_GetInt32(args, 4);
  LoadRange(buffer, name, srcOffset, srcSize, destOffset);
}

// ---------------------------------------------------------------------------
// Queries and whole-buffer operations

void F_BufferCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  const int32_t src = Arg_GetInt32(args, 0);
  const int32_t srcOffset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  const int32_t dst = Arg_GetInt32(args, 3);
  const int32_t dstOffset = Arg_GetInt32(args, 4);
  IBuffer* source = Buffer_Get(src);
  if (source == nullptr) {
    Error_Runtime("Illegal Source Buffer Index %d", src);
    return;
  }
  IBuffer* dest = Buffer_Get(dst);
  if (dest == nullptr) {
    Error_Runtime("Illegal Destination Buffer Index %d", dst);
    return;
  }
  if (source == dest) {
    Error_Runtime("Source and Destination buffers can't be the same");
    return;
  }
  source->CopyTo(srcOffset, size, dest, dstOffset);
}

void F_BufferExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetBool(result, LooseBufferArg(args[0]) != nullptr);
}

void F_BufferGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = LooseBufferArg(args[0]);
  RValue_SetReal(result, buffer != nullptr ? buffer->kind : -1);
}

void F_BufferGetAlignment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = LooseBufferArg(args[0]);
  RValue_SetReal(result, buffer != nullptr ? buffer->alignment : -1);
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int type = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 4);
  buffer->Fill(offset, size, type, args[3], -1, true);
}

void F_BufferGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) RValue_SetReal(result, buffer->size);
}

void F_BufferTell(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) RValue_SetReal(result, buffer->position);
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  buffer->Resize(Arg_GetInt32(args, 1));
}

// The digest built-ins share one shape: (buffer, offset, size) into a result.
template <void (IBuffer::*Op)(RValue&, int32_t, int32_t)>
void F_BufferRangeOp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  (buffer->*Op)(result, offset, size);
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* text = Arg_GetString(args, 0);
  const int32_t index =
      NewFilledBuffer([text](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); });
  RValue_SetReal(result, index);
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  buffer->Base64Decode(text, offset, -1);
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Buffer_TypeSize(Arg_GetInt32(args, 0)));
}

// The address goes to scripts as a pointer value (for native extensions), never as a number.
void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  result.Free();
  result.kind = VALUE_PTR;
  result.ptr = buffer->data;
}

bool SurfaceExists(int32_t surface) {
  const BufferRenderHooks& hooks = Buffer_RenderHooks();
  return hooks.surfaceExists != nullptr && hooks.surfaceExists(surface);
}

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  if (!SurfaceExists(surface)) {
    Error_Runtime("surface does not exist %d", surface);
    return;
  }
  buffer->Seek(BUFFER_SEEK_START, offset);
  buffer->GetSurface(surface);
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  if (!SurfaceExists(surface)) {
    Error_Runtime("surface does not exist %d", surface);
    return;
  }
  buffer->SetSurface(surface, offset);
}

// Vertex buffers arrive with the rendering layer; until it installs its seams none exists, so
// these built-ins stop at their first check.
bool VertexBufferExists(int32_t vb) {
  const BufferRenderHooks& hooks = Buffer_RenderHooks();
  return hooks.vertexBufferExists != nullptr && hooks.vertexBufferExists(vb);
}

// The view of an existing vertex buffer; false when it does not exist.
bool DescribeVertexBuffer(int32_t vb, VertexBufferView* out) {
  const BufferRenderHooks& hooks = Buffer_RenderHooks();
  return VertexBufferExists(vb) && hooks.describeVertexBuffer != nullptr &&
         hooks.describeVertexBuffer(vb, out);
}

// The bytes of vertices [start, start + count) that were really written: a buffer written by
// the fast writers may hold fewer bytes than its count times the stride.
int64_t WrittenBytes(const VertexBufferView& v, int64_t start, int64_t count) {
  const int64_t from = start * v.stride;
  const int64_t want = count * v.stride;
  const int64_t have = static_cast<int64_t>(std::min<uint64_t>(v.length, BUFFER_MAX_SIZE)) - from;
  return std::max<int64_t>(0, std::min(want, have));
}

// Checks 1-4 of both creations; false after raising the failing check's text under `name`.
bool CheckVertexSource(const char* name, int32_t vb, int32_t alignment, VertexBufferView* v) {
  if (!DescribeVertexBuffer(vb, v)) {
    Error_Runtime("%s: Specified vertex buffer doesn't exist.", name);
    return false;
  }
  if (v->frozen) {
    Error_Runtime("%s: Can't create buffer from frozen vertex buffer.", name);
    return false;
  }
  if (v->vertexCount <= 0 || v->formatId == -1) {
    Error_Runtime("%s: Can't create buffer from empty vertex buffer.", name);
    return false;
  }
  if (alignment < 1 || alignment > 1024) {
    Error_Runtime("%s: Illegal alignment size", name);
    return false;
  }
  return true;
}

// A new buffer of `count` vertices from `start` of the view; its index or -1 (raised).
int32_t CreateFromVertices(const VertexBufferView& v, int64_t start, int64_t count, int32_t kind,
                           int32_t alignment) {
  const int64_t size = count * v.stride;
  const int32_t index =
      size <= BUFFER_MAX_SIZE ? Buffer_Create(static_cast<int32_t>(size), kind, alignment) : -1;
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_Runtime("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return -1;
  }
  const int64_t bytes = WrittenBytes(v, start, count);
  if (bytes > 0)
    IBuffer_CopyMemory(buffer, v.data + start * v.stride, static_cast<int32_t>(bytes), 0,
                       static_cast<int32_t>(bytes), 0, false, false, false);
  return index;
}

void F_BufferCreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int32_t argc,
                                    RValue* args) {
  RValue_SetReal(result, -1.0);
  if (argc < 3) {
    Error_Runtime("buffer_create_from_vertex_buffer: Illegal argument count");
    return;
  }
  VertexBufferView v;
  const char* name = "buffer_create_from_vertex_buffer";
  if (!CheckVertexSource(name, Arg_GetInt32(args, 0), Arg_GetInt32(args, 2), &v)) return;
  if (!v.formatExists) {
    Error_Runtime("%s: vertex format is invalid.", name);
    return;
  }
  RValue_SetReal(result, CreateFromVertices(v, 0, v.vertexCount, Arg_GetInt32(args, 1),
                                            Arg_GetInt32(args, 2)));
}

// Checks of the count and start shared by the _ext creation and the copy; n is clipped.
bool CheckVertexRange(const char* name, const VertexBufferView& v, int64_t start, int64_t* n) {
  if (*n <= 0) {
    Error_Runtime("%s: Specified number of verts invalid.", name);
    return false;
  }
  if (start < 0 || start >= v.vertexCount) {
    Error_Runtime("%s: Specified start vertex out of range.", name);
    return false;
  }
  *n = std::min(*n, v.vertexCount - start);
  if (!v.formatExists) {
    Error_Runtime("%s: vertex format is invalid.", name);
    return false;
  }
  return true;
}

void F_BufferCreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int32_t argc,
                                       RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* name = "buffer_create_from_vertex_buffer_ext";
  if (argc < 5) {
    Error_Runtime("%s: Illegal argument count", name);
    return;
  }
  VertexBufferView v;
  if (!CheckVertexSource(name, Arg_GetInt32(args, 0), Arg_GetInt32(args, 2), &v)) return;
  const int64_t start = Arg_GetInt32(args, 3);
  int64_t n = Arg_GetInt32(args, 4);
  if (!CheckVertexRange(name, v, start, &n)) return;
  RValue_SetReal(result,
                 CreateFromVertices(v, start, n, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

void F_BufferCopyFromVertexBuffer(RValue& result, CInstance*, CInstance*, int32_t argc,
                                  RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* name = "buffer_copy_from_vertex_buffer";
  if (argc < 5) {
    Error_Runtime("%s: Illegal argument count", name);
    return;
  }
  VertexBufferView v;
  if (!DescribeVertexBuffer(Arg_GetInt32(args, 0), &v)) {
    Error_Runtime("%s: Illegal Vertex Buffer Index", name);
    return;
  }
  if (v.frozen) {
    Error_Runtime("%s: Can't copy from frozen vertex buffer.", name);
    return;
  }
  if (v.vertexCount <= 0 || v.formatId == -1) {
    Error_Runtime("%s: Can't copy from empty vertex buffer.", name);
    return;
  }
  const int64_t start = Arg_GetInt32(args, 1);
  int64_t n = Arg_GetInt32(args, 2);
  if (!CheckVertexRange(name, v, start, &n)) return;
  IBuffer* dest = Buffer_Get(Arg_GetInt32(args, 3));
  if (dest == nullptr) {
    Error_Runtime("%s: Illegal Destination Buffer Index", name);
    return;
  }
  const int64_t bytes = WrittenBytes(v, start, n);
  if (bytes <= 0) return;
  IBuffer_CopyMemory(dest, v.data + start * v.stride, static_cast<int32_t>(bytes), 0,
                     static_cast<int32_t>(bytes), Arg_GetInt32(args, 4),
                     dest->kind == BUFFER_GROW || dest->size == 0, dest->kind == BUFFER_WRAP,
                     false);
}

// ---------------------------------------------------------------------------
// zlib

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (buffer == nullptr) {
    Error_Runtime("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  int32_t length = 0;
  uint8_t* block = buffer->Compress(offset, size, &length);
  if (block == nullptr || length == 0) {
    MemoryManager_Free(block);
    return;
  }
  RValue_SetReal(result,
                 Buffer_CreateFromData(block, length, true, buffer->kind, buffer->alignment));
}

// The output is bounded by Buffer_GetDecompressLimit: a few bytes of stream can claim any size.
void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (buffer == nullptr) {
    Error_Runtime("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  int32_t length = 0;
  uint8_t* block = buffer->Decompress(&length);
  if (block == nullptr || length == 0) {
    MemoryManager_Free(block);
    return;
  }
  RValue_SetReal(result,
                 Buffer_CreateFromData(block, length, true, buffer->kind, buffer->alignment));
}

const BuiltinListEntry kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferRangeOp<&IBuffer::MD5>, 3},
    {"buffer_sha1", F_BufferRangeOp<&IBuffer::SHA1>, 3},
    {"buffer_crc32", F_BufferRangeOp<&IBuffer::CRC32>, 3},
    {"buffer_base64_encode", F_BufferRangeOp<&IBuffer::Base64Encode>, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

}  // namespace

const BuiltinListEntry* Function_BufferList(int32_t* count) {
  *count = int32_t(sizeof kBufferBuiltins / sizeof kBufferBuiltins[0]);
  return kBufferBuiltins;
}

void Function_Buffer_Register() {
  Function_RegisterTable(kBufferBuiltins);
}

BuiltinRoutine Buffer_FindRoutine(const char* name) {
  return Function_FindInTable(kBufferBuiltins, name);
}
