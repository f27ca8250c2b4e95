// The debugger's payloads byte for byte: values, the range header and the data-structure dumps,
// the setters, the call stack and state summaries, the instance record and object handles.
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/ds.h"
#include "debugger/debug_link.h"
#include "debugger/debug_values.h"
#include "room/instance.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"
#include "vm/debugger.h"
#include "vm/support/vm_fixture.h"

namespace {

// Reads back what a writer left in a buffer.
class Bytes {
 public:
  explicit Bytes(const IBuffer& b) : bytes_(b.data, b.data + b.position) {}
  size_t size() const { return bytes_.size(); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Take(8); }
  double F64() {
    uint64_t bits = Take(8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A debugger string: its count includes the terminating NUL, which must be there.
  std::string String() {
    const uint32_t n = U32();
    if (n == 0) return "<no NUL>";
    std::string text = Text(n - 1);
    return at_ < bytes_.size() && bytes_[at_++] == 0 ? text : text + "<no NUL>";
  }
  std::string Text(size_t n) {
    std::string s;
    for (size_t i = 0; i < n && at_ < bytes_.size(); ++i) s += static_cast<char>(bytes_[at_++]);
    return s;
  }
  // A value as "kind:payload" text.
  std::string Value() {
    const uint32_t kind = U32();
    std::string s = std::to_string(kind) + ":";
    switch (kind & 0x0FFFFFFF) {
      case VALUE_REAL: return s + std::to_string(F64());
      case VALUE_STRING: return s + String();
      case VALUE_INT32: return s + std::to_string(S32());
      default: return s;
    }
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  uint64_t Take(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n && at_ < bytes_.size(); ++i) v |= uint64_t{bytes_[at_++]} << (8 * i);
    return v;
  }
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

class DebugValues : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    DS_Init();
  }
  void TearDown() override {
    DS_Shutdown();
    VMFixture::TearDown();
  }
  Buffer_Standard buffer_{64, BUFFER_GROW, 1};
};

std::vector<uint8_t> Raw(const IBuffer& b) { return {b.data, b.data + b.position}; }
std::vector<uint8_t> Le(std::initializer_list<uint64_t> words, size_t width = 4) {
  std::vector<uint8_t> out;
  for (uint64_t w : words)
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DebugValues, ValuesAreEncodedByteForByte) {
  KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  const auto address = reinterpret_cast<uintptr_t>(object);
  RValue real = RValue_Real(1.5);
  RValue text;
  RValue_SetString(text, "ab");
  RValue nullText;
  RValue_SetString(nullText, nullptr);
  RValue int32;
  int32.kind = VALUE_INT32;
  int32.v32 = -1;
  RValue int64;
  int64.kind = VALUE_INT64;
  int64.v64 = 0x0102030405060708;
  RValue objectValue;
  objectValue.kind = VALUE_OBJECT;
  objectValue.obj = object;
  RValue nullObject;
  nullObject.kind = VALUE_OBJECT;
  nullObject.obj = nullptr;
  RValue undefined;
  RValue flagged;
  flagged.kind = 0x40000000u | VALUE_INT32;
  flagged.v32 = 5;
  const struct {
    const char* name;
    const RValue* value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"real", &real, Cat(Le({0}), Le({0x3FF8000000000000u}, 8))},
      {"string", &text, Cat(Le({1, 3}), {'a', 'b', 0})},
      {"null text", &nullText, Cat(Le({1, 7}), {'<', 'n', 'u', 'l', 'l', '>', 0})},
      {"int32 -1", &int32, Le({7, 0xFFFFFFFFu})},
      {"int64", &int64, Cat(Le({10}), Le({0x0102030405060708u}, 8))},
      {"object", &objectValue, Cat(Cat(Le({6}), Le({address}, 8)), Le({0}))},
      {"null object", &nullObject, Cat(Cat(Le({6}), Le({0}, 8)), Le({0}))},
      {"undefined: the kind word only", &undefined, Le({5})},
      {"flag bits stay in the kind word", &flagged, Le({0x40000007u, 5})},
  };
  for (const auto& c : cases) {
    Buffer_Standard b(16, BUFFER_GROW, 1);
    Debug_WriteValue(*c.value, &b);
    EXPECT_EQ(Raw(b), c.bytes) << c.name;
  }
  text.Free();
  nullText.Free();
  // A string on its own: the count includes the NUL that ends the text.
  Buffer_Standard abc(16, BUFFER_GROW, 1);
  Debug_WriteString(&abc, "abc");
  EXPECT_EQ(Raw(abc), (std::vector<uint8_t>{0x04, 0, 0, 0, 'a', 'b', 'c', 0}));

