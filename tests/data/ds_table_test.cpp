// Handle tables, ds_exists, precision, registration, shut-down release and the asynchronous
// event builders.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ds_support.h"
#include "runtime/function.h"

using namespace test;

namespace {

using DsTableTest = DsFixture;

TEST_F(DsTableTest, HandlesAreReusedLowestFirstAndTablesGrowBySixteen) {
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(DsReal("ds_map_create"), i);
  Ds("ds_map_destroy", {Real(1)});
  Ds("ds_map_destroy", {Real(0)});
  EXPECT_EQ(DsReal("ds_map_create"), 0);
  EXPECT_EQ(DsReal("ds_map_create"), 1);
  EXPECT_EQ(DsReal("ds_map_create"), 3);
  EXPECT_EQ(DsTable_Capacity(DS_TYPE_MAP), 16);
  for (int i = 4; i < 16; ++i)
    DsReal("ds_map_create");
  EXPECT_EQ(DsTable_Capacity(DS_TYPE_MAP), 16);
  EXPECT_EQ(DsReal("ds_map_create"), 16);  // the 17th
  EXPECT_EQ(DsTable_Capacity(DS_TYPE_MAP), 32);
}

// Every kind's create takes the lowest free handle after any mix of destroys (the reference is
// a plain scan of which handles are live), and after a release of everything starts at 0.
TEST_F(DsTableTest, CreateTakesTheLowestFreeHandleAfterAnyDestroys) {
  struct Kind {
    const char* create;
    const char* destroy;
  } kinds[] = {{"ds_map_create", "ds_map_destroy"},   {"ds_list_create", "ds_list_destroy"},
               {"ds_stack_create", "ds_stack_destroy"}, {"ds_queue_create", "ds_queue_destroy"},
               {"ds_grid_create", "ds_grid_destroy"},   {"ds_priority_create", "ds_priority_destroy"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.create);
    auto create = [&] {
      return strcmp(k.create, "ds_grid_create") == 0 ? DsReal(k.create, {Real(2), Real(2)})
                                                     : DsReal(k.create);
    };
    std::vector<bool> live;
    uint32_t seed = 12345;
    for (int step = 0; step < 400; ++step) {
      seed = seed * 1103515245u + 12345u;
      const bool destroy = (seed >> 16) % 3 == 0 && !live.empty();
      if (destroy) {
        const size_t h = (seed >> 8) % live.size();
        if (!live[h]) continue;
        Ds(k.destroy, {Real(double(h))});
        live[h] = false;
        continue;
      }
      size_t expected = 0;
      while (expected < live.size() && live[expected]) ++expected;
      ASSERT_EQ(create(), double(expected)) << "step " << step;
      if (expected == live.size()) live.push_back(true);
      live[expected] = true;
    }
    DS_FreeAll();
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(create(), 1);
  }
}

TEST_F(DsTableTest, ExistsNamesKindAndHandle) {
  EXPECT_EQ(DsReal("ds_list_create"), 0);
  EXPECT_EQ(DsReal("ds_map_create"), 0);
  struct Case {
    double handle, type, expected;
  } cases[] = {{0, DS_TYPE_MAP, 1}, {0, DS_TYPE_LIST, 1}, {0, DS_TYPE_GRID, 0},
               {0, 7, 0},           {-1, DS_TYPE_MAP, 0}, {1, DS_TYPE_MAP, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DsReal("ds_exists", {Real(c.handle), Real(c.type)}), c.expected)
        << c.handle << " " << c.type;
  }
}

TEST_F(DsTableTest, BadHandlesRaiseTheOneError) {
  double m = DsReal("ds_map_create");
  Ds("ds_map_destroy", {Real(m)});
  EXPECT_EQ(ErrorOf([&] { Ds("ds_map_destroy", {Real(m)}); }), "");  // emptied slot: nothing
  EXPECT_EQ(ErrorOf([&] { Ds("ds_map_destroy", {Real(5)}); }), kDsBadHandle);
  EXPECT_EQ(ErrorOf([&] { Ds("ds_map_size", {Real(m)}); }), kDsBadHandle);
  double g = DsReal("ds_grid_create", {Real(1), Real(1)});
  Ds("ds_grid_destroy", {Real(g)});
  EXPECT_EQ(ErrorOf([&] { Ds("ds_grid_destroy", {Real(g)}); }), kDsBadHandle);
  for (const char* name :
       {"ds_list_size", "ds_stack_size", "ds_queue_size", "ds_priority_size", "ds_grid_width"}) {
    EXPECT_EQ(ErrorOf([&] { Ds(name, {Real(3)}); }), kDsBadHandle) << name;
  }
  // With errors suppressed the built-in returns its default.
  ErrorSuppressScope quiet;
  EXPECT_EQ(DsReal("ds_list_size", {Real(9)}), 0);
}

TEST_F(DsTableTest, HandleArgumentsConvertAsTheIntegerGetterDoes) {
  // Map 0 is empty and map 1 holds one key: the size tells which map a handle named.
  ASSERT_EQ(DsReal("ds_map_create"), 0);
  ASSERT_EQ(DsReal("ds_map_create"), 1);
  Ds("ds_map_add", {Real(1), Str("k"), Real(1)});
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  for (const RValue& v :
       {Real(0), Real(0.9), Real(-0.9), Real(1), Real(1.999), Real(-1), Real(2147483647.5),
        Real(-2147483648.7), Real(4294967296.0), Real(4294967297.0), Real(1e300), Real(-1e300),
        Real(nan), Real(inf), Int32(1), Int64(4294967297LL), Bool(true), Str("1")}) {
    SCOPED_TRACE(Text(v) + " of kind " + std::to_string(v.Kind()));
    const int32_t expected = Arg_GetInt32(&v, 0);
    if (expected == 0 || expected == 1) {
      EXPECT_EQ(DsReal("ds_map_size", {v}), expected);
    } else {
      EXPECT_EQ(ErrorOf([&] { Ds("ds_map_size", {v}); }), kDsBadHandle);
    }
  }
}

TEST_F(DsTableTest, PrecisionIsAbsoluteAndUsedBySearches) {
  double list = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(list), Real(1)});
  EXPECT_EQ(DsReal("ds_list_find_index", {Real(list), Real(1.4)}), -1);
  Ds("ds_set_precision", {Real(-0.5)});
  EXPECT_EQ(DS_GetPrecision(), 0.5);
  EXPECT_EQ(DsReal("ds_list_find_index", {Real(list), Real(1.4)}), 0);
}

