// Variables by id on structs, instances, targets, the global object and its
// scope chain.
#include <cstring>
#include <functional>
#include <string>

#include "runtime/compiled.h"
#include "support/code_fixture.h"

namespace {

using test::ErrorOf;

using test::CodeFixture;
using namespace testgame;

// One fake room: instances of object 5 (obj_test) with ids from 100007.
struct FakeRoom {
  KZObjectBase* instances[2] = {nullptr, nullptr};
  uint32_t flags[2] = {0, 0};
  int32_t count = 0;
};
FakeRoom g_room;

int32_t IndexOf(KZObjectBase* instance) {
  for (int32_t i = 0; i < g_room.count; ++i)
    if (g_room.instances[i] == instance) return i;
  return -1;
}

void InstallRoom() {
  InstanceServices& s = Instance_Services();
  s.forEachActive = [](InstanceVisitor visit, void* context) {
    for (int32_t i = 0; i < g_room.count; ++i)
      if (!visit(g_room.instances[i], context)) break;
    return true;
  };
  s.forEachOfObject = [](int32_t object, InstanceVisitor visit, void* context) {
    if (object != 5) return false;
    for (int32_t i = 0; i < g_room.count; ++i)
      if (!visit(g_room.instances[i], context)) break;
    return true;
  };
  s.findById = [](int32_t id) -> KZObjectBase* {
    int32_t i = id - 100007;
    return i >= 0 && i < g_room.count ? g_room.instances[i] : nullptr;
  };
  s.flags = [](KZObjectBase* instance) { return g_room.flags[IndexOf(instance)]; };
  s.objectIndex = [](KZObjectBase*) { return 5; };
  s.instanceId = [](KZObjectBase* instance) { return 100007 + IndexOf(instance); };
  s.objectExists = [](int32_t object) { return object == 5; };
  Runtime_Services().objectGetName = [](int32_t i) -> const char* {
    return i == 5 ? "obj_test" : nullptr;
  };
}

class CodeVariableTest : public CodeFixture {
 public:
  void SetUp() override {
    CodeFixture::SetUp();
    g_room = FakeRoom{};
    InstallRoom();
    RValue_NewStruct(object_);
  }

  // A present instance of object 5.
  KZObjectBase* AddInstance() {
    KZObjectBase* instance = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_INSTANCE, false);
    g_room.instances[g_room.count++] = instance;
    return instance;
  }

  KZObjectBase* Struct() { return object_.obj; }

  RValue object_;
};

const int32_t kNone = ARRAY_INDEX_NONE;

TEST_F(CodeVariableTest, InstanceBuiltinOnAStructIsAMember) {
  int32_t x = Variable_FindBuiltin("x");
  ASSERT_TRUE(Variable_SetValueById(Struct(), x, kNone, compiled::Real(3)));
  RValue out;
  ASSERT_TRUE(Variable_GetValueById(Struct(), x, kNone, &out, false, false));
  EXPECT_EQ(out.real, 3);
  EXPECT_NE(Struct()->FindVariable(x), nullptr);

  // A member already named "x" is the one written and read.
  RValue other;
  RValue_NewStruct(other);
  other.obj->AddMemberReal("x", 1, 7);
  ASSERT_TRUE(Variable_SetValueById(other.obj, x, kNone, compiled::Real(8)));
  EXPECT_EQ(other.obj->FindVariable(Variable_FindSlotId("x"))->real, 8);
  EXPECT_EQ(other.obj->FindVariable(x), nullptr);
}

TEST_F(CodeVariableTest, GlobalBuiltinsGoThroughTheirGetterAndSetter) {
  int32_t speed = Variable_FindBuiltin("room_speed");
  ASSERT_TRUE(Variable_SetValueById(Struct(), speed, kNone, compiled::Real(60)));
  EXPECT_EQ(roomSpeed, 60);
  EXPECT_EQ(Struct()->FindVariable(speed), nullptr);
  RValue out;
  ASSERT_TRUE(Variable_GetValueById(Struct(), speed, kNone, &out, false, false));
  EXPECT_EQ(out.real, 60);
  // Through the kit and the module's slot, too.
  compiled::SetBuiltin(Global(), SLOT_BV_room_speed, compiled::Real(30));
  EXPECT_EQ(compiled::GetBuiltin(Global(), SLOT_BV_room_speed).real, 30);

  int32_t fps = Variable_FindBuiltin("fps");
  EXPECT_EQ(ErrorOf([&] { Variable_SetValueById(Struct(), fps, kNone, compiled::Real(1)); }),
            "unable to set built in variable fps\n");
}

