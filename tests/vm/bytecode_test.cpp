// The instruction format: operand sizes, branch offsets, names, the older
// numbering, the verifier, line tables and the disassembler's line form.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vm/bytecode.h"
#include "vm/support/assembler.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

// The disassembly with the address column cut off (it names memory).
std::string Listing(const std::vector<uint8_t>& bytes, const std::vector<std::string>& strings = {}) {
  VMDisasmContext context;
  context.user = const_cast<std::vector<std::string>*>(&strings);
  context.stringAt = [](void* user, int32_t index) -> const char* {
    auto* s = static_cast<std::vector<std::string>*>(user);
    if (index < 0 || index >= static_cast<int32_t>(s->size()) || (*s)[index].empty()) return nullptr;
    return (*s)[index].c_str();
  };
  std::string text = VM_Disassemble("t", bytes.data(), bytes.size(), context);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out += text.substr(start + 11, end - start - 11) + "\n";
    start = end + 1;
  }
  return out;
}

TEST(BytecodeFormat, OperandSizesSuffixesAndBranchOffsets) {
  const int sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(VM_OperandSize(t), sizes[t]) << t;
  EXPECT_EQ(VM_OperandSize(0x12), 4);
  EXPECT_EQ(VM_OperandSize(0x13), 8);
  EXPECT_STREQ(VM_TypeSuffix(7), ".ds");
  EXPECT_STREQ(VM_TypeSuffix(12), "");
  EXPECT_STREQ(VM_TypeSuffix(15), ".e");
  EXPECT_EQ(VM_StackItemSize(VM_T_STRING), static_cast<int>(sizeof(void*)));
  EXPECT_EQ(VM_StackItemSize(VM_T_VAR), 16);

  EXPECT_EQ(VM_BranchOffset(0xB67FFFFFu), -1);
  EXPECT_EQ(VM_BranchOffset(0xB6400000u), -4194304);
  EXPECT_EQ(VM_BranchOffset(0xB6000001u), 1);
  EXPECT_EQ(VM_BranchTarget(0xB67FFFFFu, 8), 4);

  EXPECT_STREQ(VM_OpcodeName(0xFF, 0xFF00FFFFu), "chkindex");
  EXPECT_STREQ(VM_OpcodeName(0xFF, 0xFF00FFF9u), "setstatic");
  EXPECT_STREQ(VM_OpcodeName(0xFF, 0xFF001234u), "break");
  EXPECT_STREQ(VM_OpcodeName(0x01, 0), "unknown");
}

