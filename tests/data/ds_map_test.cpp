// ds_map: keys and their equality, iteration order, marked values and nested destruction,
// text round trips.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/ds_containers.h"
#include "ds_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace ds_map_test {

using namespace test;

namespace {

using DsMapTest = DsFixture;

// The keys of a map in iteration order, as text.
std::vector<std::string> KeysOf(double m) {
  std::vector<std::string> keys;
  RValue a = Ds("ds_map_keys_to_array", {Real(m)});
  if (a.Kind() != VALUE_ARRAY) return keys;
  for (int32_t i = 0; i < a.arr->length; ++i)
    keys.push_back(TextOf(a.arr->items[i]));
  return keys;
}

TEST_F(DsMapTest, AddSetReplaceAndTheirResults) {
  double m = DsReal("ds_map_create");
  EXPECT_EQ(DsReal("ds_map_add", {Real(m), Str("a"), Real(1)}), 1);
  EXPECT_EQ(DsReal("ds_map_add", {Real(m), Str("a"), Real(5)}), 0);
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("a")}), 1);
  Ds("ds_map_set", {Real(m), Str("a"), Real(2)});
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("a")}), 2);
  EXPECT_EQ(DsReal("ds_map_replace", {Real(m), Str("new"), Real(5)}), 0);
  EXPECT_EQ(DsReal("ds_map_replace", {Real(m), Str("new"), Real(6)}), 1);
  EXPECT_EQ(DsReal("ds_map_set_post", {Real(m), Str("k"), Real(3)}), 3);
  EXPECT_EQ(DsReal("ds_map_set_post", {Real(m), Str("k"), Real(4)}), 3);
  EXPECT_EQ(DsReal("ds_map_set_pre", {Real(m), Str("k"), Real(8)}), 8);
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("k")}), 8);
  Ds("ds_map_delete", {Real(m), Str("k")});
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), Str("k")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 2);
}

TEST_F(DsMapTest, SetOfARealReplacesWhateverAStringKeyHeld) {
  // The counter's update (a real over a real) is done in place; every other prior value must
  // still be replaced whole, its mark included, and the key must stay one entry.
  RValue text = Str("prior text");  // the map's reference to it must go with the overwrite
  struct Case {
    const char* name;
    std::function<void(double m)> put;  // stores the prior value under "k"
  } cases[] = {
      {"real",
       [](double m) {
         Ds("ds_map_set", {Real(m), Str("k"), Real(1)});
       }},
      {"string",
       [&](double m) {
         Ds("ds_map_set", {Real(m), Str("k"), text});
       }},
      {"int64",
       [](double m) {
         Ds("ds_map_set", {Real(m), Str("k"), Int64(7)});
       }},
      {"marked map",
       [](double m) {
         Ds("ds_map_add_map", {Real(m), Str("k"), Real(DsReal("ds_map_create"))});
       }},
      {"marked list",
       [](double m) {
         Ds("ds_map_add_list", {Real(m), Str("k"), Real(DsReal("ds_list_create"))});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double m = DsReal("ds_map_create");
    c.put(m);
    RValue key = Str("k");  // another holder of the text, looked up first as a script does
    EXPECT_NE(Ds("ds_map_find_value", {Real(m), key}).Kind(), VALUE_UNDEFINED);
    Ds("ds_map_set", {Real(m), key, Real(2.5)});
    RValue after = Ds("ds_map_find_value", {Real(m), Str("k")});
    EXPECT_EQ(after.kind, VALUE_REAL);
    EXPECT_EQ(after.real, 2.5);
    EXPECT_EQ(Ds("ds_map_is_map", {Real(m), key}).real, 0.0);
    EXPECT_EQ(Ds("ds_map_is_list", {Real(m), key}).real, 0.0);
    EXPECT_EQ(KeysOf(m), (std::vector<std::string>{"k"}));
    EXPECT_EQ(text.str->refcount, 1);
  }
}

TEST_F(DsMapTest, KeyEquality) {
  double m = DsReal("ds_map_create");
  Ds("ds_map_set", {Real(m), Real(1), Str("x")});
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), Str("1")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(DsReal("ds_map_exists", {Real(m), Real(1.0)}), 1);
  EXPECT_EQ(DsReal("ds_map_exists", {Real(m), Int32(1)}), 1);
  EXPECT_EQ(DsReal("ds_map_exists", {Real(m), Int64(1)}), 1);
  EXPECT_EQ(DsReal("ds_map_exists", {Real(m), Bool(true)}), 1);
  // Reals are one key only when their bytes are equal.
  Ds("ds_map_set", {Real(m), Real(0.1 + 0.2), Real(1)});
  EXPECT_EQ(DsReal("ds_map_exists", {Real(m), Real(0.3)}), 0);
  Ds("ds_map_set", {Real(m), Undefined(), Real(4)});
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Undefined()}), 4);
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_map_set", {Real(m), Kind(VALUE_VEC3), Real(1)});
            }),
            "Illegal key type for ds_map");
}

