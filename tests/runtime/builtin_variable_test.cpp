// The variable built-ins on structs, on the global object and on targets
// that name nothing: set, get, exists, names, count, remove and the pre/post
// writes; built-in function and built-in variable names.
#include <set>
#include <string>

#include "runtime/builtin_support.h"
#include "runtime/js_object.h"
#include "runtime/ops.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "support/code_fixture.h"

using namespace test;

namespace {

class VariableTest : public CodeFixture {
 protected:
  void TearDown() override {
    Builtins_Shutdown();
    CodeFixture::TearDown();
  }
  static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, args); }
  static std::set<std::string> Names(const RValue& array) {
    std::set<std::string> names;
    for (int32_t i = 0; i < array.arr->length; ++i)
      names.insert(RValue_StringOrEmpty(array.arr->items[i]));
    return names;
  }
};

TEST_F(VariableTest, StructMembers) {
  RValue s;
  RValue_NewStruct(s);
  EXPECT_EQ(Call("variable_struct_get", {s, Str("hp")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("variable_struct_exists", {s, Str("hp")}).real, 0);
  Call("variable_struct_set", {s, Str("hp"), Real(10)});
  Call("variable_struct_set", {s, Str("name"), Str("bob")});
  EXPECT_EQ(Call("variable_struct_get", {s, Str("hp")}).real, 10);
  RValue exists = Call("variable_struct_exists", {s, Str("hp")});
  EXPECT_EQ(exists.Kind(), VALUE_BOOL);
  EXPECT_EQ(exists.real, 1);
  EXPECT_EQ(Names(Call("variable_struct_get_names", {s})), (std::set<std::string>{"hp", "name"}));
  EXPECT_EQ(Call("variable_struct_names_count", {s}).real, 2);
  // set_post returns the old value, set_pre the new one.
  EXPECT_EQ(Call("variable_struct_set_post", {s, Str("hp"), Real(11)}).real, 10);
  EXPECT_EQ(Call("variable_struct_get", {s, Str("hp")}).real, 11);
  EXPECT_EQ(Call("variable_struct_set_pre", {s, Str("hp"), Real(12)}).real, 12);
  // A new member gives the unset value its new slot held.
  EXPECT_EQ(Call("variable_struct_set_post", {s, Str("mana"), Real(1)}).Kind(), VALUE_UNSET);
  EXPECT_EQ(Call("variable_struct_names_count", {s}).real, 3);
  RValue held = Call("variable_struct_get", {s, Str("name")});
  EXPECT_EQ(held.str->refcount, 2);
  Call("variable_struct_remove", {s, Str("name")});
  EXPECT_EQ(held.str->refcount, 1);  // the member's value was released
  EXPECT_EQ(Call("variable_struct_names_count", {s}).real, 2);
  EXPECT_EQ(Call("variable_struct_exists", {s, Str("name")}).real, 0);
  EXPECT_EQ(Names(Call("variable_struct_get_names", {s})), (std::set<std::string>{"hp", "mana"}));
  Call("variable_struct_remove", {s, Str("never_defined_anywhere")});  // nothing
  EXPECT_EQ(ErrorOf([&] {
              Call("variable_struct_get", {s, Undefined()});
            }),
            "variable_struct_get argument 2 incorrect type (undefined) expecting a String (KZGS)");
}

// A name's text keeps the id found for it: the same string asked again names the same member,
// and after the names are made anew (another game's table) it names the member of its new id.
TEST_F(VariableTest, AStringKeepsItsNamesIdWhileTheNamesStay) {
  const RValue name = Str("kept_member");  // one holder, asked again and again
  RValue s;
  RValue_NewStruct(s);
  Call("variable_struct_set", {s, name, Real(1)});
  Call("variable_struct_set", {s, name, Call("variable_struct_get", {s, name}) + 1});
  EXPECT_EQ(Call("variable_struct_get", {s, Str("kept_member")}).real, 2);
  const int32_t first = Variable_FindSlotId("kept_member");
  ASSERT_GE(first, VARIABLE_SLOT_BASE);

  Variable_InitNameTables(0, 4);
  Variable_DefineName("something_else", SCOPE_SELF, 0);
  Variable_DefineName("kept_member", SCOPE_SELF, 3);
  const int32_t moved = Variable_FindSlotId("kept_member");
  ASSERT_NE(moved, first);
  RValue t;
  RValue_NewStruct(t);
  Call("variable_struct_set", {t, name, Real(5)});
  ASSERT_NE(t.obj->FindVariable(moved), nullptr);
  EXPECT_EQ(t.obj->FindVariable(moved)->real, 5);
  EXPECT_EQ(t.obj->FindVariable(first), nullptr);
  EXPECT_EQ(Call("variable_struct_get", {t, name}).real, 5);
}

// The direct entries of variable_struct_get and variable_struct_set give what the registered
// calls give on both their roads: a member named by a string that keeps its id (read or written
// in its own cell) and everything else (the built-in's routine, its errors named for it).
TEST_F(VariableTest, StructDirectEntriesAgreeWithTheBuiltIns) {
  RValue proto;
  RValue_NewStruct(proto);
  Call("variable_struct_set", {proto, Str("inherited"), Real(7)});
  RValue inner;
  RValue_NewStruct(inner);
  const RValue list = ArrayOf({Real(1), Real(2)});
  const RValue hp = Str("hp");          // one holder: it keeps its id after the first call
  const RValue blank = Str("blank");    // an own cell that was made and never set
  const RValue builtin = Str("x");      // a built-in variable's name: a plain member here
  const RValue global = Str("g_level");
  Call("variable_global_set", {global, Real(3)});
  RValue globalObject;
  globalObject.kind = VALUE_OBJECT;
  globalObject.obj = Variable_GetGlobalObject();
  auto make = [&] {
    RValue s;
    RValue_NewStruct(s);
    KZObjectBase::SetPrototype(s.obj, proto.obj);
    Call("variable_struct_set", {s, hp, Real(10)});
    Call("variable_struct_set", {s, Str("list"), list});
    Call("variable_struct_set", {s, Str("name"), Str("bob")});
    Call("variable_struct_set", {s, builtin, Real(4)});
    s.obj->GetOrCreateVariable(Variable_FindOrAddSlotId("blank"));
    return s;
  };
  auto same = [](const RValue& a, const RValue& b) {
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind()) {
      case VALUE_REAL: return a.real == b.real;
      case VALUE_STRING: return StrOf(a) == StrOf(b);
      case VALUE_ARRAY: return a.arr == b.arr;
      case VALUE_OBJECT: return a.obj == b.obj;
      default: return true;
    }
  };
  const RValue s = make();
  struct Read {
    RValue target, name;
  } reads[] = {
      {s, hp},           {s, hp},          {s, Str("hp")}, {s, Str("missing")},
      {s, Str("inherited")}, {s, blank},   {s, blank},     {s, Str("list")},
      {s, builtin},      {s, builtin},     {s, Str("name")}, {globalObject, global},
      {globalObject, global}, {Real(-5), global}, {Real(123456), hp},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(TextOf(r.name));
    RValue direct;
    Variable_StructGet(nullptr, nullptr, direct, r.target, r.name);
    const RValue registered = Call("variable_struct_get", {r.target, r.name});
    EXPECT_TRUE(same(direct, registered)) << TextOf(direct) << " / " << TextOf(registered);
  }

  // Writes of every kind of value, each twice (the second finds the kept id), into two structs
  // made alike: the same members with the same values after each.
  const RValue a = make(), b = make();
  struct Write {
    RValue name, value;
  } writes[] = {
      {hp, Real(11)},         {hp, Str("text")},   {hp, list},          {hp, inner},
      {hp, Undefined()},      {blank, Real(1)},    {Str("fresh"), Real(2)},
      {Str("inherited"), Real(8)}, {builtin, Real(5)}, {Str("list"), Real(6)},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Write& w : writes) {
      SCOPED_TRACE(TextOf(w.name));
      Call("variable_struct_set", {a, w.name, w.value});
      Variable_StructSet(nullptr, nullptr, b, w.name, w.value);
      const RValue names = Call("variable_struct_get_names", {a});
      EXPECT_EQ(Names(names), Names(Call("variable_struct_get_names", {b})));
      for (int32_t i = 0; i < names.arr->length; ++i) {
        const RValue& n = names.arr->items[i];
        EXPECT_TRUE(same(Call("variable_struct_get", {a, n}), Call("variable_struct_get", {b, n})))
            << StrOf(n);
      }
    }
  }
  Variable_StructSet(nullptr, nullptr, globalObject, global, Real(9));
  EXPECT_EQ(Call("variable_global_get", {global}).real, 9);

  // The result may be the name or the target.
  RValue name = hp;
  Variable_StructGet(nullptr, nullptr, name, s, name);
  EXPECT_EQ(name.real, 10);
  RValue fresh = Str("name");
  Variable_StructGet(nullptr, nullptr, fresh, s, fresh);
  EXPECT_EQ(StrOf(fresh), "bob");
  RValue target = a;
  Variable_StructGet(nullptr, nullptr, target, target, Str("list"));
  EXPECT_EQ(target.real, 6);  // a's list after the writes

  RValue out;
  EXPECT_EQ(ErrorOf([&] { Variable_StructGet(nullptr, nullptr, out, s, Undefined()); }),
            "variable_struct_get argument 2 incorrect type (undefined) expecting a String (KZGS)");
  EXPECT_EQ(ErrorOf([&] { Variable_StructSet(nullptr, nullptr, s, Real(1), Real(1)); }),
            ErrorOf([&] { Call("variable_struct_set", {s, Real(1), Real(1)}); }));
  EXPECT_EQ(Function_GetRunningName(), std::string());
}

