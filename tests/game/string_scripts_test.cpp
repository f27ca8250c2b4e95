// The OAuth2 client's string utilities in the running game: the split into a ds_list and the
// trim of blanks at both ends.
#include "game_harness.h"
#include "support/registry_call.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace string_scripts_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using gametest::S;
using gametest::Registry;
using gametest::Snapshot;
using gametest::Value;
using namespace tarnwick;

using StringScriptsTest = GameTest;

// The split's edge cases: pieces in order, empty ones kept or skipped, no empty piece after a
// final separator, a text without the separator stored as given.
TEST_F(StringScriptsTest, Split) {
  const Value empty = Snapshot(S(""));
  auto text = [](const char* t) { return Snapshot(S(t)); };
  const struct {
    std::vector<RValue> args;
    std::vector<Value> pieces;
  } cases[] = {
      {{S(""), S("&"), R(0)}, {}},
      {{S("a&b&"), S("&"), R(0)}, {text("a"), text("b")}},
      {{S("&a"), S("&"), R(0)}, {empty, text("a")}},
      {{S("&a"), S("&"), R(1)}, {text("a")}},
      {{S("a&&b"), S("&"), R(0)}, {text("a"), empty, text("b")}},
      {{S("a&&b"), S("&"), R(1)}, {text("a"), text("b")}},
      {{S("&"), S("&")}, {empty}},
      {{S("&"), S("&"), R(1)}, {}},
      {{S("&&&"), S("&"), R(0)}, {empty, empty, empty}},
      {{S("aaa"), S("aa"), R(0)}, {empty, text("a")}},
      {{S("aaa"), S("aa"), R(1)}, {text("a")}},
      {{S("a:b::c"), S("::"), R(0)}, {text("a:b"), text("c")}},
      {{S("a&b"), S(""), R(0)}, {text("a&b")}},
      {{S("a"), S("abc"), R(0)}, {text("a")}},
      {{S("\xC3\xA9t\xC3\xA9&x"), S("&"), R(0)}, {text("\xC3\xA9t\xC3\xA9"), text("x")}},
      {{S("A"), S("a"), R(0)}, {text("A")}},
      {{R(42), S("&"), R(0)}, {Snapshot(R(42))}},
      {{S("code=abc&state=xyz HTTP/1.1"), S("&"), R(0)},
       {text("code=abc"), text("state=xyz HTTP/1.1")}},
  };
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    for (const auto& c : cases) {
      const CallOutcome o = Call(tkl_Script_qorvel_string_parse, nullptr, c.args);
      EXPECT_EQ(o.error, "");
      std::vector<Value> pieces;
      const double size = RValue_ToReal(Registry("ds_list_size", {o.result}));
      for (int i = 0; i < size; ++i)
        pieces.push_back(Snapshot(Registry("ds_list_find_value", {o.result, R(i)})));
      EXPECT_EQ(pieces, c.pieces) << RValue_StringOrEmpty(c.args[0]) << " / "
                                  << RValue_StringOrEmpty(c.args[1]);
      Registry("ds_list_destroy", {o.result});
    }
    // Without a separator the string built-ins refuse the undefined one.
    EXPECT_NE(Call(tkl_Script_qorvel_string_parse, nullptr, {S("a&b")}).error, "");
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// The trim removes tab, line feed, vertical tab, form feed, carriage return and space at both
// ends only; other characters, the no-break space among them, stay. The result is a string.
TEST_F(StringScriptsTest, Trim) {
  const struct {
    RValue text;
    const char* trimmed;
  } cases[] = {
      {S(""), ""},
      {S(" "), ""},
      {S(" \t\v\f\r\n "), ""},
      {S("  a b  "), "a b"},
      {S("abc"), "abc"},
      {S("x"), "x"},
      {S("line\r\n"), "line"},
      {S("\xC2\xA0" "a\xC2\xA0"), "\xC2\xA0" "a\xC2\xA0"},
      {S("\x1F" "a\x7F"), "\x1F" "a\x7F"},
      {S("  \xC3\xA9t\xC3\xA9  "), "\xC3\xA9t\xC3\xA9"},
      {R(42), "42"},
  };
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    for (const auto& c : cases) {
      const CallOutcome o = Call(tkl_Script_qorvel_string_trim, nullptr, {c.text});
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(Snapshot(o.result), Snapshot(S(c.trimmed))) << c.trimmed;
    }
    const CallOutcome none = Call(tkl_Script_qorvel_string_trim, nullptr, {});
    EXPECT_NE(none.error.find("string_length argument 1 incorrect type"), std::string::npos)
        << none.error;
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

}  // namespace

}  // namespace string_scripts_test