TEST_F(DsMapTest, StringKeysMatchByTextWhateverHolderCarriesThem) {
  // Every look-up below uses a fresh holder, after a look-up of another key, so both the
  // remembered key and the walk of the hash's nodes compare texts, not holders.
  double m = DsReal("ds_map_create");
  // Texts of 4-7, 8-16 and over 16 bytes too, with neighbours that differ only in a middle byte.
  for (const char* key : {"", "ab", "ac", "abc", "w1", "w12", "w1\xff", "w1234", "w1x34",
                          "abcdefghijk", "abcdeXghijk", "0123456789abcdef", "0123456X89abcdef",
                          "0123456789abcdefg"}) {
    Ds("ds_map_set", {Real(m), Str(key), Str(key)});
    // The bucket (and so the iteration order) follows the CRC of the text.
    EXPECT_EQ(DsMap_KeyHash(Str(key)), static_cast<int32_t>(Crc32_String(key))) << key;
  }
  RValue missing;  // a string value without a holder: the same key as ""
  missing.kind = VALUE_STRING;
  missing.str = nullptr;
  EXPECT_EQ(DsMap_KeyHash(missing), static_cast<int32_t>(Crc32_String(nullptr)));
  struct Case {
    const char* before;  // found first, so it is the remembered key
    RValue key;
    const char* found;   // the value found, or null for none
  } cases[] = {
      {"ab", Str("ac"), "ac"},    {"ac", Str("ab"), "ab"},      {"w1", Str("w12"), "w12"},
      {"w12", Str("w1"), "w1"},   {"ab", Str("abc"), "abc"},    {"abc", Str("ab"), "ab"},
      {"w1", Str("w1\xff"), "w1\xff"}, {"ab", Str(""), ""},     {"ab", missing, ""},
      {"ab", Str("a"), nullptr},  {"ab", Str("abd"), nullptr},  {"ab", Real(0), nullptr},
      {"w1234", Str("w1x34"), "w1x34"}, {"w1x34", Str("w1234"), "w1234"},
      {"w1234", Str("w1y34"), nullptr}, {"abcdefghijk", Str("abcdeXghijk"), "abcdeXghijk"},
      {"abcdefghijk", Str("abcdeYghijk"), nullptr}, {"w1234", Str("w1235"), nullptr},
      {"abcdefghijk", Str("abcdefghijZ"), nullptr}, {"abcdefghijk", Str("Zbcdefghijk"), nullptr},
      {"0123456789abcdef", Str("0123456X89abcdef"), "0123456X89abcdef"},
      {"0123456789abcdef", Str("01234567Y9abcdef"), nullptr},
      {"0123456789abcdef", Str("0123456789abcdefg"), "0123456789abcdefg"},
      {"0123456789abcdefg", Str("0123456789abcdefh"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then " + Text(c.key));
    EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), Str(c.before)})), c.before);
    RValue found = Ds("ds_map_find_value", {Real(m), c.key});
    if (c.found == nullptr) {
      EXPECT_EQ(found.Kind(), VALUE_UNDEFINED);
    } else {
      EXPECT_EQ(Text(found), c.found);
    }
  }
  // A set through another holder of a key's text overwrites that key's entry.
  Ds("ds_map_set", {Real(m), Str("ab"), Real(9)});
  EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("ab")}), 9);
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 14);
  // A key stored without a holder is found through a holder of "" whose hash is kept, both as
  // the remembered key and by the walk.
  double bare = DsReal("ds_map_create");
  Ds("ds_map_set", {Real(bare), missing, Real(1)});
  RValue empty = Str("");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(bare), empty}), 1);
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(bare), empty}), 1);
    Ds("ds_map_set", {Real(bare), Str("other"), Real(2)});  // another key remembered
  }
}

