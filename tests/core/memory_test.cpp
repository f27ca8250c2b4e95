// Tests of the memory manager: routing, realloc, aligned blocks, validity, totals and failures.
#include "core/memory.h"

#include <gtest/gtest.h>

#include <new>

#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/temp_dir.h"

namespace {

// Installs a failure handler for one test and restores the previous one.
class FailureHandlerScope {
 public:
  explicit FailureHandlerScope(MemoryManager_FailureHandler h)
      : previous_(MemoryManager_SetFailureHandler(h)) {}
  ~FailureHandlerScope() {
    MemoryManager_SetFailureHandler(previous_);
    MemoryManager_InjectFailure(MemoryFailure::kNone, 0);
  }

 private:
  MemoryManager_FailureHandler previous_;
};

// What the recording handler saw.
std::vector<std::string> g_messages;
void RecordFailure(const char* message, int flag) {
  g_messages.push_back(std::string(message) + "|" + std::to_string(flag));
}
void ThrowFailure(const char* message, int) {
  throw std::runtime_error(message);
}

uint64_t HeaderBytes() {
  return MemoryManager_GetStats().headerBytes;
}

}  // namespace

TEST(MemoryManager, ZeroAndNull) {
  EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager_AllocAligned(0, 16, __FILE__, __LINE__, true), nullptr);
  MemoryManager_Free(nullptr);
  EXPECT_FALSE(MemoryManager_IsValid(nullptr));
}

TEST(MemoryManager, RoutesEachSizeToItsPoolOrAHeaderBlock) {
  struct Case {
    uint64_t size;
    uint64_t capacity;  // element size of the serving pool, or the size for a header block
    bool header;
  };
  const Case cases[] = {{1, 8, false},       {8, 8, false},        {9, 16, false},
                        {17, 32, false},     {100, 128, false},    {512, 512, false},
                        {513, 513, true},    {16383, 16383, true}, {16384, 16384, false},
                        {16385, 16385, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const uint64_t before = HeaderBytes();
    void* p = MemoryManager_Alloc(c.size, __FILE__, __LINE__, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager_UsableSize(p), c.capacity);
    EXPECT_EQ(MemoryManager_IsValid(p), c.header);
    EXPECT_EQ(HeaderBytes() - before, c.header ? c.size : 0);
    // Pool elements are aligned to their size class.
    if (!c.header) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.capacity, 0u);
    }
    const std::vector<char> zeros(c.capacity, 0);
    EXPECT_EQ(memcmp(p, zeros.data(), c.capacity), 0);
    MemoryManager_Free(p);
    EXPECT_EQ(HeaderBytes(), before);
  }
}

TEST(MemoryManager, FreedPoolElementIsHandedOutNext) {
  void* a = MemoryManager_Alloc(24, __FILE__, __LINE__, false);
  MemoryManager_Free(a);
  void* b = MemoryManager_Alloc(20, __FILE__, __LINE__, false);
  EXPECT_EQ(a, b);
  MemoryManager_Free(b);
}

TEST(MemoryManager, ReallocNeverShrinksAndGrowsWithZeros) {
  auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(1000, __FILE__, __LINE__, false));
  for (int i = 0; i < 1000; ++i)
    p[i] = static_cast<unsigned char>(i * 7 + 1);
  EXPECT_EQ(MemoryManager_Realloc(p, 500, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager_Realloc(p, 0, __FILE__, __LINE__), p);
  auto* q = static_cast<unsigned char*>(MemoryManager_Realloc(p, 2000, __FILE__, __LINE__));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
  for (int i = 1000; i < 2000; ++i)
    ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(MemoryManager_UsableSize(q), 2000u);
  MemoryManager_Free(q);

  // A 10-byte request sits in a 16-byte element: 16 stays put, 17 moves to the 32-byte pool.
  auto* s = static_cast<char*>(MemoryManager_Alloc(10, __FILE__, __LINE__, true));
  memcpy(s, "abcdefghi", 10);
  EXPECT_EQ(MemoryManager_Realloc(s, 16, __FILE__, __LINE__), s);
  auto* t = static_cast<char*>(MemoryManager_Realloc(s, 17, __FILE__, __LINE__));
  EXPECT_NE(t, s);
  EXPECT_EQ(MemoryManager_UsableSize(t), 32u);
  EXPECT_STREQ(t, "abcdefghi");
  for (int i = 16; i < 32; ++i)
    EXPECT_EQ(t[i], 0) << i;
  MemoryManager_Free(t);

  // Null allocates, cleared.
  auto* u = static_cast<char*>(MemoryManager_Realloc(nullptr, 40, __FILE__, __LINE__));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u[39], 0);
  MemoryManager_Free(u);
}

