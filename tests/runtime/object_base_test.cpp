// The collectable object base: prototype lookup and copy-on-write of variables, default
// kinds, member adders, immediate release with dispose, map retention, value cells, weak
// references and the root container.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/object_fixture.h"

using namespace test;

namespace {

using ObjectBaseTest = ObjectFixture;

TEST_F(ObjectBaseTest, PrototypeCellIsReadAndWriteMakesOwnCopy) {
  KZObjectBase* proto = NewStruct();
  KZObjectBase* object = NewStruct();
  KZObjectBase::SetPrototype(object, proto);
  int32_t id = Variable_FindOrAddSlotId("speed");
  RValue* protoCell = proto->GetOrCreateVariable(id);
  RValue_SetString(*protoCell, "fast");

  // A read through slot 1 hands back the prototype's own cell.
  EXPECT_EQ(object->FindOrCreateVariable(id), protoCell);
  EXPECT_EQ(object->FindVariable(id), nullptr);

  // A write through slot 2 gets an own cell holding a copy; the prototype keeps its value.
  RValue* own = object->FindOrCreateVariableCopyProto(id);
  ASSERT_NE(own, protoCell);
  EXPECT_STREQ(RValue_GetCString(*own), "fast");
  RValue_SetString(*own, "slow");
  EXPECT_STREQ(RValue_GetCString(*protoCell), "fast");
  EXPECT_EQ(object->FindOrCreateVariable(id), own);
  EXPECT_EQ(protoCell->str->refcount, 1);

  // Only the direct prototype is consulted.
  KZObjectBase* grand = NewStruct();
  KZObjectBase::SetPrototype(proto, grand);
  int32_t deep = Variable_FindOrAddSlotId("deep");
  RValue* grandCell = grand->GetOrCreateVariable(deep);
  grandCell->kind = VALUE_REAL;
  grandCell->real = 3;
  RValue* found = object->FindOrCreateVariable(deep);
  EXPECT_NE(found, grandCell);
  EXPECT_EQ(found->Kind(), VALUE_UNSET);  // a new own cell of the default kind
}

TEST_F(ObjectBaseTest, PrototypeArrayCopyTakesOwnerAndReference) {
  KZObjectBase* proto = NewStruct();
  KZObjectBase* object = NewStruct();
  KZObjectBase::SetPrototype(object, proto);
  int32_t id = Variable_FindOrAddSlotId("list");
  RValue* protoCell = proto->GetOrCreateVariable(id);
  *protoCell = NewArrayValue(2);
  protoCell->arr->owner = 0;
  Array_SetOwnerStamp(0x44);
  RValue* own = object->FindOrCreateVariableCopyProto(id);
  EXPECT_EQ(own->arr, protoCell->arr);
  EXPECT_EQ(own->arr->refCount, 2);
  EXPECT_EQ(own->arr->owner, 0x44u);
}

TEST_F(ObjectBaseTest, MembersByNameAndExtensibility) {
  KZObjectBase* object = NewStruct();
  object->AddMemberString("message", "boom", PROPERTY_ENUMERABLE);
  object->AddMemberInt("line", 12, 0);
  object->AddMemberBool("ok", true, 0);
  RValue* message = object->FindVariableByName("message");
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(RValue_GetCString(*message), "boom");
  EXPECT_EQ(message->flags, PROPERTY_ENUMERABLE);
  EXPECT_EQ(object->FindVariableByName("line")->real, 12.0);
  EXPECT_EQ(object->FindVariableByName("ok")->Kind(), VALUE_BOOL);
  EXPECT_TRUE(object->HasVariable("line"));
  EXPECT_FALSE(object->HasVariable("never_named"));
  EXPECT_EQ(object->FindVariableByName("never_named"), nullptr);

  KZObjectBase* sealed = NewStruct();
  sealed->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  sealed->AddMemberObject("child", object, 0);
  EXPECT_EQ(sealed->variables, nullptr);
  EXPECT_FALSE(sealed->HasVariable("child"));
}

TEST_F(ObjectBaseTest, DirectSlotsServeOnlyIdsInsideTheArray) {
  KZObjectBase* store = KZObjectBase_Allocate(3, VALUE_REAL, OBJECT_STRUCT, true);
  ASSERT_NE(store->slots, nullptr);
  EXPECT_EQ(store->GetSlot(2), &store->slots[2]);
  EXPECT_EQ(store->slots[2].Kind(), VALUE_REAL);
  // A variable id beyond the elements (a name reached by variable_struct_get) goes to the map.
  int32_t id = Variable_FindOrAddSlotId("name");
  RValue* cell = store->GetSlot(id);
  EXPECT_EQ(store->FindVariable(id), cell);
  EXPECT_EQ(store->GetSlotAlt(-1), nullptr);
  store->AddMemberString("label", "ok", 0);
  EXPECT_STREQ(RValue_GetCString(*store->FindVariableByName("label")), "ok");
}

TEST_F(ObjectBaseTest, ReleaseCallsCallableDisposeOnceBeforeVariablesGo) {
  static int calls;
  static double seen;
  calls = 0;
  seen = 0;
  Object_Hooks().getDispose = [](KZObjectBase* o, RValue* method) {
    RValue* cell = o->FindVariableByName("dispose");
    if (cell != nullptr && cell->Kind() == VALUE_OBJECT) *method = *cell;
  };
  Object_Hooks().callMethod = [](KZObjectBase* self, const RValue&) {
    ++calls;
    seen = self->FindVariableByName("hp")->real;
  };
  KZObjectBase* fn = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  KZObjectBase* object = NewStruct();
  object->AddMemberObject("dispose", fn, 0);
  object->AddMemberReal("hp", 9, 0);
  KZObjectBase_Release(object, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 9.0);

  // "dispose" that is not an object is not called.
  KZObjectBase* plain = NewStruct();
  plain->AddMemberReal("dispose", 1, 0);
  plain->AddMemberReal("hp", 1, 0);
  KZObjectBase_Release(plain, false);
  EXPECT_EQ(calls, 1);
}

TEST_F(ObjectBaseTest, ReleasePoolsPlainObjectsAndKeepsOnlySmallMaps) {
  KZObjectBase* small = NewStruct();
  small->AddMemberReal("a", 1, 0);
  VariableMap* map = small->variables;
  int32_t liveBefore = GC_GetObjectTable().liveCount;
  KZObjectBase_Release(small, true);
  EXPECT_EQ(GC_GetObjectTable().liveCount, liveBefore - 1);
  EXPECT_EQ(small->variables, map);  // capacity 8: kept, emptied
  EXPECT_EQ(map->count, 0);
  // The next allocation of the type takes the pooled object back.
  KZObjectBase* reborn = NewStruct();
  EXPECT_EQ(reborn, small);
  EXPECT_EQ(reborn->FindVariableByName("a")->Kind(), VALUE_UNSET);

  KZObjectBase* big = NewStruct();
  for (int i = 0; i < 20; ++i)
    big->AddMemberReal(("m" + std::to_string(i)).c_str(), i, 0);
  ASSERT_GT(big->variables->capacity, 8);
  KZObjectBase_Release(big, true);
  EXPECT_EQ(big->variables, nullptr);
}

// A plain struct keeps its first entry array inside itself. Fed the same ids as an object with
// a separate map, it must list them in the same slot order at every size (the order names are
// reported in), keep every cell where it was when the entries move out on the sixth member,
// and give the moved entries back on release, reuse and deletion (ASan sees a wrong free).
TEST_F(ObjectBaseTest, StructMapInsideTheObjectMatchesASeparateMap) {
  auto inside = [](KZObjectBase* o) {
    const char* p = reinterpret_cast<const char*>(o->variables->entries);
    const char* base = reinterpret_cast<const char*>(o);
    return p >= base && p < base + sizeof(KZStructObject);
  };
  auto order = [](KZObjectBase* o) {
    std::vector<int32_t> ids;
    int32_t position = 0, id = 0;
    while (CHashMap_NextEntry(o->variables, &position, &id) != nullptr)
      ids.push_back(id);
    return ids;
  };
  KZObjectBase* separate = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_INSTANCE, false);
  KZObjectBase* object = NewStruct();
  EXPECT_EQ(object->variables, nullptr);  // made on first use, as a separate one is
  // Ids that share home slots (multiples of 8 apart) as well as neighbours, so the probing and
  // the Robin Hood moves are exercised before and after the move out.
  const int32_t ids[] = {100003, 100011, 100000, 100019, 100001, 100008, 100002, 100027,
                         100016, 100004, 100005, 100035, 100006, 100007};
  std::vector<RValue*> cells;
  for (int32_t id : ids) {
    separate->GetOrCreateVariable(id);
    RValue* cell = object->GetOrCreateVariable(id);
    cell->kind = VALUE_REAL;
    cell->real = id;
    cells.push_back(cell);
    ASSERT_EQ(order(object), order(separate)) << "after id " << id;
    EXPECT_EQ(object->variables->capacity, separate->variables->capacity);
    EXPECT_EQ(inside(object), cells.size() <= 5) << cells.size() << " members";
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(object->FindVariable(ids[i]), cells[i]);
    EXPECT_EQ(cells[i]->real, ids[i]);
  }

