// ds_list: growth, positions at the edges, marks and nested destruction, sort, shuffle, read.
#include <algorithm>
#include <string>
#include <vector>

#include "ds_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace ds_list_test {

using namespace test;

namespace {

using DsListTest = DsFixture;

std::vector<double> Values(double list) {
  std::vector<double> out;
  int n = static_cast<int>(DsReal("ds_list_size", {Real(list)}));
  for (int i = 0; i < n; ++i)
    out.push_back(DsReal("ds_list_find_value", {Real(list), Real(i)}));
  return out;
}

TEST_F(DsListTest, CapacitiesGrowBySixteenThenAnEighth) {
  double h = DsReal("ds_list_create");
  CDS_List* list = DsList_Find(static_cast<int32_t>(h));
  std::vector<int32_t> seen;
  for (int i = 0; i < 200; ++i) {
    Ds("ds_list_add", {Real(h), Real(i)});
    if (seen.empty() || seen.back() != list->capacity) seen.push_back(list->capacity);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
  EXPECT_EQ(DsReal("ds_list_find_value", {Real(h), Real(199)}), 199);
}

TEST_F(DsListTest, PositionsAtTheEdges) {
  double h = DsReal("ds_list_create");
  Ds("ds_list_insert", {Real(h), Real(0), Real(1)});
  Ds("ds_list_insert", {Real(h), Real(1), Real(2)});  // at count: appends
  Ds("ds_list_insert", {Real(h), Real(3), Real(9)});  // at count + 1: nothing
  EXPECT_EQ(Values(h), (std::vector<double>{1, 2}));
  EXPECT_EQ(Ds("ds_list_find_value", {Real(h), Real(2)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_list_is_list", {Real(h), Real(2)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(DsReal("ds_list_mark_as_map", {Real(h), Real(2)}), -1);
  Ds("ds_list_delete", {Real(h), Real(0)});
  Ds("ds_list_replace", {Real(h), Real(0), Str("r")});
  EXPECT_EQ(Text(Ds("ds_list_find_value", {Real(h), Real(0)})), "r");

  double s = DsReal("ds_list_create");
  Ds("ds_list_set", {Real(s), Real(5), Str("x")});
  EXPECT_EQ(DsReal("ds_list_size", {Real(s)}), 6);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(DsReal("ds_list_find_value", {Real(s), Real(i)}), 0) << i;
  EXPECT_EQ(Text(Ds("ds_list_set_post", {Real(s), Real(5), Real(1)})), "x");
  EXPECT_EQ(DsReal("ds_list_set_pre", {Real(s), Real(5), Real(2)}), 2);
}

TEST_F(DsListTest, NegativeSetPositions) {
  double h = DsReal("ds_list_create");
  ConsoleCapture console;
  Ds("ds_list_set", {Real(h), Real(-1), Real(3)});
  EXPECT_EQ(console.Take(), "LIST 0 index is negative (-1)\n");
  EXPECT_EQ(DsReal("ds_list_size", {Real(h)}), 0);
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_list_set_pre", {Real(h), Real(-2), Real(3)});
            }),
            "DS_LIST index is negative (-2)\n");
  EXPECT_EQ(ErrorOf([&] { Ds("ds_list_add", {Real(h)}); }), kDsBadHandle);
}

TEST_F(DsListTest, MarkedListsDieWithTheirOwnerExactlyOnce) {
  double a = DsReal("ds_list_create");
  double b = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(a), Real(b)});
  Ds("ds_list_mark_as_list", {Real(a), Real(0)});
  Ds("ds_list_add", {Real(b), Real(b)});
  Ds("ds_list_mark_as_list", {Real(b), Real(0)});  // b marks itself
  Ds("ds_list_clear", {Real(a)});
  EXPECT_EQ(DsReal("ds_exists", {Real(b), Real(DS_TYPE_LIST)}), 0);
  EXPECT_EQ(DsReal("ds_list_create"), b);  // its slot is reused first