TEST_F(DsMapTest, AHolderKeepsItsKeyHashThroughLookUpsAndMaps) {
  // The hash a holder keeps after its first look-up is the one worked out from its text, and
  // every map finds the key through it, whatever holder stored the key.
  double wide = DsReal("ds_map_create");
  double narrow = DsReal("ds_map_create", {Real(1)});
  for (const char* text : {"", "a", "w1234", "a key longer than sixteen bytes, hashed in steps"}) {
    SCOPED_TRACE(text);
    RValue key = Str(text);
    for (int pass = 0; pass < 2; ++pass)
      EXPECT_EQ(DsMap_KeyHash(key), static_cast<int32_t>(Crc32_String(text)));
    Ds("ds_map_set", {Real(wide), Str(text), Real(1)});
    Ds("ds_map_set", {Real(narrow), key, Real(2)});
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(wide), key}), 1);
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(narrow), Str(text)}), 2);
  }
}

TEST_F(DsMapTest, IterationFollowsBucketsThenInsertion) {
  // Key hashes (CRC-32 without final inversion) of "a", "b", "c" fall in buckets 188, 6 and
  // 144 of 256, so the order is b, c, a whatever the order of adding.
  for (const std::vector<const char*>& order :
       {std::vector<const char*>{"a", "b", "c"}, std::vector<const char*>{"c", "a", "b"}}) {
    double m = DsReal("ds_map_create");
    for (const char* k : order)
      Ds("ds_map_add", {Real(m), Str(k), Real(0)});
    EXPECT_EQ(KeysOf(m), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Text(Ds("ds_map_find_first", {Real(m)})), "b");
    EXPECT_EQ(Text(Ds("ds_map_find_next", {Real(m), Str("b")})), "c");
    EXPECT_EQ(Text(Ds("ds_map_find_previous", {Real(m), Str("b")})), "");
    EXPECT_EQ(Text(Ds("ds_map_find_last", {Real(m)})), "a");
    EXPECT_EQ(Ds("ds_map_find_next", {Real(m), Str("a")}).Kind(), VALUE_UNDEFINED);
  }
  // One bucket keeps insertion order.
  double one = DsReal("ds_map_create", {Real(1)});
  for (const char* k : {"c", "a", "b"})
    Ds("ds_map_add", {Real(one), Str(k), Real(0)});
  EXPECT_EQ(KeysOf(one), (std::vector<std::string>{"c", "a", "b"}));
  // Empty map: undefined everywhere.
  double empty = DsReal("ds_map_create");
  EXPECT_EQ(Ds("ds_map_find_first", {Real(empty)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_map_keys_to_array", {Real(empty)}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsMapTest, FindFirstNextAndLastPreviousVisitEveryKeyInArrayOrder) {
  // Enough keys that every bucket holds several, so a step crosses both nodes and buckets.
  double m = DsReal("ds_map_create");
  for (int i = 0; i < 5000; ++i) {
    RValue key = i % 2 == 0 ? Str(("k" + std::to_string(i)).c_str()) : Real(i);
    Ds("ds_map_add", {Real(m), key, Real(i)});
  }
  auto expectWalksMatchArray = [&] {
    std::vector<std::string> expected = KeysOf(m);
    std::vector<std::string> forward;
    for (RValue k = Ds("ds_map_find_first", {Real(m)}); k.Kind() != VALUE_UNDEFINED;
         k = Ds("ds_map_find_next", {Real(m), k}))
      forward.push_back(TextOf(k));
    EXPECT_EQ(forward, expected);
    std::vector<std::string> backward;
    for (RValue k = Ds("ds_map_find_last", {Real(m)}); k.Kind() != VALUE_UNDEFINED;
         k = Ds("ds_map_find_previous", {Real(m), k}))
      backward.insert(backward.begin(), TextOf(k));
    EXPECT_EQ(backward, expected);
  };
  expectWalksMatchArray();
  for (int i = 0; i < 5000; i += 3) {
    RValue key = i % 2 == 0 ? Str(("k" + std::to_string(i)).c_str()) : Real(i);
    Ds("ds_map_delete", {Real(m), key});
  }
  ASSERT_EQ(DsReal("ds_map_size", {Real(m)}), 5000 - 1667);
  expectWalksMatchArray();
  // A key equal only by comparison to a stored one still finds the entry it matches.
  Ds("ds_map_clear", {Real(m)});
  Ds("ds_map_add", {Real(m), Real(0.1 + 0.2), Real(0)});
  Ds("ds_map_add", {Real(m), Str("z"), Real(0)});
  std::vector<std::string> keys = KeysOf(m);
  ASSERT_EQ(keys.size(), 2u);
  RValue afterNear = Ds("ds_map_find_next", {Real(m), Real(0.3)});
  if (keys[0] == "z") {
    EXPECT_EQ(afterNear.Kind(), VALUE_UNDEFINED);
  } else {
    EXPECT_EQ(TextOf(afterNear), "z");
  }
}

TEST_F(DsMapTest, KeysSharingAHashStayApart) {
  // An array key and a pointer key to the same address hash alike but are different keys.
  RValue array = ArrayOf({Real(1)});
  RValue pointer = Ptr(array.arr);
  double m = DsReal("ds_map_create", {Real(4)});
  Ds("ds_map_add", {Real(m), array, Str("array")});
  Ds("ds_map_add", {Real(m), Str("between"), Real(0)});
  Ds("ds_map_add", {Real(m), pointer, Str("pointer")});
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), array})), "array");
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), pointer})), "pointer");
  // The earlier of the two goes; the later one is still found, and found again once re-added.
  Ds("ds_map_delete", {Real(m), array});
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), array}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), pointer})), "pointer");
  Ds("ds_map_add", {Real(m), array, Str("again")});
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), array})), "again");
  Ds("ds_map_delete", {Real(m), pointer});
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), array})), "again");
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), pointer}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 2);
  // Cleared and refilled, the map finds its keys again.
  Ds("ds_map_clear", {Real(m)});
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), array}).Kind(), VALUE_UNDEFINED);
  Ds("ds_map_add", {Real(m), pointer, Str("after clear")});
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(m), pointer})), "after clear");
}

