// Byte buffers: typed round trips per kind and alignment, binary16, end-of-buffer rules,
// raw copies, fills, zlib, and bounds on every caller-given offset and size.
#include "data/buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "core/memory.h"
#include "runtime/value_support.h"
#include "support/temp_dir.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace buffer_test {

namespace {

using test::Int64;
using test::Real;
using test::Str;

std::string Bytes(const IBuffer& b, int32_t from, int32_t n) {
  return std::string(reinterpret_cast<const char*>(b.data) + from, size_t(n));
}

// A value read back compares equal to the one written when its kind and payload match.
struct Expect {
  int type;
  RValue written;
  uint32_t kind;  // kind of the value a read produces
  double number;  // expected number (reals, int32, int64 as double)
  int64_t whole;  // expected int64 payload (kind 10)
  const char* text;
};

std::vector<Expect> RoundTripTable() {
  std::vector<Expect> t;
  t.push_back({BUFFER_U8, Real(200.9), VALUE_INT32, 200, 0, nullptr});
  t.push_back({BUFFER_S8, Real(-100), VALUE_INT32, -100, 0, nullptr});
  t.push_back({BUFFER_U16, Real(60000), VALUE_INT32, 60000, 0, nullptr});
  t.push_back({BUFFER_S16, Real(-30000.7), VALUE_INT32, -30000, 0, nullptr});
  t.push_back({BUFFER_U32, Real(4000000000.0), VALUE_INT64, 0, 4000000000LL, nullptr});
  t.push_back({BUFFER_S32, Real(-2000000000), VALUE_INT32, -2000000000, 0, nullptr});
  t.push_back({BUFFER_F16, Real(-1.5), VALUE_REAL, -1.5, 0, nullptr});
  t.push_back({BUFFER_F32, Real(0.1), VALUE_REAL, double(0.1f), 0, nullptr});
  t.push_back({BUFFER_F64, Real(M_PI), VALUE_REAL, M_PI, 0, nullptr});
  t.push_back({BUFFER_BOOL, Real(0.7), VALUE_INT32, 1, 0, nullptr});
  t.push_back({BUFFER_STRING, Str("hi there"), VALUE_STRING, 0, 0, "hi there"});
  t.push_back(
      {BUFFER_U64, Int64(-0x123456789ABCDEFLL), VALUE_INT64, 0, -0x123456789ABCDEFLL, nullptr});
  return t;
}

void ExpectValue(const Expect& e, const RValue& got) {
  ASSERT_EQ(got.Kind(), e.kind) << "type " << e.type;
  switch (e.kind) {
    case VALUE_INT32:
      EXPECT_EQ(got.v32, int32_t(e.number)) << "type " << e.type;
      break;
    case VALUE_INT64:
      EXPECT_EQ(got.v64, e.whole) << "type " << e.type;
      break;
    case VALUE_REAL:
      EXPECT_EQ(got.real, e.number) << "type " << e.type;
      break;
    case VALUE_STRING:
      EXPECT_STREQ(RValue_GetCString(got), e.text);
      break;
  }
}

// Captures the debug console for the duration of a test.
class DebugCapture {
 public:
  DebugCapture() : previous_(DebugConsole) { DebugConsole = &capture_; }
  ~DebugCapture() { DebugConsole = previous_; }
  std::string Text() const { return capture_.Text(); }

