// The object runtime in a load: its internal built-ins close the registration lists at every
// start; the header step builds the prototypes and the global members only when the game data
// enables the runtime, and the resource object names the loaded assets.
#include "game_functions.h"
#include "camera/camera.h"
#include "game_manifest.h"
#include "game_module.h"
#include "host/code_link.h"
#include "host_fixture.h"
#include "net/http.h"
#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/tilemap_builtins.h"
#include "data/json.h"
#include "data/json_convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_slot.h"
#include "vm/interpreter.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

constexpr uint32_t kObjectRuntimeFlag = 0x8000;

GameDataBuilder GameData(const std::string& folder, uint32_t flags) {
  GameDataBuilder b = hosttest::GameTableData(folder);
  b.header.flags = flags;
  return b;
}

class HostObjectRuntimeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The game table names view and HTTP built-ins, which the camera and HTTP modules register
    // as the runner's start-up does.
    Camera_RegisterBuiltIns();
    Http_Install();
    hosttest::StandInForMissingGameFunctions();
    CodeLink_RuntimeInit();
    CodeLink_Install();
  }

  bool LoadGame(uint32_t flags) {
    if (!Link_InstallFrom(tarnwick::Link_GetCompiledCodeInfo)) return false;
    return LoadBytes(hosttest::Build(GameData(dir_.str(), flags))) && PrepareGame_Steps();
  }

  // A global member's value ([[Get]] on the global object); unset when absent.
  static RValue GlobalMember(const char* name) {
    RValue out;
    JS_GetProperty(Variable_GetGlobalObject(), out, name);
    return out;
  }
  static RValue Member(const RValue& holder, const char* name) {
    RValue out;
    JS_GetPropertyValue(holder.obj, out, name);
    return out;
  }
  // JSON.<name>(args) as a script calls it.
  static RValue Json(const char* name, std::vector<RValue> args) {
    RValue json = GlobalMember("JSON");
    RValue fn = Member(json, name);
    RValue result;
    EXPECT_TRUE(JS_IsCallable(fn)) << name;
    JS_CallFunction(json.obj, json.obj, result, fn.obj, static_cast<int32_t>(args.size()),
                    args.data());
    return result;
  }
  // The report of a SyntaxError that no script code catches.
  static std::string Uncaught(const std::string& message) {
    return "Unable to find a handler for exception SyntaxError: " + message + "\n\n";
  }
  // The runtime error a call raises, "" when none.
  template <typename Fn>
  static std::string ErrorOf(Fn&& fn) {
    try {
      fn();
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(HostObjectRuntimeTest, InternalBuiltinsCloseTheFamilysOwnRows) {
  // The tile-set rows join the layer list when the graphics library installs their routines, as
  // the runner does.
  const TilesetRoutines saved = Tilemap_TilesetRoutines();
  const BuiltinRoutine stub = [](RValue&, CInstance*, CInstance*, int32_t, RValue*) {};
  Tilemap_TilesetRoutines() = {stub, stub, stub};
  ASSERT_TRUE(LoadGame(0));
  // They close the "Vanto.." family's own registration; the 54 Windows 8 rows follow, then the
  // layer registration list.
  int32_t layerRows = 0;
  Layer_BuiltinList(&layerRows);
  const int32_t count = Function_GetCount() - layerRows - 54;
  ASSERT_GE(count, 32);
  EXPECT_STREQ(Function_GetRecord(count - 32)->name, "$PRINT");
  EXPECT_STREQ(Function_GetRecord(count - 6)->name, "@@NewTKLObject@@");
  EXPECT_STREQ(Function_GetRecord(count - 1)->name, "@@ForInIteratorDelete@@");
  EXPECT_STREQ(Function_GetRecord(count)->name, "win8_livetile_tile_notification");
  EXPECT_STREQ(Function_GetRecord(count + 53)->name, "uwp_device_touchscreen_available");
  EXPECT_STREQ(Function_GetRecord(count + 54)->name, "layer_get_id");
  // The layer list's 183 rows end with sequence_instance_exists; the sequence override is the
  // Resource list's row alone.
  EXPECT_EQ(Function_GetCount() - (count + 54), 183);
  EXPECT_STREQ(Function_GetRecord(count + 54 + 102)->name, "tileset_get_name");
  EXPECT_STREQ(Function_GetRecord(count + 54 + 182)->name, "sequence_instance_exists");
  Tilemap_TilesetRoutines() = saved;
  for (int32_t i = count + 54; i < Function_GetCount(); ++i)
    EXPECT_STRNE(Function_GetRecord(i)->name, "sequence_instance_override_object") << i;
}

TEST_F(HostObjectRuntimeTest, HeaderFlagDecidesThePrototypes) {
  ASSERT_TRUE(LoadGame(0));
  EXPECT_EQ(GlobalMember("Object").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_FALSE(Object_Hooks().objectRuntime);

  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  EXPECT_TRUE(Object_Hooks().objectRuntime);
  RValue object = GlobalMember("Object");
  ASSERT_TRUE(JS_IsCallable(object));
  // The library objects fill their start-up slots in the same load.
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Number")));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Boolean")));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("String")));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("RegExp")));
  EXPECT_TRUE(JS_IsCallable(GlobalMember("Date")));
  EXPECT_EQ(GlobalMember("Math").Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue tk = GlobalMember("tk");
  ASSERT_EQ(tk.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue member;
  JS_GetProperty(tk.obj, member, "debug_get_callstack");
  EXPECT_TRUE(JS_IsCallable(member));
  JS_GetProperty(tk.obj, member, "room_speed");  // a global built-in variable: an accessor
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue resource = GlobalMember("resource");
  ASSERT_EQ(resource.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  JS_GetProperty(resource.obj, member, "rm_a");
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(member.real, 0);
  JS_GetProperty(resource.obj, member, "tkl_Script_wrap");  // the script, by its stored name
  EXPECT_EQ(member.Kind(), static_cast<uint32_t>(VALUE_REAL));
  // Instances share the "[[Instance]]" prototype.
  auto* instance = new CInstance(100001, -1, 0, 0, false);
  ASSERT_NE(instance->prototype, nullptr);
  EXPECT_STREQ(instance->prototype->className, "[[Instance]]");
  EXPECT_EQ(instance->prototype, (new CInstance(100002, -1, 0, 0, false))->prototype);

  // The game's shut-down frees every object, the prototypes with them: the mode goes too, so
  // what runs next (another game, a restart) does not hand out instance references.
  CodeLink_RuntimeShutdown();
  EXPECT_FALSE(Object_Hooks().objectRuntime);
  EXPECT_FALSE(VM_ObjectRuntime());
}

TEST_F(HostObjectRuntimeTest, RunnerStartsAGameThatEnablesTheRuntime) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(GameData(dir_.str(), kObjectRuntimeFlag).Write(game), "");
  std::string log = dir_.file("run.log");
  ASSERT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
  hosttest::ExpectInOrder(test::ReadFile(log), {"Vanto..", "Fini\n", "Process Chunk: GEN8",
                                                "Finished PrepareGame() \n"});
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("Entering main loop.\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The JSON object

TEST_F(HostObjectRuntimeTest, JsonParseBuildsObjectsAndArrayObjects) {
  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  RValue parsed = Json("parse", {RValue_String(R"({"a":[1,true,null]})")});
  ASSERT_EQ(parsed.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue own;
  JS_GetOwnProperty(parsed.obj, own, "a");
  EXPECT_EQ(own.flags & 7u, 7u);
  RValue a = Member(parsed, "a");
  ASSERT_EQ(a.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_STREQ(a.obj->className, "Array");
  EXPECT_EQ(RValue_ToReal(Member(a, "length")), 3);
  RValue one = Member(a, "1");
  EXPECT_EQ(one.Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(one.real, 1);
  EXPECT_EQ(Member(a, "2").Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));

  const struct {
    const char* text;
    const char* error;
  } failures[] = {
      {"1 x", "JSON.parse - unexpected non-whitespace character at pos 2 of input"},
      {"[1] ]", "JSON.parse - unexpected non-whitespace character at pos 4 of input"},
      {"[1,", "JSON.parse - error parsing input data"},
      {"", "JSON.parse - error parsing input data"},
  };
  for (const auto& f : failures)
    EXPECT_EQ(ErrorOf([&] { Json("parse", {RValue_String(f.text)}); }), Uncaught(f.error)) << f.text;
  EXPECT_EQ(RValue_ToReal(Json("parse", {RValue_String(" 5 \n")})), 5);  // white space around

  // Nesting past the tokener's depth is a parse error, not a deep recursion.
  std::string deep(100000, '[');
  EXPECT_EQ(ErrorOf([&] { Json("parse", {RValue_String(deep.c_str())}); }),
            Uncaught("JSON.parse - error parsing input data"));
}

// Arrays share one "length" accessor: after a full collection each still reads and cuts its
// own elements.
TEST_F(HostObjectRuntimeTest, ArrayLengthsSurviveAFullCollection) {
  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  RValue longer = Json("parse", {RValue_String("[1,2,3]")});
  RValue shorter = Json("parse", {RValue_String("[4,5]")});
  GC_AddRoot(longer.obj);
  GC_AddRoot(shorter.obj);
  GC_Collect(4, 0, true);
  JS_PutProperty(longer.obj, RValue_Real(1), "length", false);
  EXPECT_EQ(RValue_ToReal(Member(longer, "length")), 1);
  EXPECT_EQ(Member(longer, "1").Kind(), static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_EQ(RValue_ToReal(Member(shorter, "length")), 2);
  EXPECT_EQ(RValue_ToReal(Member(shorter, "1")), 5);
  GC_RemoveRoot(longer.obj);
  GC_RemoveRoot(shorter.obj);
}

TEST_F(HostObjectRuntimeTest, JsonStringifyRoundTrips) {
  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  const char* text = R"({"n":1.5,"s":"h\u00e9","list":[1,[2,{"x":"y"}],{}],"o":{"k":[]}})";
  RValue tree = Json("parse", {RValue_String(text)});
  RValue first = Json("stringify", {tree});
  RValue again = Json("stringify", {Json("parse", {first})});
  EXPECT_EQ(std::string(RValue_StringOrEmpty(first)), RValue_StringOrEmpty(again));
  // Numbers come back as reals; everything else as the text has it (members in the
  // object's own order).
  const std::string written = RValue_StringOrEmpty(first);
  for (const char* part : {R"("n": 1.5)", R"("s": "hé")", R"("list": [ 1.0, [ 2.0, { "x": "y" } ], { } ])",
                           R"("o": { "k": [ ] })"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
  // Further arguments are ignored.
  RValue indented = Json("stringify", {tree, RValue(), RValue_Real(2)});
  EXPECT_STREQ(RValue_StringOrEmpty(indented), RValue_StringOrEmpty(first));

  // Holes and undefined elements print as null; hidden members are left out.
  RValue holes = Json("parse", {RValue_String("[1,null]")});
  KZObjectBase* store = JS_ArrayElementStore(holes.obj);
  ASSERT_NE(store, nullptr);
  JS_Array_SetElement(store, 4, RValue_Real(5));
  EXPECT_STREQ(RValue_StringOrEmpty(Json("stringify", {holes})), "[ 1.0, null, null, null, 5.0 ]");
  RValue wrapper;
  ASSERT_EQ(F_JS_ToObject(wrapper, RValue_Real(3)), 0);
  EXPECT_STREQ(RValue_StringOrEmpty(Json("stringify", {wrapper})), "{ }");
  EXPECT_STREQ(RValue_StringOrEmpty(Json("stringify", {})), "null");
}

TEST_F(HostObjectRuntimeTest, JsonParseOfAStructText) {
  ASSERT_TRUE(LoadGame(kObjectRuntimeFlag));
  RValue s;
  JS_InitOrdinaryObject(s);
  JS_SetMember(s.obj, "hp", RValue_Real(3), PROPERTY_ENUMERABLE);
  JS_SetMember(s.obj, "name", RValue_String("bat"), PROPERTY_ENUMERABLE);
  JsonObject* tree = Json_FromValue(s);
  std::string text = JsonObject_ToText(tree);
  JsonObject_Put(tree);
  RValue back = Json("parse", {RValue_String(text.c_str())});
  ASSERT_EQ(back.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_STREQ(back.obj->className, "Object");
  for (const char* name : {"hp", "name"}) {
    RValue own;
    JS_GetOwnProperty(back.obj, own, name);
    EXPECT_EQ(own.flags & 7u, 7u) << name;
  }
  EXPECT_EQ(RValue_ToReal(Member(back, "hp")), 3);
  EXPECT_STREQ(RValue_StringOrEmpty(Member(back, "name")), "bat");
}

}  // namespace