TEST_F(DsMapTest, ToArrayAppendsToAGivenArray) {
  double m = DsReal("ds_map_create", {Real(1)});
  Ds("ds_map_add", {Real(m), Str("k1"), Real(10)});
  Ds("ds_map_add", {Real(m), Str("k2"), Real(20)});
  RValue given = ArrayOf({Real(1), Real(2)});
  RValue values = Ds("ds_map_values_to_array", {Real(m), given});
  ASSERT_EQ(values.Kind(), VALUE_ARRAY);
  ASSERT_EQ(values.arr->length, 4);
  EXPECT_EQ(values.arr->items[2].real, 10);
  EXPECT_EQ(values.arr->items[3].real, 20);
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_map_keys_to_array", {Real(m), Real(3)});
            }),
            "expected array got number\n");
}

TEST_F(DsMapTest, WriteThenReadKeepsContentsAndOrder) {
  double m = DsReal("ds_map_create");
  Ds("ds_map_add", {Real(m), Real(1.5), Str("real key")});
  Ds("ds_map_add", {Real(m), Str("name"), Int64(int64_t{1} << 50)});
  Ds("ds_map_add", {Real(m), Int64(int64_t{1} << 40), ArrayOf({Real(1), Str("two")})});
  Ds("ds_map_add", {Real(m), Str("n"), Real(-0.25)});
  double child = DsReal("ds_map_create");
  Ds("ds_map_add_map", {Real(m), Str("child"), Real(child)});
  RValue text = Ds("ds_map_write", {Real(m)});
  double back = DsReal("ds_map_create");
  Ds("ds_map_read", {Real(back), text});
  EXPECT_EQ(KeysOf(back), KeysOf(m));
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(back), Real(1.5)})), "real key");
  RValue big = Ds("ds_map_find_value", {Real(back), Str("name")});
  EXPECT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.v64, int64_t{1} << 50);
  RValue arr = Ds("ds_map_find_value", {Real(back), Int64(int64_t{1} << 40)});
  ASSERT_EQ(arr.Kind(), VALUE_ARRAY);
  EXPECT_EQ(TextOf(arr.arr->items[1]), "two");
  EXPECT_EQ(Ds("ds_map_is_map", {Real(back), Str("child")}).real, 0.0);  // marks are not written
  EXPECT_EQ(Text(Ds("ds_map_write", {Real(back)})), Text(text));
  // An unknown header leaves the map empty.
  Ds("ds_map_read", {Real(back), Str("2F01000000000000")});
  EXPECT_EQ(DsReal("ds_map_size", {Real(back)}), 0);
}

