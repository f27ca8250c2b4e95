// Script vertex buffers: the buffer table, the validating and fast element writers, freezing,
// submitting to the primitive batch, and the seams the buffer built-ins copy through.
#include "render/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "core/console.h"
#include "data/buffer_table.h"
#include "host/os_builtins.h"
#include "render/display.h"
#include "render/native_texture.h"
#include "render/vertex_builder.h"
#include "render/vertex_format.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

using Args = RValue*;

// The table scripts index; a null slot is free and reused first.
std::vector<std::unique_ptr<CVertexBuffer>> g_buffers;

constexpr uint64_t kDefaultCapacity = 32768;
constexpr uint64_t kMinimumCapacity = 256;
constexpr uint64_t kMaxBytes = BUFFER_MAX_SIZE;

// A block of `bytes` uninitialised bytes, or null when it cannot be had. Only written bytes
// are ever read back (copies and submits stop at the written length).
std::unique_ptr<uint8_t[]> NewBlock(uint64_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<uint64_t>(bytes, 1)]);
}

void FreeGPU(CVertexBuffer* vb) {
  if (vb->gpu == nullptr) return;
  if (gpu::Device* d = Display_Device()) d->Release(&vb->gpu->buffer);
  delete vb->gpu;
  vb->gpu = nullptr;
}