 private:
  TErrStreamConsole capture_;
  tagIConsole* previous_;
};

// ---------------------------------------------------------------------------
// Typed round trips
// ---------------------------------------------------------------------------

struct KindCase {
  int kind;
  int32_t size;
  int32_t alignment;
  int32_t startOffset;  // a position to start streaming from (puts values across a wrap)
};

class TypedRoundTrip : public ::testing::TestWithParam<KindCase> {};

// Every type is written and read back at the same aligned position, several passes over,
// so in the wrap buffer values straddle its end and the phase moves on.
TEST_P(TypedRoundTrip, EveryTypeReadsBackWhatWasWritten) {
  const KindCase c = GetParam();
  Buffer_Standard b(c.size, c.kind, c.alignment);
  b.Seek(BUFFER_SEEK_START, c.startOffset);
  const auto table = RoundTripTable();
  for (int pass = 0; pass < 5; ++pass) {
    for (const Expect& e : table) {
      if (e.type == BUFFER_STRING && c.kind == BUFFER_WRAP) {
        b.Seek(BUFFER_SEEK_START, 0);  // texts are never read across a wrap
      }
      const int32_t before = b.position;
      const int32_t phase = b.alignPhase;
      ASSERT_EQ(b.WriteTyped(e.type, e.written), 0) << "type " << e.type << " pass " << pass;
      const int32_t after = b.position;
      const int32_t phaseAfter = b.alignPhase;
      b.position = before;
      b.alignPhase = phase;
      RValue got;
      ASSERT_EQ(b.ReadTyped(e.type, got), 0) << "type " << e.type;
      ExpectValue(e, got);
      EXPECT_EQ(b.position, after) << "type " << e.type;
      EXPECT_EQ(b.alignPhase, phaseAfter);
      if (c.alignment > 1 && c.kind != BUFFER_WRAP && e.type != BUFFER_STRING) {
        const int32_t n = Buffer_TypeSize(e.type);
        EXPECT_EQ((after - n) % c.alignment, 0) << "type " << e.type << " not aligned";
      }
    }
    if (c.kind == BUFFER_FIXED || c.kind == BUFFER_VBUFFER) b.Seek(BUFFER_SEEK_START, 0);
  }
  EXPECT_LE(b.usedSize, b.size);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedRoundTrip,
    ::testing::Values(KindCase{BUFFER_FIXED, 256, 1, 0}, KindCase{BUFFER_FIXED, 256, 8, 3},
                      KindCase{BUFFER_VBUFFER, 256, 4, 0}, KindCase{BUFFER_GROW, 1, 1, 0},
                      KindCase{BUFFER_GROW, 0, 4, 5}, KindCase{BUFFER_WRAP, 27, 1, 20},
                      KindCase{BUFFER_WRAP, 30, 4, 25}, KindCase{BUFFER_WRAP, 13, 8, 9}));

TEST(BufferTyped, TextTypesStoreTerminatorOrNot) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  ASSERT_EQ(b.WriteTyped(BUFFER_STRING, Str("ab")), 0);
  EXPECT_EQ(b.position, 3);
  EXPECT_EQ(Bytes(b, 0, 3), std::string("ab\0", 3));
  ASSERT_EQ(b.WriteTyped(BUFFER_TEXT, Str("cd")), 0);
  EXPECT_EQ(b.position, 5);
  b.Seek(BUFFER_SEEK_START, 3);
  RValue got;
  ASSERT_EQ(b.ReadTyped(BUFFER_STRING, got), 0);
  EXPECT_STREQ(RValue_GetCString(got), "cd");  // a 0 byte follows the two letters
  EXPECT_EQ(b.position, 6);
  // A non-text value yields no text for the text types.
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(b.WriteTyped(BUFFER_STRING, Real(5)), -1);
  EXPECT_EQ(b.WriteTyped(BUFFER_TEXT, Real(5)), -1);
  EXPECT_EQ(b.WriteTyped(0, Real(5)), -1);
  EXPECT_EQ(b.WriteTyped(14, Real(5)), -1);
}

