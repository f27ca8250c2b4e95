// CGPUState: render and sampler state with dirty tracking and the save stack.
#include "render/gpu_state.h"

#include <bit>
#include <cstring>

#include "core/console.h"
#include "render/state_manager.h"
#include "runtime/ibuffer.h"

namespace {

// Default values of render states 1-35 (state 0 keeps its value).
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint32_t kFloatSixteen = 0x41800000u;
constexpr uint32_t kRenderDefaults[kRsCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, kFloatOne, 0, 0, 0, 0, 3, 15, 0,
    1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
constexpr uint32_t kSamplerDefaults[kSsCount] = {1, 1, 1, 1, 1, 0, kFloatSixteen, 0, 16, 2};

GraphicsSettings g_settings;

}  // namespace

GraphicsSettings& Graphics_Settings() {
  return g_settings;
}

CGPUState::CGPUState()
    : renderDirty_(0), samplerDirty_{0, 0}, appliedRender_{}, appliedSampler_{}, render_{},
      sampler_{}, anyDirty_(0), stack_{}, level_(0),
      sink_{StateManager_SetRenderState, StateManager_SetSamplerState} {}

CGPUState& GPUState() {
  static CGPUState state;
  return state;
}

void CGPUState::SetRenderState(int32_t id, uint32_t value) {
  if (render_[id] == value) return;
  const uint64_t bit = uint64_t{1} << id;
  if (value != appliedRender_[id]) renderDirty_ |= bit;
  else renderDirty_ &= ~bit;
  render_[id] = value;
  Recompute();
}

uint32_t CGPUState::GetRenderState(int32_t id) const {
  return id >= 0 && id < kRsCount ? render_[id] : 0;
}

void CGPUState::SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
  const int32_t n = stage * kSsCount + state;
  if (sampler_[n] == value) return;
  const uint64_t bit = uint64_t{1} << (n % 64);
  if (value != appliedSampler_[n]) samplerDirty_[n / 64] |= bit;
  else samplerDirty_[n / 64] &= ~bit;
  sampler_[n] = value;
  Recompute();
}

uint32_t CGPUState::GetSamplerState(int32_t stage, int32_t state) const {
  if (stage < 0 || stage >= kGpuStages || state < 0 || state >= kSsCount) return 0;
  return sampler_[stage * kSsCount + state];
}

uint32_t CGPUState::GetAppliedSamplerState(int32_t stage, int32_t state) const {
  if (stage < 0 || stage >= kGpuStages || state < 0 || state >= kSsCount) return 0;
  return appliedSampler_[stage * kSsCount + state];
}

void CGPUState::SetDefaults() {
  for (int i = 0; i < kGpuStages; ++i) {
    g_settings.filter[i] = true;
    g_settings.repeat[i] = false;
  }
  g_settings.depthTest[0] = g_settings.depthTest[1] = true;
  g_settings.fog = false;
  g_settings.fogColour = 0;
  g_settings.fogStart = 0.0f;
  g_settings.fogEnd = 1.0f;
  renderDirty_ = ~uint64_t{0};
  samplerDirty_[0] = samplerDirty_[1] = ~uint64_t{0};
  for (int id = 1; id < kRsCount; ++id) appliedRender_[id] = kRenderDefaults[id];
  for (int n = 0; n < kGpuSamplerStates; ++n) appliedSampler_[n] = kSamplerDefaults[n % kSsCount];
  memcpy(render_, appliedRender_, sizeof render_);
  memcpy(sampler_, appliedSampler_, sizeof sampler_);
  Recompute();
}

void CGPUState::Flush() {
  // Only set bits are visited, lowest first, which is ascending id order.
  if (renderDirty_ != 0) {
    for (uint64_t m = renderDirty_; m != 0; m &= m - 1) {
      const int id = std::countr_zero(m);
      if (id >= kRsCount) break;
      sink_.setRender(id, render_[id]);
      appliedRender_[id] = render_[id];
    }
    renderDirty_ = 0;
  }
  if ((samplerDirty_[0] | samplerDirty_[1]) != 0) {
    for (int word = 0; word < 2; ++word) {
      for (uint64_t m = samplerDirty_[word]; m != 0; m &= m - 1) {
        const int n = word * 64 + std::countr_zero(m);
        if (n >= kGpuSamplerStates) break;
        sink_.setSampler(n / kSsCount, n % kSsCount, sampler_[n]);
        appliedSampler_[n] = sampler_[n];
      }
    }
    samplerDirty_[0] = samplerDirty_[1] = 0;
  }
  anyDirty_ = 0;
}

void CGPUState::FlushAll() {
  renderDirty_ = ~uint64_t{0};
  samplerDirty_[0] = samplerDirty_[1] = ~uint64_t{0};
  Recompute();
  Flush();
}

void CGPUState::Push() {
  if (level_ >= kGpuStackDepth) {
    DebugConsole->Print("GPU state stack has run out of space\n");
    return;
  }
  memcpy(stack_[level_].render, render_, sizeof render_);
  memcpy(stack_[level_].sampler, sampler_, sizeof sampler_);
  ++level_;
}

void CGPUState::Pop() {
  if (level_ > 0) --level_;
  else DebugConsole->Print("Attempting to drop below bottom of GPU state stack\n");
  const Entry& e = stack_[level_];
  for (int id = 0; id < kRsCount; ++id) SetRenderState(id, e.render[id]);
  for (int stage = 0; stage < kGpuStages; ++stage)
    for (int state = 0; state < kSsCount; ++state)
      SetSamplerState(stage, state, e.sampler[stage * kSsCount + state]);
}

int32_t CGPUState::WriteToBuffer(IBuffer* buffer) const {
  uint8_t bytes[4 * (kRsCount - 1)];
  for (int id = 1; id < kRsCount; ++id) {
    const uint32_t v = render_[id];
    uint8_t* p = bytes + 4 * (id - 1);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
  // One raw write of 35 items of 4 bytes.
  buffer->Write(bytes, 4, kRsCount - 1);
  return kRsCount - 1;
}