// Makes room for `need` more bytes after the written length: the capacity grows by half itself
// plus a vertex (at least to what is needed), never past the largest buffer. False after
// raising when it cannot.
bool Reserve(CVertexBuffer* vb, uint64_t need) {
  if (vb->length + need <= vb->capacity) return true;
  uint64_t capacity = std::max(vb->capacity + vb->capacity / 2 + vb->stride, vb->length + need);
  capacity = std::min(capacity, kMaxBytes);
  std::unique_ptr<uint8_t[]> block;
  if (vb->length + need <= capacity) block = NewBlock(capacity);
  if (!block) {
    Error_Runtime("VERTEX BUILDER: vertex buffer is full");
    return false;
  }
  if (vb->length > 0) memcpy(block.get(), vb->data.get(), vb->length);
  vb->data = std::move(block);
  vb->capacity = capacity;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Element writers
// ---------------------------------------------------------------------------------------------

// What a writer writes: its name, argument count, usage (0: any) and element type.
struct Writer {
  const char* name;
  int32_t argc;
  int32_t usage;
  int32_t type;
};

constexpr Writer kPosition{"vertex_position", 3, kUsagePosition, kVertexFloat2};
constexpr Writer kPosition3D{"vertex_position_3d", 4, kUsagePosition, kVertexFloat3};
constexpr Writer kColour{"vertex_colour", 3, kUsageColour, kVertexColour};
constexpr Writer kColor{"vertex_color", 3, kUsageColour, kVertexColour};
constexpr Writer kArgb{"vertex_argb", 2, kUsageColour, kVertexColour};
constexpr Writer kTexcoord{"vertex_texcoord", 3, kUsageTexcoord, kVertexFloat2};
constexpr Writer kNormal{"vertex_normal", 4, kUsageNormal, kVertexFloat3};
constexpr Writer kFloat1{"vertex_float1", 2, 0, kVertexFloat1};
constexpr Writer kFloat2{"vertex_float2", 3, 0, kVertexFloat2};
constexpr Writer kFloat3{"vertex_float3", 4, 0, kVertexFloat3};
constexpr Writer kFloat4{"vertex_float4", 5, 0, kVertexFloat4};
constexpr Writer kUbyte4{"vertex_ubyte4", 5, 0, kVertexUbyte4};

// The value a writer stores, as the bytes of the element (at most 16).
struct Value {
  uint8_t bytes[16];
  uint32_t size = 0;
};

uint32_t ColourWithAlpha(const RValue* a) {
  const double alpha = std::clamp(Arg_GetReal(a, 2) * 255.0, 0.0, 255.0);
  return (Arg_GetUInt32(a, 1) & 0xFFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

Value ValueOf(const Writer& w, const RValue* a) {
  Value v;
  auto floats = [&](int n) {
    float f[4];
    for (int i = 0; i < n; ++i) f[i] = Arg_GetFloat(a, 1 + i);
    memcpy(v.bytes, f, sizeof(float) * n);
    v.size = 4 * n;
  };
  auto word = [&](uint32_t x) {
    memcpy(v.bytes, &x, 4);
    v.size = 4;
  };
  switch (w.type) {
    case kVertexColour: word(w.argc == 2 ? Arg_GetUInt32(a, 1) : ColourWithAlpha(a)); break;
    case kVertexUbyte4:
      for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<uint8_t>(Arg_GetInt64(a, 1 + i));
      v.size = 4;
      break;
    default: floats(static_cast<int>(VertexElement_Size(w.type) / 4)); break;
  }
  return v;
}

// The buffer a writer's first argument names, after the checks both forms make: the count
// (the arguments must be there to be read), a live unfrozen buffer, and one being written.
CVertexBuffer* WriterTarget(const Writer& w, int32_t argc, const RValue* a) {
  if (argc != w.argc) {
    Error_Runtime("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(a, 0));
  if (vb == nullptr || vb->frozen) {
    Error_Runtime("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  if (vb->writingFormat == -1) {
    Error_Runtime("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  return vb;
}

// The validating form: the element is the first of the format with the writer's usage and type
// not yet written in this vertex.
template <const Writer& W>
void F_WriteChecked(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, 0);
  CVertexBuffer* vb = WriterTarget(W, argc, a);
  if (vb == nullptr) return;
  if (vb->writtenBits == 0 && !Reserve(vb, vb->stride)) return;
  const CVertexFormat* f = VertexFormat_Find(vb->writingFormat);
  if (f == nullptr) {
    Error_Runtime("VERTEX BUILDER: vertex format invalid\n\n");
    return;
  }
  const VertexElement* chosen = nullptr;
  bool matched = false;
  for (const VertexElement& e : f->elements) {
    if (e.type != W.type || (W.usage != 0 && e.usage != W.usage)) continue;
    matched = true;
    if ((vb->writtenBits & e.bit) == 0) {
      chosen = &e;
      break;
    }
  }
  if (chosen == nullptr) {
    Error_Runtime(matched ? "VERTEX BUILDER: element already written, must write the whole vertex "
                            "first\n\n"
                          : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return;
  }
  if (W.usage != 0) {
    for (const VertexElement& e : f->elements) {
      if (e.bit >= chosen->bit) break;
      if ((vb->writtenBits & e.bit) == 0)
        DebugConsole->Print(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same "
            "order as format declaration\n",
            W.name);
    }
  }
  vb->writtenBits |= chosen->bit;
  const Value v = ValueOf(W, a);
  memcpy(vb->data.get() + vb->length + chosen->offset, v.bytes, v.size);
  if (vb->writtenBits == f->bits) {
    vb->writtenBits = 0;
    ++vb->vertexCount;
    vb->length += vb->stride;
  }
}

// The fast form: the value goes at the written length whatever the format says. The room
// checked is a whole vertex or the value, whichever is larger, so a value wider than the
// format's vertex still lands inside the data.
template <const Writer& W>
void F_WriteFast(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, 0);
  CVertexBuffer* vb = WriterTarget(W, argc, a);
  if (vb == nullptr) return;
  const Value v = ValueOf(W, a);
  if (!Reserve(vb, std::max(vb->stride, v.size))) return;
  memcpy(vb->data.get() + vb->length, v.bytes, v.size);
  vb->length += v.size;
  if (++vb->elementCounter == vb->elementsPerVertex) {
    vb->elementCounter = 0;
    ++vb->vertexCount;
  }
}

// ---------------------------------------------------------------------------------------------
// Buffer built-ins
// ---------------------------------------------------------------------------------------------

void F_CreateBuffer(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (argc != 0) {
    Error_Runtime("vertex_create_buffer: Illegal argument count");
    return;
  }
  RValue_SetReal(r, VertexBuffer_Create(kDefaultCapacity));
}

void F_CreateBufferExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("vertex_create_buffer_ext: Illegal argument count");
    return;
  }
  const int64_t size = Arg_GetInt64(a, 0);
  const int32_t index =
      size > static_cast<int64_t>(kMaxBytes)
          ? -1
          : VertexBuffer_Create(std::max<uint64_t>(kMinimumCapacity, std::max<int64_t>(size, 0)));
  if (index < 0) {
    Error_Runtime("vertex_create_buffer_ext: could not create vertex buffer");
    return;
  }
  RValue_SetReal(r, index);
}

// Both creations from a byte buffer: `offset` and `count` < 0 take the whole buffer.
void CreateFromBuffer(const char* name, RValue& r, int32_t argc, int32_t want, Args a) {
  RValue_SetReal(r, -1);
  if (argc != want) {
    Error_Runtime("%s: Illegal argument count", name);
    return;
  }
  const IBuffer* source = Buffer_Get(Arg_GetInt32(a, 0));
  if (source == nullptr) {
    Error_Runtime("%s: specified buffer doesn't exists", name);
    return;
  }
  const int32_t formatId = Arg_GetInt32(a, 1);
  const CVertexFormat* f = VertexFormat_Find(formatId);
  if (f == nullptr) {
    Error_Runtime("%s: specified vertex format doesn't exist", name);
    return;
  }
  const bool ext = want == 4;
  const int64_t count = f->stride == 0 ? 0
                        : ext         ? Arg_GetInt64(a, 3)
                                      : source->size / f->stride;
  const int64_t bytes = ext ? count * f->stride : source->size;
  int32_t index = -1;
  if (count > 0 && bytes <= static_cast<int64_t>(kMaxBytes) && count <= INT32_MAX)
    index = VertexBuffer_Create(std::max<uint64_t>(kMinimumCapacity, bytes));
  CVertexBuffer* vb = VertexBuffer_Get(index);
  if (vb == nullptr) {
    Error_Runtime("%s: could not create vertex buffer", name);
    return;
  }
  // Bytes the source cannot give (a clipped range) stay zero, so every byte is defined.
  memset(vb->data.get(), 0, vb->capacity);
  if (source->size > 0) {
    IBuffer_CopyToMemory(vb->data.get(), static_cast<int32_t>(bytes), source->data, source->size,
                         ext ? Arg_GetInt32(a, 2) : 0, static_cast<int32_t>(bytes), 0, false,
                         source->kind == BUFFER_WRAP);
  }
  vb->length = static_cast<uint64_t>(bytes);
  vb->vertexCount = count;
  vb->finishedFormat = formatId;
  vb->stride = f->stride;
  RValue_SetReal(r, index);
}

void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  CreateFromBuffer("vertex_create_buffer_from_buffer", r, argc, 2, a);
}

void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  CreateFromBuffer("vertex_create_buffer_from_buffer_ext", r, argc, 4, a);
}

void F_DeleteBuffer(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("vertex_delete_buffer: Illegal argument count");
    return;
  }
  if (!VertexBuffer_Delete(Arg_GetInt32(a, 0)))
    Error_Runtime("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_Begin(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 2) {
    Error_Runtime("vertex_begin: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(a, 0));
  const int32_t formatId = Arg_GetInt32(a, 1);
  const CVertexFormat* f = VertexFormat_Find(formatId);
  if (f == nullptr) {
    Error_Runtime("Illegal vertex format specified");
    return;
  }
  if (vb == nullptr || vb->frozen) {
    Error_Runtime("Illegal vertex buffer specified");
    return;
  }
  vb->length = 0;
  vb->elementCounter = 0;
  vb->writtenBits = 0;
  vb->vertexCount = 0;
  vb->writingFormat = formatId;
  vb->stride = f->stride;
  vb->elementsPerVertex = static_cast<uint32_t>(f->elements.size());
}

void F_End(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  CVertexBuffer* vb = argc == 1 ? VertexBuffer_Get(Arg_GetInt32(a, 0)) : nullptr;
  if (vb == nullptr || vb->frozen) {
    Error_Runtime("Illegal vertex buffer specified.");
    return;
  }
  if (vb->writtenBits != 0 || vb->elementCounter != 0) {
    Error_Runtime("Must finish writing vertex before end.");
    return;
  }
  vb->finishedFormat = vb->writingFormat;
  vb->writingFormat = -1;
}

void F_Freeze(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("vertex_freeze: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(a, 0));
  if (vb == nullptr || vb->frozen) {
    Error_Runtime("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (vb->writingFormat != -1) {
    Error_Runtime("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuffer_Freeze(vb);
}

void F_Submit(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 3) {
    Error_Runtime("vertex_submit: Illegal argument count");
    return;
  }
  CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(a, 0));
  if (vb == nullptr) {
    Error_Runtime("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  if (vb->finishedFormat == -1) {
    Error_Runtime("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int32_t type = Arg_GetInt32(a, 1);
  if (type < kPrPointList || type > kPrTriangleFan || (vb->frozen && type == kPrTriangleFan)) {
    Error_Runtime("vertex_submit: Primitive type error.");
    return;
  }
  // An invented or dead handle names no texture.
  const TextureArgument t = Texture_ResolveArgument(a[2]);
  const int32_t texture = t.entry != nullptr ? TextureEntry_Texture(t.entry) : t.texture;
  VertexBuffer_Submit(vb, type, Texture_GetNativeTexture(texture));
}

void F_GetNumber(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc != 1) {
    Error_Runtime("vertex_get_number: Illegal argument count");
    return;
  }
  const CVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(a, 0));
  if (vb == nullptr) {
    Error_Runtime("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  RValue_SetReal(r, static_cast<double>(vb->vertexCount));
}

void F_GetBufferSize(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  const CVertexBuffer* vb = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(a, 0)) : nullptr;
  if (vb == nullptr) {
    Error_Runtime("Vertex Buffer index is out of range");
    return;
  }
  RValue_SetReal(r, static_cast<double>(vb->capacity));
}

// The writers, submit and freeze in their validating and fast forms, by name.
struct Forms {
  const char* name;
  BuiltinRoutine checked;
  BuiltinRoutine fast;
};
const Forms kForms[] = {
    {"vertex_position", F_WriteChecked<kPosition>, F_WriteFast<kPosition>},
    {"vertex_position_3d", F_WriteChecked<kPosition3D>, F_WriteFast<kPosition3D>},
    {"vertex_colour", F_WriteChecked<kColour>, F_WriteFast<kColour>},
    {"vertex_color", F_WriteChecked<kColor>, F_WriteFast<kColor>},
    {"vertex_argb", F_WriteChecked<kArgb>, F_WriteFast<kArgb>},
    {"vertex_texcoord", F_WriteChecked<kTexcoord>, F_WriteFast<kTexcoord>},
    {"vertex_normal", F_WriteChecked<kNormal>, F_WriteFast<kNormal>},
    {"vertex_float1", F_WriteChecked<kFloat1>, F_WriteFast<kFloat1>},
    {"vertex_float2", F_WriteChecked<kFloat2>, F_WriteFast<kFloat2>},
    {"vertex_float3", F_WriteChecked<kFloat3>, F_WriteFast<kFloat3>},
    {"vertex_float4", F_WriteChecked<kFloat4>, F_WriteFast<kFloat4>},
    {"vertex_ubyte4", F_WriteChecked<kUbyte4>, F_WriteFast<kUbyte4>},
    // Submit and freeze check once per call, not per element: both forms keep the checks.
    {"vertex_submit", F_Submit, F_Submit},
    {"vertex_freeze", F_Freeze, F_Freeze},
};

const BuiltinListEntry kRows[] = {
    {"vertex_create_buffer", F_CreateBuffer, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4},
    {"vertex_delete_buffer", F_DeleteBuffer, 1},
    {"vertex_begin", F_Begin, 2},
    {"vertex_end", F_End, 1},
    {"vertex_position", F_WriteChecked<kPosition>, 3},
    {"vertex_position_3d", F_WriteChecked<kPosition3D>, 4},
    {"vertex_colour", F_WriteChecked<kColour>, 3},
    {"vertex_color", F_WriteChecked<kColor>, 3},
    {"vertex_argb", F_WriteChecked<kArgb>, 2},
    {"vertex_texcoord", F_WriteChecked<kTexcoord>, 3},
    {"vertex_normal", F_WriteChecked<kNormal>, 4},
    {"vertex_float1", F_WriteChecked<kFloat1>, 2},
    {"vertex_float2", F_WriteChecked<kFloat2>, 3},
    {"vertex_float3", F_WriteChecked<kFloat3>, 4},
    {"vertex_float4", F_WriteChecked<kFloat4>, 5},
    {"vertex_ubyte4", F_WriteChecked<kUbyte4>, 5},
    {"vertex_freeze", F_Freeze, 1},
    {"vertex_submit", F_Submit, 3},
    {"vertex_get_number", F_GetNumber, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, 1},
};

// The buffer built-ins' seams.
bool Exists(int32_t index) {
  return VertexBuffer_Get(index) != nullptr;
}

bool Describe(int32_t index, VertexBufferView* out) {
  const CVertexBuffer* vb = VertexBuffer_Get(index);
  if (vb == nullptr) return false;
  const CVertexFormat* f = VertexFormat_Find(vb->finishedFormat);
  out->data = vb->data.get();
  out->frozen = vb->frozen;
  out->vertexCount = vb->vertexCount;
  out->formatId = vb->finishedFormat;
  out->formatExists = f != nullptr;
  out->stride = f != nullptr ? f->stride : 0;
  out->length = vb->frozen ? 0 : vb->length;
  return true;
}

// Whole primitives of a list type (0: a strip or fan, which cannot be split).
int32_t PrimitiveSize(int32_t type) {
  switch (type) {
    case kPrPointList: return 1;
    case kPrLineList: return 2;
    case kPrTriangleList: return 3;
    default: return 0;
  }
}

}  // namespace

CVertexBuffer* VertexBuffer_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_buffers.size()) return nullptr;
  return g_buffers[static_cast<size_t>(index)].get();
}

int32_t VertexBuffer_Create(uint64_t capacity) {
  auto vb = std::make_unique<CVertexBuffer>();
  vb->data = NewBlock(capacity);
  if (!vb->data) return -1;
  vb->capacity = capacity;
  auto free = std::find(g_buffers.begin(), g_buffers.end(), nullptr);
  if (free == g_buffers.end()) {
    const size_t old = g_buffers.size();
    if (old >= INT32_MAX / 2) return -1;
    g_buffers.resize(old == 0 ? 32 : old * 2);
    free = g_buffers.begin() + static_cast<std::ptrdiff_t>(old);
  }
  *free = std::move(vb);
  return static_cast<int32_t>(free - g_buffers.begin());
}

bool VertexBuffer_Delete(int32_t index) {
  CVertexBuffer* vb = VertexBuffer_Get(index);
  if (vb == nullptr) return false;
  FreeGPU(vb);
  g_buffers[static_cast<size_t>(index)].reset();
  return true;
}

void VertexBuffer_DeleteAll() {
  for (auto& vb : g_buffers)
    if (vb) FreeGPU(vb.get());
  g_buffers.clear();
}

void VertexBuffer_ReleaseAllGPU() {
  for (auto& vb : g_buffers)
    if (vb) FreeGPU(vb.get());
}

bool VertexBuffer_Freeze(CVertexBuffer* vb) {
  const CVertexFormat* f = VertexFormat_Find(vb->finishedFormat);
  gpu::Device* d = Display_Device();
  if (f == nullptr || f->stride == 0 || vb->vertexCount <= 0 || d == nullptr) {
    DebugConsole->Print("vertex_freeze: nothing to freeze, the buffer stays as it is\n");
    return false;
  }
  const uint64_t bytes = std::min<uint64_t>(uint64_t{f->stride} * vb->vertexCount, vb->length);
  if (bytes < f->stride) {
    DebugConsole->Print("vertex_freeze: nothing to freeze, the buffer stays as it is\n");
    return false;
  }
  auto* record = new GPUVertexBuffer;
  VertexBuilder_NewBuffer(record, vb->finishedFormat,
                          static_cast<int32_t>(bytes / f->stride), 0);
  if (!record->buffer) {
    delete record;
    DebugConsole->Print("vertex_freeze: the GPU buffer could not be made, the buffer stays as it is\n");
    return false;
  }
  d->UpdateBuffer(record->buffer, vb->data.get(), std::min<uint32_t>(record->size, bytes));
  vb->gpu = record;
  vb->frozen = true;
  vb->data.reset();
  return true;
}

void VertexBuffer_Submit(CVertexBuffer* vb, int32_t type, CNativeTexture* texture) {
  const CVertexFormat* f = VertexFormat_Find(vb->finishedFormat);
  if (f == nullptr) {
    Error_Runtime("vertex_submit: vertex format invalid");
    return;
  }
  if (f->stride == 0) return;
  const int64_t count =
      std::min<int64_t>(vb->vertexCount, static_cast<int64_t>(vb->length / f->stride));
  if (vb->frozen) {
    if (vb->gpu == nullptr || !vb->gpu->buffer || count <= 0) return;
    VertexBuilder_DrawBuffer(type, static_cast<int32_t>(count), 0, f->id, texture, vb->gpu);
    return;
  }
  if (!VertexBuilder_UserShaderActive() && !VertexFormat_HasPosColour(f)) {
    Error_Runtime(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
        "you need position and colour)");
    return;
  }
  if (count <= 0) return;
  const uint8_t* src = vb->data.get();
  const uint64_t stride = f->stride;
  const int64_t piece = VertexBuffer_PieceSize(type, f->stride, count);
  if (piece <= 0) {
    DebugConsole->Print("vertex_submit: %lld vertices are too many for a strip or fan, not drawn\n",
                        static_cast<long long>(count));
    return;
  }
  for (int64_t done = 0; done < count; done += piece) {
    const int64_t n = std::min(piece, count - done);
    void* at = VertexBuilder_AllocVerts(type, texture, f->id, static_cast<int32_t>(n));
    memcpy(at, src + done * stride, stride * n);
  }
}

int64_t VertexBuffer_PieceSize(int32_t type, uint32_t stride, int64_t count) {
  if (stride == 0 || count <= 0) return 0;
  if (uint64_t{stride} * count < VertexBuilder_MaxBufferBytes() && count < VertexBuilder_MaxVerts())
    return count;
  const int32_t whole = PrimitiveSize(type);
  if (whole == 0) return 0;
  int64_t piece = std::min<int64_t>(VertexBuilder_MaxBufferBytes() / stride, VertexBuilder_MaxVerts());
  return piece - piece % whole;
}

void VertexBuffer_RegisterBuiltins() {
  Function_RegisterTable(kRows);
  // The rows come in validating; a game already in release mode gets the fast ones.
  if (Runtime_ReleaseMode()) VertexBuffer_SelectForms(false);
}

void VertexBuffer_SelectForms(bool validating) {
  for (const Forms& f : kForms) Function_Replace(f.name, validating ? f.checked : f.fast);
}

void VertexBuffer_InstallDeviceHooks() {
  // A frozen buffer's data lives only on the device: when the device goes, its copy goes too,
  // and the buffer draws nothing rather than naming an object of the device before.
  static bool installed = false;
  if (installed) return;
  installed = true;
  DeviceObjectHooks hooks;
  hooks.release = VertexBuffer_ReleaseAllGPU;
  Display_AddDeviceObjects(hooks);
}

void VertexBuffer_InstallBufferHooks() {
  BufferRenderHooks& hooks = Buffer_RenderHooks();
  hooks.vertexBufferExists = Exists;
  hooks.describeVertexBuffer = Describe;
}
