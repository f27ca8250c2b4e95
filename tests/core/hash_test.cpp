// CRC-32, MurmurHash3, text helpers and the process-wide random generator.
#include "core/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"

namespace {

// ---------------------------------------------------------------------------
// CRC-32
// ---------------------------------------------------------------------------

// The usual CRC-32, one bit at a time: an independent reference for the table form.
uint32_t StandardCrc32(const std::string& bytes) {
  uint32_t r = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    r ^= b;
    for (int k = 0; k < 8; ++k)
      r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  }
  return ~r;
}

TEST(Crc32, IsTheComplementOfStandardCrc) {
  Crc32_InitTable();
  struct Case {
    std::string bytes;
    uint32_t standard;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StandardCrc32(c.bytes), c.standard);
    EXPECT_EQ(Crc32_Update(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), ~c.standard)
        << c.bytes;
  }
  EXPECT_EQ(Crc32_Update("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(Crc32_Update(nullptr, 0), 0xFFFFFFFFu);
  // Every byte value, so every table entry is used.
  std::string all;
  for (int i = 0; i < 256 * 3; ++i)
    all.push_back(static_cast<char>((i * 151 + 7) & 0xFF));
  EXPECT_EQ(Crc32_Update(all.data(), static_cast<int64_t>(all.size())), ~StandardCrc32(all));
}

TEST(Crc32, EveryLengthAndAlignmentMatchesTheReference) {
  // Lengths around the 4- and 8-byte steps and their tails, from every start offset in a word.
  std::string pool;
  for (int i = 0; i < 64; ++i)
    pool.push_back(static_cast<char>((i * 73 + 29) & 0xFF));
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 40; ++length) {
      const std::string bytes = pool.substr(offset, length);
      EXPECT_EQ(Crc32_Update(pool.data() + offset, static_cast<int64_t>(length)),
                ~StandardCrc32(bytes))
          << "offset " << offset << " length " << length;
    }
  }
}

TEST(Crc32, ContinuingOverPiecesGivesTheWhole) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const auto whole = Crc32_Update(text.data(), static_cast<int64_t>(text.size()));
  for (size_t cut : {size_t(0), size_t(1), size_t(17), text.size()}) {
    uint32_t crc = Crc32_Update(text.data(), static_cast<int64_t>(cut));
    crc = Crc32_Continue(crc, text.data() + cut, static_cast<int64_t>(text.size() - cut));
    EXPECT_EQ(crc, whole) << cut;
  }
  EXPECT_EQ(Crc32_Continue(0x12345678u, "abc", 0), 0x12345678u);
}

TEST(Crc32, NonPositiveLengthReadsNothing) {
  EXPECT_EQ(Crc32_Update("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Update("abc", -5), 0xFFFFFFFFu);
}

TEST(Crc32, StringFormStopsAtTerminator) {
  EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
  const char embedded[] = "ab\0cd";
  EXPECT_EQ(Crc32_String(embedded), Crc32_Update("ab", 2));
  Crc32_InitTable();  // a second start-up call changes nothing
  EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
}

// ---------------------------------------------------------------------------
// MurmurHash3
// ---------------------------------------------------------------------------

TEST(Murmur3, PublishedVectors) {
  struct Case {
    std::string bytes;
    uint32_t seed;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7u},
      {"", 0xFFFFFFFFu, 0x81F16F39u},
      {std::string(4, '\0'), 0, 0x2362F9DEu},
      {"abc", 0, 0xB3DD93FAu},
      {"a", 0x9747B28Cu, 0x7FA09EA6u},
      {"aa", 0x9747B28Cu, 0x5D211726u},
      {"aaa", 0x9747B28Cu, 0x283E0130u},
      {"aaaa", 0x9747B28Cu, 0x5A97808Au},
      {"ab", 0x9747B28Cu, 0x74875592u},
      {"abc", 0x9747B28Cu, 0xC84A62DDu},
      {"abcd", 0x9747B28Cu, 0xF0478627u},
      {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hash_Murmur3(c.bytes.data(), c.bytes.size(), c.seed), c.hash)
        << '"' << c.bytes << "\" seed " << c.seed;
  }
}

TEST(Murmur3, StringFormUsesSeedZero) {
  EXPECT_EQ(Hash_Murmur3String(""), 0u);
  EXPECT_EQ(Hash_Murmur3String("abc"), 0xB3DD93FAu);
  // Tail bytes are unsigned: a high byte must not sign-extend into the key.
  const char high[] = "\xE9\xFF";
  EXPECT_EQ(Hash_Murmur3String(high), Hash_Murmur3(high, 2, 0));
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

TEST(TextEqual, ComparesBytes) {
  std::string a = "width";
  std::string b = "width";
  EXPECT_TRUE(Text_Equal(a.c_str(), b.c_str()));
  EXPECT_FALSE(Text_Equal("width", "widt"));
  EXPECT_FALSE(Text_Equal("widt", "width"));
  EXPECT_TRUE(Text_Equal("", ""));
  EXPECT_TRUE(Text_Equal(nullptr, nullptr));
  EXPECT_FALSE(Text_Equal(nullptr, ""));
  EXPECT_FALSE(Text_Equal("", nullptr));
}

TEST(TextTrim, RemovesBlanksAndHighBytesAtBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  x y \t", "x y"},
      {"    ", ""},
      {"", ""},
      {"\xC3\xA9name\xC3\xA9", "name"},
      {"a\xC3\xA9z", "a\xC3\xA9z"},  // inner bytes stay
      {"\x01\x7F\x01", "\x7F"},      // DEL is above 32
      {"x", "x"},
  };
  TextTrimHolder holder;
  for (const Case& c : cases) {
    const char* got = Text_Trim(&holder, c.in);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.out) << '"' << c.in << '"';
    EXPECT_EQ(got, holder.text);
  }
  // Read-only input is fine: the copy is made without touching it.
  static const char kConst[] = " const ";
  EXPECT_STREQ(Text_Trim(&holder, kConst), "const");
  EXPECT_STREQ(kConst, " const ");
  EXPECT_STREQ(Text_Trim(&holder, nullptr), "");
  // Each trim freed the previous text (the leak checker would report otherwise).
  Text_TrimRelease(&holder);
  EXPECT_EQ(holder.text, nullptr);
}

