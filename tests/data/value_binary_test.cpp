// The binary form of values in real buffers: round trips, exact bytes, the
// kinds written without payload, and hostile buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "runtime/value_support.h"

using namespace test;

namespace {

using ValueBinaryTest = ValueFixture;

// Deep equality of two values as the binary form carries them.
::testing::AssertionResult SameValue(const RValue& a, const RValue& b) {
  if (a.Kind() != b.Kind()) {
    return ::testing::AssertionFailure() << "kind " << a.Kind() << " vs " << b.Kind();
  }
  switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
      if (a.v64 != b.v64) return ::testing::AssertionFailure() << "payload differs";
      break;
    case VALUE_INT32:
      if (a.v32 != b.v32) return ::testing::AssertionFailure() << "int32 differs";
      break;
    case VALUE_STRING:
      if (std::string(RValue_StringOrEmpty(a)) != RValue_StringOrEmpty(b)) {
        return ::testing::AssertionFailure()
               << "'" << RValue_StringOrEmpty(a) << "' vs '" << RValue_StringOrEmpty(b) << "'";
      }
      break;
    case VALUE_ARRAY: {
      int32_t la = a.arr != nullptr ? a.arr->length : 0;
      int32_t lb = b.arr != nullptr ? b.arr->length : 0;
      if (la != lb) return ::testing::AssertionFailure() << "length " << la << " vs " << lb;
      for (int32_t i = 0; i < la; ++i) {
        ::testing::AssertionResult r = SameValue(a.arr->items[i], b.arr->items[i]);
        if (!r) return r << " at element " << i;
      }
      break;
    }
    default:
      break;
  }
  return ::testing::AssertionSuccess();
}

// A fixed buffer with alignment 1 holding exactly the given bytes, positioned at 0.
struct ByteBuffer {
  explicit ByteBuffer(const std::vector<uint8_t>& bytes)
      : buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1) {
    if (!bytes.empty()) memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.usedSize = static_cast<int32_t>(bytes.size());
  }
  Buffer_Standard buffer;
};

void PutS32(std::vector<uint8_t>& out, int32_t v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}
void PutF64(std::vector<uint8_t>& out, double v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 8);
}

std::vector<uint8_t> Written(const Buffer_Standard& buffer) {
  return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
}

TEST_F(ValueBinaryTest, CarriedKindsReadBackEqual) {
  RValue nanReal = Real(std::nan(""));
  const RValue cases[] = {
      Real(2.5),
      nanReal,
      Bool(true),
      Str("h\xC3\xA9llo"),
      Str(""),
      Int32(-7),
      Int64((INT64_C(1) << 60) + 3),  // beyond a double's 53 bits
      Undefined(),
      ArrayOf({}),
      ArrayOf({Real(1), Str("x"), ArrayOf({Int64(-1), Bool(false)}), Undefined()}),
  };
  for (const RValue& value : cases) {
    SCOPED_TRACE(RValue_KindName(value));
    Buffer_Standard buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(RValue_WriteToBuffer(value, buffer));
    buffer.Seek(BUFFER_SEEK_START, 0);
    RValue back = Str("old payload");
    ASSERT_TRUE(RValue_ReadFromBuffer(back, buffer));
    EXPECT_TRUE(SameValue(value, back));
    EXPECT_EQ(buffer.position, buffer.usedSize);
    if (value.Kind() == VALUE_STRING) {
      EXPECT_NE(back.str, value.str);  // a fresh holder
    }
    if (value.Kind() == VALUE_ARRAY) {
      EXPECT_NE(back.arr, value.arr);
    }
  }
}

TEST_F(ValueBinaryTest, ArrayOfRealAndStringBytes) {
  Buffer_Standard buffer(1, BUFFER_GROW, 1);
  ASSERT_TRUE(RValue_WriteToBuffer(ArrayOf({Real(1.0), Str("x")}), buffer));
  std::vector<uint8_t> expected;
  PutS32(expected, 2);
  PutS32(expected, 2);
  PutS32(expected, 0);
  PutF64(expected, 1.0);
  PutS32(expected, 1);
  expected.push_back('x');
  expected.push_back(0);
  EXPECT_EQ(Written(buffer), expected);
}

