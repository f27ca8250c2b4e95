// The link's state and what the status and state replies collect: the message queue the game
// fills for the debugger, the pending runtime error, frame-rate samples, memory figures, the
// console text and the surface list.
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "debugger/debug_link.h"
#include "debugger/debug_values.h"
#include "host/main_loop.h"
#include "link_internal.h"
#include "core/memory.h"
#include "render/surface.h"
#include "runtime/object.h"

namespace debugger {
namespace {

thread_local bool t_debuggerThread = false;

}  // namespace

LinkState& Link() {
  static auto* state = new LinkState;
  return *state;
}

bool OnDebuggerThread() { return t_debuggerThread; }

void MarkDebuggerThread() { t_debuggerThread = true; }

// --- Frame rate --------------------------------------------------------------------------------

void SampleFrameRate() {
  LinkState& link = Link();
  // The rate the last frame's work would allow, as `fps_real` shows it; a frame that drew
  // nothing (no display) leaves that unset, and its work is timed from the end of its wait.
  float rate = MainLoop_State().fpsReal;
  if (!(rate > 0.0f)) {
    const int64_t now = MainLoop_Clock().Now();
    const int64_t work = std::max<int64_t>(1, now - MainLoop_State().lastFrameStart);
    rate = 1000000.0f / static_cast<float>(work);
  }
  if (Debug_Version2()) {
    if (static_cast<int32_t>(link.samples.size()) < kMostSamples) link.samples.push_back(rate);
  } else {
    link.sampleSum += rate;
    ++link.sampleCount;
  }
}

void WriteFrameRate(IBuffer* out) {
  LinkState& link = Link();
  if (Debug_Version2()) {
    Debug_PutU32(out, static_cast<uint32_t>(link.samples.size()));
    for (float f : link.samples) Debug_PutF32(out, f);
    Debug_PutS32(out, MainLoop_State().fps);
    link.samples.clear();
    return;
  }
  // Without samples the figure is 0, not a division by zero.
  const float mean = link.sampleCount > 0 ? link.sampleSum / static_cast<float>(link.sampleCount) : 0.0f;
  Debug_PutS32(out, mean > -2147483648.0f && mean < 2147483648.0f ? static_cast<int32_t>(mean) : 0);
  link.sampleSum = 0.0f;
  link.sampleCount = 0;
}

// --- Memory ------------------------------------------------------------------------------------

void WriteMemoryUse(IBuffer* out) {
  const struct mallinfo2 heap = mallinfo2();
  const uint64_t pools = MemoryManager_PoolBytesInUse() + static_cast<uint64_t>(RValuePool_InUse()) * 16u;
  // The link's own blocks are not the game's: the server's receive block, the reply buffer and
  // the output text's room.
  const uint64_t own = 65536u + static_cast<uint64_t>(out->size) + kOutputTextBytes;
  uint64_t other = heap.uordblks;
  other = other > pools ? other - pools : 0;
  other = other > own ? other - own : 0;
  Debug_PutU32(out, static_cast<uint32_t>(std::min<uint64_t>(other, UINT32_MAX)));
  Debug_PutU64(out, pools);
}

// --- Messages ----------------------------------------------------------------------------------

void WriteMessages(IBuffer* out) {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  Debug_PutU16(out, static_cast<uint16_t>(link.messages.size()));
  for (const DebugMessage& m : link.messages) {
    Debug_PutU16(out, static_cast<uint16_t>(m.kind));
    Debug_WriteString(out, m.text.c_str());
  }
  std::vector<DebugMessage>().swap(link.messages);
  link.overflow = false;
}

}  // namespace debugger

using debugger::Link;
using debugger::LinkState;

void Debug_AddMessage(int32_t kind, const char* text) {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  if (static_cast<int32_t>(link.messages.size()) >= debugger::kMostMessages) {
    link.overflow = true;
    return;
  }
  if (text == nullptr) text = "";
  const size_t length = strnlen(text, debugger::kMessageBytes - 1);
  if (link.messages.capacity() == 0) link.messages.reserve(64);
  link.messages.push_back({kind, std::string(text, length)});
}

int32_t Debug_MessageCount() {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  return static_cast<int32_t>(link.messages.size());
}

bool Debug_MessageOverflow() {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  return link.overflow;
}

void Debug_SetPendingError(const char* text) {
  LinkState& link = Link();
  std::lock_guard<std::mutex> guard(link.lock);
  link.hasPendingError = text != nullptr;
  link.pendingError = text != nullptr ? text : "";
}

void Debug_WriteLastError(IBuffer* buffer) {
  LinkState& link = Link();
  std::string text;
  {
    std::lock_guard<std::mutex> guard(link.lock);
    text.swap(link.pendingError);
    link.hasPendingError = false;
  }
  Debug_WriteString(buffer, text.c_str());
}

void Debug_WriteOutputText(IBuffer* buffer) {
  // Console text reaches the debugger only through the console's forwarding, which nothing
  // turns on: the text is always empty.
  Debug_WriteString(buffer, "");
}

void Debug_WriteSurfaces(IBuffer* buffer, bool detail) {
  if (!detail) return Debug_PutU32(buffer, 0);
  const std::vector<int32_t> ids = Surface_Ids();
  Debug_PutS32(buffer, static_cast<int32_t>(ids.size()));
  if (ids.empty()) return;
  Debug_PutS32(buffer, Surface_GetApplicationSurface());
  Debug_PutU32(buffer, static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) Debug_PutU32(buffer, static_cast<uint32_t>(id));
}