TEST(BytecodeFormat, OldNumberingIsTranslated) {
  struct Case {
    uint32_t old, now;
  } cases[] = {
      {0xC00F0000u, 0xC00F0000u},  // push stays
      {0x13220000u, 0x15220300u},  // comparison 3 becomes set, kind 3
      {0xB7000001u, 0xB6000001u},  // old bt is b
      {0x01550000u, 0x05550000u},  // popv
      {0x04000000u, 0x08000000u},  // mul
      {0x9D000000u, 0x9C000000u},  // old 0x1D is ret
      {0xFF0FFFFFu, 0xFF0FFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = Words({c.old});
    std::string error;
    ASSERT_TRUE(VM_TranslateOldNumbering(code.data(), code.size(), &error)) << error;
    EXPECT_EQ(WordAt(code, 0), c.now) << std::hex << c.old;
  }
  // The walk steps over operands: the double's bytes are not opcodes.
  std::vector<uint8_t> code = Words({0xC0000000u, 0x04040404u, 0x04040404u, 0x04000000u});
  ASSERT_TRUE(VM_TranslateOldNumbering(code.data(), code.size(), nullptr));
  EXPECT_EQ(WordAt(code, 4), 0x04040404u);
  EXPECT_EQ(WordAt(code, 12), 0x08000000u);
  // An operand past the end is refused.
  std::vector<uint8_t> cut = Words({0xC0000000u, 0});
  std::string error;
  EXPECT_FALSE(VM_TranslateOldNumbering(cut.data(), cut.size(), &error));
  EXPECT_NE(error.find("past the end"), std::string::npos);
}

TEST(BytecodeFormat, VerifierRefusesEachFault) {
  VMVerifyLimits limits;
  limits.stringCount = 1;
  limits.builtinCount = 3;
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* fault;  // null: accepted
  } cases[] = {
      {"good", Words({0x84020005u, 0xB6000001u, 0x9C020000u}), nullptr},
      {"branch to the end", Words({0xB6000001u}), nullptr},
      {"size", {0x84, 0x02, 0x00}, "multiple of 4"},
      {"opcode", Words({0x01000000u}), "unknown opcode 0x01"},
      {"opcode in slot 5 without table row", Words({0x25000000u}), "unknown opcode 0x25"},
      {"operand cut", Words({0xC0000000u, 0}), "past the end"},
      {"branch before start", Words({0xB67FFFFFu}), "not an instruction"},
      {"branch past end", Words({0xB6000002u}), "not an instruction"},
      {"branch into operand", Words({0xB6000002u, 0xC0020000u, 0}), "not an instruction"},
      {"pushenv target", Words({0xBA000005u}), "not an instruction"},
      {"popenv target", Words({0xBB400000u}), "not an instruction"},
      {"popenv leave-now has no target", Words({0xBBF00000u}), nullptr},
      {"string index", Words({0xC0060000u, 1}), "string index 1"},
      {"negative string index", Words({0xC0060000u, 0xFFFFFFFFu}), "string index -1"},
      {"debugger string", Words({0xC0070000u, 0}), "debugger string index 0"},
      {"built-in", Words({0xD9020000u, 3}), "built-in function 3"},
      {"script ids fail when called", Words({0xD9020000u, 100123}), nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    bool ok = VM_Verify("blk", c.code.data(), c.code.size(), limits, &error);
    if (c.fault == nullptr) {
      EXPECT_TRUE(ok) << c.what << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(error.find(c.fault), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find("blk"), std::string::npos) << error;
    }
  }
}

TEST(BytecodeFormat, VerifierSurvivesRandomBlocks) {
  std::mt19937 rng(59);
  VMVerifyLimits limits;
  limits.stringCount = 2;
  limits.builtinCount = 10;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> code(static_cast<size_t>(rng() % 64));
    for (uint8_t& b : code) b = static_cast<uint8_t>(rng());
    std::string error;
    VM_Verify("r", code.data(), code.size(), limits, &error);
    std::string text = VM_Disassemble("r", code.data(), code.size(), {});
    (void)text;
  }
}

TEST(BytecodeFormat, LineTablesAndSourceLines) {
  const VMLineEntry table[] = {{8, 0}, {16, 6}, {32, 14}};
  EXPECT_EQ(LineTable_Find(table, 3, 4), nullptr);
  EXPECT_EQ(LineTable_Find(table, 3, 8), &table[0]);
  EXPECT_EQ(LineTable_Find(table, 3, 31), &table[1]);
  EXPECT_EQ(LineTable_Find(table, 3, 400), &table[2]);
  EXPECT_EQ(LineTable_Find(nullptr, 0, 8), nullptr);
  EXPECT_EQ(VM_SourceLineNumber(nullptr, "x", nullptr), -1);
  EXPECT_EQ(VM_FindSourceLine(nullptr, "x"), "<unknown source line>");

  const char* source = "a = 1;\nb = é;\nc = 3;";
  VMLineEntry second{0, 9};
  EXPECT_EQ(VM_SourceLineNumber(&second, source, nullptr), 2);
  EXPECT_EQ(VM_FindSourceLine(&second, source), "b = é;");
  VMLineEntry beyond{0, 999};  // clamped to the last code point
  EXPECT_EQ(VM_FindSourceLine(&beyond, source), "c = 3;");
  VMLineEntry negative{0, -2};
  EXPECT_EQ(VM_SourceLineNumber(&negative, source, nullptr), -1);

  // A directive one character into a line names the file and renumbers.
  const char* directed = "x\n #line scripts/player.txt 40\ny\nz";
  VMLineEntry after{0, 33};
  std::string file;
  // Lines before the directive's line, plus its number, minus one.
  EXPECT_EQ(VM_SourceLineNumber(&after, directed, &file), 39);
  EXPECT_EQ(file, "scripts/player.txt");
}

