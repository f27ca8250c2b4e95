// Bytecode code entries for runner games: assembled from lines whose chain places the loader
// patches are marked ("@var" names the global variable 0 at the instruction, "@fn name" the
// function at the call's operand; AddNamedCode takes "@var name" and labels), and added to a
// builder with their chains.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "builder/builder.h"
#include "vm/support/assembler.h"

namespace hosttest {

struct BytecodeCode {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> variableAt;
  std::vector<std::pair<std::string, uint32_t>> functionAt;
};

inline BytecodeCode AssembleMarked(const std::vector<std::string>& lines) {
  BytecodeCode c;
  std::string text;
  for (const std::string& line : lines) {
    const auto at = static_cast<uint32_t>(AssembleOrDie(text).bytes.size());
    std::string instruction = line;
    if (size_t mark = line.find(" @var"); mark != std::string::npos) {
      instruction = line.substr(0, mark);
      c.variableAt.push_back(at);
    } else if (size_t fn = line.find(" @fn "); fn != std::string::npos) {
      instruction = line.substr(0, fn);
      c.functionAt.emplace_back(line.substr(fn + 5), at + 4);
    }
    text += instruction + "\n";
  }
  c.bytes = AssembleOrDie(text).bytes;
  return c;
}

// Appends a code entry with its chains (variable chains go to the builder's variable 0);
// returns its code index.
inline int32_t AddMarkedCode(builder::GameDataBuilder& b, const std::string& name,
                             const std::vector<std::string>& lines) {
  const BytecodeCode c = AssembleMarked(lines);
  const auto index = static_cast<int32_t>(b.code_entries.size());
  b.code_entries.push_back({.name = name, .bytecode = c.bytes});
  for (uint32_t at : c.variableAt)
    b.variables.variables.at(0).occurrences.push_back({index, at});
  for (const auto& [fn, at] : c.functionAt) {
    auto same = std::find_if(b.functions.begin(), b.functions.end(),
                             [&](const builder::FunctionDef& f) { return f.name == fn; });
    if (same == b.functions.end()) same = b.functions.insert(b.functions.end(), {.name = fn});
    same->occurrences.push_back({index, at});
  }
  return index;
}

// Adds a code entry whose lines may name a variable ("@var name": the reference's id is that
// variable's, whatever the scope) or a function ("@fn name"). Branches may name labels later
// in the code: the places are measured with every branch aimed at 0 (same size).
inline int32_t AddNamedCode(builder::GameDataBuilder& b, const std::string& name,
                            const std::vector<std::string>& lines) {
  std::string text, sizing;
  std::map<std::string, std::vector<uint32_t>> variables;
  std::vector<std::pair<std::string, uint32_t>> functions;
  for (const std::string& line : lines) {
    const auto at = static_cast<uint32_t>(AssembleOrDie(sizing).bytes.size());
    if (line.back() == ':') {
      text += line + "\n";
      continue;
    }
    const bool branch = line.rfind("b ", 0) == 0 || line.rfind("bt ", 0) == 0 ||
                        line.rfind("bf ", 0) == 0;
    sizing += (branch ? line.substr(0, line.find(' ')) + " 0x0" : line.substr(0, line.find(" @"))) +
              "\n";
    std::string instruction = line;
    if (size_t mark = line.find(" @var "); mark != std::string::npos) {
      instruction = line.substr(0, mark);
      variables[line.substr(mark + 6)].push_back(at);
    } else if (size_t fn = line.find(" @fn "); fn != std::string::npos) {
      instruction = line.substr(0, fn);
      functions.emplace_back(line.substr(fn + 5), at + 4);
    }
    text += instruction + "\n";
  }
  const auto index = static_cast<int32_t>(b.code_entries.size());
  b.code_entries.push_back({.name = name, .bytecode = AssembleOrDie(text).bytes});
  for (const auto& [variable, places] : variables) {
    auto same = std::find_if(b.variables.variables.begin(), b.variables.variables.end(),
                             [&](const builder::VariableDef& v) { return v.name == variable; });
    if (same == b.variables.variables.end()) {
      const auto id = static_cast<int32_t>(b.variables.variables.size());
      same = b.variables.variables.insert(b.variables.variables.end(),
                                          {.name = variable, .kind = -1, .id = id});
    }
    for (uint32_t at : places) same->occurrences.push_back({index, at});
  }
  for (const auto& [fn, at] : functions) {
    auto same = std::find_if(b.functions.begin(), b.functions.end(),
                             [&](const builder::FunctionDef& f) { return f.name == fn; });
    if (same == b.functions.end()) same = b.functions.insert(b.functions.end(), {.name = fn});
    same->occurrences.push_back({index, at});
  }
  return index;
}

// log = log * 10 + digit, on global variable 0.
inline std::vector<std::string> AppendDigit(int digit) {
  return {"push.v global 0 @var",
          "push.e 10",
          "conv.i.v",
          "mul.v.v",
          "push.e " + std::to_string(digit),
          "conv.i.v",
          "add.v.v",
          "pop.v.v global 0 @var"};
}

inline std::vector<std::string> Join(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace hosttest
