// NameIndex against a plain ordered model: the first and last slot of each name after any mix
// of adds, removes, clears and reserves.
#include "core/name_index.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Model = std::map<std::string, std::set<int32_t>>;

::testing::AssertionResult Agrees(const NameIndex& index, const Model& model,
                                  const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const auto found = model.find(name);
    const bool none = found == model.end() || found->second.empty();
    const int32_t first = none ? -1 : *found->second.begin();
    const int32_t last = none ? -1 : *found->second.rbegin();
    if (index.First(name) != first || index.Last(name) != last) {
      return ::testing::AssertionFailure()
             << "name '" << name << "' (" << name.size() << " bytes): first " << index.First(name)
             << " want " << first << ", last " << index.Last(name) << " want " << last;
    }
  }
  return ::testing::AssertionSuccess();
}

// Names that stress the key comparison: empty, one byte, an embedded zero, lengths around the
// eight-byte words the hash reads, and shared prefixes.
std::vector<std::string> AwkwardNames() {
  std::vector<std::string> names = {"",
                                    "a",
                                    "b",
                                    std::string("a\0b", 3),
                                    std::string("a\0c", 3),
                                    "spr_player",
                                    "spr_player2",
                                    "12345678",
                                    "123456789",
                                    "1234567",
                                    std::string(40, 'x'),
                                    std::string(41, 'x')};
  return names;
}

TEST(NameIndexTest, RandomOperationsMatchTheModel) {
  struct Case {
    const char* what;
    int pool;         // distinct names drawn from
    int slots;        // slot numbers drawn from
    int removeEvery;  // one operation in this many removes
  };
  const Case cases[] = {
      {"few names, many slots each", 12, 64, 3},
      {"many names, one slot each", 5000, 100000, 4},
      {"churn: as many removes as adds", 300, 400, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(7);
    std::vector<std::string> names = AwkwardNames();
    while (static_cast<int>(names.size()) < c.pool)
      names.push_back("n" + std::to_string(names.size()));
    NameIndex index;
    Model model;
    for (int step = 0; step < 40000; ++step) {
      const std::string& name = names[rng() % names.size()];
      const int32_t slot = static_cast<int32_t>(rng() % static_cast<uint32_t>(c.slots));
      if (step == 20000) {
        index.Clear();
        model.clear();
        index.Reserve(names.size());
      } else if (rng() % static_cast<uint32_t>(c.removeEvery) == 0) {
        // Half the removes name a slot the name does not have: nothing changes.
        const auto& have = model[name];
        const int32_t target = (!have.empty() && rng() % 2 == 0)
                                   ? *std::next(have.begin(), rng() % have.size())
                                   : slot;
        index.Remove(name, target);
        model[name].erase(target);
      } else {
        index.Add(name, slot);
        model[name].insert(slot);
      }
      if (step % 997 == 0) {
        ASSERT_TRUE(Agrees(index, model, names)) << "step " << step;
      }
    }
    ASSERT_TRUE(Agrees(index, model, names));
  }
}

TEST(NameIndexTest, NamesNeverAddedAndEmptyIndexAnswerMinusOne) {
  NameIndex index;
  EXPECT_EQ(index.First("x"), -1);
  index.Remove("x", 0);
  EXPECT_EQ(index.Last(""), -1);
  index.Add("", 4);  // an empty name is a name like any other to the index
  EXPECT_EQ(index.First(""), 4);
  EXPECT_EQ(index.First(std::string("\0", 1)), -1);
  index.Clear();
  EXPECT_EQ(index.First(""), -1);
}

// A name removed and added again many times over (run-time fonts are named once each and
// deleted) keeps its answers and does not leave the table full of removed entries.
TEST(NameIndexTest, AddRemoveChurnOfFreshNamesStaysCorrect) {
  NameIndex index;
  index.Add("kept", 1);
  for (int32_t i = 0; i < 200000; ++i) {
    const std::string name = "__newfont" + std::to_string(i);
    index.Add(name, i);
    ASSERT_EQ(index.First(name), i);
    index.Remove(name, i);
    ASSERT_EQ(index.First(name), -1);
  }
  EXPECT_EQ(index.First("kept"), 1);
  EXPECT_EQ(index.First("__newfont5"), -1);
}

// A load hands its names over unindexed. Whatever first touches the index (a look-up, an add, a
// remove, a reserve), the answers are those of a scan of the registry's names, as a registry
// keeps them: a slot's name goes in before Add and comes out after Remove.
TEST(NameIndexTest, NamesIndexedLaterAnswerAsAScan) {
  const std::vector<std::string> pool = {"", "a", "rm_x", "12345678", "123456789", "shared"};
  enum class First { kLookUp, kAdd, kRemove, kReserve };
  for (First first : {First::kLookUp, First::kAdd, First::kRemove, First::kReserve}) {
    SCOPED_TRACE(static_cast<int>(first));
    std::mt19937 rng(11);
    std::vector<std::string> texts;  // the registry's own copies, never moved once made
    texts.reserve(5000);  // more than every slot made below: the names' bytes never move
    std::vector<const char*> names;
    for (int i = 0; i < 3000; ++i) {
      const uint32_t pick = rng() % 10;
      if (pick == 0) {
        names.push_back(nullptr);  // an empty slot
      } else if (pick < 4) {
        texts.push_back(pool[rng() % pool.size()]);
        names.push_back(texts.back().c_str());
      } else {
        texts.push_back("n" + std::to_string(i));
        names.push_back(texts.back().c_str());
      }
    }
    auto scan = [&](const std::string& name, bool last) {
      int32_t found = -1;
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] != nullptr && name == names[i]) {
          found = static_cast<int32_t>(i);
          if (!last) break;
        }
      return found;
    };
    std::vector<std::string> probes = pool;
    for (int i = 0; i < 3000; i += 7)
      probes.push_back("n" + std::to_string(i));
    probes.push_back("never");

    NameIndex index;
    index.IndexLater(&names);
    auto addSlot = [&](const std::string& text) {
      texts.push_back(text);
      names.push_back(texts.back().c_str());
      index.Add(texts.back(), static_cast<int32_t>(names.size() - 1));
    };
    auto removeSlot = [&](size_t slot) {
      if (names[slot] == nullptr) return;
      index.Remove(names[slot], static_cast<int32_t>(slot));
      names[slot] = nullptr;
    };
    switch (first) {
      case First::kLookUp: EXPECT_EQ(index.First("shared"), scan("shared", false)); break;
      case First::kAdd: addSlot("shared"); break;
      case First::kRemove: removeSlot(rng() % names.size()); break;
      case First::kReserve: index.Reserve(10000); break;
    }
    for (int step = 0; step < 1500; ++step) {
      if (rng() % 2 == 0) {
        addSlot(rng() % 2 == 0 ? pool[rng() % pool.size()] : "new" + std::to_string(step));
      } else {
        removeSlot(rng() % names.size());
      }
      if (step % 250 == 0)
        for (const std::string& p : probes) {
          ASSERT_EQ(index.First(p), scan(p, false)) << "'" << p << "' step " << step;
          ASSERT_EQ(index.Last(p), scan(p, true)) << "'" << p << "' step " << step;
        }
    }
    // Handing over again replaces everything the index held.
    std::vector<const char*> reloaded = {"x", nullptr, "shared", "x"};
    index.IndexLater(&reloaded);
    EXPECT_EQ(index.First("x"), 0);
    EXPECT_EQ(index.Last("x"), 3);
    EXPECT_EQ(index.First("shared"), 2);
    EXPECT_EQ(index.First("a"), -1);
  }
}

