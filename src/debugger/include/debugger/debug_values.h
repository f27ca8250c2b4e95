// What the remote debugger's reply packets carry: one value, variable lists, the interpreter's
// call stack, an instance's record, the data-structure dumps and the state summaries, and the
// debugger's writes into data structures. Every writer appends little-endian fields at the
// buffer's position and leaves the position at the end of what it wrote. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/ibuffer.h"
#include "runtime/value.h"

struct CInstance;
struct KZObjectBase;

// Raw bytes at the position (a reply grows by doubling).
void Debug_PutBytes(IBuffer* buffer, const void* bytes, size_t length);
// Typed fields (u16, u32, s32, f32, f64, u64).
void Debug_PutU16(IBuffer* buffer, uint16_t value);
void Debug_PutU32(IBuffer* buffer, uint32_t value);
void Debug_PutS32(IBuffer* buffer, int32_t value);
void Debug_PutF32(IBuffer* buffer, float value);
void Debug_PutF64(IBuffer* buffer, double value);
void Debug_PutU64(IBuffer* buffer, uint64_t value);
void Debug_WriteU64(IBuffer* buffer, uint32_t low, uint32_t high);
// u32 byte count including the terminating NUL, the text and the NUL; a null text is written
// as "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);

// The value's whole kind word, then its payload by kind (pointers go out as u64 handles).
void Debug_WriteValue(const RValue& value, IBuffer* buffer);
// The collectable object a handle from Debug_WriteValue names, or null when the handle names
// no live object of the object table.
KZObjectBase* Debug_ResolveObjectHandle(uint64_t handle);

// Variable lists, each a patched count of entries (0 when off or without variables).
void Debug_WriteStructVariables(IBuffer* buffer, KZObjectBase* object, bool on, int32_t limit);
void Debug_WriteInstanceVariables(IBuffer* buffer, KZObjectBase* object, bool on, int32_t idBase);
void Debug_WriteVariablesByName(IBuffer* buffer, KZObjectBase* object, bool on);
void Debug_WriteGlobals(IBuffer* buffer, bool on);

// The interpreter's call stack from the running level outward (u32 0xFFFFFFFF when off).
void Debug_WriteCallStack(IBuffer* buffer, bool on);
// One instance's record (81 fields; the layer field with game data of version 2 or more).
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
void Debug_WriteInstanceList(IBuffer* buffer, bool on);
void Debug_WriteRenderState(IBuffer* buffer, bool on);
void Debug_WriteDsCounts(IBuffer* buffer);
// The state summaries; flag bits: 0 instance list, 1 render state, 2 surfaces, 3 globals,
// 4 locals, 5 the self instance's record, 6 the call stack.
void Debug_WriteState(IBuffer* buffer, int32_t flags);
void Debug_WriteStateReduced(IBuffer* buffer, int32_t flags);

// The range header of the dumps: u32 total, u32 n (at most 50 from *start); returns n.
int32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start);

// Data-structure dumps by handle; a missing structure writes only u32 0xFFFFFFFF.
void Debug_WriteList(IBuffer* buffer, int32_t index, int32_t start);
void GetDSMap(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WritePriority(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteQueue(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteStack(IBuffer* buffer, int32_t index, int32_t start);
void Debug_WriteGrid(IBuffer* buffer, int32_t index, int32_t start);

// Setters: true when the structure and the element exist and the value was stored.
bool Debug_SetListValue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetMapValue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetPriorityValue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetQueueValue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetStackValue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetGridCell(int32_t index, int32_t x, int32_t y, const RValue& value);

// What the state summary asks of neighbours that have not landed their own query: the draw
// colour and alpha (0-255) and the renderer's flag byte; defaults colour from the options, 255
// and 0.
struct DebugDrawStateQuery {
  uint32_t (*colour)() = nullptr;
  int32_t (*alpha)() = nullptr;
  uint32_t (*rendererFlag)() = nullptr;
};
void Debug_SetDrawStateQuery(const DebugDrawStateQuery& query);

// The link's pieces of the state summary (output text, surfaces, last error), and whether the
// game data is of version 2 or more (instance layer field, breakpoint conditions).
struct DebugStateHooks {
  void (*writeOutputText)(IBuffer* buffer) = nullptr;
  void (*writeSurfaces)(IBuffer* buffer, bool on) = nullptr;
  void (*writeLastError)(IBuffer* buffer) = nullptr;
};
void Debug_SetStateHooks(const DebugStateHooks& hooks);
void Debug_SetVersion2(bool on);
bool Debug_Version2();
