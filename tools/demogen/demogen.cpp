#include "demogen/demogen.h"

#include <algorithm>
#include <cstdio>

#include "input/input.h"
#include "spectext/spectext.h"

namespace demogen {

namespace {

// The virtual key code of a key name, or -1.
int32_t KeyCode(const std::string& name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
  static const struct {
    const char* name;
    int32_t code;
  } kNamed[] = {{"left", 37},  {"up", 38},     {"right", 39},  {"down", 40},
                {"space", 32}, {"enter", 13},  {"escape", 27}, {"shift", 16}};
  for (const auto& k : kNamed)
    if (name == k.name) return k.code;
  return -1;
}

// The character a key types, or 0 (typing keys write keyboard_string as a keyboard would).
uint32_t TypedChar(uint8_t code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  if ((code >= '0' && code <= '9') || code == ' ') return code;
  return 0;
}

}  // namespace

std::string Demo_Parse(std::string_view text, const std::string& file,
                       std::vector<Segment>* segments) {
  // One list per open repeat; a closed repeat appends its body `times` times to its parent.
  struct Open {
    int64_t times;
    int line;
    std::vector<Segment> body;
    int64_t steps = 0;  // of one pass over the body
  };
  std::vector<Open> open{{1, 0, {}}};
  // Steps so far with every open repeat played once: a body only grows, so once this passes an
  // hour the whole demo does.
  int64_t total = 0;
  std::string error = spectext::ForEachLine(text, file, [&](spectext::Line& line, int number) {
    const std::string& d = line.directive();
    if (d == "hold") {
      Segment s;
      s.steps = static_cast<int32_t>(line.Integer("steps", 1, kMaxSteps, 0));
      if (s.steps == 0) line.Required("steps");
      if (line.Has("keys")) {
        for (const std::string& name : spectext::SplitList(line.Str("keys"), ',')) {
          const int32_t code = KeyCode(name);
          if (code < 0) throw spectext::Error{"unknown key \"" + name + "\""};
          if (std::find(s.keys.begin(), s.keys.end(), code) == s.keys.end())
            s.keys.push_back(static_cast<uint8_t>(code));
        }
      }
      open.back().steps += s.steps;
      total += s.steps;
      open.back().body.push_back(std::move(s));
    } else if (d == "repeat") {
      open.push_back({line.Integer("times", 1, kMaxSteps, 0), number, {}});
      if (open.back().times == 0) line.Required("times");
    } else if (d == "end") {
      if (open.size() == 1) throw spectext::Error{"end without repeat"};
      Open done = std::move(open.back());
      open.pop_back();
      const int64_t added = done.steps * done.times;  // both at most kMaxSteps: no overflow
      total += added - done.steps;
      if (total > kMaxSteps) throw spectext::Error{"the demo is longer than an hour"};
      open.back().steps += added;
      for (int64_t i = 0; i < done.times; ++i)
        open.back().body.insert(open.back().body.end(), done.body.begin(), done.body.end());
    } else {
      throw spectext::Error{"unknown directive \"" + d + "\""};
    }
    if (total > kMaxSteps) throw spectext::Error{"the demo is longer than an hour"};
  });
  if (error.empty() && open.size() > 1)
    error = file + ":" + std::to_string(open.back().line) + ": repeat without end";
  if (error.empty()) *segments = std::move(open.front().body);
  return error;
}

std::string Demo_Record(const std::vector<Segment>& segments, const std::string& path) {
  // Written beside the target first, so a failed run leaves no partial demo behind.
  const std::string part = path + ".part";
  if (FILE* f = std::fopen(part.c_str(), "wb")) {
    std::fclose(f);
  } else {
    return "cannot write " + part;
  }
  IO_ResetProcessState();
  // The first latch after start-up drops the keys pressed before it, as the runner drops what
  // came before its first step: latch once unrecorded, so that keys held from the script's first
  // step are in its first frame.
  IO_Init(InputSettings{});
  IO_Update();
  IO_Shutdown();
  InputSettings settings;
  settings.record = true;
  settings.file = part;
  IO_Init(settings);
  std::vector<uint8_t> held;
  for (const Segment& s : segments) {
    for (uint8_t k : held)
      if (std::find(s.keys.begin(), s.keys.end(), k) == s.keys.end()) IO_OnKeyUp(k);
    for (uint8_t k : s.keys) {
      if (std::find(held.begin(), held.end(), k) != held.end()) continue;
      IO_OnKeyDown(k, false);
      if (const uint32_t c = TypedChar(k)) IO_OnChar(c);
    }
    held = s.keys;
    for (int32_t i = 0; i < s.steps; ++i)
      IO_Update();
  }
  IO_Shutdown();
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return "cannot write " + path;
  }
  return "";
}

}  // namespace demogen