  // Released with its map kept: grown entries go back and the reused object starts inside
  // itself again, empty; a small one is kept in place, emptied.
  KZObjectBase_Release(object, true);
  EXPECT_EQ(object->variables, nullptr);
  KZObjectBase* reborn = NewStruct();
  ASSERT_EQ(reborn, object);
  EXPECT_EQ(reborn->FindVariable(ids[0]), nullptr);
  EXPECT_TRUE(inside(reborn));
  reborn->GetOrCreateVariable(ids[1])->kind = VALUE_REAL;
  KZObjectBase_Release(reborn, true);
  ASSERT_NE(reborn->variables, nullptr);
  EXPECT_TRUE(inside(reborn));
  EXPECT_EQ(reborn->variables->count, 0);

  // Deleted outright, small and grown.
  KZObjectBase_SetPoolingEnabled(false);
  for (size_t members : {size_t{2}, size_t{9}}) {
    KZObjectBase* gone = NewStruct();
    for (size_t i = 0; i < members; ++i)
      RValue_SetString(*gone->GetOrCreateVariable(ids[i]), "text");
    KZObjectBase_Release(gone, false);
  }
  KZObjectBase_Release(separate, false);
}

TEST_F(ObjectBaseTest, ValueCellPageHolds65535Cells) {
  std::vector<RValue*> cells;
  // Exhaust the returned cells and the free pool cells.
  while (RValuePool_FreeBytes() > 0)
    cells.push_back(RValuePool_Take());
  size_t freeCells = cells.size();
  EXPECT_EQ(RValuePool_FreeBytes(), 0u);
  cells.push_back(RValuePool_Take());
  EXPECT_EQ(RValuePool_FreeBytes(), 65534u * 16u);
  for (int i = 0; i < 65534; ++i)
    cells.push_back(RValuePool_Take());
  EXPECT_EQ(RValuePool_FreeBytes(), 0u);
  RValue* extra = RValuePool_Take();  // the 65,536th of the page adds another page
  EXPECT_EQ(RValuePool_FreeBytes(), 65534u * 16u);
  // The highest cell of a new page is handed out first.
  EXPECT_GT(cells[freeCells], cells[freeCells + 1]);
  for (RValue* c : cells)
    GCFreeList_Push(c, nullptr);
  GCFreeList_Push(extra, nullptr);
  // Returned cells are taken before the pool's free list.
  EXPECT_EQ(RValuePool_Take(), extra);
}