// Header blocks grown in the heap (large ones by remapping): the block stays a valid header
// block with its bytes, zeros after them (only from the clearing form), and the header total
// follows the new size; growth into the exact pool size leaves the header road.
TEST(MemoryManager, ReallocOfLargeHeaderBlocksKeepsBytesAndTotals) {
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "cleared" : "uncleared");
    auto grow = clear ? MemoryManager_Realloc : MemoryManager_ReallocUncleared;
    const uint64_t before = HeaderBytes();
    const uint64_t blocks = MemoryManager_GetStats().headerBlocks;
    uint64_t size = 600;
    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    for (uint64_t i = 0; i < size; ++i)
      p[i] = static_cast<unsigned char>(i * 13 + 5);
    for (uint64_t next :
         {uint64_t{16383}, uint64_t{1} << 20, uint64_t{3} << 21, uint64_t{1} << 25}) {
      SCOPED_TRACE(next);
      p = static_cast<unsigned char*>(grow(p, next, __FILE__, __LINE__));
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(MemoryManager_IsValid(p));
      EXPECT_EQ(MemoryManager_UsableSize(p), next);
      EXPECT_EQ(HeaderBytes() - before, next);
      EXPECT_EQ(MemoryManager_GetStats().headerBlocks, blocks + 1);
      for (uint64_t i = 0; i < 600; ++i)
        ASSERT_EQ(p[i], static_cast<unsigned char>(i * 13 + 5)) << i;
      for (uint64_t i = size; clear && i < next; ++i)
        ASSERT_EQ(p[i], 0) << i;
      size = next;
    }
    MemoryManager_Free(p);
    EXPECT_EQ(HeaderBytes(), before);
    EXPECT_EQ(MemoryManager_GetStats().headerBlocks, blocks);

    // 16383 bytes grow into the 16384-byte pool: a pool element, no longer counted.
    auto* q = static_cast<char*>(MemoryManager_Alloc(16383, __FILE__, __LINE__, true));
    strcpy(q, "moved");
    q = static_cast<char*>(grow(q, 16384, __FILE__, __LINE__));
    EXPECT_FALSE(MemoryManager_IsValid(q));
    EXPECT_STREQ(q, "moved");
    EXPECT_EQ(HeaderBytes(), before);
    MemoryManager_Free(q);
  }
}