TEST_F(ValueBinaryTest, KindsWithoutACarriedPayload) {
  int marker = 0;
  struct Case {
    const char* label;
    RValue value;
    std::vector<uint8_t> bytes;  // expected record
    uint32_t readKind;           // kind after reading it back
  };
  auto record = [](int32_t kind, int payloadZeros) {
    std::vector<uint8_t> out;
    PutS32(out, kind);
    out.insert(out.end(), payloadZeros, 0);
    return out;
  };
  RValue nullString;
  RValue_MakeString(nullString, nullptr);
  const Case cases[] = {
      // An address never reaches the buffer, and one from a buffer is never taken.
      {"ptr", Ptr(&marker), record(3, 8), VALUE_UNDEFINED},
      {"struct", Kind(VALUE_OBJECT), record(6, 0), VALUE_OBJECT},
      {"vec3", Kind(VALUE_VEC3), record(4, 0), VALUE_VEC3},
      {"null", Kind(VALUE_NULL), record(12, 0), VALUE_NULL},
      {"iterator", Kind(VALUE_ITERATOR), record(14, 0), VALUE_ITERATOR},
      {"unset", Unset(), record(0xFFFFFF, 0), VALUE_UNSET},
      // A null array is written with length 0 so that the reader stays in step.
      {"null array", Kind(VALUE_ARRAY), record(2, 4), VALUE_ARRAY},
      {"null text", nullString, record(1, 1), VALUE_STRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    ASSERT_TRUE(RValue_WriteToBuffer(c.value, buffer));
    ASSERT_TRUE(RValue_WriteToBuffer(Int32(99), buffer));  // the next value stays readable
    std::vector<uint8_t> bytes = Written(buffer);
    bytes.resize(c.bytes.size());
    EXPECT_EQ(bytes, c.bytes);

    buffer.Seek(BUFFER_SEEK_START, 0);
    RValue back;
    ASSERT_TRUE(RValue_ReadFromBuffer(back, buffer));
    EXPECT_EQ(back.Kind(), c.readKind);
    EXPECT_EQ(back.Kind() == VALUE_ARRAY ? back.arr->length : 0, 0);
    EXPECT_EQ(back.Kind() == VALUE_OBJECT ? back.obj : nullptr, nullptr);
    RValue next;
    ASSERT_TRUE(RValue_ReadFromBuffer(next, buffer));
    EXPECT_EQ(RValue_ToInt32(next), 99);
  }

  // Inside an array too, where a fresh element starts out as the real 0.
  Buffer_Standard buffer(1, BUFFER_GROW, 1);
  ASSERT_TRUE(RValue_WriteToBuffer(ArrayOf({Ptr(&marker), Int32(99)}), buffer));
  buffer.Seek(BUFFER_SEEK_START, 0);
  RValue back;
  ASSERT_TRUE(RValue_ReadFromBuffer(back, buffer));
  ASSERT_EQ(back.Kind(), VALUE_ARRAY);
  ASSERT_EQ(back.arr->length, 2);
  EXPECT_EQ(back.arr->items[0].Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_ToInt32(back.arr->items[1]), 99);
}

TEST_F(ValueBinaryTest, ReadKeepsAttributeFlagsAndDropsOwnership) {
  struct Owned : OwnedPointer {
    explicit Owned(int* c) : deleted(c) {}
    ~Owned() override { ++*deleted; }
    int* deleted;
  };
  int deleted = 0;
  Buffer_Standard buffer(1, BUFFER_GROW, 1);
  ASSERT_TRUE(RValue_WriteToBuffer(Real(4), buffer));
  buffer.Seek(BUFFER_SEEK_START, 0);

  RValue slot = Ptr(new Owned(&deleted));
  slot.flags = VALUE_FLAG_OWNED | 0x5;  // owned, enumerable and writable
  ASSERT_TRUE(RValue_ReadFromBuffer(slot, buffer));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(slot.flags, 0x5u);
  EXPECT_EQ(RValue_ToReal(slot), 4.0);
}

// A hostile record, the error it must raise, and the buffer kind it sits in.
struct Hostile {
  const char* label;
  std::vector<uint8_t> bytes;
  const char* error;
};

std::vector<Hostile> HostileCases() {
  std::vector<Hostile> cases;
  std::vector<uint8_t> b;
  PutS32(b, 2);
  PutS32(b, 0x7FFFFFFF);
  cases.push_back({"huge array length", b,
                   "unable to read value from buffer: array length 2147483647 does not fit the 0 "
                   "bytes left"});
  b.clear();
  PutS32(b, 2);
  PutS32(b, -1);
  PutS32(b, 0);
  cases.push_back(
      {"negative array length", b,
       "unable to read value from buffer: array length -1 does not fit the 4 bytes left"});
  b.clear();
  PutS32(b, 2);
  PutS32(b, 3);
  PutS32(b, 0);
  PutF64(b, 1.0);
  PutS32(b, 7);
  PutS32(b, 1);
  cases.push_back(
      {"array cut short", b, "unable to read value from buffer: no data for the value's kind"});
  b.clear();
  PutS32(b, 0);
  b.insert(b.end(), {1, 2, 3});
  cases.push_back({"truncated real", b,
                   "unable to read value from buffer: data ends inside a value of kind 0"});
  b.clear();
  PutS32(b, 10);
  b.insert(b.end(), {1, 2, 3, 4});
  cases.push_back({"truncated int64", b,
                   "unable to read value from buffer: data ends inside a value of kind 10"});
  b.clear();
  PutS32(b, 99);
  cases.push_back({"unknown kind", b, "unable to read value from buffer: unknown kind 99"});
  b.clear();
  PutS32(b, 3);
  b.insert(b.end(), {0xEF, 0xBE});
  cases.push_back(
      {"truncated ptr", b, "unable to read value from buffer: data ends inside a value of kind 3"});
  cases.push_back({"empty", {}, "unable to read value from buffer: no data for the value's kind"});
  b.clear();
  for (int i = 0; i < 2000; ++i) {
    PutS32(b, 2);
    PutS32(b, 1);
  }
  PutS32(b, 5);
  cases.push_back(
      {"nested too deep", b, "unable to read value from buffer: arrays nested deeper than 1024"});
  return cases;
}

TEST_F(ValueBinaryTest, HostileBuffersGiveAClearError) {
  for (const Hostile& c : HostileCases()) {
    SCOPED_TRACE(c.label);
    {
      ByteBuffer in(c.bytes);
      RValue value = Str("replaced");
      EXPECT_EQ(ErrorOf([&] { RValue_ReadFromBuffer(value, in.buffer); }), c.error);
      EXPECT_EQ(value.Kind(), VALUE_UNDEFINED);
    }
    {
      ByteBuffer in(c.bytes);
      RValue value;
      value.flags = 0x7;
      ErrorSuppressScope quiet;
      EXPECT_FALSE(RValue_ReadFromBuffer(value, in.buffer));
      EXPECT_EQ(value.Kind(), VALUE_UNDEFINED);
      EXPECT_EQ(value.flags, 0x7u);
    }
  }
}

TEST_F(ValueBinaryTest, RandomBytesNeverCrash) {
  std::mt19937 random(1234);
  ErrorSuppressScope quiet;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes(random() % 64);
    for (uint8_t& byte : bytes)
      byte = static_cast<uint8_t>(random() % 16);  // small kinds
    ByteBuffer in(bytes);
    RValue value;
    while (RValue_ReadFromBuffer(value, in.buffer) && in.buffer.position < in.buffer.size) {
    }
  }
}

TEST_F(ValueBinaryTest, WriteRefusesWhatCannotBeRead) {
  RValue self;
  RValue_SetNewArray(self, 2);
  self.arr->items[1] = self;
  Buffer_Standard buffer(1, BUFFER_GROW, 1);
  EXPECT_EQ(ErrorOf([&] { RValue_WriteToBuffer(self, buffer); }),
            "unable to write value to buffer: array contains itself");

  RValue deep;
  RValue_SetNewArray(deep, 1);
  RValue* tip = &deep.arr->items[0];
  for (int i = 0; i < VALUE_BINARY_MAX_DEPTH + 5; ++i) {
    RValue_SetNewArray(*tip, 1);
    tip = &tip->arr->items[0];
  }
  Buffer_Standard deepBuffer(1, BUFFER_GROW, 1);
  EXPECT_EQ(ErrorOf([&] { RValue_WriteToBuffer(deep, deepBuffer); }),
            "unable to write value to buffer: arrays nested deeper than 1024");

  Buffer_Standard fixed(6, BUFFER_FIXED, 1);
  EXPECT_FALSE(RValue_WriteToBuffer(Real(1), fixed));  // kind fits, the double does not
}

}  // namespace
