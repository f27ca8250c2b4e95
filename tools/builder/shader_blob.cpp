// Code blobs of shader records: the tables the runtime binds by (uniform blocks with their
// std140 members, samplers, vertex inputs) read from the GLSL text, then the text itself.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builder/builder.h"

namespace builder {
namespace {

struct BlobError {
  std::string text;
};

// Tokens of the text outside comments and preprocessor lines: words (identifiers, numbers) and
// single punctuation characters.
std::vector<std::string> Tokens(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  bool lineStart = true;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) throw BlobError{"unterminated comment"};
      i = end + 2;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.'))
        ++j;
      out.emplace_back(s.substr(i, j - i));
      i = j;
      continue;
    }
    out.emplace_back(1, c);
    ++i;
  }
  return out;
}

struct TypeInfo {
  uint32_t type, columns, rows, size, align;
};

bool LookUpType(const std::string& t, TypeInfo* out) {
  struct Row {
    const char* name;
    TypeInfo info;
  };
  static const Row kTypes[] = {
      {"float", {3, 1, 1, 4, 4}},  {"vec2", {3, 2, 1, 8, 8}},   {"vec3", {3, 3, 1, 12, 16}},
      {"vec4", {3, 4, 1, 16, 16}}, {"int", {2, 1, 1, 4, 4}},    {"ivec2", {2, 2, 1, 8, 8}},
      {"ivec3", {2, 3, 1, 12, 16}}, {"ivec4", {2, 4, 1, 16, 16}}, {"uint", {2, 1, 1, 4, 4}},
      {"bool", {1, 1, 1, 4, 4}},   {"mat4", {5, 4, 4, 64, 16}},
  };
  for (const Row& r : kTypes) {
    if (t == r.name) {
      *out = r.info;
      return true;
    }
  }
  return false;
}

struct Variable {
  std::string name;
  uint32_t block, offset, size, type, columns, rows, elements;
};
struct Block {
  std::string name;
  uint32_t size;
};
struct Input {
  std::string semantic;
  uint32_t index;
};

class Scanner {
 public:
  Scanner(std::vector<std::string> tokens, bool vertex) : t_(std::move(tokens)), vertex_(vertex) {}

  void Run() {
    int depth = 0;
    while (pos_ < t_.size()) {
      const std::string& w = t_[pos_];
      if (w == "{") {
        ++depth;
        ++pos_;
      } else if (w == "}") {
        --depth;
        ++pos_;
      } else if (depth == 0 && w == "layout") {
        Layout();
      } else if (depth == 0 && w == "uniform") {
        ++pos_;
        LooseUniform();
      } else if (depth == 0 && w == "in" && vertex_) {
        ++pos_;
        VertexInput();
      } else {
        ++pos_;
      }
    }
  }

  std::vector<Block> blocks;
  std::vector<Variable> variables;
  std::vector<std::string> samplers;
  std::vector<Input> inputs;

 private:
  const std::string& Next(const char* what) {
    if (pos_ >= t_.size()) throw BlobError{std::string("text ends inside ") + what};
    return t_[pos_++];
  }
  void Expect(const char* token, const char* what) {
    if (Next(what) != token) throw BlobError{std::string("expected '") + token + "' in " + what};
  }
  static bool IsName(const std::string& w) {
    return !w.empty() && (std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_');
  }

  void Layout() {
    ++pos_;
    Expect("(", "layout");
    bool std140 = false;
    for (;;) {
      const std::string& q = Next("layout");
      if (q == ")") break;
      if (q == ",") continue;
      if (q == "binding") throw BlobError{"explicit bindings are not taken: slots follow declaration order"};
      if (q == "std140") {
        std140 = true;
      } else if (q == "location" || q == "=" || std::isdigit(static_cast<unsigned char>(q[0]))) {
        // Input and output locations: the input layout matches inputs by name.
      } else {
        throw BlobError{"layout qualifier " + q + " is not taken (only std140)"};
      }
    }
    if (pos_ < t_.size() && t_[pos_] == "uniform") {
      ++pos_;
      if (!std140) throw BlobError{"uniform blocks must be layout(std140)"};
      UniformBlock();
    }
  }

  void UniformBlock() {
    const std::string name = Next("uniform block");
    if (!IsName(name)) throw BlobError{"uniform block without a name"};
    Expect("{", "uniform block");
    const auto block = static_cast<uint32_t>(blocks.size());
    uint32_t offset = 0;
    for (;;) {
      std::string type = Next("uniform block");
      if (type == "}") break;
      while (type == "lowp" || type == "mediump" || type == "highp") type = Next("uniform block");
      TypeInfo info;
      if (!LookUpType(type, &info)) throw BlobError{"uniform type " + type + " is not taken in block " + name};
      for (;;) {
        const std::string member = Next("uniform block");
        if (!IsName(member)) throw BlobError{"bad member name in block " + name};
        uint32_t elements = 0;
        if (pos_ < t_.size() && t_[pos_] == "[") {
          ++pos_;
          const std::string n = Next("array size");
          char* end = nullptr;
          const unsigned long v = std::strtoul(n.c_str(), &end, 10);
          if (n.empty() || *end != '\0' || v == 0 || v > 4096)
            throw BlobError{"array size of " + member + " must be a number from 1 to 4096"};
          elements = static_cast<uint32_t>(v);
          Expect("]", "array size");
        }
        Variable v{member, block, 0, info.size, info.type, info.columns, info.rows, elements};
        uint32_t align = info.align, span = info.size;
        if (elements > 0) {
          const uint32_t stride = (info.size + 15) / 16 * 16;
          align = 16;
          v.size = stride * (elements - 1) + info.size;
          span = stride * elements;
        }
        offset = (offset + align - 1) / align * align;
        v.offset = offset;
        offset += span;
        variables.push_back(v);
        const std::string& sep = Next("uniform block");
        if (sep == ";") break;
        if (sep != ",") throw BlobError{"expected ';' after " + member};
      }
    }
    // An instance name may follow the block.
    if (pos_ < t_.size() && IsName(t_[pos_])) ++pos_;
    Expect(";", "uniform block");
    blocks.push_back({name, (offset + 15) / 16 * 16});
  }

  void LooseUniform() {
    std::string type = Next("uniform");
    while (type == "lowp" || type == "mediump" || type == "highp") type = Next("uniform");
    const std::string name = Next("uniform");
    if (type != "sampler2D")
      throw BlobError{"loose uniform " + name + ": put it in a layout(std140) uniform block"};
    if (!IsName(name)) throw BlobError{"sampler without a name"};
    Expect(";", "sampler");
    samplers.push_back(name);
  }

  void VertexInput() {
    std::string type = Next("input");
    while (type == "lowp" || type == "mediump" || type == "highp") type = Next("input");
    const std::string name = Next("input");
    Expect(";", "input");
    // in_<SEMANTIC><index>
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (name.rfind("in_", 0) != 0 || digits <= 3 || digits == name.size() || name.size() - digits > 3)
      throw BlobError{"vertex input " + name + " must be named in_<SEMANTIC><index>"};
    inputs.push_back({name.substr(3, digits - 3), static_cast<uint32_t>(std::stoul(name.substr(digits)))});
  }

  std::vector<std::string> t_;
  size_t pos_ = 0;
  bool vertex_;
};

class BlobWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Patch(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t Reserve() {
    const size_t p = out.size();
    U32(0);
    return p;
  }
  std::vector<uint8_t> out;
};

}  // namespace

