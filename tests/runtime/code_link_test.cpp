// The compiled-code link, code blocks and scripts, run on the test game module.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/array.h"
#include "runtime/compiled.h"
#include "runtime/debug_callstack.h"
#include "support/code_fixture.h"

namespace {

using test::ErrorOf;

using test::CodeFixture;
using namespace testgame;

class CodeLinkTest : public CodeFixture {};

TEST_F(CodeLinkTest, LoadFillsEverySlotKind) {
  const CompiledCodeInfo* info = Link_Get();
  ASSERT_NE(info, nullptr);
  int32_t games = CODE_TABLE_COUNT(TESTGAME_VARIABLES);
  for (int32_t i = 0; i < games; ++i)
    EXPECT_EQ(info->variableSlots[i]->id, 100000 + i) << info->variableSlots[i]->name;
  EXPECT_EQ(SLOT_BV_x.id, Variable_FindBuiltin("x"));
  EXPECT_EQ(SLOT_BV_x.id, 0);
  EXPECT_EQ(SLOT_BV_room_speed.id, Variable_FindBuiltin("room_speed"));

  int32_t fail = -1, add = -1;
  Function_FindByName("test_fail", &fail);
  Function_FindByName("test_add", &add);
  EXPECT_EQ(SLOT_FN_test_fail.id, fail);
  EXPECT_EQ(SLOT_FN_test_add.id, add);
  EXPECT_EQ(SLOT_FN_probe_value.id, 100000 + 1);  // script index 1

  // Scripts' entries take their script index; events keep their entry index.
  EXPECT_EQ(SLOT_CODE_tkl_Script_fail.id, 100000 + 0);
  EXPECT_EQ(SLOT_CODE_tkl_Script_probe.id, 100000 + 1);
  EXPECT_EQ(SLOT_CODE_tkl_Script_add2.id, 100000 + 4);
  EXPECT_EQ(SLOT_CODE_tkl_Object_obj_test_Step_0.id, 100000 + CODE_tkl_Object_obj_test_Step_0);
  EXPECT_EQ(SLOT_CODE_tkl_RoomCC_rm_test_Create.id, 100000 + CODE_tkl_RoomCC_rm_test_Create);
}

TEST_F(CodeLinkTest, NameListsForTheDataBuilderMatchTheModule) {
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(TESTGAME_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(TESTGAME_VARIABLES);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(TESTGAME_FUNCTIONS);
  const CompiledCodeInfo* info = Link_Get();
  ASSERT_EQ(info->codeCount, static_cast<intptr_t>(std::size(kCode)));
  for (size_t i = 0; i < std::size(kCode); ++i)
    EXPECT_EQ(kCode[i], info->codeTable[i].name);
  for (size_t i = 0; i < std::size(kVariables); ++i)
    EXPECT_EQ(kVariables[i], info->variableSlots[i]->name);
  for (size_t i = 0; i < std::size(kFunctions); ++i)
    EXPECT_EQ(kFunctions[i], info->functionSlots[i]->name);
  EXPECT_EQ(info->functionSlots[std::size(kFunctions)], nullptr);
}

TEST_F(CodeLinkTest, SecondLoadResolvesTheSameWay) {
  Link_Reset();
  ASSERT_TRUE(Link_InstallFrom(Link_GetCompiledCodeInfo));
  EXPECT_EQ(SLOT_BV_x.id, -1);  // presets restored by the module
  Link_DefineVariables();
  ASSERT_TRUE(Link_ResolveSlots());
  EXPECT_EQ(SLOT_VAR_steps.id, VAR_steps);
  EXPECT_EQ(SLOT_CODE_tkl_Script_probe.id, 100001);
}

TEST_F(CodeLinkTest, UnresolvedFunctionSlotRefusesTheModule) {
  static NameSlot missing{"no_such_builtin", 0};
  static NameSlot* functions[] = {&missing, nullptr};
  static NameSlot* variables[] = {nullptr};
  CompiledCodeInfo info{};
  info.variableSlots = variables;
  info.functionSlots = functions;
  ASSERT_TRUE(Link_Install(info));
  EXPECT_EQ(ErrorOf([] { Link_ResolveSlots(); }),
            "Error on load\nUnable to find function no_such_builtin\n");
  EXPECT_EQ(missing.id, -1);
}

TEST_F(CodeLinkTest, MalformedRecordsAreRefused) {
  static NameSlot* empty[] = {nullptr};
  CompiledCodeInfo info{};
  info.variableSlots = empty;
  info.functionSlots = empty;
  info.codeCount = 3;  // no code table
  EXPECT_FALSE(Link_Install(info));
  info.codeCount = -1;
  EXPECT_FALSE(Link_Install(info));
  info.codeCount = 0;
  info.variableNameCount = 2;  // more names than slots
  EXPECT_FALSE(Link_Install(info));
  EXPECT_EQ(Link_Get(), nullptr);
}

TEST_F(CodeLinkTest, MissingArgumentsReadUndefinedAndExtraAreIgnored) {
  RValue result, a = compiled::Real(7), b = compiled::String("b");
  compiled::CallCompiled(tkl_Script_probe, Global(), Global(), result, a, b);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 7);
  EXPECT_STREQ(RValue_StringOrEmpty(compiled::GetGlobal(VAR_seen_b)), "b");
  EXPECT_EQ(compiled::GetGlobal(VAR_seen_c).Kind(), VALUE_UNDEFINED);

  RValue c = compiled::Real(3), d = compiled::Real(4);
  compiled::CallCompiled(tkl_Script_probe, Global(), Global(), result, a, b, c, d);
  EXPECT_EQ(compiled::GetGlobal(VAR_seen_c).real, 3);
}

TEST_F(CodeLinkTest, FrameAndOwnerAreRestoredAfterReturnNestingAndErrors) {
  StackTraceFrame outer{nullptr, "outer", 5};
  g_StackTraceHead = &outer;
  Array_SetOwnerStamp(0x1234);
  RValue self;
  RValue_NewStruct(self);
  CInstance* instance = reinterpret_cast<CInstance*>(self.obj);

  RValue result;
  compiled::CallCompiled(tkl_Script_probe, instance, instance, result);
  EXPECT_EQ(g_StackTraceHead, &outer);
  EXPECT_EQ(Array_GetOwnerStamp(), 0x1234u);
  // Inside the nested call the callee's frame was the head and self the owner.
  EXPECT_EQ(LastInner().calls, 1);
  EXPECT_STREQ(LastInner().headName, "tkl_Script_inner");
  EXPECT_STREQ(LastInner().callerName, "tkl_Script_probe");
  EXPECT_EQ(LastInner().beyondCaller, &outer);
  EXPECT_EQ(LastInner().owner, static_cast<uint64_t>(reinterpret_cast<intptr_t>(instance)));

  std::string error =
      ErrorOf([&] { compiled::CallCompiled(tkl_Script_fail, instance, instance, result); });
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(g_StackTraceHead, &outer);
  EXPECT_EQ(Array_GetOwnerStamp(), 0x1234u);
}

TEST_F(CodeLinkTest, AFunctionThatReturnsNothingLeavesUndefined) {
  // The callers that hand their own result over: a code block and a performed script.
  RValue result = compiled::String("stale");
  CCode* code = Code_GetByIndex(Code_Add(CODE_tkl_RoomCC_rm_test_Create, 0));
  Code_Execute(Global(), Global(), code, &result, 0);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  result = compiled::Real(5);
  ASSERT_TRUE(Script_Perform(100002, Global(), Global(), 0, &result, nullptr));  // inner()
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

void F_Shout(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  std::string text = RValue_StringOrEmpty(args[0]);
  RValue_SetString(result, (text + "!").c_str());
}

// `s = f(s)`: the result is freed before the callee reads its arguments, so
// every call form must still see the argument's old value.
TEST_F(CodeLinkTest, AResultThatIsAlsoAnArgumentKeepsItsValueForTheCall) {
  Function_Register("shout", F_Shout, 1);
  NameSlot shout{"shout", -1};
  ASSERT_TRUE(Function_FindByName("shout", &shout.id));
  RValue s;
  RValue_SetString(s, "hey");  // the only reference to its text
  compiled::CallBuiltin(Global(), Global(), s, shout, s);
  EXPECT_STREQ(RValue_StringOrEmpty(s), "hey!");

  RValue r = compiled::Real(2), one = compiled::Real(1);
  compiled::CallCompiled(tkl_Script_add2, Global(), Global(), r, r, one);
  EXPECT_EQ(r.real, 3);

  RValue m, a = compiled::Real(2), b = compiled::Real(3);
  RValue_MakeMethod(m, tkl_Script_add2, nullptr);
  compiled::CallMethod(Global(), Global(), m, m, a, b);  // the method is the result
  ASSERT_EQ(m.Kind(), VALUE_REAL);
  EXPECT_EQ(m.real, 5);

  RValue p = compiled::Real(4);
  compiled::NewStruct(tkl_Script_Point, Global(), p, p, b);
  ASSERT_EQ(p.Kind(), VALUE_OBJECT);
  EXPECT_EQ(compiled::Get(reinterpret_cast<CInstance*>(p.obj), VAR_px).real, 4);
}

TEST_F(CodeLinkTest, ElementWritesCopySharedArraysOfAnotherOwner) {
  RValue first, second;
  compiled::SetElement(first, 2, compiled::Real(7));  // a new array, grown to 3
  ASSERT_EQ(first.Kind(), VALUE_ARRAY);
  EXPECT_EQ(first.arr->length, 3);
  EXPECT_EQ(first.arr->items[0].real, 0);
  second = first;
  Array_SetOwnerStamp(Array_GetOwnerStamp() + 1);  // code running with another self
  compiled::SetElement(second, 0, compiled::Real(1));
  EXPECT_NE(first.arr, second.arr);
  EXPECT_EQ(first.arr->items[0].real, 0);
  EXPECT_EQ(second.arr->items[0].real, 1);
  EXPECT_EQ(second.arr->items[2].real, 7);
  compiled::SetElement(second, -1, compiled::Real(1));
  EXPECT_TRUE(Variable_IndexFailure().pending);
}

TEST_F(CodeLinkTest, DebugGetCallstackListsNameAndLineFromOne) {
  RValue result;
  compiled::CallCompiled(tkl_Script_probe, Global(), Global(), result);
  const RValue& stack = compiled::GetGlobal(VAR_callstack);
  ASSERT_EQ(stack.Kind(), VALUE_ARRAY);
  ASSERT_EQ(stack.arr->length, 3);
  EXPECT_STREQ(RValue_StringOrEmpty(stack.arr->items[0]), "tkl_Script_inner:5");
  EXPECT_STREQ(RValue_StringOrEmpty(stack.arr->items[1]), "tkl_Script_probe:3");
  EXPECT_EQ(stack.arr->items[2].Kind(), VALUE_REAL);
  EXPECT_EQ(stack.arr->items[2].real, 0);

  // A frame with a negative line shows its name alone; no frames gives [0].
  StackTraceFrame builtin{nullptr, "some_builtin", -1};
  g_StackTraceHead = &builtin;
  RValue out;
  F_DebugGetCallstack(out, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(out.arr->length, 2);
  EXPECT_STREQ(RValue_StringOrEmpty(out.arr->items[0]), "some_builtin");
  g_StackTraceHead = nullptr;
  F_DebugGetCallstack(out, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(out.arr->length, 1);
  EXPECT_EQ(out.arr->items[0].real, 0);
}

TEST_F(CodeLinkTest, ConstructorGivesClassNameAndSharedStaticPrototype) {
  RValue p1, p2, x = compiled::Real(1), y = compiled::Real(2);
  compiled::NewStruct(tkl_Script_Point, Global(), p1, x, y);
  compiled::NewStruct(tkl_Script_Point, Global(), p2, y, x);
  ASSERT_EQ(p1.Kind(), VALUE_OBJECT);
  EXPECT_STREQ(p1.obj->className, "Point");
  EXPECT_NE(p1.obj->prototype, nullptr);
  EXPECT_EQ(p1.obj->prototype, p2.obj->prototype);
  EXPECT_EQ(p1.obj->prototype, Code_GetStaticStruct(SLOT_CODE_tkl_Script_Point.id));
  EXPECT_STREQ(p1.obj->prototype->className, "[[Method]]");
  EXPECT_EQ(compiled::Get(reinterpret_cast<CInstance*>(p1.obj), VAR_px).real, 1);
  EXPECT_EQ(compiled::Get(reinterpret_cast<CInstance*>(p2.obj), VAR_px).real, 2);
}

TEST_F(CodeLinkTest, CodeBlocksBindToEntriesAndRun) {
  int32_t slot = Code_Add(CODE_tkl_RoomCC_rm_test_Create, 0);
  CCode* code = Code_GetByIndex(slot);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code->name, "tkl_RoomCC_rm_test_Create");
  EXPECT_EQ(Code_ListHead(), code);
  RValue result;
  EXPECT_TRUE(Code_Execute(Global(), Global(), code, &result, 0));
  EXPECT_EQ(compiled::GetGlobal(VAR_room_ran).real, 1);

  // "-oldexec": nothing runs and the answer is still success.
  compiled::SetGlobal(VAR_room_ran, compiled::Real(0));
  Code_SetRunEnabled(false);
  EXPECT_TRUE(Code_Execute(Global(), Global(), code, &result, 0));
  EXPECT_EQ(compiled::GetGlobal(VAR_room_ran).real, 0);
  Code_SetRunEnabled(true);

  // An index past the module's table gives a block without code; -1 no block.
  CCode* none = Code_GetByIndex(Code_Add(500, 0));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->compiledEntry, nullptr);
  EXPECT_TRUE(Code_Execute(Global(), Global(), none, &result, 0));
  EXPECT_EQ(Code_GetByIndex(Code_Add(-1, 0)), nullptr);
  EXPECT_EQ(Code_GetByIndex(99), nullptr);
}

TEST_F(CodeLinkTest, StaticStructsAreMadeOncePerFunction) {
  KZObjectBase* first = Code_GetStaticStruct(100001);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(Code_GetStaticStruct(100001), first);
  EXPECT_EQ(Code_GetStaticStruct(5), nullptr);
  EXPECT_EQ(Code_GetStaticStruct(100000 + 900), nullptr);
}

TEST_F(CodeLinkTest, ScriptNamesAndLookups) {
  EXPECT_STREQ(Script_GetName(100001), "probe");
  EXPECT_STREQ(Script_GetNameByIndex(1), "tkl_Script_probe");
  EXPECT_STREQ(Script_GetName(99), "<undefined>");
  EXPECT_EQ(Script_FindByFullName("probe"), 100001);
  EXPECT_EQ(Script_FindByFullName("tkl_Script_probe"), 100001);
  EXPECT_EQ(Script_FindByFullName("nothing"), -1);
  EXPECT_TRUE(Script_Exists(100004));
  EXPECT_FALSE(Script_Exists(100005));
  int32_t twin = Script_Add("tkl_Script_probe", CODE_tkl_Script_probe);
  EXPECT_EQ(Script_FindByName("tkl_Script_probe"), twin);  // the later one wins
  EXPECT_EQ(Script_FindByCompiledFunction(tkl_Script_add2), Script_GetByIndex(4));
}

TEST_F(CodeLinkTest, ScriptPerformPassesTheCallersArguments) {
  RValue args[2];
  args[0] = compiled::String("kept");
  args[1] = compiled::Real(2);
  RValue result;
  EXPECT_TRUE(Script_Perform(100001, Global(), Global(), 2, &result, args));
  EXPECT_STREQ(RValue_StringOrEmpty(result), "kept");
  EXPECT_STREQ(RValue_StringOrEmpty(args[0]), "kept");  // still the caller's
  EXPECT_EQ(compiled::GetGlobal(VAR_seen_c).Kind(), VALUE_UNDEFINED);
  EXPECT_FALSE(Script_Perform(100077, Global(), Global(), 0, &result, nullptr));
}

// SCPT chunk bytes: {count, offsets}; entries {name offset, code index}.
std::vector<uint8_t> Image(std::initializer_list<uint32_t> words, const char* tail) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  bytes.insert(bytes.end(), tail, tail + strlen(tail) + 1);
  return bytes;
}

TEST_F(CodeLinkTest, ScriptLoadReadsTheChunkAndRefusesBadOffsets) {
  // image: [0] chunk {2, 12, 0} [12] entry {20, 3} [20] "tkl_Script_x"
  std::vector<uint8_t> image = Image({2, 12, 0, 20, 3}, "tkl_Script_x");
  ASSERT_TRUE(Script_Load(image.data(), image.size(), image.data(), 12));
  EXPECT_EQ(Script_GetCount(), 2);
  EXPECT_STREQ(Script_GetName(100000), "x");
  EXPECT_EQ(Script_GetByIndex(0)->codeIndex, 3);
  EXPECT_EQ(Script_GetByIndex(1), nullptr);

  struct Case {
    const char* label;
    std::vector<uint8_t> image;
    size_t chunk;
  } cases[] = {
      {"count beyond the chunk", Image({1000, 12}, ""), 8},
      {"entry outside the image", Image({1, 4000}, ""), 8},
      {"name outside the image", Image({1, 8, 9000, 0}, ""), 8},
  };
  for (const Case& c : cases) {
    EXPECT_NE(
        ErrorOf([&] { Script_Load(c.image.data(), c.image.size(), c.image.data(), c.chunk); }), "")
        << c.label;
  }
  // A name without a terminator inside the image is refused too.
  std::vector<uint8_t> cut = Image({1, 8, 16, 0}, "");
  cut.push_back('a');
  cut.push_back('b');
  cut.erase(cut.begin() + 16, cut.begin() + 17);  // drop the terminator before "ab"
  EXPECT_NE(ErrorOf([&] { Script_Load(cut.data(), cut.size() - 1, cut.data(), 8); }), "");
}

}  // namespace