  // The handle leads back to the object while it lives, to nothing once it is freed.
  EXPECT_EQ(Debug_ResolveObjectHandle(address), object);
  EXPECT_EQ(Debug_ResolveObjectHandle(address + 8), nullptr);
  KZObjectBase_Release(object, false);
  EXPECT_EQ(Debug_ResolveObjectHandle(address), nullptr);
}

TEST_F(DebugValues, RangesAndDumps) {
  auto list = [](int32_t n) {
    int32_t h = DsList_Create();
    for (int32_t i = 0; i < n; ++i) DsList_Find(h)->Add(RValue_Real(i));
    return h;
  };
  auto grid = [](int32_t w, int32_t h) {
    int32_t g = DsGrid_Create(w, h);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y) DsGrid_SetCell(DsGrid_Find(g), x, y, RValue_Real(x * 100 + y));
    return g;
  };
  const int32_t list30 = list(30), list51 = list(51), list100 = list(100);
  const int32_t grid20 = grid(20, 20), grid21 = grid(21, 20);
  const struct {
    const char* name;
    void (*dump)(IBuffer*, int32_t, int32_t);
    int32_t index, start;
    std::vector<uint32_t> header;  // total and n (width, height and columns for grids)
    std::string first, last;       // the first and last value written ("" when none)
  } cases[] = {
      {"list of 30 from -1", Debug_WriteList, list30, -1, {30, 30}, "0:0.000000", "0:29.000000"},
      {"list of 51 from -1", Debug_WriteList, list51, -1, {51, 0}, "", ""},
      {"list of 30 from 10", Debug_WriteList, list30, 10, {30, 20}, "0:10.000000", "0:29.000000"},
      {"list of 100 from 10", Debug_WriteList, list100, 10, {100, 50}, "0:10.000000", "0:59.000000"},
      {"a start beyond the end", Debug_WriteList, list30, 40, {30, 0xFFFFFFF6u}, "", ""},
      {"a freed list", Debug_WriteList, 99, 0, {0xFFFFFFFFu}, "", ""},
      {"grid 20 x 20 from -1", Debug_WriteGrid, grid20, -1, {20, 20, 20}, "0:0.000000", "0:1919.000000"},
      {"grid 21 x 20 from -1", Debug_WriteGrid, grid21, -1, {21, 20, 0}, "", ""},
      {"grid column 3", Debug_WriteGrid, grid20, 3, {20, 20, 1}, "0:300.000000", "0:319.000000"},
      {"grid start at the width", Debug_WriteGrid, grid20, 20, {20, 20, 0}, "", ""},
  };
  for (const auto& c : cases) {
    Buffer_Standard b(64, BUFFER_GROW, 1);
    c.dump(&b, c.index, c.start);
    Bytes r(b);
    std::vector<uint32_t> header;
    for (size_t i = 0; i < c.header.size(); ++i) header.push_back(r.U32());
    EXPECT_EQ(header, c.header) << c.name;
    std::string first, last;
    while (!r.done()) (first.empty() ? first : last) = r.Value();
    if (last.empty()) last = first;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST_F(DebugValues, StackQueuePriorityAndMapDumpsInTheirOwnOrder) {
  const int32_t stack = DsStack_Create();
  for (int i = 1; i <= 3; ++i) DsStack_Find(stack)->Push(RValue_Real(i));
  Debug_WriteStack(&buffer_, stack, 0);
  Bytes s(buffer_);
  EXPECT_EQ(s.U32(), 3u);
  EXPECT_EQ(s.U32(), 3u);
  EXPECT_EQ(s.Value(), "0:3.000000") << "the top first";

  int32_t count = 0;
  CDS_Queue** queues = DS_GetQueuePool(&count);
  (void)queues;
  const int32_t queue = DsQueue_AllocSlot();
  auto* q = new CDS_Queue();
  DsTable_Store(DS_TYPE_QUEUE, queue, q);
  for (int i = 1; i <= 4; ++i) q->Enqueue(RValue_Real(i));
  q->Dequeue();  // head moves to 1
  Buffer_Standard qb(64, BUFFER_GROW, 1);
  Debug_WriteQueue(&qb, queue, 1);
  Bytes rq(qb);
  EXPECT_EQ(rq.U32(), 3u);
  EXPECT_EQ(rq.U32(), 2u);
  EXPECT_EQ(rq.Value(), "0:3.000000");
  EXPECT_EQ(rq.Value(), "0:4.000000");

  const int32_t priority = DsPriority_AllocSlot();
  auto* p = new CDS_Priority();
  DsTable_Store(DS_TYPE_PRIORITY, priority, p);
  RValue name;
  RValue_SetString(name, "boss");
  p->Add(name, RValue_Real(2.5));
  name.Free();
  Buffer_Standard pb(64, BUFFER_GROW, 1);
  Debug_WritePriority(&pb, priority, -1);
  Bytes rp(pb);
  EXPECT_EQ(rp.U32(), 1u);
  EXPECT_EQ(rp.U32(), 1u);
  EXPECT_EQ(rp.Value(), "1:boss");
  EXPECT_EQ(rp.F64(), 2.5);
  EXPECT_TRUE(rp.done());

  const int32_t map = DsMap_Create();
  CDS_Map* m = DsMap_Get(map);
  for (int i = 0; i < 5; ++i) m->Add(RValue_Real(i * 7), RValue_Real(i));
  std::vector<std::string> order;
  m->ForEach([&](MapEntry& e) { order.push_back("0:" + std::to_string(e.key.real)); });
  Buffer_Standard mb(64, BUFFER_GROW, 1);
  GetDSMap(&mb, map, 2);
  Bytes rm(mb);
  EXPECT_EQ(rm.U32(), 5u);
  EXPECT_EQ(rm.U32(), 3u);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(rm.Value(), order[i]) << "pairs in iteration order";
    rm.Value();
  }
  EXPECT_TRUE(rm.done());
}

TEST_F(DebugValues, SettersCheckPositionsAndKeepCounts) {
  const int32_t queue = DsQueue_AllocSlot();
  auto* q = new CDS_Queue();
  DsTable_Store(DS_TYPE_QUEUE, queue, q);
  for (int i = 1; i <= 3; ++i) q->Enqueue(RValue_Real(i));
  q->Dequeue();
  const int32_t stack = DsStack_Create();
  for (int i = 1; i <= 3; ++i) DsStack_Find(stack)->Push(RValue_Real(i));
  const int32_t grid = DsGrid_Create(3, 2);
  const int32_t list = DsList_Create();
  DsList_Find(list)->Add(RValue_Real(0));
  RValue text;
  RValue_SetString(text, "written");
  const struct {
    const char* name;
    bool (*set)(int32_t, int32_t, const RValue&);
    int32_t index, position;
    bool stored;
  } cases[] = {
      {"queue at tail - head", Debug_SetQueueValue, queue, 2, false},
      {"queue at tail - head - 1", Debug_SetQueueValue, queue, 1, true},
      {"queue below 0", Debug_SetQueueValue, queue, -1, false},
      {"stack from the top", Debug_SetStackValue, stack, 0, true},
      {"stack past the bottom", Debug_SetStackValue, stack, 3, false},
      {"list", Debug_SetListValue, list, 0, true},
      {"freed list", Debug_SetListValue, list + 5, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set(c.index, c.position, text), c.stored) << c.name;
  EXPECT_EQ(std::string(RValue_StringOrEmpty(q->data[q->tail - 1])), "written");
  EXPECT_EQ(std::string(RValue_StringOrEmpty(DsStack_Find(stack)->data[2])), "written");
  EXPECT_EQ(DsStack_Find(stack)->data[0].real, 1.0);
  EXPECT_TRUE(Debug_SetGridCell(grid, 2, 1, text));
  EXPECT_FALSE(Debug_SetGridCell(grid, 3, 0, text));
  EXPECT_EQ(std::string(RValue_StringOrEmpty(*DsGrid_Find(grid)->Cell(2, 1))), "written");
  // Three containers hold the text now, and this value: every reference counted.
  EXPECT_EQ(text.str->refcount, 5);
  text.Free();

  // An array goes in through the list's proxy and is counted once more.
  RValue array;
  array.kind = VALUE_ARRAY;
  array.arr = Array_New(2);
  DsList_Find(list)->Add(array);  // the list now has its proxy
  EXPECT_TRUE(Debug_SetListValue(list, 0, array));
  EXPECT_EQ(array.arr->refCount, 3);
  array.Free();
}

TEST_F(DebugValues, CallStackAndStateOutsideTheInterpreter) {
  Debug_WriteCallStack(&buffer_, false);
  EXPECT_EQ(Raw(buffer_), Le({0xFFFFFFFFu}));

  Buffer_Standard state(64, BUFFER_GROW, 1);
  Debug_WriteState(&state, 0x08);
  Bytes r(state);
  EXPECT_EQ(r.U64(), ~uint64_t{0});
  EXPECT_EQ(r.U32(), 0u) << "then the globals list";

  // The render state: 38 words when asked for (35 states, colour, alpha, the renderer's flag).
  DsList_Create();
  DsGrid_Create(1, 1);
  for (int32_t flags : {0, 0x02}) {
    Buffer_Standard b(64, BUFFER_GROW, 1);
    Debug_WriteStateReduced(&b, flags);
    Debug_WriteRenderState(&b, flags != 0);
    Bytes reduced(b);
    EXPECT_EQ(reduced.U32(), 0u) << "no globals";
    std::vector<uint32_t> counts;
    for (int i = 0; i < 6; ++i) counts.push_back(reduced.U32());
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 0, 0, 0, 0, 1})) << "lists first, grids last";
    EXPECT_EQ(reduced.U32(), 0u) << "no room, no instances";
    EXPECT_EQ(reduced.U32(), flags != 0 ? 38u : 0u);
    if (flags == 0) continue;
    for (int i = 0; i < 35; ++i) reduced.U32();
    reduced.U32();
    EXPECT_EQ(reduced.U32(), 255u) << "alpha";
    EXPECT_EQ(reduced.U32(), 0u) << "flag";
    EXPECT_TRUE(reduced.done());
  }
}

