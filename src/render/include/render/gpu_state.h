// The engine's model of the GPU's fixed-function state: 36 render states and 8 stages of 10
// sampler states, with dirty tracking against the values last handed to the state manager and
// a 32-level save stack. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

// Render state ids (the engine's own numbering).
enum GpuRenderStateId : int32_t {
  kRsDepthTest = 1, kRsFillMode = 2, kRsDepthWrite = 4, kRsAlphaTest = 5, kRsSrcBlend = 6,
  kRsDestBlend = 7, kRsCullMode = 8, kRsDepthFunc = 9, kRsAlphaRef = 10, kRsAlphaFunc = 11,
  kRsBlendEnable = 12, kRsFogEnable = 13, kRsFogColour = 15, kRsFogStart = 17, kRsFogEnd = 18,
  kRsLighting = 21, kRsColourWriteMask = 24, kRsStencilEnable = 25, kRsStencilFail = 26,
  kRsStencilDepthFail = 27, kRsStencilPass = 28, kRsStencilFunc = 29, kRsStencilRef = 30,
  kRsStencilReadMask = 31, kRsStencilWriteMask = 32, kRsSepAlphaBlend = 33,
  kRsSrcBlendAlpha = 34, kRsDestBlendAlpha = 35, kRsCount = 36
};
// Sampler state ids within a stage.
enum GpuSamplerStateId : int32_t {
  kSsMagFilter = 0, kSsMinFilter, kSsAddressU, kSsAddressV, kSsMipFilter, kSsMinMip, kSsMaxMip,
  kSsMipBias, kSsMaxAniso, kSsMipEnable, kSsCount
};
inline constexpr int32_t kGpuStages = 8;
inline constexpr int32_t kGpuSamplerStates = kGpuStages * kSsCount;  // 80
inline constexpr int32_t kGpuStackDepth = 32;

// Where Flush hands the dirty states (the state manager; tests record the calls).
struct GpuStateSink {
  void (*setRender)(int32_t id, uint32_t value);
  void (*setSampler)(int32_t stage, int32_t state, uint32_t value);
};

// Invariant: after every setter the dirty bits and the any-dirty word agree with the current
// and applied arrays; after Flush the applied arrays equal the current ones and every mask and
// the any-dirty word are 0.
class CGPUState {
 public:
  // A state at process start: all words 0, nothing dirty; SetDefaults makes it usable.
  CGPUState();
  explicit CGPUState(const GpuStateSink& sink) : CGPUState() { sink_ = sink; }

  // Ids are not range-checked (callers pass 0-35); equal values change nothing.
  void SetRenderState(int32_t id, uint32_t value);
  uint32_t GetRenderState(int32_t id) const;  // 0 above 35
  void SetSamplerState(int32_t stage, int32_t state, uint32_t value);
  uint32_t GetSamplerState(int32_t stage, int32_t state) const;         // 0 out of range
  uint32_t GetAppliedSamplerState(int32_t stage, int32_t state) const;  // 0 out of range

  // Resets the graphics settings record, writes the default table into the applied values,
  // copies them into the current ones and marks every state dirty.
  void SetDefaults();
  // Hands every dirty state to the sink in ascending order (render, then sampler).
  void Flush();
  // Marks everything dirty and flushes.
  void FlushAll();
  void Push();
  void Pop();
  // The current values of render states 1-35 as 35 little-endian words; returns 35.
  int32_t WriteToBuffer(IBuffer* buffer) const;

  // Dirty tracking, for the batch and tests.
  uint64_t RenderDirtyMask() const { return renderDirty_; }
  uint64_t SamplerDirtyMask(int word) const { return samplerDirty_[word & 1]; }
  uint64_t AnyDirty() const { return anyDirty_; }
  int32_t StackLevel() const { return level_; }

 private:
  void Recompute() {
    anyDirty_ = renderDirty_ | ((samplerDirty_[0] | samplerDirty_[1]) != 0 ? 1 : 0);
  }
  struct Entry {
    uint32_t render[kRsCount];
    uint32_t sampler[kGpuSamplerStates];
  };

  uint64_t renderDirty_;                      // bit id: current[id] != applied[id]
  uint64_t samplerDirty_[2];                  // bit n (stage * 10 + state) in word n / 64
  uint32_t appliedRender_[kRsCount];          // as last handed to the sink
  uint32_t appliedSampler_[kGpuSamplerStates];
  uint32_t render_[kRsCount];                 // as callers asked
  uint32_t sampler_[kGpuSamplerStates];
  uint64_t anyDirty_;                         // render mask | (1 when a sampler bit is set)
  Entry stack_[kGpuStackDepth];               // saved current values
  int32_t level_;                             // saved entries, 0-32
  GpuStateSink sink_;
};

// The process's one instance.
CGPUState& GPUState();

// The graphics settings record SetDefaults resets (the graphics entry points keep it).
struct GraphicsSettings {
  bool filter[kGpuStages];  // per-stage texture filtering requested
  bool repeat[kGpuStages];  // per-stage texture repeat requested
  bool depthTest[2];        // the two depth-test request flags
  bool fog;
  uint32_t fogColour;
  float fogStart, fogEnd;
};
GraphicsSettings& Graphics_Settings();
