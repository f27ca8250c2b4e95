// The call-tree profiler: samples opened and closed by the frame loop, the game step, engine
// sections, built-in calls and code blocks; its text report and the debugger's summary.
#include "host/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "data/files.h"
#include "data/timing.h"
#include "host/command_line.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/os_builtins.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/ibuffer.h"
#include "runtime/profile_hook.h"

namespace {

constexpr int32_t kKindBuiltin = 0;
constexpr int32_t kKindCode = 1;
constexpr int32_t kKindSection = 6;
constexpr int32_t kSectionStep = 21;

const char* const kSectionNames[] = {
    "HandleCollision",   "Collision_Instance",  "Compute_BoundingBox",
    "PreciseCollision",  "HandleStep",          "HandleInstanceMovement",
    "PhysicsWorldUpdate", "UpdateActiveLists",  "HandleAlarm",
    "HandleMouse",       "HandleOther",         "ParticleSystem_UpdateAll",
    "DrawRoom",          "DrawTheRoom",         "GraphicsFlush",
    "SpriteDraw",        "SpriteDrawSimple",    "SoundTick",
    "ProcessMessages",   "Mainloop_Process",    "RoomSpeedSync",
    "DoAStep",           "RoundTrip",           "ProfileCode",
    "TickDebugger",      "Start_Frame",         "End_Frame"};

const char* const kPlatformNames[] = {
    "Win32", "MacOSX", "PSP",    "iOS",    "Android", "Symbian",        "Linux",
    "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita", "BB10",
    "PS4",   "XboxOne", "PS3",   "Xbox360", "Windows UWP"};

// Invariant: node 0 is the root (key 0); every other node is reached from it through first
// child and next sibling links; keys are unique among the children of one node.
struct ProfileNode {
  uint32_t key = 0;         // kind in the top 4 bits, id in the low 28
  uint64_t calls = 0;
  uint64_t totalTime = 0;   // microseconds
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  int32_t frameTime = 0;    // microseconds this frame; cleared when the frame is logged
};

struct ProfileSample {
  int32_t kind, id, node;
  int64_t start;  // overhead-corrected
};

struct Profiler {
  int64_t overhead = 0;                  // µs inside Enter this frame
  std::vector<ProfileSample> stack;      // open samples
  std::vector<ProfileNode> nodes;        // the call tree
  bool initialised = false;
  bool enabled = false;                  // the debugger or a dump file
  bool suspended = false;                // the debugger holds the game
  bool inFrame = false;
  bool detailLog = false;                // per-frame records for the debugger
  bool dumpMode = false;
  std::string dumpFile;
  int64_t lastDumpTime = 0;              // 0 = none yet
  std::unordered_map<int32_t, std::string> codeNames;  // by code index, built at the first dump
  bool codeNamesBuilt = false;
  int32_t dumpInterval = 0;              // seconds
  int32_t frameCount = 0;
  int32_t builtinCount = 0, codeCount = 0;
  int64_t frameBeginTime = 0;            // 0: the frame is not profiled
  int64_t totalFrameTime = 0;
  int64_t totalFrameInterval = 0;
  int64_t stepBeginTime = 0;
  int64_t totalStepTime = 0;
  int64_t lastStepTime = 0;
  int32_t currentNode = 0;
  std::vector<int32_t> detailLogBuffer;
};

Profiler g_p;
bool g_active = false;           // the profiling-active flag every caller tests
int64_t g_previousOverhead = 0;  // the previous frame's overhead
int64_t (*g_clock)() = nullptr;

int64_t Now() {
  return g_clock != nullptr ? g_clock() : Timing_Time();
}

void RuntimeSample(int32_t kind, int32_t id, bool enter);

void SetActive(bool on) {
  g_active = on;
  g_ProfileSampleHook = on ? RuntimeSample : nullptr;
}

void ResetTree() {
  g_p.stack.clear();
  g_p.stack.reserve(10);
  g_p.nodes.clear();
  g_p.nodes.reserve(128);
  g_p.nodes.push_back(ProfileNode{});
  g_p.currentNode = 0;
}

void Reset() {
  g_p.frameCount = 0;
  g_p.totalFrameTime = g_p.totalFrameInterval = g_p.totalStepTime = 0;
  ResetTree();
}

uint32_t KeyOf(int32_t kind, int32_t id) {
  return (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}

void PrintLine(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintLine(FILE* f, const char* format, ...) {
  char line[1023];
  va_list list;
  va_start(list, format);
  vsnprintf(line, sizeof line, format, list);
  va_end(list);
  fprintf(f, "%s\n", line);
}

std::string NameOf(uint32_t key) {
  const int32_t kind = static_cast<int32_t>(key >> 28);
  const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFFu);
  if (kind == kKindSection) {
    if (id >= 0 && id < static_cast<int32_t>(std::size(kSectionNames)))
      return std::string("[") + kSectionNames[id] + "]";
    return "<?>";
  }
  if (kind == kKindCode) {
    auto it = g_p.codeNames.find(id);
    return it != g_p.codeNames.end() && !it->second.empty() ? it->second : "<?>";
  }
  if (kind == kKindBuiltin) {
    if (const BuiltinFunction* f = Function_GetRecord(id)) return f->name;
  }
  return "<?>";
}

// Built-in calls and code blocks; a guard opened before profiling stopped closes nothing.
void RuntimeSample(int32_t kind, int32_t id, bool enter) {
  if (!g_active) return;
  if (enter) {
    CProfiler::Enter(kind, id);
  } else {
    CProfiler::Leave();
  }
}

}  // namespace

namespace CProfiler {

void Init(const char* dumpFile, int32_t interval) {
  g_p = Profiler{};
  g_p.initialised = true;
  g_p.dumpMode = dumpFile != nullptr && dumpFile[0] != '\0';
  g_p.detailLog = !g_p.dumpMode && Loader_Header().majorVersion < 2;
  g_p.dumpInterval = interval;
  g_p.builtinCount = Function_GetCount();
  g_p.codeCount = Code_ListCount();
  ResetTree();
  SetActive(false);
  if (g_p.detailLog) g_p.detailLogBuffer.reserve(32768);
  if (g_p.dumpMode) {
    g_p.enabled = true;
    std::string name = dumpFile;
    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
      std::string resolved;
      LoadSave_ResolveSavePath(resolved, dumpFile);
      if (!resolved.empty()) name = resolved;
    }
    g_p.dumpFile = name;
  }
}

void FrameBegin() {
  if (!g_p.initialised || !g_p.enabled || g_p.suspended) {
    SetActive(false);
    g_p.frameBeginTime = 0;
    return;
  }
  SetActive(true);
  g_p.inFrame = true;
  g_previousOverhead = g_p.overhead;
  g_p.overhead = 0;
  g_p.stack.clear();
  g_p.currentNode = 0;
  const int64_t now = Now();
  if (g_p.frameBeginTime != 0) g_p.totalFrameInterval += now - g_p.frameBeginTime;
  g_p.frameBeginTime = now;
}

void StepBegin() {
  g_p.stepBeginTime = Now() - g_p.overhead;
  g_p.lastStepTime = 0;
  Enter(kKindSection, kSectionStep);
}

void StepEnd() {
  Leave();
  g_p.lastStepTime = Now() - g_p.overhead - g_p.stepBeginTime;
  g_p.totalStepTime += g_p.lastStepTime;
}

void Enter(int32_t kind, int32_t id) {
  const int64_t t0 = Now();
  const uint32_t key = KeyOf(kind, id);
  int32_t node = g_p.nodes[static_cast<size_t>(g_p.currentNode)].firstChild;
  int32_t last = -1;
  while (node != -1 && g_p.nodes[static_cast<size_t>(node)].key != key) {
    last = node;
    node = g_p.nodes[static_cast<size_t>(node)].nextSibling;
  }
  if (node == -1) {
    ProfileNode n;
    n.key = key;
    g_p.nodes.push_back(n);
    node = static_cast<int32_t>(g_p.nodes.size()) - 1;
    if (last == -1) {
      g_p.nodes[static_cast<size_t>(g_p.currentNode)].firstChild = node;
    } else {
      g_p.nodes[static_cast<size_t>(last)].nextSibling = node;
    }
  }
  g_p.currentNode = node;
  g_p.stack.push_back(ProfileSample{kind, id, node, 0});
  const int64_t t1 = Now();
  g_p.overhead += t1 - t0;
  g_p.stack.back().start = t1 - g_p.overhead;
}

void Leave() {
  if (g_p.stack.empty()) return;  // unpaired: nothing to close
  const ProfileSample s = g_p.stack.back();
  g_p.stack.pop_back();
  // The elapsed time is taken on the low 32 bits, as the profiler's stored samples hold it.
  const uint32_t elapsed = static_cast<uint32_t>(Now() - g_p.overhead - s.start);
  ProfileNode& n = g_p.nodes[static_cast<size_t>(s.node)];
  n.calls += 1;
  n.totalTime += elapsed;
  n.frameTime += static_cast<int32_t>(elapsed);
  g_p.currentNode = g_p.stack.empty() ? 0 : g_p.stack.back().node;
}

void FrameEnd() {
  g_p.inFrame = false;
  if (!g_active) return;
  const int64_t now = Now();
  g_p.frameCount += 1;
  const int64_t frameTime = now - g_p.overhead - g_p.frameBeginTime;
  g_p.totalFrameTime += frameTime;
  if (g_p.detailLog) {
    std::vector<int32_t>& log = g_p.detailLogBuffer;
    log.push_back(static_cast<int32_t>(frameTime));
    log.push_back(static_cast<int32_t>(g_p.lastStepTime));
    log.push_back(static_cast<int32_t>(g_p.nodes.size()));
    if (g_p.nodes.size() > 1) {
      for (ProfileNode& n : g_p.nodes) {
        log.push_back(static_cast<int32_t>((n.key & 0x0FFFFFFFu) + (n.key >> 28) * 100000u));
        log.push_back(n.frameTime);
        n.frameTime = 0;
        log.push_back(static_cast<int32_t>(((static_cast<uint32_t>(n.nextSibling) & 0xFFFFu) << 16) |
                                           (static_cast<uint32_t>(n.firstChild) & 0xFFFFu)));
      }
    }
  }
  if (g_p.dumpMode && g_p.dumpInterval > 0) {
    if (g_p.lastDumpTime == 0) g_p.lastDumpTime = now;
    if (now - g_p.lastDumpTime > int64_t{g_p.dumpInterval} * 1000000) {
      Dump();
      g_p.lastDumpTime = now;
    }
  }
}

void SetEnabled(bool on) {
  g_p.enabled = on;
  if (!on) SetActive(false);
}

void SetSuspended(bool on) {
  g_p.suspended = on;
  if (on) SetActive(false);
}

void WriteToBuffer(IBuffer* buffer) {
  if (buffer == nullptr) return;
  auto u32 = [&](uint32_t v) { buffer->Write(&v, 4, 1); };
  auto s32 = [&](int32_t v) { buffer->Write(&v, 4, 1); };
  auto f32 = [&](float v) { buffer->Write(&v, 4, 1); };
  if (g_p.inFrame || g_p.frameCount == 0) {
    s32(0);
    return;
  }
  s32(g_p.frameCount);
  f32(static_cast<float>(g_p.totalFrameTime / 1000.0));
  f32(static_cast<float>(g_p.totalStepTime / 1000.0));
  f32(static_cast<float>(g_p.totalFrameInterval / 1000.0));
  s32(static_cast<int32_t>(g_p.nodes.size()));
  if (g_p.nodes.size() > 1) {
    for (const ProfileNode& n : g_p.nodes) {
      u32((n.key & 0x0FFFFFFFu) + (n.key >> 28) * 100000u);
      u32(static_cast<uint32_t>(n.calls));
      u32(static_cast<uint32_t>(n.totalTime));
      s32(n.firstChild);
      s32(n.nextSibling);
    }
  }
  if (g_p.detailLog) {
    u32(1);
    for (int32_t w : g_p.detailLogBuffer) s32(w);
    g_p.detailLogBuffer.clear();
  } else {
    u32(0);
  }
  Reset();
}

void Dump() {
  DebugConsole->Print("Dumping profile data to %s\n", g_p.dumpFile.c_str());
  File_CreateDirectoriesForPath(g_p.dumpFile);
  FILE* f = LoadSave_OpenFileUTF8(g_p.dumpFile, "w");
  if (f == nullptr) {
    DebugConsole->Print("...FAILED to open file\n");
    return;
  }
  if (!g_p.codeNamesBuilt) {
    for (CCode* c = Code_ListHead(); c != nullptr; c = c->next)
      g_p.codeNames[c->index] = c->name != nullptr ? c->name : "";
    g_p.codeNamesBuilt = true;
  }
  struct Aggregate {
    uint32_t key;
    uint64_t calls = 0, total = 0;
  };
  std::vector<Aggregate> rows;
  for (size_t i = 1; i < g_p.nodes.size(); ++i) {
    const ProfileNode& n = g_p.nodes[i];
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const Aggregate& a) { return a.key == n.key; });
    if (it == rows.end()) {
      rows.push_back(Aggregate{n.key});
      it = rows.end() - 1;
    }
    it->calls += n.calls;
    it->total += n.totalTime;
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Aggregate& a, const Aggregate& b) { return a.total > b.total; });
  const int32_t os = OS_GetType();
  const char* platform =
      os >= 0 && os < static_cast<int32_t>(std::size(kPlatformNames)) ? kPlatformNames[os] : "?";
  // A game that ends before its first frame divides by 1: its averages read 0, not nan.
  const double frames = g_p.frameCount > 0 ? g_p.frameCount : 1;
  PrintLine(f, "%s (%s)\n", g_Switches.gameFile.c_str(), platform);
  PrintLine(f, "%-30s %d", "Frame Count:", g_p.frameCount);
  PrintLine(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(g_p.totalFrameTime / 1000));
  PrintLine(f, "%-30s %.2f", "Average frame time(ms):", g_p.totalFrameTime / 1000.0 / frames);
  PrintLine(f, "%-30s %.2f", "Average step time(ms):", g_p.totalStepTime / 1000.0 / frames);
  PrintLine(f, "%s", "");
  PrintLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Aggregate& a : rows) {
    const float perFrame = static_cast<float>(static_cast<double>(a.total) / frames * 0.001);
    const float perCall =
        static_cast<float>(static_cast<double>(a.total) / static_cast<double>(a.calls) * 0.001);
    const float callsPerFrame = static_cast<float>(static_cast<double>(a.calls) / frames);
    PrintLine(f, "%-50s %-12.3f %-12.3f %.3f", NameOf(a.key).c_str(), perFrame, perCall,
              callsPerFrame);
  }
  fclose(f);
}

void DumpAtExit() {
  if (g_p.initialised && g_p.dumpMode && !g_p.dumpFile.empty()) Dump();
}

void Free() {
  if (!g_p.initialised) return;
  SetActive(false);
  g_p = Profiler{};
}

bool Active() {
  return g_active;
}

int64_t PreviousOverhead() {
  return g_previousOverhead;
}

int32_t NodeCount() {
  return static_cast<int32_t>(g_p.nodes.size());
}

}  // namespace CProfiler

void Profiler_SetClock(int64_t (*now)()) {
  g_clock = now;
}

void Profiler_Install() {
  FrameServices& f = Frame_Services();
  f.profilerBeginFrame = CProfiler::FrameBegin;
  f.profilerEndFrame = CProfiler::FrameEnd;
  f.profilerRunning = CProfiler::Active;
  f.profilerLastFrameTime = CProfiler::PreviousOverhead;
  f.profilerSample = [](int32_t kind, int32_t id, bool enter) {
    if (enter) {
      CProfiler::Enter(kind, id);
    } else {
      CProfiler::Leave();
    }
  };
  f.profilerStepSample = [](bool enter) {
    if (enter) {
      CProfiler::StepBegin();
    } else {
      CProfiler::StepEnd();
    }
  };
}