TEST(TextNarrow, KeepsLowByteOfEachUnit) {
  const char16_t wide[] = {u'/', u'h', 0x00E9, 0x0141, u'.', u'x', 0};
  char* narrow = Text_NarrowFromWide(wide);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(std::string(narrow), std::string("/h\xE9\x41.x"));
  MemoryManager_Free(narrow);
  char* empty = Text_NarrowFromWide(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  MemoryManager_Free(empty);
  EXPECT_EQ(Text_NarrowFromWide(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Random generator
// ---------------------------------------------------------------------------

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { Random_Init(); }
  void TearDown() override { Random_Reset(); }
};

TEST_F(RandomTest, SeedZeroStateAndFirstWords) {
  const uint32_t expected[kRandomStateWords] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                                9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
  Random_Seed(12345);
  Random_Seed(0);
  for (int i = 0; i < kRandomStateWords; ++i)
    EXPECT_EQ(Random_StateWord(i), expected[i]) << i;
  EXPECT_EQ(Random_StateIndex(), 0);
  EXPECT_EQ(Random_GetSeed(), 0u);
  EXPECT_EQ(Random_NextWell512(), 0xCF0C5FECu);
  EXPECT_EQ(Random_NextWell512(), 0xE6E40FCEu);
  EXPECT_EQ(Random_NextWell512(), 0x4D8D590Eu);
}

TEST_F(RandomTest, InitGivesTheProcessStartSequence) {
  for (int i = 0; i < 100; ++i)
    Random_NextWell512();
  Random_Seed(77);
  Random_Init();
  EXPECT_EQ(Random_GetSeed(), 0u);
  EXPECT_EQ(Random_NextWell512(), 0xCF0C5FECu);
}

TEST_F(RandomTest, SameSeedSameSequence) {
  Random_Seed(0xDEADBEEFu);
  EXPECT_EQ(Random_GetSeed(), 0xDEADBEEFu);
  std::vector<uint32_t> first;
  for (int i = 0; i < 1000; ++i)
    first.push_back(Random_NextWell512());
  Random_Seed(0xDEADBEEFu);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(Random_NextWell512(), first[i]) << i;
  // The index walks backwards through all sixteen words.
  EXPECT_EQ(Random_StateIndex(), (16 - 1000 % 16) % 16);
}

TEST_F(RandomTest, IRandomUsesMagnitudeOfN) {
  struct Case {
    int32_t n;
    uint32_t modulus;
  };
  const Case cases[] = {
      {6, 6u}, {-6, 6u}, {1, 1u}, {INT32_MIN, 0x80000000u}, {INT32_MAX, 0x7FFFFFFFu}};
  for (const Case& c : cases) {
    Random_Seed(5);
    std::vector<uint32_t> words;
    for (int i = 0; i < 200; ++i)
      words.push_back(Random_NextWell512());
    Random_Seed(5);
    for (int i = 0; i < 200; ++i) {
      const uint32_t r = Random_IRandom(c.n);
      ASSERT_LT(r, c.modulus) << c.n;
      ASSERT_EQ(r, words[i] % c.modulus) << c.n;
    }
  }
}

TEST_F(RandomTest, IRandomOfZeroDrawsNothing) {
  Random_Seed(9);
  const uint32_t first = Random_NextWell512();
  Random_Seed(9);
  EXPECT_EQ(Random_IRandom(0), 0u);
  EXPECT_EQ(Random_NextWell512(), first);
}

TEST_F(RandomTest, RealScalesWordAndStaysBelowX) {
  Random_Seed(3);
  const uint32_t w = Random_NextWell512();
  Random_Seed(3);
  EXPECT_EQ(Random_Real(10.0), static_cast<double>(w) / 4294967296.0 * 10.0);
  for (int i = 0; i < 100000; ++i) {
    const double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

}  // namespace
