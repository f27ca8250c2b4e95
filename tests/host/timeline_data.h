// Time lines for tests, written by the builder into a game file and read back through the
// "TMLN" reader into the time-line table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "timeline/timeline.h"

namespace hosttest {

// A built game file and the place of its TMLN chunk body.
struct TimeLineFile {
  std::vector<uint8_t> bytes;
  uint32_t body = 0, length = 0;

  uint32_t Word(uint32_t offset) const {
    uint32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  void SetWord(uint32_t offset, uint32_t v) {
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &v, 4);
  }
  // Empties the table and reads the chunk; false with the reader's reason.
  bool Load(std::string* error) const {
    TimeLine_Init();
    return TimeLine_Load(bytes.data(), bytes.size(), body, length, error);
  }
};

inline TimeLineFile BuildTimeLines(std::vector<builder::TimeLineDef> lines) {
  builder::GameDataBuilder b;
  b.time_lines = std::move(lines);
  builder::BuildOutput out = b.WriteToMemory();
  TimeLineFile file;
  EXPECT_TRUE(out.ok()) << out.error;
  file.bytes = std::move(out.bytes);
  for (uint32_t at = 8; at + 8 <= file.bytes.size();) {
    const uint32_t length = file.Word(at + 4);
    if (std::memcmp(file.bytes.data() + at, "TMLN", 4) == 0) {
      file.body = at + 8;
      file.length = length;
      break;
    }
    at += 8 + length;
  }
  EXPECT_NE(file.body, 0u) << "no TMLN chunk";
  return file;
}

}  // namespace hosttest