TEST_F(DsMapTest, MarkedValuesOwnTheirContainers) {
  double m = DsReal("ds_map_create");
  double c = DsReal("ds_map_create");
  double kept = DsReal("ds_map_create");
  double l = DsReal("ds_list_create");
  EXPECT_EQ(DsReal("ds_map_add_map", {Real(m), Str("child"), Real(c)}), 1);
  Ds("ds_map_add", {Real(m), Str("plain"), Real(kept)});
  Ds("ds_map_add_list", {Real(m), Str("list"), Real(l)});
  EXPECT_EQ(Ds("ds_map_is_map", {Real(m), Str("child")}).real, 1.0);
  EXPECT_EQ(Ds("ds_map_is_list", {Real(m), Str("list")}).real, 1.0);
  EXPECT_EQ(Ds("ds_map_find_value", {Real(m), Str("child")}).kind, VALUE_REAL);
  Ds("ds_map_destroy", {Real(m)});
  EXPECT_EQ(DsReal("ds_exists", {Real(c), Real(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(DsReal("ds_exists", {Real(l), Real(DS_TYPE_LIST)}), 0);
  EXPECT_EQ(DsReal("ds_exists", {Real(kept), Real(DS_TYPE_MAP)}), 1);
}

TEST_F(DsMapTest, MarkErrors) {
  double m = DsReal("ds_map_create");
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_map_add_list", {Real(m), Str("l"), Real(2)});
            }),
            "Invalid list index for value");
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_map_add_map", {Real(m), Str("l"), Str("0")});
            }),
            "Invalid map index for value");
  EXPECT_EQ(ErrorOf([&] {
              Ds("ds_map_replace_map", {Real(m), Str("self"), Real(m)});
            }),
            "Unable to use same map for replace");
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 0);
  double l = DsReal("ds_list_create");
  EXPECT_EQ(DsReal("ds_map_replace_list", {Real(m), Str("l"), Int32(static_cast<int>(l))}), 0);
  EXPECT_EQ(Ds("ds_map_is_list", {Real(m), Str("l")}).real, 1.0);
}