TEST_F(CodeVariableTest, MissingSlotsAreNoErrorAndCreateMakesAnEmptyArray) {
  RValue out = compiled::Real(1);
  EXPECT_FALSE(Variable_GetValueById(Struct(), VAR_px, kNone, &out, false, false));
  EXPECT_EQ(out.Kind(), VALUE_UNSET);
  Variable_GetValueById(Struct(), VAR_px, kNone, &out, true, false);
  const RValue* slot = Struct()->FindVariable(VAR_px);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->Kind(), VALUE_ARRAY);
  EXPECT_EQ(slot->arr->length, 0);

  // A prototype's variable is found without an own copy.
  RValue child;
  RValue_NewStruct(child);
  child.obj->prototype = Struct();
  compiled::Set(reinterpret_cast<CInstance*>(Struct()), VAR_py, compiled::Real(4));
  ASSERT_TRUE(Variable_GetValueById(child.obj, VAR_py, kNone, &out, false, false));
  EXPECT_EQ(out.real, 4);
  EXPECT_EQ(child.obj->FindVariable(VAR_py), nullptr);
}

TEST_F(CodeVariableTest, AbsentTargets) {
  RValue out;
  EXPECT_EQ(ErrorOf([&] { Variable_GetOnTargetRaw(5, VAR_px, kNone, &out, false, false); }),
            "Unable to find any instance for object index '5' name 'obj_test'");
  EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(5, VAR_px, kNone, compiled::Real(1)); }),
            "Unable to find any instance for object index '5' name 'obj_test'");
  EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(9, VAR_px, kNone, compiled::Real(1)); }),
            "Unable to find any instance for object index '9' name '(null)'");
  EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(100099, VAR_px, kNone, compiled::Real(1)); }),
            "Unable to find any instance for object index '100099'");
  EXPECT_TRUE(Variable_GetOnTargetRaw(TARGET_NOONE, VAR_px, kNone, &out, false, false));
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_TRUE(Variable_SetSlotOnTarget(100099, VAR_px, kNone, compiled::Real(1)));
  EXPECT_FALSE(Variable_GetOnTargetFirst(5, VAR_px, kNone, &out, false, false));
  EXPECT_TRUE(Variable_TargetNotFound());
  EXPECT_STREQ(Variable_GetScopeName(100099, nullptr, nullptr), "<unknown_object>");
}

TEST_F(CodeVariableTest, TargetsReachTheirInstances) {
  KZObjectBase* first = AddInstance();
  KZObjectBase* second = AddInstance();
  ASSERT_TRUE(Variable_SetOnTarget(5, VAR_px, kNone, compiled::Real(11)));
  EXPECT_EQ(second->FindVariable(VAR_px)->real, 11);
  ASSERT_TRUE(Variable_SetSlotOnTarget(100007, VAR_py, kNone, compiled::Real(2)));
  EXPECT_EQ(first->FindVariable(VAR_py)->real, 2);
  EXPECT_EQ(second->FindVariable(VAR_py), nullptr);

  RValue out;
  ASSERT_TRUE(Variable_GetOnTargetRaw(100008, VAR_px, kNone, &out, false, false));
  EXPECT_EQ(out.real, 11);
  // A deleted instance is no target; the next present one is.
  g_room.flags[0] = INSTANCE_FLAG_DELETED;
  EXPECT_NE(ErrorOf([&] { Variable_GetOnTargetRaw(100007, VAR_px, kNone, &out, false, false); }),
            "");
  EXPECT_EQ(Instance_FindFirst(5), second);
  EXPECT_TRUE(Variable_GetOnValue(compiled::Real(5), VAR_px, kNone, &out));
  EXPECT_STREQ(Variable_GetScopeName(5, nullptr, nullptr), "obj_test");

  // Reading an element past the end reports the index record.
  EXPECT_EQ(ErrorOf([&] { Variable_GetOnTargetRaw(100008, VAR_px, 0, &out, false, false); }),
            "trying to index a variable which is not an array");
}