TEST_F(DebugValues, GlobalsSkipMethodsContainersAndLowIds) {
  KZObjectBase* global = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  Variable_SetGlobalObject(global);
  *global->GetOrCreateVariable(100003) = RValue_Real(4);
  auto* method = new CScriptRef();
  RValue methodValue;
  methodValue.kind = VALUE_OBJECT;
  methodValue.obj = method;
  *global->GetOrCreateVariable(100004) = methodValue;
  auto* proxy = new DS_GCProxy(DS_TYPE_LIST, nullptr);
  RValue proxyValue;
  proxyValue.kind = VALUE_OBJECT;
  proxyValue.obj = proxy;
  *global->GetOrCreateVariable(100005) = proxyValue;
  *global->GetOrCreateVariable(12) = RValue_Real(9);
  Debug_WriteGlobals(&buffer_, true);
  Bytes r(buffer_);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.S32(), 3);
  EXPECT_EQ(r.Value(), "0:4.000000");
  EXPECT_TRUE(r.done());
  Variable_SetGlobalObject(nullptr);
  KZObjectBase_Release(global, false);
}

TEST_F(DebugValues, InstanceRecordSizeFollowsTheVersionAndTheBoxIsFresh) {
  CInstance instance(100007, 3, 10.5, 20.0);
  *instance.GetOrCreateVariable(100001) = RValue_Real(1);
  RValue unset;
  RValue_SetUnset(unset);
  *instance.GetOrCreateVariable(100002) = unset;
  size_t sizes[2];
  for (bool version2 : {false, true}) {
    Debug_SetVersion2(version2);
    instance.instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    instance.bboxLeft = instance.bboxTop = -555;
    Buffer_Standard b(64, BUFFER_GROW, 1);
    Debug_WriteInstance(&b, &instance);
    sizes[version2] = b.position;
    Bytes r(b);
    EXPECT_EQ(r.U32(), 100007u);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.F32(), 10.5f);
    EXPECT_EQ(instance.instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(instance.bboxLeft, 10) << "recomputed before it is written";
  }
  // 79 four-byte fields, the layer field in version 2, then the one set variable.
  EXPECT_EQ(sizes[0], 79u * 4 + 4 + 4 + 12);
  EXPECT_EQ(sizes[1], sizes[0] + 4);
  Debug_SetVersion2(false);
}

