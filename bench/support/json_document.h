// About 1 MB of JSON records the way a web service answers: strings, integers, reals,
// booleans, nulls and small nested arrays and objects. Shared by the JSON benchmarks.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline const std::string& JsonDocument() {
  static std::string text;
  if (!text.empty()) return text;
  text = "{ \"scores\": [";
  char record[512];
  for (int i = 0; text.size() < 1000000; ++i) {
    snprintf(record, sizeof record,
             "%s{ \"id\": %d, \"name\": \"player_%d\", \"score\": %.3f, \"level\": %d, "
             "\"active\": %s, \"clan\": null, \"tags\": [ \"pvp\", \"rank\\/%d\" ], "
             "\"pos\": { \"x\": %d.5, \"y\": -%d.25 } }",
             i == 0 ? " " : ", ", i, i, i * 1.37, i % 60, i % 2 ? "true" : "false", i % 9, i % 1000,
             i % 700);
    text += record;
  }
  text += " ] }";
  return text;
}

}  // namespace bench