TEST_F(VariableTest, MissingTargets) {
  EXPECT_EQ(
      ErrorOf([] {
        Call("variable_instance_set", {Real(123456), Str("hp"), Real(1)});
        EXPECT_EQ(Call("variable_instance_names_count", {Real(123456)}).real, -1);
        EXPECT_EQ(Call("variable_instance_get", {Real(123456), Str("hp")}).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Call("variable_instance_exists", {Real(123456), Str("hp")}).real, 0);
      }),
      "");
}

TEST_F(VariableTest, GlobalVariables) {
  EXPECT_EQ(Call("variable_global_exists", {Str("seen_a")}).real, 0);
  Call("variable_global_set", {Str("seen_a"), Real(4)});
  EXPECT_EQ(Call("variable_global_exists", {Str("seen_a")}).real, 1);
  EXPECT_EQ(Call("variable_global_get", {Str("seen_a")}).real, 4);
  EXPECT_EQ(Call("variable_instance_get", {Real(-5), Str("seen_a")}).real, 4);
  // A new name is added to the registry by the write.
  Call("variable_global_set", {Str("brand_new_global"), Str("v")});
  EXPECT_EQ(StrOf(Call("variable_global_get", {Str("brand_new_global")})), "v");
  EXPECT_EQ(Call("variable_global_get", {Str("no_variable_has_this_name")}).Kind(),
            VALUE_UNDEFINED);
}