TEST_F(DsMapTest, CyclesOfMarksAreDestroyedOnce) {
  // A map that marks itself, and a map and a list that mark each other: each container dies
  // exactly once (a second destruction would be a use after free under the sanitizer).
  double self = DsReal("ds_map_create");
  Ds("ds_map_add_map", {Real(self), Str("me"), Real(self)});
  Ds("ds_map_destroy", {Real(self)});
  EXPECT_EQ(DsReal("ds_exists", {Real(self), Real(DS_TYPE_MAP)}), 0);

  double a = DsReal("ds_map_create");
  double l = DsReal("ds_list_create");
  Ds("ds_map_add_list", {Real(a), Str("l"), Real(l)});
  Ds("ds_list_add", {Real(l), Real(a)});
  Ds("ds_list_mark_as_map", {Real(l), Real(0)});
  Ds("ds_map_clear", {Real(a)});
  EXPECT_EQ(DsReal("ds_exists", {Real(l), Real(DS_TYPE_LIST)}), 0);
  EXPECT_EQ(DsReal("ds_exists", {Real(a), Real(DS_TYPE_MAP)}), 1);
  Ds("ds_map_destroy", {Real(a)});

  // Three deep: parent -> child -> grandchild -> child again.
  double p = DsReal("ds_map_create");
  double c = DsReal("ds_map_create");
  double g = DsReal("ds_map_create");
  Ds("ds_map_add_map", {Real(p), Str("c"), Real(c)});
  Ds("ds_map_add_map", {Real(c), Str("g"), Real(g)});
  Ds("ds_map_add_map", {Real(g), Str("back"), Real(c)});
  Ds("ds_map_destroy", {Real(p)});
  for (double h : {p, c, g})
    EXPECT_EQ(DsReal("ds_exists", {Real(h), Real(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(DS_CountMaps() + DS_CountLists(), 0);
}

TEST_F(DsMapTest, AKeyFoundLastIsLookedUpAfreshOnceItsEntryGoes) {
  // Each step finds "a" first, then removes its entry one way and looks again.
  double m = DsReal("ds_map_create");
  double other = DsReal("ds_map_create");  // empty: a copy of it empties m
  struct Step {
    const char* name;
    std::function<void()> remove;
  } removals[] = {
      {"delete", [&] { Ds("ds_map_delete", {Real(m), Str("a")}); }},
      {"clear", [&] { Ds("ds_map_clear", {Real(m)}); }},
      {"copy", [&] { Ds("ds_map_copy", {Real(m), Real(other)}); }},
      {"read", [&] { Ds("ds_map_read", {Real(m), Str("")}); }},
  };
  for (const Step& step : removals) {
    SCOPED_TRACE(step.name);
    Ds("ds_map_set", {Real(m), Str("a"), Real(1)});
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("a")}), 1);
    step.remove();
    EXPECT_EQ(Ds("ds_map_find_value", {Real(m), Str("a")}).Kind(), VALUE_UNDEFINED);
    Ds("ds_map_set", {Real(m), Str("a"), Real(2)});
    EXPECT_EQ(DsReal("ds_map_find_value", {Real(m), Str("a")}), 2);
    EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), 1);
    Ds("ds_map_clear", {Real(m)});
  }
}

TEST_F(DsMapTest, ManyKeysStayFoundAsTheMapGrowsAndShrinks) {
  // Thousands of string and number keys, removed in a random order and added back: the look-up
  // index grows and closes the gaps removals leave, so every remaining key is still found.
  constexpr int kKeys = 2000;
  auto key = [](int i) {
    return i % 2 == 0 ? Str(("s" + std::to_string(i)).c_str()) : Real(i * 0.5);
  };
  double m = DsReal("ds_map_create");
  std::vector<double> value(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    value[i] = i;
    Ds("ds_map_set", {Real(m), key(i), Real(i)});
  }
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < kKeys; ++i) {
      RValue found = Ds("ds_map_find_value", {Real(m), key(i)});
      if (value[i] < 0) {
        ASSERT_EQ(found.Kind(), VALUE_UNDEFINED) << i;
      } else {
        ASSERT_EQ(found.Kind() == VALUE_REAL ? found.real : -1, value[i]) << i;
      }
    }
  };
  std::vector<int> order(kKeys);
  for (int i = 0; i < kKeys; ++i)
    order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(99));
  for (int n = 0; n < kKeys * 3 / 4; ++n) {
    Ds("ds_map_delete", {Real(m), key(order[n])});
    value[order[n]] = -1;
    if (n % 250 == 0) check("removing");
  }
  check("after removals");
  for (int n = 0; n < kKeys * 3 / 4; n += 2) {
    value[order[n]] = kKeys + n;
    Ds("ds_map_add", {Real(m), key(order[n]), Real(kKeys + n)});
  }
  check("after adding back");
  EXPECT_EQ(DsReal("ds_map_size", {Real(m)}), kKeys / 4 + (kKeys * 3 / 4 + 1) / 2);
}

