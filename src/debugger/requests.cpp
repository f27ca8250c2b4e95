// The debugger's packets: the dispatch of each complete packet, the requests that answer with
// a reply (one command, or a batch of them) and the commands without one. Requests are network
// input: every count, length, index and handle is checked against the packet and the live game
// before it is used; a request that ends early stops with a console line and sends what was
// written; a reply stops growing at 64 MiB, and later entries get their failure value.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "debugger/debug_link.h"
#include "debugger/debug_values.h"
#include "host/main_loop.h"
#include "host/profiler.h"
#include "host/runner.h"
#include "link_internal.h"
#include "net/network.h"
#include "render/display.h"
#include "render/native_texture.h"
#include "render/surface.h"
#include "render/vertex_builder.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "texture/texture.h"
#include "vm/debugger.h"

namespace debugger {
namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kPageBytes = 1024;
// A condition is a small compiled expression; 255 slots of larger ones would hold the game's
// memory hostage.
constexpr uint32_t kMostConditionBytes = 65536;

// Where replies go: the connection, or a test's sink.
void (*g_replySink)(const uint8_t* bytes, int32_t length) = nullptr;

bool OverLimit(const IBuffer* out) { return out->position >= kReplyLimit; }

// A u32 written over the reply at `at` (a count known once its list is complete).
void Poke32(IBuffer* out, int32_t at, uint32_t value) { std::memcpy(out->data + at, &value, 4); }

// Writes one entry; when that took the reply past its limit the entry is written again as its
// failure value instead.
template <typename Write, typename Fail>
void Entry(IBuffer* out, Write write, Fail fail) {
  const int32_t at = out->position;
  if (!OverLimit(out)) {
    write();
    if (out->position <= kReplyLimit) return;
    out->Seek(BUFFER_SEEK_START, at);
  }
  fail();
}

// --- Request bodies (the reply is positioned after its command word) ---------------------------

bool ReadStatus(Request& in, IBuffer* out) {
  const uint32_t echo = in.U32();
  const int32_t flags = in.S32();
  if (!in.ok()) return false;
  Debug_PutU32(out, Debug_IsPaused() ? 1 : 0);
  Debug_PutU32(out, echo);
  WriteFrameRate(out);
  WriteMemoryUse(out);
  if (Debug_Version2()) WriteMessages(out);
  Debug_WriteOutputText(out);
  CProfiler::SetEnabled((flags & 1) != 0);
  // Bit 1 lets frames run without waiting out their period.
  MainLoop_State().timingWait = (flags & 2) == 0;
  CProfiler::WriteToBuffer(out);
  return true;
}

bool ReadInstances(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 4)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = in.S32();
    Debug_PutU32(out, static_cast<uint32_t>(id));
    CInstance* instance = id >= 0 ? Instance_Find(id) : nullptr;
    Entry(
        out,
        [&] {
          if (instance == nullptr) return Debug_PutU32(out, 0);
          Debug_PutU32(out, 1);
          Debug_WriteInstance(out, instance);
        },
        [&] { Debug_PutU32(out, 0); });
  }
  return true;
}

bool ReadObjects(Request& in, IBuffer* out, HandleIndex& handles) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 8)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t handle = in.U64();
    Debug_PutU64(out, handle);
    KZObjectBase* object = handles.Find(handle);
    Entry(
        out,
        [&] {
          if (object == nullptr) return Debug_PutU32(out, 0);
          Debug_PutU32(out, 1);
          Debug_WriteVariablesByName(out, object, true);
        },
        [&] { Debug_PutU32(out, 0); });
  }
  return true;
}

bool ReadState(Request& in, IBuffer* out) {
  const int32_t flags = in.S32();
  if (!in.ok()) return false;
  const bool paused = Debug_IsPaused();
  Debug_PutU32(out, paused ? 1 : 0);
  if (paused) {
    WriteMemoryUse(out);
    Debug_WriteState(out, flags);
  } else {
    Debug_WriteStateReduced(out, flags);
  }
  return true;
}

bool ReadArrays(Request& in, IBuffer* out, HandleIndex& handles) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 12)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t handle = in.U64();
    in.S32();  // unused by the game
    Debug_PutU64(out, handle);
    KZObjectBase* object = handles.Find(handle);
    auto* array = object != nullptr && object->type == OBJECT_ARRAY
                      ? static_cast<RefDynamicArrayOfRValue*>(object)
                      : nullptr;
    const int32_t length = array != nullptr && array->items != nullptr ? array->length : 0;
    Entry(
        out,
        [&] {
          Debug_PutU32(out, static_cast<uint32_t>(length));
          Debug_PutU32(out, 0);
          Debug_PutU32(out, static_cast<uint32_t>(length));
          for (int32_t k = 0; k < length && out->position <= kReplyLimit; ++k)
            Debug_WriteValue(array->items[k], out);
        },
        [&] {
          for (int k = 0; k < 3; ++k) Debug_PutU32(out, 0);
        });
  }
  return true;
}