TEST_F(CodeVariableTest, GlobalsAndTheScopeChain) {
  ASSERT_TRUE(Variable_SetGlobal(VAR_steps, kNone, compiled::Real(4)));
  RValue out;
  ASSERT_TRUE(Variable_GetGlobal(VAR_steps, kNone, &out, false, false));
  EXPECT_EQ(out.real, 4);
  EXPECT_EQ(Variable_GetGlobalObject()->FindVariable(VAR_steps)->flags, 7u);
  ASSERT_TRUE(Variable_GetFromScopeChain(VAR_steps, kNone, &out));
  EXPECT_EQ(out.real, 4);

  // An outer scope's set value is found and written there.
  RValue outer;
  RValue_NewStruct(outer);
  outer.obj->slotCount = 1;
  Variable_GetGlobalObject()->outerScope = outer.obj;
  outer.obj->GetOrCreateVariable(VAR_seen_a)->real = 0;
  outer.obj->GetOrCreateVariable(VAR_seen_a)->kind = VALUE_REAL;
  ASSERT_TRUE(Variable_SetInScopeChain(VAR_seen_a, kNone, compiled::Real(6)));
  EXPECT_EQ(outer.obj->FindVariable(VAR_seen_a)->real, 6);
  ASSERT_TRUE(Variable_GetFromScopeChain(VAR_seen_a, kNone, &out));
  EXPECT_EQ(out.real, 6);
  EXPECT_FALSE(Variable_DeleteInScopeChain(VAR_seen_a, 0));  // not configurable
  outer.obj->FindVariable(VAR_seen_a)->flags = 2;
  EXPECT_TRUE(Variable_DeleteInScopeChain(VAR_seen_a, 0));
  EXPECT_EQ(outer.obj->FindVariable(VAR_seen_a)->Kind(), VALUE_UNSET);
  Variable_GetGlobalObject()->outerScope = nullptr;

  // An unset global named like a built-in reads as a method of it.
  int32_t id = Variable_FindOrAddSlotId("test_add");
  ASSERT_TRUE(Variable_GetGlobal(id, kNone, &out, false, false));
  ASSERT_EQ(out.Kind(), VALUE_OBJECT);
  EXPECT_EQ(out.obj->type, OBJECT_METHOD);
  RValue result, a = compiled::Real(2), b = compiled::Real(3);
  compiled::CallMethod(Global(), Global(), result, out, a, b);
  EXPECT_EQ(result.real, 5);

  EXPECT_EQ(Variable_GetGlobalFlag(VAR_steps), 0);
  EXPECT_EQ(Variable_GetGlobalFlag(5), 0);
}


// A native property whose getter answers 40 and whose setter keeps what it is given in py.
RValue* GetForty(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  result->Free();
  result->kind = VALUE_REAL;
  result->real = 40;
  return result;
}
RValue* SetIntoPy(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
  compiled::Set(self, VAR_py, *args[0]);
  return result;
}

// A new struct whose own px cell holds value (stored as is, whatever its kind).
RValue StructWithPx(const RValue& value) {
  RValue s;
  RValue_NewStruct(s);
  *s.obj->GetOrCreateVariable(VAR_px) = value;
  return s;
}