TEST_F(DsMapTest, InterleavedBuiltInsAgreeWithAPlainModel) {
  // A long mixed run of the map built-ins, with keys passed through one kept holder (its hash
  // already worked out, the remembered node often its own) or through a fresh one, checked
  // against a plain map after every step: the remembered node and the node blocks must follow
  // every insertion, overwrite, removal, copy and read.
  std::vector<std::string> texts;
  for (int i = 0; i < 24; ++i)
    texts.push_back("k" + std::to_string(i * 37 % 101));
  texts.push_back("");
  texts.push_back("a longer key of more than sixteen bytes");
  std::vector<RValue> kept;
  for (const std::string& t : texts)
    kept.push_back(Str(t.c_str()));
  double m = DsReal("ds_map_create", {Real(4)});  // few buckets: nodes of many keys share one
  double other = DsReal("ds_map_create");
  std::map<std::string, double> model, otherModel;
  std::mt19937 random(1234);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int step = 0; step < 4000; ++step) {
    const size_t k = pick(texts.size());
    const std::string& t = texts[k];
    RValue key = pick(2) == 0 ? kept[k] : Str(t.c_str());
    const double v = step;
    const size_t op = pick(100);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " key " + t);
    if (op < 30) {
      Ds("ds_map_set", {Real(m), key, Real(v)});
      model[t] = v;
    } else if (op < 40) {
      EXPECT_EQ(DsReal("ds_map_add", {Real(m), key, Real(v)}), model.count(t) ? 0 : 1);
      model.emplace(t, v);
    } else if (op < 48) {
      EXPECT_EQ(DsReal("ds_map_replace", {Real(m), key, Real(v)}), model.count(t) ? 1 : 0);
      model[t] = v;
    } else if (op < 58) {
      Ds("ds_map_delete", {Real(m), key});
      model.erase(t);
    } else if (op < 63) {
      Ds("ds_map_set", {Real(other), key, Real(v)});
      otherModel[t] = v;
    } else if (op < 65) {
      Ds("ds_map_copy", {Real(m), Real(other)});
      model = otherModel;
    } else if (op < 67) {
      RValue text = Ds("ds_map_write", {Real(m)});
      Ds("ds_map_read", {Real(m), text});
    } else if (op < 68) {
      Ds("ds_map_clear", {Real(m)});
      model.clear();
    } else if (op < 72) {
      // A walk step from the key: the next key's entry is found again through its node.
      RValue next = Ds("ds_map_find_next", {Real(m), key});
      if (next.Kind() == VALUE_STRING) {
        EXPECT_EQ(model.count(Text(next)), 1u);
      }
    }
    // The key just used and one other, each through either holder.
    for (size_t probe : {k, pick(texts.size())}) {
      RValue look = pick(2) == 0 ? kept[probe] : Str(texts[probe].c_str());
      RValue found = Ds("ds_map_find_value", {Real(m), look});
      auto it = model.find(texts[probe]);
      if (it == model.end()) {
        EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << texts[probe];
      } else {
        EXPECT_EQ(found.Kind() == VALUE_REAL ? found.real : -1, it->second) << texts[probe];
      }
    }
    if (step % 200 == 0 || HasFailure()) {
      std::vector<std::string> keys = KeysOf(m), expected;
      for (const auto& [text, value] : model)
        expected.push_back(text);
      std::sort(keys.begin(), keys.end());
      ASSERT_EQ(keys, expected);
    }
  }
}