// "DsMutex" for the debugger's reads and writes of data structures. The Debugger Thread only
// tries it: the main thread may hold it while it waits in a dialog that this thread serves, and
// the entry is answered as missing then.
class DsAccess {
 public:
  DsAccess() {
    if (OnDebuggerThread()) {
      taken_ = g_DsMutex.TryLock(&home_);
    } else {
      home_ = g_DsMutex.LockForScope();
      taken_ = true;
    }
  }
  ~DsAccess() {
    if (taken_) g_DsMutex.UnlockForScope(home_);
  }
  DsAccess(const DsAccess&) = delete;
  DsAccess& operator=(const DsAccess&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
  bool home_ = false;
};

bool ReadDataStructures(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 12)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t start = in.S32();
    Debug_PutU32(out, kind);
    Debug_PutU32(out, static_cast<uint32_t>(index));
    Debug_PutU32(out, static_cast<uint32_t>(start < 0 ? 0 : start));
    Entry(
        out,
        [&] {
          DsAccess access;
          if (!access.taken()) return Debug_PutU32(out, kMissing);
          switch (kind) {
            case 0: Debug_WriteList(out, index, start); break;
            case 1: GetDSMap(out, index, start); break;
            case 2: Debug_WriteStack(out, index, start); break;
            case 3: Debug_WriteQueue(out, index, start); break;
            case 4: Debug_WritePriority(out, index, start); break;
            case 5: Debug_WriteGrid(out, index, start); break;
            default: Debug_PutU32(out, kMissing); break;
          }
        },
        [&] { Debug_PutU32(out, kMissing); });
  }
  return true;
}

bool SetDataStructureValue(Request& in, IBuffer* out) {
  const uint32_t kind = in.U32();
  const int32_t index = in.S32();
  const int32_t position = in.S32();
  const int32_t row = in.S32();
  const uint32_t valueKind = in.U32();
  RValue value;
  if (valueKind == VALUE_STRING) RValue_SetString(value, in.String().c_str());
  else value = RValue_Real(in.F64());
  if (!in.ok()) {
    value.Free();
    return false;
  }
  bool stored = false;
  {
    DsAccess access;
    if (access.taken()) {
      switch (kind) {
        case 0: stored = Debug_SetListValue(index, position, value); break;
        case 1: stored = Debug_SetMapValue(index, position, value); break;
        case 2: stored = Debug_SetStackValue(index, position, value); break;
        case 3: stored = Debug_SetQueueValue(index, position, value); break;
        case 4: stored = Debug_SetPriorityValue(index, position, value); break;
        case 5: stored = Debug_SetGridCell(index, position, row, value); break;
        default: break;
      }
    }
  }
  value.Free();
  Debug_PutU32(out, stored ? 1 : 0);
  return true;
}

bool ReadBufferPages(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 8)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t index = in.S32();
    const uint32_t page = in.U32();
    Debug_PutU32(out, static_cast<uint32_t>(index));
    IBuffer* b = Buffer_Get(index);
    Entry(
        out,
        [&] {
          if (b == nullptr || b->data == nullptr) return Debug_PutU32(out, kMissing);
          const int64_t size = b->size > 0 ? b->size : 0;
          int64_t offset = int64_t{page} * kPageBytes;
          // A page past the end shows the last one.
          if (offset >= size) offset = size > 0 ? (size - 1) / kPageBytes * kPageBytes : 0;
          const int64_t count = std::max<int64_t>(0, std::min<int64_t>(size - offset, kPageBytes));
          Debug_PutU32(out, static_cast<uint32_t>(size));
          Debug_PutU32(out, static_cast<uint32_t>(b->kind));
          Debug_PutU32(out, static_cast<uint32_t>(b->alignment));
          Debug_PutU32(out, static_cast<uint32_t>(b->position));
          Debug_PutU32(out, static_cast<uint32_t>(offset));
          Debug_PutU32(out, static_cast<uint32_t>(count));
          if (count > 0) Debug_PutBytes(out, b->data + offset, static_cast<size_t>(count));
        },
        [&] { Debug_PutU32(out, kMissing); });
  }
  return true;
}