// A built-in that writes the call stack while the interpreter runs.
std::vector<uint8_t> g_captured;
void B_Capture(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Buffer_Standard b(64, BUFFER_GROW, 1);
  Debug_WriteCallStack(&b, true);
  g_captured.assign(b.data, b.data + b.position);
  result = RValue_Real(0);
}

TEST_F(DebugValues, CallStackInsideTwoScriptLevels) {
  Function_Register("capture", B_Capture, 0);
  VMCode* inner = Code("call.i capture argc=0\nret.v\n", 2);
  const int32_t innerScript = AddScript("inner", inner);
  VMCode* middle = Code("push.e 9\nconv.i.v\npush.e 8\nconv.i.v\ncall.i " +
                            std::to_string(100000 + innerScript) + " argc=2\nret.v\n",
                        1, 1);
  const int32_t middleScript = AddScript("middle", middle);
  VMCode* outer = Code("push.e 5\nconv.i.v\ncall.i " + std::to_string(100000 + middleScript) +
                       " argc=1\nret.v\n");
  for (VMCode* c : {inner, middle, outer}) ASSERT_TRUE(VM_Resolve(*c));
  RValue r = Run(outer);
  r.Free();
  Buffer_Standard b(64, BUFFER_GROW, 1);
  b.Write(g_captured.data(), 1, static_cast<int32_t>(g_captured.size()));
  Bytes s(b);
  EXPECT_EQ(s.U32(), 2u) << "the running level's arguments";
  EXPECT_EQ(s.Value(), "0:8.000000");
  EXPECT_EQ(s.Value(), "0:9.000000");
  EXPECT_EQ(s.U32(), 2u) << "entries: middle, then outer";
  const struct {
    const VMCode* code;
    uint32_t pc;
    std::vector<std::string> args;
    uint32_t locals;
  } levels[] = {{middle, 24, {"0:5.000000"}, 1}, {outer, 16, {}, 0}};
  for (const auto& level : levels) {
    EXPECT_EQ(s.U64(), VM_CodeAddress(level.code, 0));
    EXPECT_EQ(s.U32(), level.pc) << "just past its call";
    EXPECT_EQ(s.U32(), 0u);
    EXPECT_EQ(s.U32(), 0u);
    EXPECT_EQ(s.U32(), level.args.size());
    for (const std::string& a : level.args) EXPECT_EQ(s.Value(), a);
    const uint32_t locals = s.U32();
    EXPECT_EQ(locals, level.locals);
    for (uint32_t i = 0; i < locals; ++i) {
      s.S32();
      s.Value();
    }
  }
  EXPECT_TRUE(s.done());
}

}  // namespace