// The direct entries compiled code calls for a map used as a map: the built-ins' effects, a
// result that is also the key or the handle, and the built-ins' errors named for them although
// no registry call names a running built-in.
TEST_F(DsMapTest, DirectEntriesOfAMapUsedAsAMap) {
  const RValue m = Real(DsReal("ds_map_create"));
  const RValue key = Str("count");
  RValue out;
  DsMap_FindValue(out, m, key);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_FALSE(DsMap_HasKey(m, key));
  for (double v : {1.0, 2.0}) {  // a new key, then the counter's update in place
    DsMap_SetValue(m, key, Real(v));
    DsMap_FindValue(out, m, Str("count"));
    EXPECT_EQ(out.real, v);
  }
  const RValue text = Str("text");
  DsMap_SetValue(m, key, text);
  DsMap_FindValue(out, m, key);
  EXPECT_EQ(Text(out), "text");
  EXPECT_EQ(text.str->refcount, 3);  // the caller's, the map's and the result's
  RValue alias = Str("count");
  DsMap_FindValue(alias, m, alias);
  EXPECT_EQ(Text(alias), "text");
  RValue handle = m;
  DsMap_FindValue(handle, handle, key);
  EXPECT_EQ(Text(handle), "text");
  EXPECT_TRUE(DsMap_HasKey(m, key));
  DsMap_DeleteKey(m, key);
  EXPECT_FALSE(DsMap_HasKey(m, key));
  EXPECT_EQ(DsReal("ds_map_size", {m}), 0);

  struct Entry {
    const char* builtin;
    std::function<void(const RValue& map)> direct;
  } entries[] = {
      {"ds_map_find_value", [&](const RValue& h) { DsMap_FindValue(out, h, key); }},
      {"ds_map_set", [&](const RValue& h) { DsMap_SetValue(h, key, Real(1)); }},
      {"ds_map_exists", [&](const RValue& h) { DsMap_HasKey(h, key); }},
      {"ds_map_delete", [&](const RValue& h) { DsMap_DeleteKey(h, key); }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.builtin);
    EXPECT_EQ(ErrorOf([&] { e.direct(Real(99)); }), kDsBadHandle);
    const std::string named = ErrorOf([&] { Ds(e.builtin, {Str("x"), key, Real(1)}); });
    EXPECT_NE(named.find(e.builtin), std::string::npos) << named;
    EXPECT_EQ(ErrorOf([&] { e.direct(Str("x")); }), named);
    EXPECT_EQ(Function_GetRunningName(), std::string());
  }
}

TEST_F(DsMapTest, CopyAndClear) {
  double m = DsReal("ds_map_create");
  Ds("ds_map_add", {Real(m), Str("a"), Str("x")});
  double d = DsReal("ds_map_create");
  Ds("ds_map_add", {Real(d), Str("old"), Real(1)});
  Ds("ds_map_copy", {Real(d), Real(m)});
  EXPECT_EQ(KeysOf(d), (std::vector<std::string>{"a"}));
  Ds("ds_map_copy", {Real(m), Real(m)});
  EXPECT_EQ(DsReal("ds_map_empty", {Real(m)}), 1);
  EXPECT_EQ(ErrorOf([&] { Ds("ds_map_copy", {Real(d), Real(40)}); }), kDsBadHandle);
}

TEST_F(DsMapTest, StoresFromTheMapsOwnCells) {
  double h = DsReal("ds_map_create");
  Ds("ds_map_add", {Real(h), Str("a"), Str("text")});
  CDS_Map* map = DsMap_Get(static_cast<int32_t>(h));
  MapEntry* e = map->Find(Str("a"));
  map->Set(e->key, e->value, nullptr);
  map->Replace(e->key, e->value);
  map->Set(Str("b"), e->value, nullptr);
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(h), Str("a")})), "text");
  EXPECT_EQ(Text(Ds("ds_map_find_value", {Real(h), Str("b")})), "text");
}

}  // namespace

}  // namespace ds_map_test