TEST(BytecodeFormat, DisassemblyLines) {
  Assembly a = AssembleOrDie(
      "top: push.i.e 7\n"
      "push.d 2.5\n"
      "push.s \"hi\"\n"
      "add.i.d\n"
      "bt top\n"
      "chkindex\n"
      "push.b true\n");
  std::string text = Listing(a.bytes, a.strings);
  EXPECT_EQ(text,
            "00000000 : 07000f84                 push.i.e  7\n"
            "00000004 : 000000c00000000000000440 push.d    2.500000\n"
            "00000010 : 000006c000000000         push.s    \"hi\"\n"
            "00000018 : 0000020c                 add.i.d   \n"
            "0000001c : f9ff7fb7                 bt        0x00000000\n"
            "00000020 : ffff0fff                 chkindex  0x0040001c\n"
            "00000024 : 000004c001000000         push.b    true\n");
  // The breakpoint word reads as break with its target; an empty string entry as <null>.
  std::vector<uint8_t> bp = Words({0xFFFF0000u, 0xC0060000u, 0});
  std::string listing = Listing(bp, {""});
  EXPECT_NE(listing.find("break     0xfffc0000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\"<null>\""), std::string::npos) << listing;
}

TEST(BytecodeFormat, AssembleDisassembleReassembleEveryForm) {
  // Every opcode with every type pair, and every named sub-code.
  std::string text;
  const char* twoType[] = {"popv", "conv", "mul", "div", "rem", "mod", "add", "sub",
                           "and",  "or",   "xor", "neg", "not", "shl", "shr", "set"};
  const char* suffix[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
  for (const char* op : twoType)
    for (const char* a : suffix)
      for (const char* b : suffix) text += std::string(op) + "." + a + "." + b + "\n";
  for (const char* a : suffix) {
    std::string s = a;
    text += "pushv." + s + "\n";
    text += "push.i." + s + " 12\n";
    text += "dup." + s + "\n";
    text += "ret." + s + "\n";
    text += "exit." + s + "\n";
    text += "popz." + s + "\n";
  }
  text +=
      "push.d -1.5\npush.i 7\npush.l 9000000000\npush.b false\npush.s \"q\"\n"
      "push.l.v $unknown$\npush.b.v $unknown$\npush.g.v $unknown$\npush.v $unknown$\npop.v.i $unknown$\n"
      "call.i 100007\ncall.v\nb 0x00000000\nbf 0x00000004\nbt 0x00000008\n"
      "pushenv 0x00000000\npopenv 0x00000004\n"
      "chkindex\npushaf\npopaf\npushac\nsetowner\nisstaticok\nsetstatic\nbreak 0x00000010\n";
  Assembly first = AssembleOrDie(text);
  std::string listing = VM_Disassemble("t", first.bytes.data(), first.bytes.size(), {});
  Assembly second = AssembleOrDie(listing);
  ASSERT_EQ(first.bytes.size(), second.bytes.size());
  for (size_t at = 0; at < first.bytes.size(); at += 4)
    ASSERT_EQ(WordAt(first.bytes, at), WordAt(second.bytes, at)) << "at " << at << "\n" << listing;
}

TEST(BytecodeFormat, AssemblerWritesOldNumberingOnRequest) {
  Assembly old = AssembleOrDie("push.e 1\npush.e 2\nset.i.i kind=3\nb end\nend: mul.i.i\n", true);
  std::string error;
  ASSERT_TRUE(VM_TranslateOldNumbering(old.bytes.data(), old.bytes.size(), &error)) << error;
  Assembly now = AssembleOrDie("push.e 1\npush.e 2\nset.i.i kind=3\nb end\nend: mul.i.i\n");
  EXPECT_EQ(old.bytes, now.bytes);
}

}  // namespace