// One texture's pixels: s32 texture id, s32 surface id, u32 width, height, byte count and the
// RGBA bytes; false (nothing written) when it cannot be read back.
bool WritePixels(IBuffer* out, int32_t textureId, int32_t surfaceId) {
  // Read-back talks to the graphics device, which belongs to the main thread.
  if (OnDebuggerThread() || Display_Device() == nullptr) return false;
  CNativeTexture* texture = Texture_GetNativeTexture(textureId);
  if (texture == nullptr || texture->width <= 0 || texture->height <= 0) return false;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(texture->width)} * static_cast<uint32_t>(texture->height) * 4;
  if (static_cast<uint64_t>(out->position) + bytes + 20 > static_cast<uint64_t>(kReplyLimit)) return false;
  VertexBuilder_Flush();
  const std::vector<uint8_t> pixels = Graphics_ReadPixels(texture, 0, 0, texture->width, texture->height);
  if (pixels.size() != bytes) return false;
  Debug_PutS32(out, textureId);
  Debug_PutS32(out, surfaceId);
  Debug_PutU32(out, static_cast<uint32_t>(texture->width));
  Debug_PutU32(out, static_cast<uint32_t>(texture->height));
  Debug_PutU32(out, static_cast<uint32_t>(bytes));
  Debug_PutBytes(out, pixels.data(), pixels.size());
  return true;
}

bool ReadPixels(Request& in, IBuffer* out) {
  const uint32_t n = in.U32();
  if (!in.Fits(n, 8)) return false;
  Debug_PutU32(out, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = in.S32();
    const bool isTexture = in.U32() != 0;
    const int32_t texture = isTexture ? id : (Surface_Exists(id) ? Surface_GetTexture(id) : -1);
    Entry(
        out,
        [&] {
          if (texture < 0 || !WritePixels(out, texture, isTexture ? -1 : id)) Debug_PutS32(out, -1);
        },
        [&] { Debug_PutS32(out, -1); });
  }
  return true;
}

void SetBreakpoints(Request& in) {
  const uint32_t n = in.U32();
  Link().breakpointsReceived = true;
  const bool conditions = Debug_Version2();
  if (!in.Fits(n, conditions ? 16 : 12)) {
    DebugConsole->Print("Debug_ReadCommand: truncated request %d\n", 9);
    return;
  }
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    const uint64_t address = in.U64();
    const bool set = in.U32() != 0;
    const uint8_t* condition = nullptr;
    uint32_t size = 0;
    if (conditions) {
      size = in.U32();
      condition = in.Bytes(size);
    }
    if (!in.ok()) {
      DebugConsole->Print("Debug_ReadCommand: truncated request %d\n", 9);
      break;
    }
    if (set && size > kMostConditionBytes) {
      DebugConsole->Print("Debugger: a breakpoint condition of %u bytes refused\n", size);
      continue;
    }
    // VM_AddBreakpoint ignores an address that names no instruction start of a live block.
    if (set) VM_AddBreakpoint(address, static_cast<int32_t>(size), condition);
    else VM_RemoveBreakpoint(address);
  }
}

void SendPickedInstance(kzSocket* socket) {
  IBuffer& reply = StartReply();
  Debug_PutU32(&reply, kMagic);
  Debug_PutU32(&reply, 16);
  Debug_PutU32(&reply, 15);
  Debug_PutS32(&reply, Debug_PickedInstance());
  SendReply(socket, &reply);
}

// Commands 1, 7, 8, 10-13 and 16-19 with their reply.
void ProcessRequest(kzSocket* socket, uint32_t command, Request& in) {
  IBuffer& reply = StartReply();
  Debug_PutU32(&reply, kMagic);
  Debug_PutU32(&reply, 0);
  Debug_PutU32(&reply, command);
  HandleIndex handles;
  if (command == 19) {
    const uint32_t n = in.U32();
    const int32_t countAt = reply.position;
    uint32_t done = 0;
    Debug_PutU32(&reply, 0);
    if (!in.Fits(n, 4)) {
      DebugConsole->Print("Debug_ReadCommand: truncated request %d\n", 19);
    } else {
      for (; done < n; ++done) {
        if (OverLimit(&reply)) {
          DebugConsole->Print("Debug_ReadCommand: reply over its limit, batch cut at %u of %u\n", done, n);
          break;
        }
        const int32_t at = reply.position;
        const uint32_t inner = in.U32();
        Debug_PutU32(&reply, inner);
        if (!in.ok() || !ReadCommand(inner, in, &reply, handles)) {
          DebugConsole->Print("Debug_ReadCommand: truncated request %d\n", static_cast<int32_t>(inner));
          reply.Seek(BUFFER_SEEK_START, at);
          break;
        }
      }
    }
    Poke32(&reply, countAt, done);
  } else {
    const int32_t at = reply.position;
    if (!ReadCommand(command, in, &reply, handles)) {
      DebugConsole->Print("Debug_ReadCommand: truncated request %d\n", static_cast<int32_t>(command));
      reply.Seek(BUFFER_SEEK_START, at);
    }
  }
  SendReply(socket, &reply);
}