TEST_F(DsTableTest, RegistrationListHas136NamesInOrder) {
  int32_t n = 0;
  const BuiltinListEntry* list = Function_DSList(&n);
  ASSERT_EQ(n, 136);
  EXPECT_STREQ(list[0].name, "ds_set_precision");
  EXPECT_STREQ(list[1].name, "ds_exists");
  EXPECT_STREQ(list[2].name, "ds_stack_create");
  EXPECT_STREQ(list[13].name, "ds_queue_create");
  EXPECT_STREQ(list[25].name, "ds_list_create");
  EXPECT_STREQ(list[48].name, "ds_map_create");
  EXPECT_STREQ(list[76].name, "ds_map_secure_save");
  EXPECT_STREQ(list[80].name, "ds_priority_create");
  EXPECT_STREQ(list[96].name, "ds_grid_create");
  EXPECT_STREQ(list[135].name, "ds_grid_sort");
  EXPECT_EQ(list[8].argumentCount, -1);   // ds_stack_push
  EXPECT_EQ(list[114].argumentCount, 8);  // ds_grid_set_grid_region
}

TEST_F(DsTableTest, FreeAllDestroysEverythingAndResetsAsyncLoad) {
  double m = DsReal("ds_map_create");
  double child = DsReal("ds_list_create");
  Ds("ds_map_add_list", {Real(m), Str("l"), Real(child)});
  DsReal("ds_grid_create", {Real(2), Real(2)});
  DsReal("ds_stack_create");
  DsReal("ds_queue_create");
  DsReal("ds_priority_create");
  DS_AsyncLoadHandle() = 0;
  DS_FreeAll();
  EXPECT_EQ(DS_CountMaps() + DS_CountLists() + DS_CountGrids() + DS_CountStacks() +
                DS_CountQueues() + DS_CountPriorities(),
            0);
  for (int type = DS_TYPE_MAP; type < DS_TYPE_COUNT; ++type)
    EXPECT_EQ(DsReal("ds_exists", {Real(0), Real(type)}), 0) << type;
  EXPECT_EQ(DS_AsyncLoadHandle(), -1);
  EXPECT_EQ(DsTable_Count(DS_TYPE_MAP), 1);  // counts stay
}