// buffer_text in each kind: no terminator is stored, a read takes the bytes up to the next 0 byte
// or the end, and a text written across a wrap buffer's end is read back only up to that end.
TEST(BufferTyped, TextTypeInEveryKind) {
  struct Case {
    const char* label;
    int kind;
    int32_t size;
    int32_t alignment;
    int32_t start;
    int32_t at;             // where the text lands
    int32_t sizeAfter;      // the buffer's size after the write
    const char* readBack;   // a buffer_text read from `at`
    int32_t positionAfter;  // the position after that read
  };
  const Case cases[] = {
      {"fixed, aligned", BUFFER_FIXED, 8, 4, 2, 4, 8, "abc", 8},
      {"grow doubles", BUFFER_GROW, 1, 1, 0, 0, 4, "abc", 4},
      {"wrap across the end", BUFFER_WRAP, 8, 1, 6, 6, 8, "ab", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Buffer_Standard b(c.size, c.kind, c.alignment);
    b.Seek(BUFFER_SEEK_START, c.start);
    ASSERT_EQ(b.WriteTyped(BUFFER_TEXT, Str("abc")), 0);
    EXPECT_EQ(b.size, c.sizeAfter);
    EXPECT_EQ(b.data[(c.at + 2) % b.size], 'c');
    b.Seek(BUFFER_SEEK_START, c.at);
    RValue got;
    ASSERT_EQ(b.ReadTyped(BUFFER_TEXT, got), 0);
    EXPECT_STREQ(RValue_GetCString(got), c.readBack);
    EXPECT_EQ(b.position, c.positionAfter);
  }
}

TEST(BufferTyped, StringReadRunsToTheEndWithoutTerminator) {
  Buffer_Standard b(4, BUFFER_FIXED, 1);
  ASSERT_EQ(b.WriteTyped(BUFFER_TEXT, Str("wxyz")), 0);
  b.Seek(BUFFER_SEEK_START, 1);
  RValue got;
  ASSERT_EQ(b.ReadTyped(BUFFER_TEXT, got), 0);
  EXPECT_STREQ(RValue_GetCString(got), "xyz");
  EXPECT_EQ(b.position, 5);  // past the end: the next read fails
  EXPECT_EQ(b.ReadTyped(BUFFER_U8, got), -1);
}

TEST(BufferTyped, AlignmentOfGrowBuffer) {
  Buffer_Standard b(16, BUFFER_GROW, 4);
  ASSERT_EQ(b.WriteTyped(BUFFER_U8, Real(7)), 0);
  ASSERT_EQ(b.WriteTyped(BUFFER_U32, Real(0x01020304)), 0);
  EXPECT_EQ(Bytes(b, 4, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(b.usedSize, 8);
  EXPECT_EQ(b.position, 8);
  // Growth doubles until the value fits.
  b.Seek(BUFFER_SEEK_START, 30);
  ASSERT_EQ(b.WriteTyped(BUFFER_F64, Real(1)), 0);
  EXPECT_EQ(b.position, 40);
  EXPECT_EQ(b.size, 64);
}

TEST(BufferTyped, WrapPhaseKeepsAlignmentRelativeToTheStream) {
  Buffer_Standard b(6, BUFFER_WRAP, 4);
  const int32_t expectedOffset[] = {0, 4, 2, 0};
  const int32_t expectedPhase[] = {0, 0, 2, 0};
  for (int i = 0; i < 4; ++i) {
    const int32_t before = b.position;
    const int32_t phase = b.alignPhase;
    ASSERT_EQ(b.WriteTyped(BUFFER_U8, Real(10 + i)), 0);
    b.position = before;
    b.alignPhase = phase;
    b.AlignPosition();
    EXPECT_EQ(b.position, expectedOffset[i]) << "value " << i;
    EXPECT_EQ(b.alignPhase, expectedPhase[i]) << "value " << i;
    EXPECT_EQ(b.data[expectedOffset[i]], 10 + i);
    b.position += 1;
  }
}

TEST(BufferTyped, FixedBufferRefusesAndReadsPastTheEndFail) {
  Buffer_Standard b(3, BUFFER_FIXED, 1);
  EXPECT_EQ(b.WriteTyped(BUFFER_U32, Real(0xFFFFFFFF)), -2);
  EXPECT_EQ(Bytes(b, 0, 3), std::string(3, '\0'));
  EXPECT_EQ(b.usedSize, 0);

  b.Seek(BUFFER_SEEK_START, 2);
  RValue got = Str("old");
  EXPECT_EQ(b.ReadTyped(BUFFER_U16, got), -1);
  EXPECT_EQ(got.Kind(), VALUE_REAL);
  EXPECT_EQ(got.real, -3);
  b.Seek(BUFFER_SEEK_START, 3);
  EXPECT_EQ(b.ReadTyped(BUFFER_U8, got), -1);
  EXPECT_EQ(got.real, -3);
  EXPECT_EQ(b.ReadTyped(BUFFER_STRING, got), -1);
  EXPECT_EQ(b.WriteTyped(BUFFER_U8, Real(1)), -2);
  // A bad type inside the buffer leaves the real 0.
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_EQ(b.ReadTyped(99, got), -1);
  EXPECT_EQ(got.real, 0);
}

TEST(BufferTyped, WriteBytesGrowsOrRefuses) {
  Buffer_Standard grow(4, BUFFER_GROW, 1);
  EXPECT_EQ(grow.WriteBytes(BUFFER_U8, "abcdef", 6), 0);
  EXPECT_EQ(grow.size, 8);
  EXPECT_EQ(grow.position, 6);
  EXPECT_EQ(grow.WriteBytes(BUFFER_S8, "a", 1), -4);
  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  EXPECT_EQ(fixed.WriteBytes(BUFFER_U8, "abcdef", 6), -2);
  EXPECT_EQ(fixed.usedSize, 0);
  EXPECT_EQ(fixed.WriteBytes(BUFFER_U8, "abcdef", -1), -2);
}

TEST(BufferFast, OnlyBytesAndRealResults) {
  Buffer_Fast b(2, 1);
  EXPECT_EQ(b.WriteTyped(BUFFER_U16, Real(1)), -4);
  EXPECT_EQ(b.WriteTyped(BUFFER_U8, Real(258)), 0);
  EXPECT_EQ(b.WriteTyped(BUFFER_U8, Real(9)), 0);
  EXPECT_EQ(b.WriteTyped(BUFFER_U8, Real(9)), -2);
  EXPECT_EQ(b.usedSize, 2);
  b.Seek(BUFFER_SEEK_START, 0);
  RValue got;
  ASSERT_EQ(b.ReadTyped(BUFFER_U8, got), 0);
  EXPECT_EQ(got.Kind(), VALUE_REAL);
  EXPECT_EQ(got.real, 2);
  EXPECT_EQ(b.ReadTyped(BUFFER_S8, got), -4);
  b.Poke(1, BUFFER_U8, Real(77));
  b.Poke(2, BUFFER_U8, Real(77));
  b.Peek(1, BUFFER_U8, got);
  EXPECT_EQ(got.real, 77);
  b.Peek(2, BUFFER_U8, got);
  EXPECT_EQ(got.real, 0);
}

// ---------------------------------------------------------------------------
// binary16
// ---------------------------------------------------------------------------

TEST(BufferHalf, EncodingTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    double value;
    uint16_t half;
  } cases[] = {
      {1.0, 0x3c00},
      {1.00048828125, 0x3c01},  // 1 + 2^-11: the tie rounds away from zero
      {-1.00048828125, 0xbc01},
      {1.000244140625, 0x3c00},  // 1 + 2^-12: below the tie
      {0.1, 0x2e66},
      {65504, 0x7bff},
      {65519, 0x7bff},
      {65520, 0x7c00},
      {100000, 0x7c00},
      {-100000, 0xfc00},
      {1e300, 0x7c00},  // beyond binary32 too
      {inf, 0x7c00},
      {-inf, 0xfc00},
      {nan, 0x7e00},
      {-nan, 0xfe00},
      {0.0, 0x0000},
      {-0.0, 0x8000},
      {std::ldexp(1.0, -14), 0x0400},     // smallest normal
      {std::ldexp(1.0, -15), 0x0200},     // subnormal
      {std::ldexp(1023.0, -24), 0x03ff},  // largest subnormal
      {std::ldexp(1.0, -24), 0x0001},     // smallest subnormal
      {std::ldexp(1.9, -24), 0x0001},     // subnormals truncate
      {std::ldexp(0.99, -24), 0x0000},
      {-std::ldexp(3.0, -24), 0x8003},
      {1e-14, 0x0000},
      {std::ldexp(4095.0, -11), 0x4000},  // 1.99951171875 ties up, carrying into the exponent
  };
  Buffer_Standard b(2, BUFFER_FIXED, 1);
  for (const Case& c : cases) {
    b.Poke(0, BUFFER_F16, Real(c.value));
    uint16_t stored;
    std::memcpy(&stored, b.data, 2);
    EXPECT_EQ(stored, c.half) << "value " << c.value;
    EXPECT_EQ(Half_FromFloat(Buffer_NarrowToFloat(c.value)), c.half) << "value " << c.value;
  }
}

TEST(BufferHalf, DecodingIsExactForEveryPattern) {
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    const float f = Half_ToFloat(uint16_t(h));
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    if (exponent == 0x1F && mantissa != 0) {
      ASSERT_TRUE(std::isnan(f)) << h;
      ASSERT_EQ(Half_FromFloat(f), (h & 0x8000) | 0x7e00) << h;
      continue;
    }
    double expected = exponent == 0x1F ? HUGE_VAL
                      : exponent == 0  ? std::ldexp(double(mantissa), -24)
                                       : std::ldexp(1.0 + mantissa / 1024.0, int(exponent) - 15);
    if (h & 0x8000) expected = -expected;
    ASSERT_EQ(double(f), expected) << h;
    ASSERT_EQ(Half_FromFloat(f), h) << h;  // every binary16 value survives the round trip
  }
  Buffer_Standard b(2, BUFFER_FIXED, 1);
  b.data[0] = 0x00;
  b.data[1] = 0x7c;
  RValue got;
  b.Peek(0, BUFFER_F16, got);
  EXPECT_EQ(got.real, HUGE_VAL);
}

// ---------------------------------------------------------------------------
// Seek, resize, fill, raw copies
// ---------------------------------------------------------------------------

TEST(BufferPosition, SeekRules) {
  Buffer_Standard wrap(10, BUFFER_WRAP, 1);
  EXPECT_EQ(wrap.Seek(BUFFER_SEEK_RELATIVE, -1), 9);
  EXPECT_EQ(wrap.Seek(BUFFER_SEEK_RELATIVE, 25), 4);
  Buffer_Standard fixed(10, BUFFER_FIXED, 1);
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_RELATIVE, -1), 0);
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_RELATIVE, 25), 25);  // no upper limit
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_RELATIVE, INT32_MAX), INT32_MAX);
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_END, 3), 7);
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_END, 30), 0);
  EXPECT_EQ(fixed.Seek(BUFFER_SEEK_START, -5), 0);
  EXPECT_EQ(fixed.Seek(7, 5), 0);
}

