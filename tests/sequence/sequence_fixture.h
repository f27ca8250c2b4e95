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

  // Builds a game data file holding the curves and finds its ACRV chunk (body offset and
  // length in chunk_).
  void BuildCurves(const std::vector<builder::CurveDef>& curves) {
    builder::GameDataBuilder b;
    b.curves = curves;
    builder::BuildOutput out = b.WriteToMemory();
    ASSERT_TRUE(out.ok()) << out.error;
    file_ = out.bytes;
    image_ = GameImage{file_.data(), file_.size()};
    for (size_t at = 8; at + 8 <= file_.size();) {
      uint32_t length = 0;
      std::memcpy(&length, &file_[at + 4], 4);
      if (std::memcmp(&file_[at], "ACRV", 4) == 0) {
        chunk_.image = &image_;
        std::memcpy(chunk_.tag, "ACRV", 5);
        chunk_.offset = static_cast<uint32_t>(at + 8);
        chunk_.length = length;
        return;
      }
      at += 8 + length;
    }
    FAIL() << "no ACRV chunk";
  }
  // Writes the builder's file into file_ and points chunk_ at the body of `tag`.
  void BuildFile(const builder::GameDataBuilder& b, const char* tag) {
    builder::BuildOutput out = b.WriteToMemory();
    ASSERT_TRUE(out.ok()) << out.error;
    file_ = out.bytes;
    image_ = GameImage{file_.data(), file_.size()};
    for (size_t at = 8; at + 8 <= file_.size();) {
      uint32_t length = 0;
      std::memcpy(&length, &file_[at + 4], 4);
      if (std::memcmp(&file_[at], tag, 4) == 0) {
        chunk_.image = &image_;
        std::memcpy(chunk_.tag, tag, 5);
        chunk_.offset = static_cast<uint32_t>(at + 8);
        chunk_.length = length;
        return;
      }
      at += 8 + length;
    }
    FAIL() << "no " << tag << " chunk";
  }
  // Runs the sequence reader on chunk_; false when it refused the data.
  bool ReadSequences() {
    ChunkCharge_Reset(image_);
    const bool ok = Sequence_LoadChunk(chunk_);
    ChunkCharge_End();
    return ok;
  }
  bool LoadSequences(const std::vector<builder::SequenceDef>& sequences) {
    builder::GameDataBuilder b;
    b.sequences = sequences;
    BuildFile(b, "SEQN");
    return ReadSequences();
  }

  // Runs the reader on the chunk found by BuildCurves; false when it refused the data.
  bool ReadCurves() {
    ChunkCharge_Reset(image_);
    const bool ok = AnimCurve_LoadChunk(chunk_);
    ChunkCharge_End();
    return ok;
  }
  bool LoadCurves(const std::vector<builder::CurveDef>& curves) {
    BuildCurves(curves);
    return ReadCurves();
  }
  // Overwrites a word of the file at a byte offset from the chunk body.
  void PatchBody(uint32_t at, uint32_t word) { std::memcpy(&file_[chunk_.offset + at], &word, 4); }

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
  ChunkView chunk_;
};

}  // namespace seqtest