// Returned cells are handed out last returned first, whether a variable gave its cell back
// directly or a free pass returned a batch of them.
TEST_F(ObjectBaseTest, ReturnedCellsComeBackLastReturnedFirst) {
  const int32_t id = Variable_FindOrAddSlotId("member");
  KZObjectBase* first = NewStruct();
  KZObjectBase* second = NewStruct();
  RValue* a = first->GetOrCreateVariable(id);
  RValue* b = second->GetOrCreateVariable(id);
  RValue* direct = RValuePool_Take();
  GCFreeList_Push(direct, nullptr);
  // The free pass frees objects in table order and puts its cells on top of the ones there.
  Array_FreeAll();
  std::vector<RValue*> taken;
  for (int i = 0; i < 64 && (taken.empty() || taken.back() != direct); ++i)
    taken.push_back(RValuePool_Take());
  auto at = [&](RValue* cell) {
    return std::find(taken.begin(), taken.end(), cell) - taken.begin();
  };
  ASSERT_EQ(taken.back(), direct);
  EXPECT_EQ(taken.front(), b);
  EXPECT_LT(at(b), at(a));
  EXPECT_LT(at(a), at(direct));
  // Many at once (the store grows) keep the same order.
  std::vector<RValue*> many;
  for (int i = 0; i < 5000; ++i)
    many.push_back(RValuePool_Take());
  for (RValue* cell : many)
    GCFreeList_Push(cell, nullptr);
  for (size_t i = many.size(); i-- > 0;)
    ASSERT_EQ(RValuePool_Take(), many[i]);
}

TEST_F(ObjectBaseTest, WeakReferenceRefReadsTargetThenPointerZero) {
  KZObjectBase* target = NewStruct();
  CWeakRef* ref = WeakRef_New(target);
  EXPECT_STREQ(ref->className, "WeakRef");
  RValue* member = ref->FindVariableByName("ref");
  ASSERT_NE(member, nullptr);
  RValue out;
  Property_Get(&out, member, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.Kind(), VALUE_OBJECT);
  EXPECT_EQ(out.obj, target);
  EXPECT_EQ(ErrorOf([&] { Property_Get(&out, member, nullptr, 0); }),
            "trying to index a property which is not an array");

  KZObjectBase_Release(target, false);
  Property_Get(&out, member, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.ptr, nullptr);
}

TEST_F(ObjectBaseTest, RetargetedWeakReferenceSurvivesOldTargetsFree) {
  KZObjectBase* first = NewStruct();
  KZObjectBase* second = NewStruct();
  CWeakRef* ref = WeakRef_New(first);
  ref->SetTarget(second);
  second->AddWeakRef(ref);
  EXPECT_EQ(first->WeakRefCount(), 0u);
  KZObjectBase_Release(first, false);
  EXPECT_EQ(ref->target, second);
}

TEST_F(ObjectBaseTest, RootContainerAddAndRemove) {
  EXPECT_EQ(GC_GetRootContainer(), nullptr);
  KZObjectBase* object = NewStruct();
  GC_AddRoot(object);  // nothing before the container exists
  GCObjectContainer* container = GC_CreateRootContainer();
  EXPECT_EQ(container->objects->count, 0);
  GC_AddRoot(object);
  GC_AddRoot(object);
  EXPECT_EQ(container->objects->count, 1);
  GC_RemoveRoot(NewStruct());  // absent: nothing changes
  EXPECT_EQ(container->objects->count, 1);
  GC_RemoveRoot(object);
  EXPECT_EQ(container->objects->count, 0);
}

}  // namespace