namespace {

void B_Half(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0.5); }

// A condition as the debugger sends it: name, code, then variable, function, local-name and
// marker groups (only function groups are used here).
std::vector<uint8_t> Condition(const std::string& program,
                               const std::vector<std::pair<std::string, uint32_t>>& functions,
                               int32_t cut = 0) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto text = [&](const std::string& s) {
    u32(static_cast<uint32_t>(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  };
  text("cond");
  const std::vector<uint8_t> code = AssembleOrDie(program).bytes;
  u32(static_cast<uint32_t>(code.size()));
  out.insert(out.end(), code.begin(), code.end());
  u32(0);
  u32(static_cast<uint32_t>(functions.size()));
  for (const auto& [name, offset] : functions) {
    text(name);
    u32(1);
    u32(offset);
  }
  u32(0);
  u32(0);
  out.resize(out.size() - static_cast<size_t>(cut));
  return out;
}

TEST_F(DebugValues, ConditionsAreDecodedVerifiedAndRunWithErrorsSuppressed) {
  Function_Register("half", B_Half, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool failed;
    double value;
  } cases[] = {
      {"a constant", Condition("push.e 1\nconv.i.v\nret.v\n", {}), false, 1},
      {"a call patched by name", Condition("call.i 0 argc=0\nret.v\n", {{"half", 0}}), false, 0.5},
      {"a runtime error", Condition("push.i.e 1\npush.i.e 0\ndiv.i.i\n", {}), true, 0},
      {"a function offset past the code", Condition("push.e 1\nret.i\n", {{"half", 8}}), true, 0},
      {"cut short", Condition("push.e 1\nconv.i.v\nret.v\n", {}, 6), true, 0},
      {"code that fails verification", Condition("b 0x40\n", {}), true, 0},
  };
  for (const auto& c : cases) {
    RValue result;
    EXPECT_EQ(Debug_RunCondition(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &result),
              c.failed)
        << c.name;
    if (!c.failed) {
      EXPECT_EQ(result.Kind() == VALUE_REAL ? result.real : -1, c.value) << c.name;
    }
    EXPECT_FALSE(Error_Occurred()) << c.name << ": the mark is cleared";
    EXPECT_FALSE(Error_IsSuppressed()) << c.name;
    result.Free();
  }
}

}  // namespace