TEST_F(CodeVariableTest, MemberRoadMatchesTheFullRoad) {
  // Each case makes a fresh target; the kit's GetOn / SetOn and the full routines then run on
  // twin targets and must leave the same result, error and stored value.
  const struct {
    const char* name;
    std::function<RValue(CodeVariableTest&)> make;
    int32_t id;
  } cases[] = {
      {"own real", [](CodeVariableTest&) { return StructWithPx(compiled::Real(2.5)); }, VAR_px},
      {"own string", [](CodeVariableTest&) { return StructWithPx(compiled::String("t")); }, VAR_px},
      {"own array", [](CodeVariableTest&) {
         RValue a;
         RValue_SetNewArray(a, 2);
         return StructWithPx(a);
       }, VAR_px},
      {"native property", [](CodeVariableTest&) {
         RValue p;
         p.kind = VALUE_OBJECT;
         p.obj = Property_NewObject(nullptr, GetForty, SetIntoPy);
         return StructWithPx(p);
       }, VAR_px},
      {"prototype's only", [](CodeVariableTest& t) {
         compiled::SetOn(t.object_, VAR_px, compiled::Real(6));
         RValue s;
         RValue_NewStruct(s);
         s.obj->prototype = t.Struct();
         return s;
       }, VAR_px},
      {"missing", [](CodeVariableTest&) {
         RValue s;
         RValue_NewStruct(s);
         return s;
       }, VAR_px},
      {"instance built-in on a struct", [](CodeVariableTest&) {
         RValue s;
         RValue_NewStruct(s);
         s.obj->AddMemberReal("x", 1, 7);
         return s;
       }, Variable_FindBuiltin("x")},
      {"instance built-in, the struct's cell of its id", [](CodeVariableTest&) {
         RValue s;
         RValue_NewStruct(s);
         Variable_SetValueById(s.obj, Variable_FindBuiltin("y"), kNone, compiled::Real(4));
         s.obj->AddMemberReal("y", 1, 7);  // the cell of the id wins over the named one
         return s;
       }, Variable_FindBuiltin("y")},
      {"instance built-in, the prototype's cell of its id", [](CodeVariableTest& t) {
         Variable_SetValueById(t.Struct(), Variable_FindBuiltin("y"), kNone, compiled::Real(6));
         RValue s;
         RValue_NewStruct(s);
         s.obj->prototype = t.Struct();
         return s;
       }, Variable_FindBuiltin("y")},
      {"global built-in on a struct", [](CodeVariableTest&) {
         RValue s;
         RValue_NewStruct(s);
         return s;
       }, Variable_FindBuiltin("room_speed")},
      {"instance", [](CodeVariableTest& t) {
         KZObjectBase* instance = t.AddInstance();
         *instance->GetOrCreateVariable(VAR_px) = compiled::Real(3);
         RValue v;
         v.kind = VALUE_OBJECT;
         v.obj = instance;
         return v;
       }, VAR_px},
      {"target number", [](CodeVariableTest& t) {
         *t.AddInstance()->GetOrCreateVariable(VAR_px) = compiled::Real(5);
         return compiled::Real(5);
       }, VAR_px},
  };
  auto stored = [](const RValue& target, int32_t id) {
    RValue out;
    ErrorSuppressScope quiet;
    Variable_GetOnValueChecked(target, id, kNone, &out, false, false);
    return test::TextOf(out) + "/" + std::to_string(out.Kind());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Array_SetOwnerStamp(0x51);
    g_room = FakeRoom{};
    RValue kitTarget = c.make(*this);
    RValue fullTarget = c.make(*this);
    RValue kitOut, fullOut;
    // Both roads start from stale failure records and must leave them alike.
    auto staleRecords = [] {
      Variable_IndexFailure().pending = true;
      g_VariableNotFound = true;
    };
    auto records = [] {
      return std::to_string(Variable_IndexFailure().pending) + std::to_string(g_VariableNotFound);
    };
    staleRecords();
    std::string kitError = ErrorOf([&] { kitOut = compiled::GetOn(kitTarget, c.id); });
    const std::string kitRecords = records();
    staleRecords();
    std::string fullError = ErrorOf(
        [&] { Variable_GetOnValueChecked(fullTarget, c.id, kNone, &fullOut, false, false); });
    EXPECT_EQ(kitRecords, records());
    EXPECT_EQ(kitError, fullError);
    if (kitError.empty()) {  // a raised error leaves the kit's result unmade
      EXPECT_EQ(kitOut.kind, fullOut.kind);
      EXPECT_EQ(test::TextOf(kitOut), test::TextOf(fullOut));
      if (kitOut.Kind() == VALUE_ARRAY) {
        EXPECT_EQ(kitOut.arr->owner, fullOut.arr->owner);
      }
    }

    kitError = ErrorOf([&] { compiled::SetOn(kitTarget, c.id, compiled::Real(9)); });
    fullError = ErrorOf([&] { Variable_SetOnValue(fullTarget, c.id, kNone, compiled::Real(9)); });
    EXPECT_EQ(kitError, fullError);
    EXPECT_EQ(stored(kitTarget, c.id), stored(fullTarget, c.id));
    EXPECT_EQ(stored(kitTarget, VAR_py), stored(fullTarget, VAR_py));
  }
}

}  // namespace
