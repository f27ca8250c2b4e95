#include "vm/support/assembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "runtime/function.h"
#include "vm/bytecode.h"

namespace {

struct Pending {
  size_t position;
  std::string label;
  int line;
  bool operand = false;  // the 32-bit operand takes the label's position
};

int TypeCode(const std::string& s) {
  static const char* names[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
  for (int i = 0; i < 10; ++i)
    if (s == names[i]) return i;
  if (s == "e") return 15;
  return -1;
}

struct OpName {
  const char* name;
  uint8_t opcode;
};
constexpr OpName kOps[] = {
    {"popv", 0x05}, {"conv", 0x07}, {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B},
    {"add", 0x0C},  {"sub", 0x0D},  {"and", 0x0E}, {"or", 0x0F},  {"xor", 0x10}, {"neg", 0x11},
    {"not", 0x12},  {"shl", 0x13},  {"shr", 0x14}, {"set", 0x15}, {"pop", 0x45}, {"pushv", 0x80},
    {"dup", 0x86},  {"ret", 0x9C},  {"exit", 0x9D}, {"popz", 0x9E}, {"b", 0xB6},  {"bt", 0xB7},
    {"bf", 0xB8},   {"pushenv", 0xBA}, {"popenv", 0xBB}, {"push", 0xC0},
};
struct SubName {
  const char* name;
  int16_t sub;
};
constexpr SubName kSubs[] = {{"break", 0},       {"chkindex", -1},  {"pushaf", -2},
                             {"popaf", -3},      {"pushac", -4},    {"setowner", -5},
                             {"isstaticok", -6}, {"setstatic", -7}};

uint8_t ToOld(uint8_t opcode, uint32_t* word) {
  uint8_t low = opcode & 0x1F, top = opcode & 0xE0, old = low;
  if (low == 0x05) old = 0x01;
  else if (low == 0x06) old = 0x02;
  else if (low == 0x07) old = 0x03;
  else if (low == 0x15) {
    old = static_cast<uint8_t>(0x10 + ((*word >> 8) & 0xFF));
    *word &= 0xFFFF00FFu;
  } else if (low >= 0x08 && low <= 0x14) old = static_cast<uint8_t>(low - 4);
  else if (low >= 0x16 && low <= 0x1D) old = static_cast<uint8_t>(low + 1);
  return static_cast<uint8_t>(top | old);
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool Assemble(const std::string& text, Assembly* out, bool oldNumbering) {
  out->bytes.clear();
  out->strings.clear();
  out->error.clear();
  std::map<std::string, size_t> labels;
  std::vector<Pending> pending;
  std::istringstream lines(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    out->error = "line " + std::to_string(lineNo) + ": " + why + ": " + raw;
    return false;
  };
  while (std::getline(lines, raw)) {
    ++lineNo;
    std::string line = raw;
    if (size_t c = line.find(';'); c != std::string::npos) line.resize(c);
    // Skip the disassembler's prefix: "[addr] pos : bytes".
    if (!line.empty() && line[0] == '[') {
      size_t colon = line.find(" : ");
      if (colon == std::string::npos) return fail("bad prefix");
      size_t at = colon + 3;
      while (at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at]))) ++at;
      line = line.substr(at);
    }
    // Tokens, keeping quoted strings whole.
    std::vector<std::string> tokens;
    for (size_t i = 0; i < line.size();) {
      if (std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
        continue;
      }
      size_t j = i;
      if (line[i] == '"') {
        j = line.find('"', i + 1);
        if (j == std::string::npos) return fail("unterminated string");
        ++j;
      } else {
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      }
      tokens.push_back(line.substr(i, j - i));
      i = j;
    }
    if (tokens.empty()) continue;
    // A long mnemonic runs into the target column: "isstaticok0x00001234".
    if (size_t hex = tokens[0].find("0x"); hex != std::string::npos && hex > 0) {
      tokens.insert(tokens.begin() + 1, tokens[0].substr(hex));
      tokens[0].resize(hex);
    }
    if (tokens[0].back() == ':') {
      labels[tokens[0].substr(0, tokens[0].size() - 1)] = out->bytes.size();
      tokens.erase(tokens.begin());
      if (tokens.empty()) continue;
    }
    // Mnemonic and suffixes.
    std::vector<std::string> parts;
    {
      std::string m = tokens[0];
      size_t start = 0;
      for (size_t k = 0; k <= m.size(); ++k)
        if (k == m.size() || m[k] == '.') {
          parts.push_back(m.substr(start, k - start));
          start = k + 1;
        }
    }
    std::string name = parts[0];
    std::vector<int> types;
    for (size_t k = 1; k < parts.size(); ++k) {
      int t = TypeCode(parts[k]);
      if (t < 0 && k == 1 && name == "push" && (parts[k] == "g")) {
        name = "push.g";
        continue;
      }
      if (t < 0) return fail("unknown type suffix ." + parts[k]);
      types.push_back(t);
    }
    if (name == "push" && types.size() == 2) {
      // push.i.X, push.l.X, push.b.X are the special pushes.
      static const char* special[] = {"d", "f", "i", "l", "b"};
      (void)special;
      if (types[0] == 2) name = "push.i";
      else if (types[0] == 3) name = "push.l";
      else if (types[0] == 4) name = "push.b";
      else return fail("bad push form");
      types.erase(types.begin());
    }
    if (name == "push.g" && types.empty()) return fail("push.g needs a type");
    std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    std::string operand;
    int64_t mode = 0, imm = 0, argc = 0;
    bool haveImm = false, form = false, haveArgc = false;
    std::vector<std::string> free;
    for (const std::string& a : args) {
      if (a.rfind("mode=", 0) == 0 || a.rfind("kind=", 0) == 0) mode = std::strtoll(a.c_str() + 5, nullptr, 0);
      else if (a.rfind("imm=", 0) == 0) { imm = std::strtoll(a.c_str() + 4, nullptr, 0); haveImm = true; }
      else if (a.rfind("argc=", 0) == 0) { argc = std::strtoll(a.c_str() + 5, nullptr, 0); haveArgc = true; }
      else if (a == "x") form = true;
      else free.push_back(a);
    }
    uint8_t opcode = 0;
    int16_t sub = 0;
    bool isSub = false;
    if (name == "push.i") opcode = 0x84;
    else if (name == "push.l") opcode = 0xC1;
    else if (name == "push.g") opcode = 0xC2;
    else if (name == "push.b") opcode = 0xC3;
    else if (name == "call") opcode = free.empty() ? 0x99 : 0xD9;
    else {
      for (const OpName& o : kOps)
        if (name == o.name) opcode = o.opcode;
      for (const SubName& s : kSubs)
        if (name == s.name) {
          opcode = 0xFF;
          sub = s.sub;
          isSub = true;
        }
      if (opcode == 0) return fail("unknown mnemonic " + name);
    }
    uint32_t word = static_cast<uint32_t>(opcode) << 24;
    if (!types.empty()) word |= static_cast<uint32_t>(types[0] & 0xF) << 16;
    if (types.size() > 1) word |= static_cast<uint32_t>(types[1] & 0xF) << 20;
    word |= static_cast<uint32_t>(mode & 0xF) << 8;
    if (form) word |= 0x8000;
    if (opcode == 0x99 || opcode == 0xD9) word = (word & 0xFFFF0000u) | static_cast<uint32_t>(argc & 0xFFFF);
    (void)haveArgc;
    size_t position = out->bytes.size();
    int type1 = types.empty() ? 0 : types[0];
    std::vector<uint8_t> extra;
    bool hasOperand = (opcode & 0x40) != 0;
    if (isSub) {
      if (haveImm) sub = static_cast<int>(imm);  // any sub-code: "break imm=-9"
      word = 0xFF0F0000u | static_cast<uint16_t>(sub);
      if (sub == 0 && !free.empty()) {
        int64_t target = std::strtoll(free[0].c_str(), nullptr, 0);
        word = 0xFF000000u | (static_cast<uint32_t>((target - static_cast<int64_t>(position)) / 4) & 0x7FFFFF);
        if (VM_OperandSize(VM_Type1(word)) != 0) word |= 0x000F0000u;
      }
    } else if ((opcode & 0x20) != 0 && opcode != 0xFF) {
      if (free.empty()) return fail("branch needs a target");
      if (name == "popenv" && haveImm) {
        // The leave-now form carries its sub-code where a target would be.
        word |= static_cast<uint32_t>(imm & 0xFF) << 16;
      } else if (std::isdigit(static_cast<unsigned char>(free[0][0])) || free[0][0] == '-') {
        int64_t target = std::strtoll(free[0].c_str(), nullptr, 0);
        word |= static_cast<uint32_t>((target - static_cast<int64_t>(position)) / 4) & 0x7FFFFF;
      } else {
        pending.push_back({position, free[0], lineNo});
      }
      if (name == "pushenv" && form) word |= 0x800000;
    } else if (hasOperand && VM_OperandSize(type1) > 0) {
      if (free.empty()) return fail("missing operand");
      std::string op = free[0];
      switch (type1) {
        case 0: { double d = std::strtod(op.c_str(), nullptr); extra.resize(8); std::memcpy(extra.data(), &d, 8); break; }
        case 1: { float f = std::strtof(op.c_str(), nullptr); extra.resize(4); std::memcpy(extra.data(), &f, 4); break; }
        case 2: {
          int32_t v = 0;
          if (op[0] == '@' && op.size() > 1 && op[1] != '@') pending.push_back({position + 4, op.substr(1), lineNo, true});
          else if (std::isdigit(static_cast<unsigned char>(op[0])) || op[0] == '-') v = static_cast<int32_t>(std::strtoll(op.c_str(), nullptr, 0));
          else if (!Function_FindByName(op.c_str(), &v)) return fail("unknown built-in " + op);
          extra.resize(4);
          std::memcpy(extra.data(), &v, 4);
          break;
        }
        case 3: { int64_t v = std::strtoll(op.c_str(), nullptr, 0); extra.resize(8); std::memcpy(extra.data(), &v, 8); break; }
        case 4: { int32_t v = op == "true" ? 1 : op == "false" ? 0 : static_cast<int32_t>(std::strtol(op.c_str(), nullptr, 0)); extra.resize(4); std::memcpy(extra.data(), &v, 4); break; }
        case 5: {
          uint32_t ref = 0;
          static const std::pair<const char*, int> scopes[] = {
              {"local", -7},        {"arg", -13},    {"self", -1},      {"other", -2},
              {"global", -5},       {"static", -16}, {"argvar", -15},   {"chain", -12},
              {"scopechain", -11},  {"keyed", -10},  {"container", -9}, {"localfirst", -8},
              {"globalorself", -6}};
          bool named = false;
          for (auto& s : scopes)
            if (op == s.first) {
              if (free.size() < 2) return fail("variable needs an id");
              ref = 0xA0000000u | (static_cast<uint32_t>(std::strtoul(free[1].c_str(), nullptr, 0)) & 0x7FFFFFF);
              if (!haveImm) imm = s.second;
              haveImm = true;
              named = true;
            }
          if (!named) {
            if (op == "$unknown$") ref = 0;
            else ref = static_cast<uint32_t>(std::strtoul(op.c_str(), nullptr, 0));
          }
          extra.resize(4);
          std::memcpy(extra.data(), &ref, 4);
          break;
        }
        case 6:
        case 7: {
          if (op.size() < 2 || op.front() != '"') return fail("string operand expected");
          std::string s = op.substr(1, op.size() - 2);
          int32_t index = -1;
          for (size_t k = 0; k < out->strings.size(); ++k)
            if (out->strings[k] == s) index = static_cast<int32_t>(k);
          if (index < 0) {
            index = static_cast<int32_t>(out->strings.size());
            out->strings.push_back(s);
          }
          if (std::isdigit(static_cast<unsigned char>(op[1])) && free.size() > 1) {}
          extra.resize(4);
          std::memcpy(extra.data(), &index, 4);
          break;
        }
        default: break;
      }
      if (haveImm) word = (word & 0xFFFF0000u) | static_cast<uint16_t>(imm);
    } else if (!free.empty() && (opcode == 0x84 || type1 == 15)) {
      word = (word & 0xFFFF0000u) | static_cast<uint16_t>(std::strtol(free[0].c_str(), nullptr, 0));
    }
    if (haveImm && !hasOperand && !isSub && (opcode & 0x20) == 0)
      word = (word & 0xFFFF0000u) | static_cast<uint16_t>(imm);
    if (form) word |= 0x8000;
    if (oldNumbering) word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(ToOld(opcode, &word)) << 24;
    Put32(out->bytes, word);
    out->bytes.insert(out->bytes.end(), extra.begin(), extra.end());
  }
  for (const Pending& p : pending) {
    auto it = labels.find(p.label);
    if (it == labels.end()) {
      out->error = "line " + std::to_string(p.line) + ": unknown label " + p.label;
      return false;
    }
    if (p.operand) {
      uint32_t at = static_cast<uint32_t>(it->second);
      std::memcpy(out->bytes.data() + p.position, &at, 4);
      continue;
    }
    int64_t offset = (static_cast<int64_t>(it->second) - static_cast<int64_t>(p.position)) / 4;
    uint32_t word;
    std::memcpy(&word, out->bytes.data() + p.position, 4);
    word = (word & 0xFF800000u) | (static_cast<uint32_t>(offset) & 0x7FFFFF);
    std::memcpy(out->bytes.data() + p.position, &word, 4);
  }
  return true;
}

Assembly AssembleOrDie(const std::string& text, bool oldNumbering) {
  Assembly a;
  EXPECT_TRUE(Assemble(text, &a, oldNumbering)) << a.error;
  return a;
}