TEST_F(VariableTest, BuiltinNames) {
  // A built-in function's name reads as a method for it.
  RValue m = Call("variable_global_get", {Str("test_add")});
  ASSERT_EQ(m.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Call("is_method", {m}).real, 1);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("test_add", &id));
  EXPECT_EQ(Call("method_get_index", {m}).real, id);
  // A global built-in variable goes through its getter and setter.
  roomSpeed = 30;
  EXPECT_EQ(Call("variable_global_get", {Str("room_speed")}).real, 30);
  Call("variable_global_set", {Str("room_speed"), Real(60)});
  EXPECT_EQ(roomSpeed, 60);
  // An instance built-in has no global form.
  EXPECT_EQ(Call("variable_global_get", {Str("x")}).Kind(), VALUE_UNDEFINED);
  Call("variable_global_set", {Str("x"), Real(3)});
  EXPECT_EQ(Call("variable_global_get", {Str("x")}).Kind(), VALUE_UNDEFINED);
}

// One instance (id 100001) that the rooms hooks report.
KZObjectBase* g_instance = nullptr;
uint32_t g_instanceFlags = 0;

TEST_F(VariableTest, InstancesByIdAndAll) {
  g_instance = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_INSTANCE, false);
  g_instanceFlags = 0;
  InstanceServices& hooks = Instance_Services();
  hooks.findById = [](int32_t id) { return id == 100001 ? g_instance : nullptr; };
  hooks.instanceId = [](KZObjectBase*) { return 100001; };
  hooks.flags = [](KZObjectBase*) { return g_instanceFlags; };
  hooks.forEachActive = [](InstanceVisitor visit, void* context) {
    visit(g_instance, context);
    return true;
  };
  Call("variable_instance_set", {Real(100001), Str("hp"), Real(5)});
  EXPECT_EQ(Call("variable_instance_get", {Real(100001), Str("hp")}).real, 5);
  EXPECT_EQ(Call("variable_instance_exists", {Real(-3), Str("hp")}).real, 1);
  EXPECT_EQ(Call("variable_instance_names_count", {Real(100001)}).real, 1);
  Call("variable_instance_set", {Real(100001), Str("mp"), Real(2)});
  EXPECT_EQ(Names(Call("variable_instance_get_names", {Real(100001)})),
            (std::set<std::string>{"hp", "mp"}));
  Call("variable_struct_remove", {Real(100001), Str("hp")});
  EXPECT_EQ(Names(Call("variable_instance_get_names", {Real(100001)})),
            (std::set<std::string>{"mp"}));
  EXPECT_EQ(Call("variable_instance_names_count", {Real(100001)}).real, 1);
  EXPECT_EQ(Call("variable_instance_get", {Real(100001), Str("hp")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(StrOf(Call("instanceof", {Call("method", {Real(100001), Real(100004)})})), "function");
  RValue m = Call("method", {Real(-3), Real(100004)});
  EXPECT_EQ(Call("method_get_self", {m}).real, 100001);  // an instance's self reads as its id
  // Instances marked for deletion are skipped by the walk.
  g_instanceFlags = INSTANCE_FLAG_DELETED;
  EXPECT_EQ(Call("variable_instance_exists", {Real(-3), Str("hp")}).real, 0);
  EXPECT_EQ(ErrorOf([] {
              Call("method", {Real(-3), Real(100004)});
            }),
            "Unable to find instance for id -3");
  RValue self;
  self.kind = VALUE_OBJECT;
  self.obj = g_instance;
  EXPECT_EQ(StrOf(Call("instanceof", {self})), "instance");
}

}  // namespace
