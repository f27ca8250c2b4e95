// What the debugger learns of the game: the game-data packet (code blocks, objects and their
// events, scripts, callable names and the game file's strings, room and instance creation code,
// time lines) and the debug-information file as it was loaded. Code addresses are the handles
// the interpreter's breakpoint table resolves (vm/debugger.h); code that runs compiled has
// none and is sent as 0.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "debugger/debug_values.h"
#include "host/code_link.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "link_internal.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/event.h"
#include "runtime/function.h"
#include "timeline/timeline.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"

namespace debugger {
namespace {

constexpr uint32_t kTagVersion = 0x5645525F;   // "VER_"
constexpr uint32_t kTagCode = 0x434F4445;      // "CODE"
constexpr uint32_t kTagObjects = 0x4F424A5F;   // "OBJ_"
constexpr uint32_t kTagScripts = 0x53435254;   // "SCRT"
constexpr uint32_t kTagFunctions = 0x46554E43; // "FUNC"
constexpr uint32_t kTagRoomCode = 0x43434F44;  // "CCOD"
constexpr uint32_t kTagTimeLines = 0x544D4C4E; // "TMLN"
constexpr int32_t kObjectEventTypes = 15;

// A count written as 0 and patched once the list is complete.
class Counted {
 public:
  explicit Counted(IBuffer* out) : out_(out), at_(out->position) { Debug_PutU32(out, 0); }
  void Add() { ++count_; }
  uint32_t count() const { return count_; }
  ~Counted() { std::memcpy(out_->data + at_, &count_, 4); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  IBuffer* out_;
  int32_t at_;
  uint32_t count_ = 0;
};

const VMCode* BlockOf(int32_t codeIndex) { return CodeLink_Bytecode(codeIndex); }

// The address of a block's first instruction (0 for code without bytecode).
uint64_t StartOf(const VMCode* block) {
  return block != nullptr ? VM_CodeAddress(block, static_cast<uint32_t>(block->start)) : 0;
}

const char* CodeName(int32_t codeIndex, const CCode* code) {
  if (code != nullptr && code->name != nullptr && *code->name != '\0') return code->name;
  const VMCode* block = BlockOf(codeIndex);
  return block != nullptr ? block->name.c_str() : nullptr;
}

void WriteCodeList(IBuffer* out) {
  Debug_PutU32(out, kTagCode);
  Counted count(out);
  for (const CCode* code = Code_ListHead(); code != nullptr; code = code->next) {
    Debug_PutU32(out, static_cast<uint32_t>(code->index));
    Debug_WriteString(out, CodeName(code->index, code));
    count.Add();
  }
  DebugConsole->Print("%d code buffers added (%d)\n", static_cast<int32_t>(count.count()), out->position);
}

void WriteObjects(IBuffer* out) {
  Debug_PutU32(out, kTagObjects);
  Counted count(out);
  for (int32_t i = 0; i < Object_Count(); ++i) {
    const CObjectGM* object = Object_Get(i);
    if (object == nullptr) continue;
    count.Add();
    Debug_PutU32(out, static_cast<uint32_t>(i));
    Debug_PutU32(out, object->flags & (OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE | OBJECT_DEF_PERSISTENT));
    Debug_PutU32(out, static_cast<uint32_t>(object->spriteIndex));
    Debug_PutU32(out, static_cast<uint32_t>(object->maskIndex));
    Debug_PutU32(out, static_cast<uint32_t>(object->depth));
    Debug_PutU32(out, static_cast<uint32_t>(object->parent));
    Debug_WriteString(out, object->name.c_str());
    // The object's own events of each type, by subtype.
    std::vector<std::pair<int32_t, const CEvent*>> byType[kObjectEventTypes];
    for (const auto& [key, event] : object->Events()) {
      const auto type = static_cast<int32_t>(key >> 32);
      if (type < 0 || type >= kObjectEventTypes || event == nullptr || event->objectIndex != i) continue;
      byType[type].emplace_back(static_cast<int32_t>(static_cast<uint32_t>(key)), event);
    }
    for (auto& events : byType) {
      std::sort(events.begin(), events.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      Debug_PutU32(out, static_cast<uint32_t>(events.size()));
      for (const auto& [subtype, event] : events) {
        const int32_t index = event->code != nullptr ? event->code->index : -1;
        Debug_PutU32(out, static_cast<uint32_t>(subtype));
        Debug_PutU32(out, static_cast<uint32_t>(index));
        Debug_PutU64(out, StartOf(BlockOf(index)));
        Debug_WriteString(out, CodeName(index, event->code));
      }
    }
  }
}

void WriteScripts(IBuffer* out) {
  Debug_PutU32(out, kTagScripts);
  Debug_PutU32(out, static_cast<uint32_t>(Script_GetCount()));
  for (int32_t i = 0; i < Script_GetCount(); ++i) {
    const CScript* script = Script_GetByIndex(i);
    // The code index's top bit is a flag (constructor), not part of the index.
    const int32_t index =
        script == nullptr || script->codeIndex == -1 ? -1 : script->codeIndex & 0x7FFFFFFF;
    Debug_PutU32(out, static_cast<uint32_t>(index));
    if (index >= 0) {
      const VMCode* block = BlockOf(index);
      Debug_PutU64(out, StartOf(block));
      Debug_PutU64(out, block != nullptr ? VM_CodeAddress(block, static_cast<uint32_t>(block->bytes.size())) : 0);
    }
    Debug_WriteString(out, script != nullptr ? script->name : nullptr);
  }
}

void WriteFunctions(IBuffer* out) {
  Debug_PutU32(out, kTagFunctions);
  const int32_t builtins = Function_GetCount();
  Debug_PutU32(out, static_cast<uint32_t>(builtins));
  for (int32_t i = 0; i < builtins; ++i) {
    const char* name = nullptr;
    Function_GetInfo(i, &name, nullptr, nullptr);
    Debug_WriteString(out, name);
  }
  {
    Counted named(out);
    for (int32_t i = 0; i < Script_GetCount(); ++i) {
      const CScript* script = Script_GetByIndex(i);
      if (script == nullptr || script->name == nullptr) continue;
      Debug_PutS32(out, FUNCTION_SCRIPT_BASE + i);
      Debug_WriteString(out, script->name);
      named.Add();
    }
  }
  const uint32_t strings = Loader_StringCount();
  Debug_PutU32(out, strings);
  for (uint32_t i = 0; i < strings; ++i) Debug_WriteString(out, Loader_GetString(i));
}

void WriteRoomCode(IBuffer* out) {
  Debug_PutU32(out, kTagRoomCode);
  const int32_t rooms = Room_Count();
  Debug_PutU32(out, static_cast<uint32_t>(rooms));
  uint32_t instanceCode = 0;  // placed-instance creation code, counted across the rooms
  for (int32_t r = 0; r < rooms; ++r) {
    const CRoom* room = Room_Get(r);
    Debug_WriteString(out, Room_GetName(r));
    const int32_t creation = room != nullptr ? room->creationCode : -1;
    if (creation >= 0) {
      Debug_PutU32(out, static_cast<uint32_t>(creation));
      Debug_PutU64(out, StartOf(BlockOf(creation)));
    } else {
      Debug_PutU32(out, 0xFFFFFFFFu);
    }
    Counted count(out);
    if (room == nullptr) continue;
    for (const RoomInstanceRecord& record : room->instanceRecords) {
      if (record.creationCode < 0) continue;
      Debug_PutU32(out, static_cast<uint32_t>(record.creationCode));
      Debug_PutU64(out, StartOf(BlockOf(record.creationCode)));
      Debug_WriteString(out, DebugInfo_InstanceCodeName(instanceCode++));
      Debug_PutU32(out, static_cast<uint32_t>(record.id));
      count.Add();
    }
  }
}

void WriteTimeLines(IBuffer* out) {
  Debug_PutU32(out, kTagTimeLines);
  const int32_t count = TimeLine_Count();
  Debug_PutU32(out, static_cast<uint32_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    const CTimeLine* line = TimeLine_Get(t);
    Debug_WriteString(out, line != nullptr ? TimeLine_GetName(t) : nullptr);
    const int32_t moments = line != nullptr ? line->GetMomentCount() : 0;
    Debug_PutU32(out, static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const TimeLineMoment* moment = line->GetMoment(m);
      const int32_t index = moment != nullptr && moment->event.code != nullptr ? moment->event.code->index : -1;
      Debug_PutU32(out, static_cast<uint32_t>(moment != nullptr ? moment->time : 0));
      Debug_PutU32(out, static_cast<uint32_t>(index));
      Debug_PutU64(out, StartOf(BlockOf(index)));
    }
  }
}

}  // namespace

void SendGameData(kzSocket* socket) {
  IBuffer& reply = StartReply();
  Debug_PutU32(&reply, kMagic);
  Debug_PutU32(&reply, 0);
  Debug_PutU32(&reply, 2);
  Debug_PutU32(&reply, kTagVersion);
  Debug_PutU32(&reply, 12);
  Debug_PutU32(&reply, 0);  // os_type: this platform's
  WriteCodeList(&reply);
  WriteObjects(&reply);
  WriteScripts(&reply);
  WriteFunctions(&reply);
  WriteRoomCode(&reply);
  WriteTimeLines(&reply);
  SendReply(socket, &reply);
}

void SendDebugInformation(kzSocket* socket) {
  size_t length = 0;
  const uint8_t* data = DebugInfo_Data(&length);
  IBuffer& reply = StartReply();
  Debug_PutU32(&reply, kMagic);
  Debug_PutU32(&reply, 0);
  if (data != nullptr && length < static_cast<size_t>(kReplyLimit)) {
    Debug_PutBytes(&reply, data, length);
  } else {
    Debug_PutU32(&reply, 0);
  }
  DebugConsole->Print("Debug_SendKZDebug: packet size %d\n", reply.position);
  SendReply(socket, &reply);
}

}  // namespace debugger
