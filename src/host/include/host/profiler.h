// The call-tree profiler: frame, step, engine-section, built-in and code-block samples with call
// counts and microseconds per node, a text report ("-profiledump") and the debugger's packed
// summary.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

namespace CProfiler {

// At the first entry into the running state: with a dump file (a bare name goes into the save
// area) profiling is on from the next frame and a report is written every `interval` seconds.
void Init(const char* dumpFile, int32_t interval);
void FrameBegin();
void FrameEnd();
void StepBegin();
void StepEnd();
// Paired samples; only while Active().
void Enter(int32_t kind, int32_t id);
void Leave();
// Debugger commands; turning off or suspending stops the current frame's measuring at once.
void SetEnabled(bool on);
void SetSuspended(bool on);
// The debugger's packed summary: one s32 0 inside a frame or before any profiled frame.
// Resets the totals.
void WriteToBuffer(IBuffer* buffer);
// Writes the report now (the dump file's name) and at game end.
void Dump();
void DumpAtExit();
void Free();

bool Active();
// The profiler's own microseconds in the previous frame (the frame loop subtracts them).
int64_t PreviousOverhead();
// Nodes of the call tree, the root included (tests, statistics).
int32_t NodeCount();

}  // namespace CProfiler

// The frame loop's, the runtime's and the sections' hooks into the profiler.
void Profiler_Install();
// The clock the profiler reads (tests install a manual one; null: the runtime's clock).
void Profiler_SetClock(int64_t (*now)());