TEST_F(DsTableTest, RegisterAndSwitchGridAccessors) {
  Function_FreeAll();
  Function_DS_Register();
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("ds_grid_get", &id));
  BuiltinRoutine guarded = nullptr;
  Function_GetInfo(id, nullptr, &guarded, nullptr);
  DS_SelectGridAccessors(false);
  BuiltinRoutine unguarded = nullptr;
  Function_GetInfo(id, nullptr, &unguarded, nullptr);
  EXPECT_NE(guarded, unguarded);
  EXPECT_TRUE(DS_ReleaseMode());
  // Unguarded access inside the grid behaves as guarded; outside it touches nothing.
  double g = DsReal("ds_grid_create", {Real(2), Real(2)});
  ConsoleCapture console;
  RValue args[4] = {Real(g), Real(1), Real(1), Real(9)};
  RValue result;
  DS_FindRoutine("ds_grid_set")(result, nullptr, nullptr, 4, args);
  EXPECT_EQ(DsReal("ds_grid_get", {Real(g), Real(1), Real(1)}), 9);
  args[1] = Real(7);
  DS_FindRoutine("ds_grid_set")(result, nullptr, nullptr, 4, args);
  EXPECT_EQ(console.Take(), "");
  DS_SelectGridAccessors(true);
  Function_FreeAll();
}

TEST_F(DsTableTest, AsyncBuilders) {
  DsMapPair pairs[] = {{"id", 3, nullptr}, {"status", 0, "ok"}, {"id", 9, nullptr}};
  double m = DsMap_CreateFromPairs(3, pairs);
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("id")}), 3);
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), Str("status")})), "ok");
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 2);
  EXPECT_GE(DsMap_CreateFromPairsV(0), 0);

  AsyncMap_AddInt(static_cast<int32_t>(m), "n", 7);
  AsyncMap_AddInt64(static_cast<int32_t>(m), "big", int64_t{1} << 40);
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("n")}), 7);
  RValue big = Ds("ds_map_find_value", {Real(m), Str("big")});
  EXPECT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.v64, int64_t{1} << 40);

  int32_t l = DsList_Create();
  AsyncMap_AddList(static_cast<int32_t>(m), "items", l);
  EXPECT_EQ(ErrorOf([&] { AsyncMap_AddList(static_cast<int32_t>(m), "bad", 77); }),
            "Invalid list index for value");
  DsMap_Destroy(static_cast<int32_t>(m));
  EXPECT_EQ(DsList_Find(l), nullptr);

  int32_t list = DsList_Create();
  int32_t child = DsMap_Create();
  DsList_AddMapIndex(list, child);
  EXPECT_EQ(Ds("ds_list_is_map", {Real(list), Real(0)}).real, 1.0);
  int32_t m2 = DsMap_Create();
  EXPECT_TRUE(DsMap_TryAddReal(m2, "k", 1));
  EXPECT_TRUE(DsMap_TryAddReal(m2, "k", 2));
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m2), Str("k")}), 1);
  EXPECT_FALSE(DsMap_TryAddReal(m2, nullptr, 1));
  EXPECT_FALSE(DsMap_AddReal(99, "k", 1));
  EXPECT_EQ(ErrorOf([&] { DsMap_AddValue(99, Str("k"), Real(1)); }),
            "Data structure with index 99, does not exist");
}

}  // namespace