TEST(MemoryManager, ReallocOfAForeignBlockIsRefused) {
  alignas(16) char notOurs[64] = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(MemoryManager_Realloc(notOurs + 32, 100, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Why are we reallocing a block that we didn't alloc?!\n");
}

TEST(MemoryManager, FailedAllocationGoesThroughTheHandler) {
  FailureHandlerScope scope(RecordFailure);
  g_messages.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(MemoryManager_Alloc(UINT64_MAX, __FILE__, __LINE__, true), nullptr);
  // A size computed with overflow saturates and fails the same way.
  EXPECT_EQ(
      MemoryManager_Alloc(MemoryManager_MulSize(1ull << 40, 1ull << 40), __FILE__, __LINE__, false),
      nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[0],
            "Memory allocation failed: Attempting to allocate 18446744073709551615 bytes\n|1");
  // The usage line comes first.
  EXPECT_EQ(out.rfind("Total memory used = ", 0), 0u) << out;

  // Without a handler the caller just gets null.
  MemoryManager_SetFailureHandler(nullptr);
  EXPECT_EQ(MemoryManager_Alloc(UINT64_MAX, __FILE__, __LINE__, true), nullptr);
  // Aligned requests never call the handler.
  MemoryManager_SetFailureHandler(RecordFailure);
  EXPECT_EQ(MemoryManager_AllocAligned(UINT64_MAX - 10, 64, __FILE__, __LINE__, false), nullptr);
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 0);
  EXPECT_EQ(MemoryManager_AllocAligned(100, 64, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(g_messages.size(), 2u);
}

TEST(MemoryManager, InjectedFailureHitsTheRequestAfterTheSkippedOnes) {
  FailureHandlerScope scope(RecordFailure);
  g_messages.clear();
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 2);
  void* a = MemoryManager_Alloc(8, __FILE__, __LINE__, true);
  void* b = MemoryManager_Alloc(2000, __FILE__, __LINE__, true);
  testing::internal::CaptureStdout();
  void* c = MemoryManager_Alloc(24, __FILE__, __LINE__, true);
  testing::internal::GetCapturedStdout();
  void* d = MemoryManager_Alloc(24, __FILE__, __LINE__, true);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Memory allocation failed: Attempting to allocate 24 bytes\n|1");
  for (void* p : {a, b, d})
    MemoryManager_Free(p);
}

TEST(MemoryManager, ReallocPtrFailureKeepsTheOldBlock) {
  FailureHandlerScope scope(RecordFailure);
  auto* p = static_cast<char*>(MemoryManager_Alloc(1000, __FILE__, __LINE__, true));
  strcpy(p, "kept");
  void* slot = p;
  testing::internal::CaptureStdout();
  MemoryManager_InjectFailure(MemoryFailure::kAllocation, 0);
  EXPECT_EQ(MemoryManager_ReallocPtr(&slot, 5000, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(MemoryManager_ReallocPtr(&slot, UINT64_MAX, __FILE__, __LINE__), nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(slot, p);
  EXPECT_TRUE(MemoryManager_IsValid(slot));
  EXPECT_STREQ(static_cast<char*>(slot), "kept");

  // Success stores the new block.
  EXPECT_NE(MemoryManager_ReallocPtr(&slot, 5000, __FILE__, __LINE__), nullptr);
  EXPECT_NE(slot, p);
  EXPECT_STREQ(static_cast<char*>(slot), "kept");
  MemoryManager_Free(slot);
}

TEST(MemoryManager, AThrowingHandlerLeavesTheBlockAndTheLockUsable) {
  FailureHandlerScope scope(ThrowFailure);
  void* slot = MemoryManager_Alloc(600, __FILE__, __LINE__, true);
  void* old = slot;
  testing::internal::CaptureStdout();
  EXPECT_THROW(MemoryManager_ReallocPtr(&slot, UINT64_MAX, __FILE__, __LINE__), std::runtime_error);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(slot, old);
  // Another thread can still take the allocator's lock.
  void* fromThread = nullptr;
  std::thread([&] { fromThread = MemoryManager_Alloc(700, __FILE__, __LINE__, true); }).join();
  EXPECT_NE(fromThread, nullptr);
  MemoryManager_Free(fromThread);
  MemoryManager_Free(slot);
}

TEST(MemoryManager, AlignedBlocks) {
  struct Case {
    uint64_t size;
    uint64_t alignment;
  };
  // Pool-served (already aligned) and header-served (behind a marker) requests.
  const Case cases[] = {{100, 128}, {8, 8}, {1000, 16}, {1000, 4096}, {3, 64}, {20000, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " @" << c.alignment);
    const uint64_t before = HeaderBytes();
    auto* p = static_cast<unsigned char*>(
        MemoryManager_AllocAligned(c.size, c.alignment, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
    for (uint64_t i = 0; i < c.size; ++i)
      ASSERT_EQ(p[i], 0) << i;
    memset(p, 0xAB, c.size);  // the whole block is writable
    MemoryManager_Free(p);
    EXPECT_EQ(HeaderBytes(), before);
  }
  EXPECT_EQ(MemoryManager_AllocAligned(10, 24, __FILE__, __LINE__, false), nullptr);
}

TEST(MemoryManager, IsValidCases) {
  void* header = MemoryManager_Alloc(513, __FILE__, __LINE__, true);
  void* pool = MemoryManager_Alloc(8, __FILE__, __LINE__, true);
  void* big = MemoryManager_Alloc(16384, __FILE__, __LINE__, true);
  void* aligned = MemoryManager_AllocAligned(2000, 1024, __FILE__, __LINE__, false);
  EXPECT_TRUE(MemoryManager_IsValid(header));
  EXPECT_FALSE(MemoryManager_IsValid(pool));
  EXPECT_FALSE(MemoryManager_IsValid(big));
  EXPECT_TRUE(MemoryManager_IsValid(aligned));
  // A pool element whose bytes happen to hold the header magic is still not a header block.
  auto* a = static_cast<uint32_t*>(MemoryManager_Alloc(64, __FILE__, __LINE__, true));
  a[2] = 0xDEADC0DE;
  a[3] = 0xBAADB00B;
  auto* b = static_cast<uint32_t*>(MemoryManager_Alloc(64, __FILE__, __LINE__, true));
  EXPECT_FALSE(MemoryManager_IsValid(b));
  EXPECT_FALSE(MemoryManager_IsValid(a + 8));
  for (void* p : {header, pool, big, aligned, static_cast<void*>(a), static_cast<void*>(b)}) {
    MemoryManager_Free(p);
  }
}

TEST(MemoryManager, DumpUsagePrintsTheHeaderBlockTotal) {
  auto dump = [] {
    testing::internal::CaptureStdout();
    MemoryManager_DumpUsage();
    const std::string out = testing::internal::GetCapturedStdout();
    std::smatch m;
    const std::regex line("Total memory used = (\\d+)\\(0x([0-9a-f]{8,})\\) bytes\n");
    EXPECT_TRUE(std::regex_match(out, m, line)) << out;
    if (m.size() != 3) return uint64_t{0};
    EXPECT_EQ(std::stoull(m[1].str()), std::stoull(m[2].str(), nullptr, 16));
    return static_cast<uint64_t>(std::stoull(m[1].str()));
  };
  const uint64_t start = dump();
  void* big = MemoryManager_Alloc(1000, __FILE__, __LINE__, false);
  EXPECT_EQ(dump(), start + 1000);
  void* small = MemoryManager_Alloc(100, __FILE__, __LINE__, false);
  EXPECT_EQ(dump(), start + 1000);
  MemoryManager_Free(big);
  MemoryManager_Free(small);
  EXPECT_EQ(dump(), start);
}

TEST(MemoryManager, PoolFreeBytesFollowsPoolUse) {
  void* warm = MemoryManager_Alloc(256, __FILE__, __LINE__, false);  // a page exists
  const uint64_t before = MemoryManager_PoolFreeBytes();
  void* p = MemoryManager_Alloc(200, __FILE__, __LINE__, false);
  EXPECT_EQ(before - MemoryManager_PoolFreeBytes(), 256u);
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_PoolFreeBytes(), before);
  MemoryManager_Free(warm);

  // Far more than a thread keeps: what the thread gives back is counted free and used again,
  // so rounds of the same use add no pages (one page holds 8191 of these).
  std::vector<void*> blocks(3000);
  auto round = [&] {
    for (void*& b : blocks)
      b = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
    for (void* b : blocks)
      MemoryManager_Free(b);
  };
  round();
  const uint64_t settled = MemoryManager_PoolFreeBytes();
  for (int i = 0; i < 10; ++i) {
    for (void*& b : blocks)
      b = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
    ASSERT_EQ(settled - MemoryManager_PoolFreeBytes(), blocks.size() * 64);
    for (void* b : blocks)
      MemoryManager_Free(b);
    ASSERT_EQ(MemoryManager_PoolFreeBytes(), settled);
  }
}

TEST(MemoryManager, PoolPagesKeepComingWhenAChunkIsUsedUp) {
  // Three pages of the 512-byte class (4095 elements each, 2 MiB and a little): no two fit one
  // chunk of pages, so each starts a new one. Every element stays a registered pool element
  // (the free path finds its page without the lock) and writable.
  std::vector<char*> blocks(3 * 4095);
  for (char*& b : blocks) {
    b = static_cast<char*>(MemoryManager_Alloc(512, __FILE__, __LINE__, false));
    ASSERT_NE(b, nullptr);
    b[0] = 1;
    b[511] = 2;
  }
  for (char* b : blocks)
    ASSERT_EQ(MemoryManager_UsableSize(b), 512u);
  for (char* b : blocks)
    MemoryManager_Free(b);
}

TEST(MemoryManagerDeathTest, ExhaustedHeapEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunnerSettings_Reset();
  EXPECT_EXIT(
      {
        MemoryManager_InjectFailure(MemoryFailure::kHeap, 0);
        MemoryManager_Alloc(5000, __FILE__, __LINE__, false);
      },
      testing::ExitedWithCode(255), "Fatal Memory Error: Out of Memory!");
  // Headless shows no message box.
  EXPECT_EXIT(
      {
        g_RunnerSettings.headless = true;
        MemoryManager_InjectFailure(MemoryFailure::kHeap, 0);
        MemoryManager_Alloc(5000, __FILE__, __LINE__, false);
      },
      testing::ExitedWithCode(255), "^$");
  // operator new's failures take the same path once the runner installs its handler (called
  // here directly: a sanitizer's allocator would end a real failure its own way).
  EXPECT_EXIT(
      {
        MemoryManager_InstallNewHandler();
        std::new_handler handler = std::get_new_handler();
        if (handler != nullptr) handler();
      },
      testing::ExitedWithCode(255), "Fatal Memory Error: Out of Memory!");
}

// A pool of the same template that nobody registers: fresh state, own pages.
TEST(CBucket, UnregisteredPoolHandsOutTheHighestElementFirst) {
  CBucket<8, 0x20000, 0> pool;
  pool.Init();
  auto* first = static_cast<char*>(pool.AllocElement(true));
  EXPECT_EQ(pool.InUse(), 1);
  EXPECT_EQ(pool.FreeCount(), static_cast<int32_t>(decltype(pool)::kElementsPerPage) - 1);
  EXPECT_EQ(decltype(pool)::kElementsPerPage, 16383u);
  auto* second = static_cast<char*>(pool.AllocElement(false));
  EXPECT_EQ(second, first - 8);  // descending addresses
  EXPECT_EQ(first[0], 0);
  // The registered manager never returns these elements.
  EXPECT_EQ(MemoryManager_UsableSize(first), 0u);
  EXPECT_TRUE(pool.Free(second));
  EXPECT_EQ(pool.AllocElement(false), second);
  int outside = 0;
  EXPECT_FALSE(pool.Free(&outside));
  EXPECT_EQ(pool.InUse(), 2);
  pool.Validate();
  EXPECT_FALSE(CBucket_IsCorrupt());
  pool.ReleasePages();
  EXPECT_EQ(pool.InUse(), 0);
}

TEST(CBucket, PageCountsOfTheLargePools) {
  EXPECT_EQ((CBucket<16384, 0x40000, 1>::kElementsPerPage), 15u);
  EXPECT_EQ((CBucket<32768, 1048576, 0>::kElementsPerPage), 31u);
  EXPECT_EQ((CBucket<16, 1048576, 0>::kElementsPerPage), 65535u);
  CBucket<32768, 1048576, 0> stacks;
  stacks.Init();
  std::vector<void*> got;
  for (int i = 0; i < 32; ++i)
    got.push_back(stacks.AllocElement(false));  // two pages
  for (void* p : got)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32768, 0u);
  EXPECT_EQ(static_cast<char*>(got[0])[100], 'x');  // a new page is filled with 'x'
  for (void* p : got)
    EXPECT_TRUE(stacks.Free(p));
  EXPECT_EQ(stacks.FreeCount(), 62);
  stacks.ReleasePages();
}

TEST(ByteArray, GrowsByHalfAgainAndKeepsItsBytes) {
  ByteArray a;
  ByteArray_Grow(&a, 100);
  EXPECT_EQ(a.capacity, 150u);
  memcpy(a.data, "disassembly", 12);
  a.length = 12;
  ByteArray_Grow(&a, 10);  // 150 * 3 / 2 beats (12 + 10) * 3 / 2
  EXPECT_EQ(a.capacity, 225u);
  ByteArray_Grow(&a, 1000);  // (12 + 1000) * 3 / 2 is larger
  EXPECT_EQ(a.capacity, 1518u);
  EXPECT_STREQ(reinterpret_cast<char*>(a.data), "disassembly");
  ByteArray_Release(&a);
  EXPECT_EQ(a.data, nullptr);
}

TEST(MemoryEventLog, WritesTaggedRecordsOnlyWhileOpen) {
  test::TempDir dir;
  const std::string path = dir.file("mem.log");
  MemoryManager_LogEvent("closed %d", 1);  // the log starts closed: nothing happens
  for (uint32_t capacity : {0u, 16u, 4096u}) {
    SCOPED_TRACE(capacity);
    std::remove(path.c_str());
    ASSERT_TRUE(MemoryManager_OpenEventLog(path.c_str(), capacity));
    MemoryManager_LogEvent("room %d", 3);
    MemoryManager_LogEvent("%s", std::string(600, 'z').c_str());  // cut to 511
    MemoryManager_CloseEventLog();
    MemoryManager_LogEvent("after close");
    const std::string bytes = test::ReadFile(path);
    const std::string expected = std::string("EVNT\x06\0\0\0room 3", 14) + "EVNT" +
                                 std::string("\xff\x01\0\0", 4) + std::string(511, 'z');
    EXPECT_EQ(bytes, expected);
  }
  EXPECT_FALSE(MemoryManager_OpenEventLog("", 0));
}