ShaderBlobResult EncodeShaderBlob(std::string_view glsl, bool vertex_stage) {
  ShaderBlobResult r;
  Scanner scan({}, vertex_stage);
  try {
    scan = Scanner(Tokens(glsl), vertex_stage);
    scan.Run();
  } catch (const BlobError& e) {
    r.error = e.text;
    return r;
  }
  BlobWriter w;
  const size_t size = w.Reserve();
  w.U32(static_cast<uint32_t>(scan.blocks.size()));
  w.U32(static_cast<uint32_t>(scan.variables.size()));
  w.U32(static_cast<uint32_t>(scan.samplers.size()));
  w.U32(0);
  w.U32(static_cast<uint32_t>(scan.inputs.size()));
  w.U32(static_cast<uint32_t>(glsl.size()));
  size_t tables[6];
  for (size_t& t : tables) t = w.Reserve();
  // Names are patched once the tables are placed.
  std::vector<std::pair<size_t, std::string>> names;
  auto table = [&](int which, size_t count) {
    if (count > 0) w.Patch(tables[which], static_cast<uint32_t>(w.out.size()));
  };
  table(0, scan.blocks.size());
  for (size_t i = 0; i < scan.blocks.size(); ++i) {
    names.emplace_back(w.Reserve(), scan.blocks[i].name);
    w.U32(static_cast<uint32_t>(i));
    w.U32(0);
    w.U32(0);
    w.U32(scan.blocks[i].size);
  }
  table(1, scan.variables.size());
  for (const Variable& v : scan.variables) {
    names.emplace_back(w.Reserve(), v.name);
    for (uint32_t x : {v.block, v.offset, v.size, v.type, v.columns, v.rows, v.elements}) w.U32(x);
  }
  table(2, scan.samplers.size());
  for (size_t i = 0; i < scan.samplers.size(); ++i) {
    names.emplace_back(w.Reserve(), scan.samplers[i]);
    w.U32(static_cast<uint32_t>(i));
    w.U32(0);
  }
  table(4, scan.inputs.size());
  for (const Input& in : scan.inputs) {
    names.emplace_back(w.Reserve(), in.semantic);
    w.U32(in.index);
    w.U32(0);
    w.U32(0);
    w.U32(0);
  }
  for (const auto& [slot, name] : names) {
    w.Patch(slot, static_cast<uint32_t>(w.out.size()));
    w.out.insert(w.out.end(), name.begin(), name.end());
    w.out.push_back(0);
  }
  while (w.out.size() % 4 != 0) w.out.push_back(0);
  w.Patch(tables[5], static_cast<uint32_t>(w.out.size()));
  w.out.insert(w.out.end(), glsl.begin(), glsl.end());
  w.out.push_back(0);
  while (w.out.size() % 4 != 0) w.out.push_back(0);
  w.Patch(size, static_cast<uint32_t>(w.out.size()));
  r.bytes = std::move(w.out);
  for (const Block& b : scan.blocks) r.blocks.push_back(b.name);
  return r;
}

}  // namespace builder
