// CGPUState: dirty tracking against the applied values, the ascending flush, the save stack
// and the raw state report.
#include "render/gpu_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"

namespace {

// The calls Flush makes: (kind, id, value), kind 0 render and 1 sampler (id = stage * 10 + state).
std::vector<std::tuple<int, int, uint32_t>> g_calls;
void RecordRender(int32_t id, uint32_t v) { g_calls.emplace_back(0, id, v); }
void RecordSampler(int32_t stage, int32_t state, uint32_t v) {
  g_calls.emplace_back(1, stage * 10 + state, v);
}

class GpuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    state_.SetDefaults();
    state_.Flush();
    g_calls.clear();
  }
  void TearDown() override { DebugConsole = saved_; }

  CGPUState state_{GpuStateSink{RecordRender, RecordSampler}};
  TErrStreamConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(GpuStateTest, AwayAndBackBeforeAFlushLeavesNothingDirty) {
  struct Case {
    bool sampler;
    int a, b;  // render id, or stage and state
    uint32_t away;
  };
  const Case cases[] = {{false, kRsSrcBlend, 0, 2},  {false, kRsFogEnd, 0, 0x40000000},
                        {false, 35, 0, 1},           {true, 0, kSsMagFilter, 0},
                        {true, 7, kSsMipEnable, 0},  {true, 6, kSsAddressU, 0}};
  for (const Case& c : cases) {
    if (c.sampler) {
      const uint32_t was = state_.GetSamplerState(c.a, c.b);
      state_.SetSamplerState(c.a, c.b, c.away);
      EXPECT_NE(state_.AnyDirty(), 0u);
      state_.SetSamplerState(c.a, c.b, was);
    } else {
      const uint32_t was = state_.GetRenderState(c.a);
      state_.SetRenderState(c.a, c.away);
      EXPECT_EQ(state_.RenderDirtyMask(), uint64_t{1} << c.a);
      state_.SetRenderState(c.a, was);
    }
    EXPECT_EQ(state_.RenderDirtyMask(), 0u) << c.a;
    EXPECT_EQ(state_.SamplerDirtyMask(0) | state_.SamplerDirtyMask(1), 0u) << c.a;
    EXPECT_EQ(state_.AnyDirty(), 0u) << c.a;
  }
  state_.Flush();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(GpuStateTest, SamplerBitsLiveInTheirOwnWordAndBit) {
  state_.SetSamplerState(0, 0, 0);  // bit 0, stays dirty
  state_.SetSamplerState(3, 2, 0);  // bit 32 of the first word
  EXPECT_EQ(state_.SamplerDirtyMask(0), (uint64_t{1} << 32) | 1);
  state_.SetSamplerState(7, 9, 1);  // bit 79: bit 15 of the second word
  EXPECT_EQ(state_.SamplerDirtyMask(1), uint64_t{1} << 15);
  state_.SetSamplerState(3, 2, 1);
  EXPECT_EQ(state_.SamplerDirtyMask(0), 1u);
  EXPECT_EQ(state_.AnyDirty(), 1u);
  // Setting the current value again changes nothing.
  state_.SetSamplerState(0, 0, 0);
  EXPECT_EQ(state_.SamplerDirtyMask(0), 1u);
}

TEST_F(GpuStateTest, AfterDefaultsTheFlushHandsEveryStateOverInAscendingOrder) {
  state_.SetRenderState(kRsFogColour, 0xFF00FF);
  state_.SetDefaults();
  EXPECT_NE(state_.AnyDirty(), 0u);
  EXPECT_EQ(state_.GetRenderState(kRsFogColour), 0u);
  state_.Flush();
  ASSERT_EQ(g_calls.size(), 36u + 80u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(g_calls[i], std::make_tuple(0, i, state_.GetRenderState(i)));
  for (int n = 0; n < 80; ++n)
    EXPECT_EQ(g_calls[36 + n], std::make_tuple(1, n, state_.GetSamplerState(n / 10, n % 10)));
  // Spot checks of the default table: fog end 1.0, largest mip 16.0, stencil masks all ones.
  EXPECT_EQ(std::get<2>(g_calls[kRsFogEnd]), 0x3F800000u);
  EXPECT_EQ(std::get<2>(g_calls[36 + kSsMaxMip]), 0x41800000u);
  EXPECT_EQ(std::get<2>(g_calls[kRsStencilWriteMask]), 0xFFFFFFFFu);
  EXPECT_EQ(state_.AnyDirty(), 0u);
  g_calls.clear();
  state_.Flush();
  EXPECT_TRUE(g_calls.empty());
  // Out-of-range reads give 0.
  EXPECT_EQ(state_.GetRenderState(36), 0u);
  EXPECT_EQ(state_.GetSamplerState(8, 0), 0u);
  EXPECT_EQ(state_.GetAppliedSamplerState(0, 10), 0u);
}

TEST_F(GpuStateTest, TheStackHolds32EntriesAndRestoresThem) {
  for (uint32_t i = 0; i < 32; ++i) {
    state_.SetRenderState(kRsAlphaRef, i);
    state_.SetSamplerState(2, kSsMaxAniso, 100 + i);
    state_.Push();
  }
  EXPECT_EQ(state_.StackLevel(), 32);
  state_.SetRenderState(kRsAlphaRef, 99);
  state_.Push();
  EXPECT_STREQ(console_.Text(), "GPU state stack has run out of space\n");
  EXPECT_EQ(state_.StackLevel(), 32);
  for (int i = 31; i >= 0; --i) {
    state_.Pop();
    EXPECT_EQ(state_.GetRenderState(kRsAlphaRef), static_cast<uint32_t>(i));
    EXPECT_EQ(state_.GetSamplerState(2, kSsMaxAniso), 100u + i);
  }
  EXPECT_EQ(state_.StackLevel(), 0);
  // Below the bottom: the message, and entry 0 again.
  console_.Reset();
  state_.SetRenderState(kRsAlphaRef, 77);
  state_.Pop();
  EXPECT_STREQ(console_.Text(), "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(state_.GetRenderState(kRsAlphaRef), 0u);
  EXPECT_EQ(state_.StackLevel(), 0);
  // Back at the applied values: nothing to flush for the alpha reference.
  EXPECT_EQ(state_.RenderDirtyMask() & (uint64_t{1} << kRsAlphaRef), 0u);
}

TEST_F(GpuStateTest, WriteToBufferWritesThirtyFiveWords) {
  Buffer_Standard buffer(0, BUFFER_GROW, 1);
  state_.SetRenderState(kRsDepthTest, 0x01020304);
  EXPECT_EQ(state_.WriteToBuffer(&buffer), 35);
  ASSERT_EQ(buffer.usedSize, 140);
  const uint8_t first[4] = {4, 3, 2, 1};
  EXPECT_EQ(memcmp(buffer.data, first, 4), 0);
  uint32_t last;
  memcpy(&last, buffer.data + 136, 4);
  EXPECT_EQ(last, state_.GetRenderState(kRsDestBlendAlpha));
}

}  // namespace