// Cleared before its first use, the index never reads the names it was handed (the registry
// frees them with the load).
TEST(NameIndexTest, ClearedBeforeFirstUseForgetsTheHandedNames) {
  NameIndex index;
  {
    std::vector<const char*> names = {"a", "b"};
    index.IndexLater(&names);
    index.Clear();
  }
  EXPECT_EQ(index.First("a"), -1);
  index.Add("a", 3);
  EXPECT_EQ(index.Last("a"), 3);
}

}  // namespace

// Thousands of records naming one long text hand it over by one pointer: after the first add the
// index never reads the text again (its pages are unreadable meanwhile, so a read would stop the
// test), and the answers are those of the text.
TEST(NameIndexTest, ALongNameAddedAgainByItsPointerIsNotReadAgain) {
  const size_t length = 200 * 1024;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = (length + 1 + page - 1) / page * page;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  char* text = static_cast<char*>(block);
  memset(text, 'n', length);
  text[length] = '\0';
  const std::string copy(text);
  NameIndex index;
  index.Reserve(20000);
  index.Add(text, 0);
  index.Add("short", 1);
  ASSERT_EQ(mprotect(block, bytes, PROT_NONE), 0);
  for (int32_t i = 2; i < 20000; ++i)
    index.Add(text, i);
  ASSERT_EQ(mprotect(block, bytes, PROT_READ | PROT_WRITE), 0);
  EXPECT_EQ(index.First(copy), 0);
  EXPECT_EQ(index.Last(copy), 19999);
  EXPECT_EQ(index.First("short"), 1);
  // A removal forgets the pointers: the text is read again and still found.
  index.Remove("short", 1);
  index.Add(text, 20000);
  EXPECT_EQ(index.Last(copy), 20000);
  munmap(block, bytes);
}