  // A list whose own entry marks it, cleared directly.
  double self = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(self), Real(self)});
  Ds("ds_list_mark_as_list", {Real(self), Real(0)});
  Ds("ds_list_destroy", {Real(self)});
  EXPECT_EQ(DsReal("ds_exists", {Real(self), Real(DS_TYPE_LIST)}), 0);

  // Deleting or replacing a marked entry leaves its container alone.
  double owner = DsReal("ds_list_create");
  double kept = DsReal("ds_map_create");
  Ds("ds_list_add", {Real(owner), Real(kept)});
  Ds("ds_list_mark_as_map", {Real(owner), Real(0)});
  EXPECT_EQ(Ds("ds_list_is_map", {Real(owner), Real(0)}).real, 1.0);
  Ds("ds_list_replace", {Real(owner), Real(0), Real(7)});
  Ds("ds_list_destroy", {Real(owner)});
  EXPECT_EQ(DsReal("ds_exists", {Real(kept), Real(DS_TYPE_MAP)}), 1);
}

TEST_F(DsListTest, SortAndFind) {
  double h = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(h), Real(3), Real(1), Real(2)});
  Ds("ds_list_sort", {Real(h), Bool(true)});
  EXPECT_EQ(Values(h), (std::vector<double>{1, 2, 3}));
  Ds("ds_list_sort", {Real(h), Bool(false)});
  EXPECT_EQ(Values(h), (std::vector<double>{3, 2, 1}));
  // Mixed kinds have no consistent order; the sort still keeps every value exactly once.
  double mixed = DsReal("ds_list_create");
  for (int i = 0; i < 50; ++i)
    Ds("ds_list_add", {Real(mixed), i % 3 == 0 ? Str("w") : Real(i), Undefined()});
  Ds("ds_list_sort", {Real(mixed), Bool(true)});
  EXPECT_EQ(DsReal("ds_list_size", {Real(mixed)}), 100);
  EXPECT_EQ(DsReal("ds_list_find_index", {Real(mixed), Real(49)}) >= 0, true);
}

TEST_F(DsListTest, ShuffleKeepsTheValues) {
  double h = DsReal("ds_list_create");
  Ds("ds_list_shuffle", {Real(h)});  // empty: draws nothing
  EXPECT_EQ(Random_StateIndex(), 0);
  for (int i = 0; i < 20; ++i)
    Ds("ds_list_add", {Real(h), Real(i)});
  Ds("ds_list_shuffle", {Real(h)});
  std::vector<double> v = Values(h);
  std::sort(v.begin(), v.end());
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(v[i], i);
}

TEST_F(DsListTest, ReadRejectsOtherHeadersAndCopyShares) {
  double h = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(h), Real(1)});
  Ds("ds_list_read", {Real(h), Str("9301000000000000")});  // header 403
  EXPECT_EQ(Values(h), (std::vector<double>{1}));
  double d = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(d), Str("gone")});
  Ds("ds_list_copy", {Real(d), Real(h)});
  EXPECT_EQ(Values(d), (std::vector<double>{1}));
  EXPECT_EQ(ErrorOf([&] { Ds("ds_list_copy", {Real(d), Real(77)}); }), kDsBadHandle);
}

TEST_F(DsListTest, StoresFromTheListsOwnEntries) {
  double h = DsReal("ds_list_create");
  CDS_List* list = DsList_Find(static_cast<int32_t>(h));
  for (int i = 0; i < 16; ++i)
    list->Add(Str("entry"));
  ASSERT_EQ(list->capacity, 16);
  list->Add(*list->GetItem(3));  // grows while the value lives in the old storage
  list->Insert(0, *list->GetItem(16));
  list->Set(40, *list->GetItem(0), nullptr);
  list->Replace(1, *list->GetItem(1));
  EXPECT_EQ(Text(*list->GetItem(17)), "entry");
  EXPECT_EQ(Text(*list->GetItem(40)), "entry");
  EXPECT_EQ(Text(*list->GetItem(1)), "entry");
}

}  // namespace

}  // namespace ds_list_test