TEST(BufferPosition, ResizeKeepsContentsAndResetsAPositionBeyond) {
  Buffer_Standard b(8, BUFFER_FIXED, 4);
  b.WriteBytes(BUFFER_U8, "abcdefgh", 8);
  b.Resize(4);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.usedSize, 4);
  EXPECT_EQ(Bytes(b, 0, 4), "abcd");
  b.Resize(12);
  EXPECT_EQ(Bytes(b, 0, 12), std::string("abcd") + std::string(8, '\0'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
  b.Resize(-1);  // refused
  EXPECT_EQ(b.size, 12);
}

TEST(BufferFill, ValuesOnlyAtAlignedOffsets) {
  Buffer_Standard b(8, BUFFER_FIXED, 4);
  std::memset(b.data, 0xEE, 8);
  b.Fill(1, 5, BUFFER_U8, Real(0x55));
  EXPECT_EQ(Bytes(b, 0, 8), std::string("\xEE\x00\x00\x00\x55\x00\xEE\xEE", 8));
  EXPECT_EQ(b.usedSize, 6);
  // Alignment 1 packs values; a tail too short for a whole value is left alone.
  Buffer_Standard packed(7, BUFFER_FIXED, 1);
  std::memset(packed.data, 0xEE, 7);
  packed.Fill(0, -1, BUFFER_U16, Real(0x0102));
  EXPECT_EQ(Bytes(packed, 0, 7), std::string("\x02\x01\x02\x01\x02\x01\xEE", 7));
  // A wrap buffer's fill starts at the offset modulo its size and runs across the end.
  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  wrap.Fill(-1, 4, BUFFER_STRING, Str("a"));
  EXPECT_EQ(Bytes(wrap, 0, 4), std::string("\0a\0a", 4));
}

TEST(BufferCopy, CopyMemoryClipsGrowsAndWraps) {
  const char src[] = "0123456789";
  Buffer_Standard fixed(6, BUFFER_FIXED, 1);
  EXPECT_EQ(IBuffer_CopyMemory(&fixed, src, 10, 2, -1, 3, false, false, false), 6);
  EXPECT_EQ(Bytes(fixed, 0, 6), std::string("\0\0\0"
                                            "234",
                                            6));
  EXPECT_EQ(fixed.usedSize, 6);
  EXPECT_EQ(IBuffer_CopyMemory(&fixed, src, 10, 0, 1, 6, false, false, false), -1);

  Buffer_Standard grow(2, BUFFER_GROW, 1);
  EXPECT_EQ(grow.CopyFromMemory(src, 10, 8, 5, 4), 6);  // source clipped to 2 bytes
  EXPECT_EQ(grow.size, 6);
  EXPECT_EQ(Bytes(grow, 4, 2), "89");

  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  EXPECT_EQ(IBuffer_CopyMemory(&wrap, src, 10, 0, 6, -1, false, true, false), 1);
  EXPECT_EQ(Bytes(wrap, 0, 4), "5234");
  // Source wrapping continues at its start.
  Buffer_Standard dest(6, BUFFER_FIXED, 1);
  EXPECT_EQ(IBuffer_CopyMemory(&dest, src, 10, -2, 5, 0, false, false, true), 5);
  EXPECT_EQ(Bytes(dest, 0, 5), "89012");

  char plain[4] = {};
  EXPECT_EQ(IBuffer_CopyToMemory(plain, 4, src, 10, 1, 9, 1, false, false), 4);
  EXPECT_EQ(std::string(plain, 4), std::string("\0"
                                               "123",
                                               4));
  EXPECT_EQ(IBuffer_CopyToMemory(plain, 4, src, 10, 0, 1, 4, false, false), -1);
}

TEST(BufferCopy, CopyToItselfAcrossAGrowth) {
  Buffer_Standard b(4, BUFFER_GROW, 1);
  b.WriteBytes(BUFFER_U8, "wxyz", 4);
  b.CopyTo(0, 4, &b, 6);  // the source block is freed by the growth
  EXPECT_EQ(b.size, 10);
  EXPECT_EQ(Bytes(b, 0, 10), std::string("wxyz\0\0wxyz", 10));
}

TEST(BufferCopy, RawWriteAndReadPerKind) {
  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  EXPECT_EQ(fixed.Write("abcdef", 1, 6), 4);
  EXPECT_EQ(fixed.Write("abcdef", 1, 6), 0);
  fixed.Seek(BUFFER_SEEK_START, 2);
  char out[8] = {};
  EXPECT_EQ(fixed.Read(out, 2, 3), 2);
  EXPECT_EQ(std::string(out, 2), "cd");

  Buffer_Standard grow(0, BUFFER_GROW, 1);
  EXPECT_EQ(grow.Write("abc", 1, 3), 3);
  EXPECT_EQ(grow.size, 3);  // raw writes grow exactly

  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  wrap.Seek(BUFFER_SEEK_START, 3);
  EXPECT_EQ(wrap.Write("abcdef", 1, 6), 6);
  EXPECT_EQ(Bytes(wrap, 0, 4), "fcde");
  EXPECT_EQ(wrap.position, 1);
  EXPECT_EQ(wrap.Read(out, 1, 5), 5);
  EXPECT_EQ(std::string(out, 5), "cdefc");
}

// ---------------------------------------------------------------------------
// Outside counts and offsets
// ---------------------------------------------------------------------------

// Buffers over exactly-sized heap blocks: the sanitizer build traps any access outside.
class BufferBounds : public ::testing::TestWithParam<int> {};

TEST_P(BufferBounds, BadOffsetsAndSizesStayInside) {
  const int kind = GetParam();
  constexpr int32_t kSize = 8;
  auto memory = std::make_unique<uint8_t[]>(kSize);
  auto otherMemory = std::make_unique<uint8_t[]>(kSize);
  std::memset(memory.get(), 0, kSize);
  Buffer_Standard b;
  b.InitWrapped(memory.get(), kSize, kind, 1, false);
  Buffer_Standard other;
  other.InitWrapped(otherMemory.get(), kSize, kind, 1, false);
  const int32_t offsets[] = {INT32_MIN, -100, -9, -8, -1, 0, 1, 7, 8, 9, 1000, INT32_MAX};
  const int32_t sizes[] = {INT32_MIN, -1, 0, 1, 7, 8, 9, 1000};
  const RValue text = Str("a longer text than the buffer");
  RValue out;
  for (int32_t o : offsets) {
    for (int type = -1; type <= 14; ++type) {
      b.Peek(o, type, out);
      b.Poke(o, type, type == BUFFER_STRING || type == BUFFER_TEXT ? text : Real(0));
    }
    for (int32_t s : sizes) {
      b.Fill(o, s, BUFFER_F64, Real(0));
      b.Fill(o, s, BUFFER_STRING, text);
      b.CopyTo(o, s, &other, o);
      other.CopyTo(s, o, &b, s);
      b.Base64Decode("QUJDREVGR0hJSktMTU5PUA==", o, s);
      b.CRC32(out, o, s);
      b.MD5(out, o, s);
      b.SHA1(out, o, s);
      b.Base64Encode(out, o, s);
      int32_t length = 0;
      MemoryManager_Free(b.Compress(o, s, &length));
      char raw[2000];
      IBuffer_CopyToMemory(raw, int32_t(sizeof raw), b.data, kSize, o, s, 0, false,
                           kind == BUFFER_WRAP);
      IBuffer_CopyToMemory(b.data, kSize, raw, int32_t(sizeof raw), 0, s, o, kind == BUFFER_WRAP,
                           false);
    }
    b.Seek(BUFFER_SEEK_START, o);
    char raw[32];
    b.Write(raw, 1, 20);
    b.Seek(BUFFER_SEEK_START, o);
    b.Read(raw, 1, 20);
    b.Seek(BUFFER_SEEK_START, o);
    EXPECT_LE(b.WriteTyped(BUFFER_F64, Real(1)), 0);
    b.Seek(BUFFER_SEEK_START, o);
    b.ReadTyped(BUFFER_F64, out);
    b.Seek(BUFFER_SEEK_RELATIVE, o);
    b.ReadTyped(BUFFER_STRING, out);
  }
  EXPECT_EQ(b.size, kSize);
  EXPECT_LE(b.usedSize, kSize);
  EXPECT_EQ(b.data, memory.get());
}

TEST(BufferBoundsEmpty, ABufferWithoutABlockAnswersEveryOperation) {
  Buffer_Standard b;  // an empty grow buffer: no block at all
  RValue out = Real(9);
  b.Peek(0, BUFFER_STRING, out);
  EXPECT_STREQ(RValue_GetCString(out), "");
  b.Peek(0, BUFFER_U8, out);
  EXPECT_STREQ(RValue_GetCString(out), "");  // out of range: left as it was
  EXPECT_EQ(b.ReadTyped(BUFFER_U8, out), -1);
  b.Fill(0, -1, BUFFER_U8, Real(1));
  b.MD5(out, 0, -1);
  EXPECT_STREQ(RValue_GetCString(out), "d41d8cd98f00b204e9800998ecf8427e");
  b.CRC32(out, 0, -1);
  EXPECT_EQ(out.real, 4294967295.0);
  int32_t length = 3;
  EXPECT_EQ(b.Compress(0, -1, &length), nullptr);
  EXPECT_EQ(b.Decompress(&length), nullptr);
  EXPECT_EQ(length, 0);
  char raw[4];
  EXPECT_EQ(b.Read(raw, 1, 4), 0);
  EXPECT_EQ(b.size, 0);
}

// The allocator hands out null once it has reported a failure that errors let through: every
// buffer operation that allocates must then leave a consistent buffer, never write through null.
TEST(BufferBoundsEmpty, FailedAllocationsLeaveAUsableBuffer) {
  struct Disarm {
    ~Disarm() { MemoryManager_InjectFailure(MemoryFailure::kNone, 0); }
  } disarm;
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 0);
  Buffer_Standard none(64, BUFFER_FIXED, 1);
  EXPECT_EQ(none.size, 0);
  EXPECT_EQ(none.WriteTyped(BUFFER_U8, Real(1)), -2);

  Buffer_Standard grow(4, BUFFER_GROW, 1);
  ASSERT_EQ(grow.WriteBytes(BUFFER_U8, "abcd", 4), 0);
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 0);
  EXPECT_EQ(grow.WriteTyped(BUFFER_F64, Real(1)), -2);  // the growth failed
  EXPECT_EQ(grow.size, 4);
  EXPECT_EQ(Bytes(grow, 0, 4), "abcd");

  RValue out;
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 0);
  grow.Base64Encode(out, 0, -1);  // the range copy failed: the empty range
  EXPECT_STREQ(RValue_GetCString(out), "");

  grow.Seek(BUFFER_SEEK_START, 0);
  // The string read takes one block (a holder with the 4-byte text inside); the second request
  // is the copy.
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 1);
  EXPECT_EQ(grow.ReadString(), nullptr);

  const std::string packed = [] {
    const std::string zeros(100000, '\0');
    std::string p(compressBound(uLong(zeros.size())), '\0');
    uLongf n = uLongf(p.size());
    compress(reinterpret_cast<Bytef*>(p.data()), &n, reinterpret_cast<const Bytef*>(zeros.data()),
             uLong(zeros.size()));
    p.resize(n);
    return p;
  }();
  Buffer_Standard stream(int32_t(packed.size()), BUFFER_FIXED, 1);
  stream.WriteBytes(BUFFER_U8, packed.data(), int32_t(packed.size()));
  for (uint32_t skip : {0u, 1u}) {  // the first output block, then its growth
    MemoryManager_InjectFailure(MemoryFailure::kAllocation, skip);
    int32_t length = 7;
    EXPECT_EQ(stream.Decompress(&length), nullptr) << skip;
    EXPECT_EQ(length, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BufferBounds,
                         ::testing::Values(BUFFER_FIXED, BUFFER_WRAP, BUFFER_VBUFFER));

// ---------------------------------------------------------------------------
// CRC-32 and zlib
// ---------------------------------------------------------------------------

TEST(BufferCrc, RegisterWithoutFinalInversion) {
  Buffer_Standard b(3, BUFFER_FIXED, 1);
  b.WriteBytes(BUFFER_U8, "abc", 3);
  RValue out;
  b.CRC32(out, 0, 3);
  EXPECT_EQ(out.real, 3403398717.0);
  // A wrap range that crosses the end equals the CRC of the unrolled bytes.
  Buffer_Standard wrap(5, BUFFER_WRAP, 1);
  wrap.WriteBytes(BUFFER_U8, "vwxyz", 5);
  wrap.CRC32(out, 3, 9);
  EXPECT_EQ(out.real, double(Crc32_Update("yzvwxyzvw", 9)));
}

class BufferZlib : public ::testing::Test {
 protected:
  void TearDown() override { Buffer_SetDecompressLimit(256 * 1024 * 1024); }

  // Decompresses `bytes` through a buffer holding them.
  static std::string Inflate(const std::string& bytes, bool* ok) {
    Buffer_Standard b(int32_t(bytes.size()), BUFFER_GROW, 1);
    b.WriteBytes(BUFFER_U8, bytes.data(), int32_t(bytes.size()));
    int32_t length = -1;
    uint8_t* block = b.Decompress(&length);
    *ok = block != nullptr;
    std::string out(reinterpret_cast<char*>(block), block ? size_t(length) : 0);
    MemoryManager_Free(block);
    return out;
  }
};

TEST_F(BufferZlib, RoundTripsAndMatchesZlib) {
  std::mt19937 rng(7);
  std::string noise(50000, '\0');
  for (char& c : noise)
    c = char(rng());
  const std::string repetitive = std::string(100000, 'x') + "tail";
  for (const std::string& input : {std::string("a"), noise, repetitive}) {
    Buffer_Standard b(int32_t(input.size()), BUFFER_FIXED, 1);
    b.WriteBytes(BUFFER_U8, input.data(), int32_t(input.size()));
    int32_t packedLength = 0;
    uint8_t* packed = b.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    // zlib itself reads the stream back.
    std::string check(input.size(), '\0');
    uLongf checkLength = uLongf(check.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &checkLength, packed,
                         uLong(packedLength)),
              Z_OK);
    EXPECT_EQ(check, input);
    bool ok = false;
    EXPECT_EQ(Inflate(std::string(reinterpret_cast<char*>(packed), size_t(packedLength)), &ok),
              input);
    EXPECT_TRUE(ok);
    MemoryManager_Free(packed);
  }
  // Only the used part is compressed; an empty used part gives nothing.
  Buffer_Standard empty(16, BUFFER_FIXED, 1);
  int32_t length = 5;
  EXPECT_EQ(empty.Compress(0, -1, &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST_F(BufferZlib, GarbageAndTruncatedStreamsFailWithTheLogLine) {
  DebugCapture capture;
  bool ok = true;
  Inflate("this is not a zlib stream", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(capture.Text(), "inflate failed with error:-3 incorrect header check\n");

  std::string packed(compressBound(1000), '\0');
  uLongf packedLength = uLongf(packed.size());
  const std::string input(1000, 'q');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                     reinterpret_cast<const Bytef*>(input.data()), uLong(input.size())),
            Z_OK);
  Inflate(packed.substr(0, packedLength / 2), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(BufferZlib, OutputIsBounded) {
  const std::string zeros(4 * 1024 * 1024, '\0');
  std::string packed(compressBound(uLong(zeros.size())), '\0');
  uLongf packedLength = uLongf(packed.size());
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                     reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size())),
            Z_OK);
  packed.resize(packedLength);
  bool ok = false;
  EXPECT_EQ(Inflate(packed, &ok).size(), zeros.size());
  EXPECT_TRUE(ok);
  Buffer_SetDecompressLimit(1024 * 1024);
  DebugCapture capture;
  Inflate(packed, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(capture.Text().find("inflate failed with error:"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

TEST(BufferFiles, SaveWritesTheUsedRangeAndLoadCopiesIn) {
  test::TempDir dir;
  Buffer_Standard b(32, BUFFER_FIXED, 1);
  b.WriteBytes(BUFFER_U8, "hello world", 11);
  ASSERT_TRUE(b.Save(dir.file("a.bin").c_str(), 6, -1));
  EXPECT_EQ(test::ReadFile(dir.file("a.bin")), "world");

  Buffer_Standard grow;
  ASSERT_TRUE(grow.Load(dir.file("a.bin").c_str(), 1, 3, 2));
  EXPECT_EQ(grow.size, 5);
  EXPECT_EQ(Bytes(grow, 0, 5), std::string("\0\0orl", 5));
  EXPECT_FALSE(grow.Load(dir.file("missing.bin").c_str(), 0, -1, 0));
  EXPECT_FALSE(grow.Load("http://example.com/a.bin", 0, -1, 0));
  EXPECT_FALSE(grow.Load(dir.str().c_str(), 0, -1, 0));  // a folder is not a file
  EXPECT_FALSE(b.Save(dir.file("no/such/folder/a.bin").c_str(), 0, -1));
}

TEST(BufferSurface, AMissingSurfaceTransfersNothing) {
  DebugCapture capture;
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  b.GetSurface(3);
  b.SetSurface(4, 0);
  EXPECT_EQ(capture.Text(), "");  // the built-ins raise "surface does not exist %d"
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.usedSize, 0);
}

TEST(BufferStrings, WriteStringAndReadString) {
  Buffer_Standard b(0, BUFFER_GROW, 1);
  EXPECT_EQ(b.WriteString("name"), 0);
  EXPECT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(b.usedSize, 6);
  b.Seek(BUFFER_SEEK_START, 0);
  char* first = b.ReadString();
  char* second = b.ReadString();
  EXPECT_STREQ(first, "name");
  EXPECT_STREQ(second, "");
  b.Seek(BUFFER_SEEK_END, 0);
  EXPECT_EQ(b.ReadString(), nullptr);
  MemoryManager_Free(first);
  MemoryManager_Free(second);
}

}  // namespace

}  // namespace buffer_test
