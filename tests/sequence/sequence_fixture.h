// A clean object model and sequence subsystem per test, the console captured, and makers for
// keyframes, tracks and curves built from the project's own game data builder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builder/builder.h"
#include "host/game_image.h"
#include "runtime/object_fixture.h"
#include "sequence/sequence.h"
#include "support/capture_console.h"

namespace seqtest {

class SequenceFixture : public test::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    MakeRoots();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    Sequence_Shutdown();
    Sequence_Seams() = SequenceSeams{};
    DebugConsole = saved_;
    ObjectFixture::TearDown();
  }

  // Adds a keyframe with one key on channel 0 that `fill` shapes.
  template <typename Fill>
  static void AddKey(CKeyFrameStore* store, float frame, float length, bool stretch, Fill fill) {
    CTrackKeyBase* key = TrackKey_New(store->keyKind);
    key->channel = 0;
    fill(key);
    ASSERT_TRUE(store->AddKeyframe(frame, length, stretch, false, {{0, key}}));
  }
  static void AddPlain(CKeyFrameStore* store, float frame, float length, bool stretch = false) {
    AddKey(store, frame, length, stretch, [](CTrackKeyBase*) {});
  }

  // Builds a game data file holding the curves and reads its ACRV chunk; false when the reader
  // refused it. `raw` replaces the chunk body when given.
  bool LoadCurves(const std::vector<builder::CurveDef>& curves,
                  const std::vector<uint8_t>* raw = nullptr) {
    builder::GameDataBuilder b;
    b.curves = curves;
    if (raw != nullptr) b.SetRawChunk("ACRV", *raw);
    builder::BuildOutput out = b.WriteToMemory();
    EXPECT_TRUE(out.ok()) << out.error;
    file_ = out.bytes;
    image_ = GameImage{file_.data(), file_.size()};
    // Walk the FORM's chunks to the curve chunk.
    for (size_t at = 8; at + 8 <= file_.size();) {
      uint32_t length = 0;
      std::memcpy(&length, &file_[at + 4], 4);
      if (std::memcmp(&file_[at], "ACRV", 4) == 0) {
        ChunkView chunk;
        chunk.image = &image_;
        std::memcpy(chunk.tag, "ACRV", 5);
        chunk.offset = static_cast<uint32_t>(at + 8);
        chunk.length = length;
        ChunkCharge_Reset(image_);
        const bool ok = AnimCurve_LoadChunk(chunk);
        ChunkCharge_End();
        return ok;
      }
      at += 8 + length;
    }
    ADD_FAILURE() << "no ACRV chunk";
    return false;
  }

  static builder::CurveDef Curve(int32_t type, int32_t iterations,
                                 std::vector<builder::CurvePointDef> points) {
    builder::CurveDef c{.name = "curve"};
    c.channels.push_back({.name = "ch", .type = type, .iterations = iterations, .points = points});
    return c;
  }

  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
  std::vector<uint8_t> file_;
  GameImage image_;
};

}  // namespace seqtest
