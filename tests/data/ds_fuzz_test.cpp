// Hostile texts for every ds read built-in: random hex, and random mutations and truncations of
// valid texts. None may crash (the sanitizer build watches memory), and every container must
// stay valid: its invariants hold and its own text reads back to the same text.
#include <random>
#include <string>
#include <vector>

#include "data/ds_stream.h"
#include "ds_support.h"
#include "runtime/gc.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace ds_fuzz_test {

using namespace test;

namespace {

using DsFuzzTest = DsFixture;

struct Kind {
  const char* create;
  const char* read;
  const char* write;
};

const Kind kKinds[] = {
    {"ds_list_create", "ds_list_read", "ds_list_write"},
    {"ds_map_create", "ds_map_read", "ds_map_write"},
    {"ds_stack_create", "ds_stack_read", "ds_stack_write"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write"},
};

double Create(const Kind& k) {
  if (std::string(k.create) == "ds_grid_create") return DsReal(k.create, {Real(2), Real(2)});
  return DsReal(k.create);
}

// A valid text of each kind with nested arrays, strings and numbers of every written kind.
std::string Seed(const Kind& k) {
  double h = Create(k);
  RValue nested = ArrayOf({Real(1), Str("in"), ArrayOf({Int64(5), Int32(-3)})});
  std::string kind = k.create;
  if (kind == "ds_list_create") {
    Ds("ds_list_add", {Real(h), Real(1), Str("abc"), nested, Bool(true), Undefined()});
  } else if (kind == "ds_map_create") {
    Ds("ds_map_add", {Real(h), Str("k"), nested});
    Ds("ds_map_add", {Real(h), Real(2), Str("v")});
  } else if (kind == "ds_stack_create") {
    Ds("ds_stack_push", {Real(h), Str("s"), nested, Real(4)});
  } else if (kind == "ds_queue_create") {
    Ds("ds_queue_enqueue", {Real(h), Str("q"), nested, Real(4)});
    Ds("ds_queue_dequeue", {Real(h)});
  } else if (kind == "ds_priority_create") {
    Ds("ds_priority_add", {Real(h), nested, Real(3)});
    Ds("ds_priority_add", {Real(h), Str("p"), Str("prio")});
  } else {
    Ds("ds_grid_set", {Real(h), Real(1), Real(1), nested});
    Ds("ds_grid_set", {Real(h), Real(0), Real(1), Str("g")});
  }
  return Text(Ds(k.write, {Real(h)}));
}

const char kHex[] = "0123456789ABCDEFabcdef";

std::string Mutate(std::string text, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    size_t at = rng() % text.size();
    switch (rng() % 5) {
      case 0:  // flip a digit
        text[at] = kHex[rng() % 16];
        break;
      case 1:  // truncate
        text.resize(at);
        break;
      case 2:  // a large count in a counter's place
        text.replace(at, std::min<size_t>(8, text.size() - at), "FFFFFF7F");
        break;
      case 3:  // a negative count
        text.replace(at, std::min<size_t>(8, text.size() - at), "FEFFFFFF");
        break;
      default:  // duplicate a stretch
        text.insert(at, text.substr(at, rng() % 24));
        break;
    }
  }
  return text;
}

// Invariants that must hold for any container, whatever it was fed.
void CheckValid(const Kind& k, double h) {
  int32_t handle = static_cast<int32_t>(h);
  std::string kind = k.create;
  if (kind == "ds_list_create") {
    CDS_List* l = DsList_Find(handle);
    ASSERT_TRUE(l->count >= 0 && l->count <= l->capacity);
  } else if (kind == "ds_queue_create") {
    CDS_Queue* q = DsQueue_Find(handle);
    ASSERT_TRUE(q->head >= 0 && q->head <= q->tail && q->tail <= q->capacity);
  } else if (kind == "ds_stack_create") {
    CDS_Stack* s = DsStack_Find(handle);
    ASSERT_TRUE(s->count >= 0 && s->count <= s->capacity);
  } else if (kind == "ds_priority_create") {
    CDS_Priority* p = DsPriority_Find(handle);
    ASSERT_TRUE(p->count >= 0 && p->count <= p->valueCapacity && p->count <= p->priorityCapacity);
  } else if (kind == "ds_grid_create") {
    CDS_Grid* g = DsGrid_Find(handle);
    ASSERT_TRUE(g->width >= 0 && g->height >= 0);
    ASSERT_EQ(g->cells == nullptr, g->width == 0 || g->height == 0);
  }
  // Whatever it holds now writes a text that reads back to the same text.
  RValue text = Ds(k.write, {Real(h)});
  double again = Create(k);
  Ds(k.read, {Real(again), text});
  if (kind == "ds_map_create") {
    // Array keys hash by identity, so a read-back map may order them differently.
    ASSERT_EQ(DsReal("ds_map_size", {Real(again)}), DsReal("ds_map_size", {Real(h)}));
  } else {
    ASSERT_EQ(Text(Ds(k.write, {Real(again)})), Text(text)) << k.read;
  }
  Ds(std::string(k.create) == "ds_map_create"        ? "ds_map_destroy"
     : std::string(k.create) == "ds_list_create"     ? "ds_list_destroy"
     : std::string(k.create) == "ds_stack_create"    ? "ds_stack_destroy"
     : std::string(k.create) == "ds_queue_create"    ? "ds_queue_destroy"
     : std::string(k.create) == "ds_priority_create" ? "ds_priority_destroy"
                                                     : "ds_grid_destroy",
     {Real(again)});
}

TEST_F(DsFuzzTest, RandomAndMutatedTextsNeverBreakAContainer) {
  std::mt19937 rng(20261212);
  for (const Kind& k : kKinds) {
    std::string seed = Seed(k);
    double h = Create(k);
    for (int round = 0; round < 1500; ++round) {
      std::string text;
      if (round % 3 == 0) {
        size_t n = rng() % 96;
        for (size_t i = 0; i < n; ++i)
          text.push_back(kHex[rng() % 22]);
        if (round % 2 == 0 && text.size() >= 8) text.replace(0, 8, seed.substr(0, 8));
      } else {
        text = Mutate(seed, rng);
      }
      bool legacy = round % 7 == 0;
      if (legacy) {
        Ds(k.read, {Real(h), Str(text.c_str()), Real(1)});
      } else {
        Ds(k.read, {Real(h), Str(text.c_str())});
      }
      CheckValid(k, h);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DsFuzzTest, TruncatedTextsFailWholeAndLeaveTheContainerUnchanged) {
  for (const Kind& k : kKinds) {
    if (std::string(k.create) == "ds_map_create") continue;  // a map read always clears first
    std::string seed = Seed(k);
    double h = Create(k);
    Ds(k.read, {Real(h), Str(seed.c_str())});
    for (size_t cut = 0; cut + 2 <= seed.size(); cut += 2) {
      Ds(k.read, {Real(h), Str(seed.substr(0, cut).c_str())});
      ASSERT_EQ(Text(Ds(k.write, {Real(h)})), seed) << k.read << " cut at " << cut;
    }
  }
}

TEST_F(DsFuzzTest, NestedArrayCountsCannotMultiplyTheAllocation) {
  // Every level claims as many elements as the rest of the text could hold; together they
  // would ask for far more than the text's size, so the read is refused as a whole.
  CStream s(0);
  s.WriteInt32(303);
  s.WriteInt32(1);
  constexpr int kLevels = 600;
  const int32_t total = 8 + kLevels * 8 + 4096;
  for (int i = 0; i < kLevels; ++i) {
    s.WriteInt32(VALUE_ARRAY);
    s.WriteInt32((total - 8 - i * 8) / 4 - 4);
  }
  for (int i = 0; i < 1024; ++i)
    s.WriteInt32(VALUE_UNDEFINED);
  char* hex = s.ToHex();
  double list = DsReal("ds_list_create");
  Ds("ds_list_add", {Real(list), Real(5)});
  int32_t objectsBefore = GC_GetObjectTable().liveCount;
  Ds("ds_list_read", {Real(list), Str(hex)});
  MemoryManager_Free(hex);
  EXPECT_EQ(DsReal("ds_list_size", {Real(list)}), 1);
  EXPECT_LE(GC_GetObjectTable().liveCount - objectsBefore, 2);  // not one array per level
}

}  // namespace

}  // namespace ds_fuzz_test
