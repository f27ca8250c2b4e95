// The asset table: the bounds check and "<undefined>" for every index that holds nothing, the
// unnamed text, the name index kept in step through appends, deletes, shifting deletes and an
// adopted load (indexed on first use), and the load's borrowed and copied names.
#include "core/asset_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Asset {
  int value = 0;
};
using Table = AssetTable<Asset>;

std::unique_ptr<Asset> Make(int value) {
  return std::make_unique<Asset>(Asset{value});
}

TEST(AssetTableTest, IndicesThatHoldNothing) {
  Table table("unnamed");
  table.Append(Make(1), "a");
  table.Append(Make(2), nullptr);
  table.Append(Make(3), "c");
  ASSERT_TRUE(table.Delete(2));
  struct Case {
    int32_t index;
    bool exists;
    const char* name;
  } cases[] = {
      {-1, false, "<undefined>"}, {0, true, "a"},
      {1, true, "unnamed"},       {2, false, "<undefined>"},
      {3, false, "<undefined>"},  {INT32_MAX, false, "<undefined>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(table.Exists(c.index), c.exists);
    EXPECT_EQ(table.Get(c.index) != nullptr, c.exists);
    EXPECT_STREQ(table.GetName(c.index), c.name);
  }
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.CountUsed(), 2);
  EXPECT_FALSE(table.Delete(2)) << "a slot is emptied once";
  // A null unnamed text is kept as null (a registry may answer null for an unnamed asset).
  AssetTable<Asset> nulls(nullptr);
  nulls.Append(Make(1), nullptr);
  EXPECT_EQ(nulls.GetName(0), nullptr);
}

TEST(AssetTableTest, NamesFollowEveryChange) {
  Table table;
  char scratch[] = "shared";
  table.Append(Make(0), scratch);
  std::strcpy(scratch, "XXXXXX");  // Append keeps its own copy
  table.Append(Make(1), "other");
  table.Append(Make(2), "shared");
  EXPECT_EQ(table.FindByName("shared"), 0);
  EXPECT_EQ(table.FindByName(nullptr), -1);
  EXPECT_EQ(table.FindByName("XXXXXX"), -1);

  table.Delete(0);
  EXPECT_EQ(table.FindByName("shared"), 2) << "the next slot of the name";
  // Exchange keeps the slot's name; a deleted slot filled again stays unnamed.
  table.Exchange(1, Make(10));
  EXPECT_EQ(table.FindByName("other"), 1);
  EXPECT_EQ(table.Get(1)->value, 10);
  table.Exchange(0, Make(20));
  EXPECT_STREQ(table.GetName(0), "<undefined>");
  EXPECT_EQ(table.FindByName("shared"), 2);

  // A shifting delete moves every later slot down and leaves the last one empty.
  ASSERT_TRUE(table.DeleteShifting(1));
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.FindByName("other"), -1);
  EXPECT_EQ(table.FindByName("shared"), 1);
  EXPECT_EQ(table.Get(1)->value, 2);
  EXPECT_FALSE(table.Exists(2));
  EXPECT_EQ(table.Append(Make(3), "late"), 3);
  EXPECT_EQ(table.FindByName("late"), 3);
}

TEST(AssetTableTest, AdoptedLoad) {
  Table table;
  table.Append(Make(99), "old");
  const std::string data = "borrowed";  // stands for the game data the loader keeps
  {
    Table loaded;
    loaded.Resize(4);
    loaded.LoadedSlot(0) = Make(0);
    loaded.SetLoadedName(0, data.c_str());
    loaded.LoadedSlot(1) = Make(1);
    loaded.SetLoadedName(1, loaded.Own("copied"));
    loaded.SetLoadedName(2, "no asset");  // an empty slot never bears a name
    loaded.LoadedSlot(3) = Make(3);
    loaded.SetLoadedName(3, data.c_str());
    table.Adopt(std::move(loaded));
  }
  EXPECT_EQ(table.Count(), 4);
  EXPECT_EQ(table.FindByName("old"), -1);
  EXPECT_EQ(table.FindByName("borrowed"), 0);
  EXPECT_EQ(table.FindByName("copied"), 1);
  EXPECT_EQ(table.FindByName("no asset"), -1);
  EXPECT_STREQ(table.GetName(2), "<undefined>");
  EXPECT_EQ(table.GetName(0), data.c_str()) << "a loaded name is not copied";
  table.Delete(0);
  EXPECT_EQ(table.FindByName("borrowed"), 3);
  int visited = 0;
  table.ForEach([&](int32_t index, Asset& a) {
    EXPECT_EQ(a.value, index);
    ++visited;
  });
  EXPECT_EQ(visited, 2);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.FindByName("copied"), -1);
}

}  // namespace