void ProcessPacket(kzSocket* socket, const uint8_t* bytes, uint32_t length) {
  Request in(bytes, length);
  uint32_t word;
  std::memcpy(&word, bytes + 12, 4);
  switch (word) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
      ProcessRequest(socket, word, in);
      break;
    case 2: SendGameData(socket); break;
    case 21: SendDebugInformation(socket); break;
    case 9: SetBreakpoints(in); break;
    case 3: SetPaused(true); break;
    case 4: SetPaused(false); break;
    case 6: {
      const uint32_t mode = in.U32();
      if (in.ok() && mode <= 2) {
        VM_BeginStep(static_cast<int32_t>(mode));
        g_Runner.paused = false;
      }
      break;
    }
    case 14: RestartGame(); break;
    case 15: SendPickedInstance(socket); break;
    case 20:
      Link().quitRequested = true;
      DebugConsole->Print("Got Debugger quit command\n");
      break;
    default:
      DebugConsole->Print("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(word));
      break;
  }
}

}  // namespace

KZObjectBase* HandleIndex::Find(uint64_t handle) {
  if (handle == 0) return nullptr;
  if (!built_) {
    objects_.clear();
    const ObjectTable& table = GC_GetObjectTable();
    objects_.reserve(static_cast<size_t>(table.liveCount));
    for (int32_t i = 0; i < table.capacity; ++i) {
      KZObjectBase* o = table.slots[i];
      if (o != nullptr && o->tableSlot == i)
        objects_.emplace(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o)), o);
    }
    built_ = true;
  }
  auto it = objects_.find(handle);
  return it != objects_.end() ? it->second : nullptr;
}

bool ReadCommand(uint32_t command, Request& in, IBuffer* out, HandleIndex& handles) {
  switch (command) {
    case 1: return ReadStatus(in, out);
    case 7: return ReadInstances(in, out);
    case 8: return ReadObjects(in, out, handles);
    case 10: {
      const bool ok = EvaluateWatches(in, out);
      // The watches ran code: objects may have come or gone.
      handles.Invalidate();
      return ok;
    }
    case 11: return ReadState(in, out);
    case 12: return ReadArrays(in, out, handles);
    case 13: return ReadDataStructures(in, out);
    case 15: Debug_PutS32(out, Debug_PickedInstance()); return true;
    case 16: return ReadBufferPages(in, out);
    case 17: return SetDataStructureValue(in, out);
    case 18: return ReadPixels(in, out);
    default:
      DebugConsole->Print("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      return true;
  }
}

IBuffer& StartReply() {
  std::unique_ptr<IBuffer>& reply = Link().reply;
  if (reply == nullptr) reply = std::make_unique<Buffer_Standard>(4096, BUFFER_GROW, 1);
  reply->Seek(BUFFER_SEEK_START, 0);
  return *reply;
}

void SendReply(kzSocket* socket, IBuffer* reply) {
  const int32_t length = reply->position;
  Poke32(reply, 4, static_cast<uint32_t>(length));
  if (g_replySink != nullptr) {
    g_replySink(reply->data, length);
  } else {
    DebugSocket_Send(socket, reply->data, length);
  }
  if (reply->size > (1 << 20)) reply->Resize(4096);
}

}  // namespace debugger

void Debug_SetReplySink(void (*sink)(const uint8_t* bytes, int32_t length)) {
  debugger::g_replySink = sink;
}

void Debug_HandlePackets(kzSocket* socket, const uint8_t* bytes, int32_t length) {
  using debugger::kHeaderBytes;
  // Commands run with runtime errors only marked: a failing getter must not end the game or
  // wait for the very debugger whose request is being served.
  ErrorSuppressScope quiet;
  // The packets' code may reach the server's poll (the interpreter's service of a long watch,
  // a break word in it): it is not served again until these replies have gone.
  debugger::LinkState& link = debugger::Link();
  ++link.serving;
  struct Served {
    debugger::LinkState& link;
    ~Served() { --link.serving; }
  } served{link};
  // A read may hold several packets; each names its own total length.
  int64_t at = 0;
  while (length - at >= kHeaderBytes) {
    uint32_t magic, word1, total;
    std::memcpy(&magic, bytes + at, 4);
    std::memcpy(&word1, bytes + at + 4, 4);
    std::memcpy(&total, bytes + at + 8, 4);
    if (magic != debugger::kMagic || word1 != debugger::kRequestWord1 || total < kHeaderBytes ||
        total > static_cast<uint64_t>(length - at)) {
      DebugConsole->Print("Debugger packet refused: bad header, or a length of %u with %lld bytes read\n",
                          total, static_cast<long long>(length - at));
      return;
    }
    debugger::ProcessPacket(socket, bytes + at, total);
    at += total;
  }
}