namespace {

std::vector<uint8_t> Packet(uint32_t command, std::initializer_list<uint32_t> words,
                            int32_t lengthDelta = 0) {
  std::vector<uint8_t> out = Le({0xBE11C0DEu, 44u, 0u, command});
  for (uint32_t w : words) {
    const std::vector<uint8_t> b = Le({w});
    out.insert(out.end(), b.begin(), b.end());
  }
  const uint32_t total = static_cast<uint32_t>(static_cast<int64_t>(out.size()) + lengthDelta);
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

// Requests are network input: counts past the packet, lengths that lie, handles that name
// nothing and strings that run off the end change nothing and read nothing outside the bytes.
TEST_F(DebugValues, HostileRequestsAreRefusedWithoutEffect) {
  const int32_t list = DsList_Create();
  DsList_Find(list)->Add(RValue_Real(7));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"dump count past the packet", Packet(13, {0xFFFFFFFFu, 0, 0})},
      {"instance count past the packet", Packet(7, {0x40000000u, 5})},
      {"object handles that name nothing", Packet(8, {2, 0x1000, 0, 0xDEADBEEF, 0x7F})},
      {"breakpoint count past the packet", Packet(9, {0x7FFFFFFFu, 0x1000, 0, 1, 0x7FFFFFFF})},
      {"set with a string running off the end", Packet(17, {0, 0, 0, 0, 1, 0x7FFFFFFF, 0x41})},
      {"a set of an unknown kind", Packet(17, {9, 0, 0, 0, 0, 0, 0})},
      {"total length past the read", Packet(11, {0}, 64)},
      {"total length below the header", Packet(11, {0}, -8)},
      {"a batch whose count lies", Packet(19, {0x10000000u, 13, 1})},
      {"a step of an unknown mode", Packet(6, {9})},
      {"an unknown command", Packet(99, {})},
      {"header only", Packet(13, {})},
  };
  for (const auto& c : cases) {
    Debug_HandlePackets(nullptr, c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(DsList_Find(list)->entries[0].real, 7.0) << c.name;
    EXPECT_EQ(VM_BreakpointAt(0).code, nullptr) << c.name;
    EXPECT_EQ(VM_DebugState().stepMode, -1) << c.name;
  }
  // The same set, well formed, stores.
  const std::vector<uint8_t> good = Packet(17, {0, static_cast<uint32_t>(list), 0, 0, 0, 0, 0x40220000u});
  Debug_HandlePackets(nullptr, good.data(), static_cast<int32_t>(good.size()));
  EXPECT_EQ(DsList_Find(list)->entries[0].real, 9.0);
}

}  // namespace
