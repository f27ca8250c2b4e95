// Containers and the real collector: values held only by a container survive full collections
// through its proxy; cleared containers let them go.
#include "ds_support.h"
#include "runtime/gc.h"
#include "runtime/object.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace ds_gc_test {

using namespace test;

namespace {

class DsGcTest : public DsFixture {
 protected:
  void SetUp() override {
    DsFixture::SetUp();
    GC_Init();
    GC_CreateRootContainer();
    // The loader makes the root container reachable through the global object; here it is
    // handed to the collector directly.
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t max) {
      out[0] = GC_GetRootContainer();
      return int32_t{1};
    });
  }
  void TearDown() override {
    GC_SetCallbackRootsSource(nullptr);
    DsFixture::TearDown();
  }

  // A weak reference (itself kept as a root) that reads null once its target is freed.
  CWeakRef* Watch(KZObjectBase* target) {
    CWeakRef* ref = WeakRef_New(target);
    GC_AddRoot(ref);
    return ref;
  }
};

TEST_F(DsGcTest, ArrayHeldOnlyByAMapLivesUntilTheMapLetsGo) {
  double m = DsReal("ds_map_create");
  CWeakRef* watch = nullptr;
  {
    RValue array = ArrayOf({Real(1), Str("x")});
    watch = Watch(array.arr);
    Ds("ds_map_add", {Real(m), Str("a"), array});
  }
  CDS_Map* map = DsMap_Get(static_cast<int32_t>(m));
  ASSERT_NE(map->proxy, nullptr);
  EXPECT_EQ(map->proxy->type, OBJECT_CONTAINER);
  CWeakRef* proxyWatch = Watch(map->proxy);
  GC_CollectAll();
  GC_CollectAll();
  ASSERT_NE(watch->target, nullptr);
  RValue kept = Ds("ds_map_find_value", {Real(m), Str("a")});
  ASSERT_EQ(kept.Kind(), VALUE_ARRAY);
  EXPECT_EQ(TextOf(kept.arr->items[1]), "x");
  kept.Free();

  Ds("ds_map_clear", {Real(m)});
  EXPECT_EQ(map->proxy, nullptr);
  GC_CollectAll();
  EXPECT_EQ(watch->target, nullptr);
  EXPECT_EQ(proxyWatch->target, nullptr);

  // A new collectable value makes a new proxy.
  Ds("ds_map_add", {Real(m), Str("b"), ArrayOf({})});
  EXPECT_NE(map->proxy, nullptr);
}

TEST_F(DsGcTest, EveryContainerKeepsItsValues) {
  struct Holder {
    const char* what;
    double handle;
    void (*store)(double h, const RValue& v);
  } holders[] = {
      {"list", DsReal("ds_list_create"),
       [](double h, const RValue& v) {
         Ds("ds_list_add", {Real(h), v});
       }},
      {"grid", DsReal("ds_grid_create", {Real(2), Real(2)}),
       [](double h, const RValue& v) {
         Ds("ds_grid_set", {Real(h), Real(1), Real(1), v});
       }},
      {"stack", DsReal("ds_stack_create"),
       [](double h, const RValue& v) {
         Ds("ds_stack_push", {Real(h), v});
       }},
      {"queue", DsReal("ds_queue_create"),
       [](double h, const RValue& v) {
         Ds("ds_queue_enqueue", {Real(h), v});
       }},
      {"priority value", DsReal("ds_priority_create"),
       [](double h, const RValue& v) {
         Ds("ds_priority_add", {Real(h), v, Real(1)});
       }},
      {"priority", DsReal("ds_priority_create"),
       [](double h, const RValue& v) {
         Ds("ds_priority_add", {Real(h), Real(1), v});
       }},
  };
  std::vector<CWeakRef*> watches;
  for (const Holder& h : holders) {
    RValue array = ArrayOf({Real(7)});
    watches.push_back(Watch(array.arr));
    h.store(h.handle, array);
  }
  GC_CollectAll();
  for (size_t i = 0; i < watches.size(); ++i)
    EXPECT_NE(watches[i]->target, nullptr) << holders[i].what;
  DS_FreeAll();
  GC_CollectAll();
  for (size_t i = 0; i < watches.size(); ++i)
    EXPECT_EQ(watches[i]->target, nullptr) << holders[i].what;
}

TEST_F(DsGcTest, ProxiesOnlyWhenNeededAndCopiedWithTheContents) {
  double plain = DsReal("ds_map_create");
  Ds("ds_map_add", {Real(plain), Str("n"), Real(1)});
  Ds("ds_map_add", {Real(plain), Str("s"), Str("t")});
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(plain))->proxy, nullptr);

  double src = DsReal("ds_map_create");
  CWeakRef* watch = nullptr;
  {
    RValue array = ArrayOf({});
    watch = Watch(array.arr);
    Ds("ds_map_add", {Real(src), Str("a"), array});
  }
  double dst = DsReal("ds_map_create");
  Ds("ds_map_copy", {Real(dst), Real(src)});
  EXPECT_NE(DsMap_Get(static_cast<int32_t>(dst))->proxy, nullptr);
  Ds("ds_map_destroy", {Real(src)});
  GC_CollectAll();
  EXPECT_NE(watch->target, nullptr);  // the copy still holds it
  Ds("ds_map_destroy", {Real(dst)});
  GC_CollectAll();
  EXPECT_EQ(watch->target, nullptr);
}

}  // namespace

}  // namespace ds_gc_test
