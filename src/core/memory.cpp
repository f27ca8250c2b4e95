// The memory manager: block pools and their page registry, header blocks on the general heap,
// aligned blocks, failure handling and the memory event log.
#include "core/memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
// GCC defines __SANITIZE_ADDRESS__ under -fsanitize=address; clang answers through
// __has_feature instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ENGINE_ASAN)
#define ENGINE_ASAN 1
#endif
#if defined(ENGINE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/console.h"
#include "core/lock.h"
#include "core/settings.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Layout constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kHeaderMagic1 = 0xDEADC0DE;
constexpr uint32_t kHeaderMagic2 = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr uint32_t kAlignDistanceBit = 0x80000000u;
// Bytes before a pool page's first possible element: next-page link and owning pool.
constexpr uintptr_t kPageHeader = 2 * sizeof(void*);
// Largest request served by a header block: the heap never gives more than PTRDIFF_MAX bytes.
constexpr uint64_t kMaxHeaderRequest = static_cast<uint64_t>(PTRDIFF_MAX) - 32;
// Largest size served by the size-class pools (16384 is served only exactly).
constexpr uint64_t kExactPoolSize = 16384;
constexpr uint32_t kRegistryStart = 16;
[[noreturn]] void OutOfMemory(size_t bytes);
constexpr size_t kEventTextBytes = 512;
constexpr size_t kFailureMessageBytes = 1024;

// The 32 bytes before every header block's payload. Words 2 and 3 (offsets 8 and 12) hold the
// magic pair that identifies a header block; the size widens to 64 bits at offset 16 and the
// last word stays 0, so a plain header block never looks like an aligned one.
struct BlockHeader {
  uint32_t zero;      // word 0: always 0
  uint32_t size32;    // word 1: requested size, cut to 32 bits (diagnostic)
  uint32_t magic1;    // word 2: kHeaderMagic1
  uint32_t magic2;    // word 3: kHeaderMagic2
  uint64_t size;      // requested size in bytes
  uint64_t reserved;  // always 0
};
static_assert(sizeof(BlockHeader) == 32, "header blocks keep a 32-byte header");

// One registered pool page: its first and last byte.
struct PageRange {
  uintptr_t first;
  uintptr_t last;
};
static_assert(sizeof(PageRange) == 2 * sizeof(uintptr_t), "the registry is one sorted run");

// The memory event log's write buffer.
struct EventLog {
  bool open;          // false: every logging call returns at once
  char* fileName;     // general-heap copy of the file name
  char* buffer;       // pending bytes, or null when unbuffered
  uint32_t used;      // bytes pending in buffer
  uint32_t capacity;  // bytes of buffer; 0 writes each part straight to the file
};

// All allocator state; every field is changed under g_lock except where noted.
struct MemoryState {
  bool poolsEnabled;       // set at start-up; pools are made ready on first use while set
  bool poolsReady;         // the eight pools and the page registry exist
  PageRange* registry;     // registered pages, sorted by first byte (general heap)
  uint32_t registryCount;  // pairs in use
  uint32_t registryCap;    // pairs allocated
  uint64_t headerBytes;    // requested bytes held in header blocks
  uint64_t headerBlocks;   // header blocks alive
  EventLog log;            // the memory event log
};

constinit MemoryState g_mem = {true, false, nullptr, 0, 0, 0, 0, {false, nullptr, nullptr, 0, 0}};

// The allocation-failure handler (null: none). Atomic: tests swap it while workers may run.
constinit std::atomic<MemoryManager_FailureHandler> g_failureHandler{nullptr};
// Injected failure: what fails next, and how many requests of that kind succeed first.
constinit std::atomic<int> g_injectWhat{static_cast<int>(MemoryFailure::kNone)};
constinit std::atomic<uint32_t> g_injectSkip{0};
// Sees every allocation and growth on the allocating thread (tests only; null: none).
constinit std::atomic<MemoryManager_AllocationObserver> g_allocationObserver{nullptr};

void ObserveAllocation(uint64_t size) {
  if (auto observer = g_allocationObserver.load(std::memory_order_relaxed)) observer(size);
}
// Set once a pool reports a free element outside its pages.
constinit std::atomic<bool> g_poolCorrupt{false};

// The manager's pools, registered, one per size class.
constinit CBucket<8, 0x20000, 1> g_pool8;
constinit CBucket<16, 0x40000, 1> g_pool16;
constinit CBucket<32, 0x40000, 1> g_pool32;
constinit CBucket<64, 0x80000, 1> g_pool64;
constinit CBucket<128, 0x80000, 1> g_pool128;
constinit CBucket<256, 0x100000, 1> g_pool256;
constinit CBucket<512, 0x200000, 1> g_pool512;
constinit CBucket<16384, 0x40000, 1> g_pool16384;

// ---------------------------------------------------------------------------------------------
// Page map and thread caches
// ---------------------------------------------------------------------------------------------

// The small size classes, smallest first; class c is served by kPools[c].
constexpr int kClasses = 8;
constexpr uint64_t kClassSize[kClasses] = {8, 16, 32, 64, 128, 256, 512, kExactPoolSize};
// Elements a thread keeps per class (none of the 16384-byte class: few, and large).
constexpr int32_t kCacheLimit[kClasses] = {512, 512, 256, 256, 256, 128, 64, 0};
// Where each class's elements start in a thread cache's slots: room for its limit and the one
// element a free adds before the overfull cache gives half back.
constexpr auto kCacheBase = [] {
  std::array<int32_t, kClasses + 1> base{};
  for (int c = 0; c < kClasses; ++c)
    base[c + 1] = base[c] + kCacheLimit[c] + 1;
  return base;
}();
constexpr int32_t kCacheSlots = kCacheBase[kClasses];

// Registered pool pages start on a 4 KiB boundary and fill whole 4 KiB granules, so each granule
// belongs to one page or none. The map names each granule's class (c + 1; 0 for none) and is
// read without the lock: an entry is written under the lock before any element of its page is
// handed out, and never changes afterwards (registered pages live as long as the process).
constexpr uintptr_t kGranuleShift = 12;
constexpr uintptr_t kGranule = uintptr_t{1} << kGranuleShift;
constexpr int kMapLowBits = 20;                        // granules per 4 GiB region
constexpr uintptr_t kMapRegions = uintptr_t{1} << 16;  // 4 GiB regions below 2^48
constinit std::atomic<std::atomic<uint8_t>*> g_pageMap[kMapRegions] = {};

// The class of the pool page holding p, or -1 when p lies in no mapped page.
int MappedClass(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if ((a >> (kGranuleShift + kMapLowBits)) >= kMapRegions) return -1;
  const std::atomic<uint8_t>* region =
      g_pageMap[a >> (kGranuleShift + kMapLowBits)].load(std::memory_order_acquire);
  if (region == nullptr) return -1;
  return region[(a >> kGranuleShift) & ((uintptr_t{1} << kMapLowBits) - 1)].load(
             std::memory_order_relaxed) -
         1;
}

// Enters [first, first + bytes) (granule-aligned) as a page of class c; false when the range
// lies above what the map covers (its frees then take the locked road through the registry).
bool MapPage_Locked(uintptr_t first, size_t bytes, int c) {
  for (uintptr_t a = first; a < first + bytes; a += kGranule) {
    const uintptr_t r = a >> (kGranuleShift + kMapLowBits);
    if (r >= kMapRegions) return false;
  }
  for (uintptr_t a = first; a < first + bytes; a += kGranule) {
    const uintptr_t r = a >> (kGranuleShift + kMapLowBits);
    std::atomic<uint8_t>* region = g_pageMap[r].load(std::memory_order_relaxed);
    if (region == nullptr) {
      region = static_cast<std::atomic<uint8_t>*>(calloc(size_t{1} << kMapLowBits, 1));
      if (region == nullptr) OutOfMemory(size_t{1} << kMapLowBits);
      g_pageMap[r].store(region, std::memory_order_release);
    }
    region[(a >> kGranuleShift) & ((uintptr_t{1} << kMapLowBits) - 1)].store(
        static_cast<uint8_t>(c + 1), std::memory_order_relaxed);
  }
  return true;
}

// A thread's spare elements per class. Only its thread pushes and pops; the counts are atomic
// so that MemoryManager_PoolFreeBytes may read them under the lock. The cache joins the list
// of caches at its first use and gives everything back when its thread ends. The elements are
// kept as pointers, not linked through their first words: taking or keeping one touches no
// element, so an element that has gone cold costs nothing until its user writes it.
// Invariant: 0 <= count[c] <= kCacheLimit[c] + 1.
struct ThreadCache {
  // Class c's elements are slots[kCacheBase[c]] onward, count[c] of them, the last freed on top.
  void* slots[kCacheSlots];
  std::atomic<int32_t> count[kClasses];  // elements of each class
  ThreadCache* next;                     // list of live caches (under the lock)
  ThreadCache* prev;
  bool usable;  // joined and not yet given back (false: the locked road serves this thread)
  bool gone;    // given back at thread exit; never used again
};

// Gives the thread's cache back when the thread ends (constructed at the cache's first use).
struct CacheReaper {
  ~CacheReaper();
};

ThreadCache* g_caches = nullptr;  // live caches, under the lock
constinit thread_local ThreadCache t_cache = {};

// Elements that overfull or ending thread caches gave back, per class, taken by the next
// refill before the pool's free list. Kept as an array of pointers: they come back in whatever
// order the program freed them, and a list threaded through them would make a refill wait on
// one cold element after another; from here a refill copies pointers and touches no element.
// Like a cache's elements they stay in use as far as their pool counts.
// Under the lock. Invariant: count <= capacity; the arrays only grow.
struct SpareElements {
  void** items;     // general-heap array of capacity pointers (null before the first return)
  size_t count;     // elements held
  size_t capacity;  // room in items
};
constinit SpareElements g_spare[kClasses] = {};

// Appends n elements to the spare elements of class c.
void PushSpare_Locked(int c, void* const* elements, size_t n) {
  SpareElements& spare = g_spare[c];
  if (spare.capacity - spare.count < n) {
    const size_t capacity = std::max({spare.capacity * 2, spare.count + n, size_t{256}});
    void* grown = realloc(spare.items, capacity * sizeof(void*));
    if (grown == nullptr) OutOfMemory(capacity * sizeof(void*));
    spare.items = static_cast<void**>(grown);
    spare.capacity = capacity;
  }
  memcpy(spare.items + spare.count, elements, n * sizeof(void*));
  spare.count += n;
}

// "MemoryManagerMutex": guards g_mem and the registered pools. Created on first use (thread-safe)
// and never destroyed, so static destructors may still free at exit.
CMutex& Lock() {
  static CMutex* const lock = new CMutex("MemoryManagerMutex");
  return *lock;
}

// ---------------------------------------------------------------------------------------------
// General heap and failures
// ---------------------------------------------------------------------------------------------

bool ShouldFail(MemoryFailure what) {
  if (g_injectWhat.load(std::memory_order_relaxed) != static_cast<int>(what)) return false;
  uint32_t skip = g_injectSkip.load(std::memory_order_relaxed);
  while (skip > 0) {
    if (g_injectSkip.compare_exchange_weak(skip, skip - 1)) return false;
  }
  int expected = static_cast<int>(what);
  return g_injectWhat.compare_exchange_strong(expected, static_cast<int>(MemoryFailure::kNone));
}

// The heap is exhausted: nothing sensible can continue.
[[noreturn]] void OutOfMemory(size_t bytes) {
  // The message box of a windowed game; the platform shows it on stderr.
  if (!g_RunnerSettings.headless) fputs("Fatal Memory Error: Out of Memory!\n", stderr);
  printf("Out of Memory allocating %zu bytes\n", bytes);
  fflush(stdout);
  fflush(stderr);
  // No static destructors: other threads may hold locks they would need.
  std::_Exit(-1);
}

// operator new's failures: its handler is not told the size.
[[noreturn]] void NewFailed() {
  if (!g_RunnerSettings.headless) fputs("Fatal Memory Error: Out of Memory!\n", stderr);
  printf("Out of Memory allocating (unknown) bytes\n");
  fflush(stdout);
  fflush(stderr);
  std::_Exit(-1);
}

void* HeapAlloc(size_t bytes) {
  if (ShouldFail(MemoryFailure::kHeap)) OutOfMemory(bytes);
  void* p = malloc(bytes);
  if (p == nullptr) OutOfMemory(bytes);
  return p;
}

void ReportAllocFailure(uint64_t size) {
  MemoryManager_FailureHandler handler = g_failureHandler.load();
  if (handler == nullptr) return;
  MemoryManager_DumpUsage();
  char message[kFailureMessageBytes];
  snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
           static_cast<unsigned long long>(size));
  handler(message, 1);
}

// ---------------------------------------------------------------------------------------------
// Page registry (under the lock)
// ---------------------------------------------------------------------------------------------

void RegisterPage_Locked(uintptr_t first, uintptr_t last) {
  if (g_mem.registryCount + 1 >= g_mem.registryCap) {
    uint32_t cap = g_mem.registryCap * 3 / 2;
    void* grown = realloc(g_mem.registry, sizeof(PageRange) * cap);
    if (grown == nullptr) OutOfMemory(sizeof(PageRange) * cap);
    g_mem.registry = static_cast<PageRange*>(grown);
    g_mem.registryCap = cap;
  }
  uint32_t at = 0;
  while (at < g_mem.registryCount && g_mem.registry[at].first <= first)
    ++at;
  memmove(&g_mem.registry[at + 1], &g_mem.registry[at],
          sizeof(PageRange) * (g_mem.registryCount - at));
  g_mem.registry[at] = {first, last};
  ++g_mem.registryCount;
}

// The registered pool whose page holds p, or null.
CBucketBase* FindPool_Locked(const void* p) {
  if (g_mem.registryCount == 0) return nullptr;
  // The pairs form one sorted run of addresses; landing on a pair's last byte means p is inside.
  const uintptr_t* run = &g_mem.registry[0].first;
  const uintptr_t* end = run + 2 * g_mem.registryCount;
  const uintptr_t* hit = std::lower_bound(run, end, reinterpret_cast<uintptr_t>(p));
  if (hit == end || ((hit - run) & 1) == 0) return nullptr;
  const void* const* page = reinterpret_cast<const void* const*>(*(hit - 1));
  return static_cast<CBucketBase*>(const_cast<void*>(page[1]));
}

void MakePoolsReady_Locked() {
  g_mem.registry = static_cast<PageRange*>(HeapAlloc(sizeof(PageRange) * kRegistryStart));
  g_mem.registryCap = kRegistryStart;
  g_mem.registryCount = 0;
  CBucketBase* pools[] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                          &g_pool128, &g_pool256, &g_pool512, &g_pool16384};
  for (CBucketBase* pool : pools)
    pool->Init();
  g_mem.poolsReady = true;
}

// ---------------------------------------------------------------------------------------------
// Header and aligned blocks
// ---------------------------------------------------------------------------------------------

// The header of p when p is a header block's payload.
BlockHeader* HeaderOf(const void* p) {
  auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - 32);
  return (h->magic1 == kHeaderMagic1 && h->magic2 == kHeaderMagic2) ? h : nullptr;
}

// The start of the block behind an aligned pointer, or null when p carries no marker.
void* AlignedStartOf(const void* p) {
  const uint32_t* words = static_cast<const uint32_t*>(p);
  uint32_t distance = words[-1];
  if ((distance & kAlignDistanceBit) == 0 || words[-2] != kAlignMarker) return nullptr;
  return const_cast<char*>(static_cast<const char*>(p)) - (distance & ~kAlignDistanceBit);
}

// The header block behind p, seen directly or through an alignment marker.
BlockHeader* HeaderOrAlignedHeaderOf(const void* p) {
  if (BlockHeader* h = HeaderOf(p)) return h;
  if (void* start = AlignedStartOf(p)) return HeaderOf(start);
  return nullptr;
}

void FreeHeader_Locked(BlockHeader* h) {
  g_mem.headerBytes -= h->size;
  --g_mem.headerBlocks;
  h->magic1 = 0;
  h->magic2 = 0;
  free(h);
}

CBucketBase* const kPools[kClasses] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                       &g_pool128, &g_pool256, &g_pool512, &g_pool16384};

// The class serving `size`, or -1 for a header block.
int ClassOf(uint64_t size) {
  if (size <= 8) return 0;
  if (size <= 16) return 1;
  if (size <= 32) return 2;
  if (size <= 64) return 3;
  if (size <= 128) return 4;
  if (size <= 256) return 5;
  if (size <= 512) return 6;
  return size == kExactPoolSize ? 7 : -1;
}

// Gives back the `n` (or all, when fewer) longest-kept elements of class c from the cache to
// the spare elements of the class; the recently freed ones, likelier still in the processor's
// cache, stay.
void ReturnToPool_Locked(ThreadCache& cache, int c, int32_t n) {
  void** slots = cache.slots + kCacheBase[c];
  const int32_t count = cache.count[c].load(std::memory_order_relaxed);
  n = std::min(n, count);
  if (n <= 0) return;
  PushSpare_Locked(c, slots, static_cast<size_t>(n));
  memmove(slots, slots + n, static_cast<size_t>(count - n) * sizeof(void*));
  cache.count[c].store(count - n, std::memory_order_relaxed);
}

CacheReaper::~CacheReaper() {
  ThreadCache& cache = t_cache;
  if (!cache.usable) return;
  CMutexGuard guard(Lock());
  cache.usable = false;
  cache.gone = true;
  for (int c = 0; c < kClasses; ++c)
    ReturnToPool_Locked(cache, c, cache.count[c].load(std::memory_order_relaxed));
  if (cache.prev != nullptr) {
    cache.prev->next = cache.next;
  } else {
    g_caches = cache.next;
  }
  if (cache.next != nullptr) cache.next->prev = cache.prev;
}

// The calling thread's cache, joined to the list on first use; null once the thread is ending.
ThreadCache* Cache_Locked() {
  ThreadCache& cache = t_cache;
  if (cache.usable) return &cache;
  if (cache.gone) return nullptr;
  static thread_local CacheReaper reaper;  // its destructor gives the cache back
  (void)reaper;
  cache.next = g_caches;
  cache.prev = nullptr;
  if (g_caches != nullptr) g_caches->prev = &cache;
  g_caches = &cache;
  cache.usable = true;
  return &cache;
}

// An element of class c straight from its pool (the pool adds a page when it has none free).
void* PoolAlloc_Locked(int c) {
  switch (c) {
    case 0:
      return g_pool8.AllocElement(false);
    case 1:
      return g_pool16.AllocElement(false);
    case 2:
      return g_pool32.AllocElement(false);
    case 3:
      return g_pool64.AllocElement(false);
    case 4:
      return g_pool128.AllocElement(false);
    case 5:
      return g_pool256.AllocElement(false);
    case 6:
      return g_pool512.AllocElement(false);
    default:
      return g_pool16384.AllocElement(false);
  }
}

// Refills the empty cache of class c with half its limit and takes one more element for the
// caller: spare elements first (the last given back on top), then the pool's.
void* Refill_Locked(ThreadCache& cache, int c) {
  const int32_t n = kCacheLimit[c] / 2;
  void** slots = cache.slots + kCacheBase[c];
  SpareElements& spare = g_spare[c];
  const size_t fromSpare = std::min(spare.count, static_cast<size_t>(n) + 1);
  spare.count -= fromSpare;
  // The pool's elements go underneath, so the spare ones are taken first.
  const int32_t fromPool = n + 1 - static_cast<int32_t>(fromSpare);
  for (int32_t i = 0; i < fromPool; ++i)
    slots[fromPool - 1 - i] = PoolAlloc_Locked(c);
  if (fromSpare > 0) memcpy(slots + fromPool, spare.items + spare.count, fromSpare * sizeof(void*));
  // The top one is the caller's.
  cache.count[c].store(n, std::memory_order_relaxed);
  return slots[n];
}

// The allocation core: a pool element or a header block of at least `size` bytes, not cleared;
// *capacity gets the usable bytes. Null when the request can never be served.
void* Core_Locked(uint64_t size, uint64_t* capacity) {
  if (ShouldFail(MemoryFailure::kAllocation)) return nullptr;
  if (!g_mem.poolsReady && g_mem.poolsEnabled) MakePoolsReady_Locked();
  const int c = ClassOf(size);
  if (g_mem.poolsReady && c >= 0) {
    *capacity = kClassSize[c];
    if (kCacheLimit[c] > 0) {
      if (ThreadCache* cache = Cache_Locked()) {
        const int32_t count = cache->count[c].load(std::memory_order_relaxed);
        if (count == 0) return Refill_Locked(*cache, c);
        cache->count[c].store(count - 1, std::memory_order_relaxed);
        return cache->slots[kCacheBase[c] + count - 1];
      }
    }
    return PoolAlloc_Locked(c);
  }
  if (size > kMaxHeaderRequest) return nullptr;
  auto* h = static_cast<BlockHeader*>(HeapAlloc(static_cast<size_t>(size) + 32));
  *h = BlockHeader{0, static_cast<uint32_t>(size), kHeaderMagic1, kHeaderMagic2, size, 0};
  g_mem.headerBytes += size;
  ++g_mem.headerBlocks;
  *capacity = size;
  return h + 1;
}

// A header block grown to `size` bytes (a header-block size) with the new bytes zero, as the
// copying growth gives them, with the same failures; the heap's own realloc can move a large
// block by remapping its pages instead of copying every byte, which keeps long runs of growth
// (arrays filled one element at a time) linear in practice as well as on paper.
void* GrowHeader_Locked(BlockHeader* h, uint64_t size, bool clear) {
  if (ShouldFail(MemoryFailure::kAllocation) || size > kMaxHeaderRequest) {
    ReportAllocFailure(size);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(size) + 32;
  if (ShouldFail(MemoryFailure::kHeap)) OutOfMemory(bytes);
  const uint64_t old = h->size;
  auto* grown = static_cast<BlockHeader*>(realloc(h, bytes));
  if (grown == nullptr) OutOfMemory(bytes);
  grown->size32 = static_cast<uint32_t>(size);
  grown->size = size;
  g_mem.headerBytes += size - old;
  char* payload = reinterpret_cast<char*>(grown + 1);
  if (clear) memset(payload + old, 0, static_cast<size_t>(size - old));
  return payload;
}

// ---------------------------------------------------------------------------------------------
// Memory event log (under the lock)
// ---------------------------------------------------------------------------------------------

void WriteToLogFile_Locked(const void* bytes, size_t n) {
  FILE* f = fopen(g_mem.log.fileName, "ab");
  if (f == nullptr) return;
  fwrite(bytes, 1, n, f);
  fclose(f);
}

void FlushLog_Locked() {
  if (g_mem.log.used == 0) return;
  WriteToLogFile_Locked(g_mem.log.buffer, g_mem.log.used);
  g_mem.log.used = 0;
}

void AppendLog_Locked(const void* bytes, size_t n) {
  if (g_mem.log.capacity == 0) {
    WriteToLogFile_Locked(bytes, n);
    return;
  }
  if (g_mem.log.used + n >= g_mem.log.capacity) FlushLog_Locked();
  if (n >= g_mem.log.capacity) {
    WriteToLogFile_Locked(bytes, n);
    return;
  }
  memcpy(g_mem.log.buffer + g_mem.log.used, bytes, n);
  g_mem.log.used += static_cast<uint32_t>(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public allocation interface
// ---------------------------------------------------------------------------------------------

void MemoryManager_Init() {
  CMutexGuard guard(Lock());
  g_mem.poolsEnabled = true;
#if defined(__GLIBC__) && !defined(ENGINE_ASAN)
  // The frame allocates and frees the same few megabytes every frame (the software renderer's
  // vertex stage among them). Left to itself the C heap hands the freed top back to the system
  // and faults fresh zeroed pages in again on the next frame, which costs more than the frame's
  // own work. The heap keeps up to 64 MB of free top instead, and blocks below 32 MB come from
  // the heap (the ceilings the C library's own adaptive rule would reach).
  static bool tuned = false;
  if (!tuned) {
    tuned = true;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
#endif
}

void* MemoryManager_Alloc(uint64_t size, const char* tag, int line, bool clear) {
  if (size == 0) return nullptr;
  ObserveAllocation(size);
  void* p = nullptr;
  uint64_t capacity = 0;
  const int c = ClassOf(size);
  ThreadCache& cache = t_cache;
  // The thread's own spare element when it has one (no injected failure pending).
  int32_t count = 0;
  if (c >= 0 && cache.usable && (count = cache.count[c].load(std::memory_order_relaxed)) > 0 &&
      g_injectWhat.load(std::memory_order_relaxed) == static_cast<int>(MemoryFailure::kNone)) {
    void* const* slots = cache.slots + kCacheBase[c];
    p = slots[count - 1];
    cache.count[c].store(count - 1, std::memory_order_relaxed);
    capacity = kClassSize[c];
    // Spare elements are seldom in the processor's cache (they come back in whatever order the
    // program freed them); the next one is fetched while the caller uses this one.
    if (count > 1) {
      const char* next = static_cast<const char*>(slots[count - 2]);
      for (uint64_t at = 0; at < std::min<uint64_t>(capacity, 512); at += 64)
        __builtin_prefetch(next + at, 1);
    }
  } else {
    CMutexGuard guard(Lock());
    p = Core_Locked(size, &capacity);
  }
  if (p == nullptr) {
    ReportAllocFailure(size);
    return nullptr;
  }
  // The whole capacity, so a later in-place growth within a pool element also reads zeros.
  if (clear) memset(p, 0, static_cast<size_t>(capacity));
  return p;
}

void MemoryManager_Free(void* p) {
  if (p == nullptr) return;
  const int c = MappedClass(p);
  ThreadCache& cache = t_cache;
  if (c >= 0 && kCacheLimit[c] > 0 && cache.usable) {
    // Into this thread's cache, whichever thread took the element; an overfull cache gives
    // half back to the pool, where every thread finds it.
    const int32_t n = cache.count[c].load(std::memory_order_relaxed) + 1;
    cache.slots[kCacheBase[c] + n - 1] = p;
    cache.count[c].store(n, std::memory_order_relaxed);
    if (n > kCacheLimit[c]) {
      CMutexGuard guard(Lock());
      ReturnToPool_Locked(cache, c, kCacheLimit[c] / 2);
    }
    return;
  }
  CMutexGuard guard(Lock());
  if (c >= 0) {
    kPools[c]->Free(p);
    return;
  }
  if (CBucketBase* pool = FindPool_Locked(p)) {
    pool->Free(p);
    return;
  }
  if (BlockHeader* h = HeaderOrAlignedHeaderOf(p)) {
    FreeHeader_Locked(h);
    return;
  }
  free(p);
}

namespace {

void* Realloc(void* p, uint64_t size, const char* tag, int line, bool clear) {
  if (p == nullptr) return MemoryManager_Alloc(size, tag, line, clear);
  ObserveAllocation(size);
  CMutexGuard guard(Lock());
  uint64_t capacity;
  if (CBucketBase* pool = FindPool_Locked(p)) {
    capacity = pool->ElementSize();
  } else if (BlockHeader* h = HeaderOf(p)) {
    capacity = h->size;
    if (capacity < size && ClassOf(size) < 0) return GrowHeader_Locked(h, size, clear);
  } else {
    DebugConsole->Print("Why are we reallocing a block that we didn't alloc?!\n");
    return nullptr;
  }
  if (capacity >= size) return p;
  void* grown = MemoryManager_Alloc(size, tag, line, clear);
  if (grown == nullptr) return nullptr;
  memcpy(grown, p, static_cast<size_t>(capacity));
  MemoryManager_Free(p);
  return grown;
}

}  // namespace

void* MemoryManager_Realloc(void* p, uint64_t size, const char* tag, int line) {
  return Realloc(p, size, tag, line, true);
}

void* MemoryManager_ReallocUncleared(void* p, uint64_t size, const char* tag, int line) {
  return Realloc(p, size, tag, line, false);
}

void* MemoryManager_ReallocPtr(void** pp, uint64_t size, const char* tag, int line) {
  void* result = MemoryManager_Realloc(*pp, size, tag, line);
  // A failed reallocation leaves the old block in place; the caller still owns it.
  if (result != nullptr) *pp = result;
  return result;
}

void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char* tag, int line,
                                 bool clear) {
  if (size == 0) return nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kAlignDistanceBit) {
    return nullptr;
  }
  if (size > UINT64_MAX - (alignment - 1)) return nullptr;
  ObserveAllocation(size);
  char* aligned;
  {
    CMutexGuard guard(Lock());
    uint64_t capacity = 0;
    char* start = static_cast<char*>(Core_Locked(size + alignment - 1, &capacity));
    if (start == nullptr) return nullptr;
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    aligned = start + (((s + alignment - 1) & ~(alignment - 1)) - s);
    if (aligned != start) {
      // Distances are multiples of 16 (header payloads are 16-aligned). Clear where a header's
      // magic pair would be read, so stale bytes never pass for a header block.
      const uint32_t distance = static_cast<uint32_t>(aligned - start);
      if (distance >= 32) memset(aligned - 24, 0, 16);
      uint32_t* words = reinterpret_cast<uint32_t*>(aligned);
      words[-2] = kAlignMarker;
      words[-1] = distance | kAlignDistanceBit;
    }
  }
  if (clear) memset(aligned, 0, static_cast<size_t>(size));
  return aligned;
}

bool MemoryManager_IsValid(const void* p) {
  if (p == nullptr) return false;
  CMutexGuard guard(Lock());
  if (FindPool_Locked(p) != nullptr) return false;
  return HeaderOrAlignedHeaderOf(p) != nullptr;
}

uint64_t MemoryManager_UsableSize(const void* p) {
  if (p == nullptr) return 0;
  CMutexGuard guard(Lock());
  if (CBucketBase* pool = FindPool_Locked(p)) return pool->ElementSize();
  if (BlockHeader* h = HeaderOf(p)) return h->size;
  return 0;
}

void MemoryManager_DumpUsage() {
  uint64_t total;
  {
    CMutexGuard guard(Lock());
    total = g_mem.headerBytes;
  }
  OutputConsole->Print("Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(total),
                       static_cast<unsigned long>(total));
}

uint64_t MemoryManager_PoolFreeBytes() {
  CMutexGuard guard(Lock());
  if (!g_mem.poolsReady) return 0;
  const CBucketBase* pools[] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                &g_pool128, &g_pool256, &g_pool512, &g_pool16384};
  uint64_t total = 0;
  for (const CBucketBase* pool : pools) {
    total += static_cast<uint64_t>(pool->FreeCount()) * pool->ElementSize();
  }
  // Elements waiting in the threads' caches and the spare elements are free too.
  for (int c = 0; c < kClasses; ++c)
    total += static_cast<uint64_t>(g_spare[c].count) * kClassSize[c];
  for (const ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next) {
    for (int c = 0; c < kClasses; ++c) {
      total +=
          static_cast<uint64_t>(cache->count[c].load(std::memory_order_relaxed)) * kClassSize[c];
    }
  }
  return total;
}

uint64_t MemoryManager_PoolBytesInUse() {
  uint64_t held = 0;
  {
    CMutexGuard guard(Lock());
    if (!g_mem.poolsReady) return 0;
    const CBucketBase* pools[] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                  &g_pool128, &g_pool256, &g_pool512, &g_pool16384};
    for (const CBucketBase* pool : pools)
      held += static_cast<uint64_t>(pool->InUse() + pool->FreeCount()) * pool->ElementSize();
  }
  const uint64_t free = MemoryManager_PoolFreeBytes();
  return held > free ? held - free : 0;
}

MemoryManagerStats MemoryManager_GetStats() {
  CMutexGuard guard(Lock());
  return {g_mem.headerBytes, g_mem.headerBlocks};
}

void MemoryManager_SetAllocationObserver(MemoryManager_AllocationObserver observer) {
  g_allocationObserver.store(observer, std::memory_order_relaxed);
}

MemoryManager_FailureHandler MemoryManager_SetFailureHandler(MemoryManager_FailureHandler handler) {
  return g_failureHandler.exchange(handler);
}

void MemoryManager_ReportFailure(uint64_t bytes) {
  ReportAllocFailure(bytes);
}

void MemoryManager_InjectFailure(MemoryFailure what, uint32_t skip) {
  g_injectSkip.store(skip);
  g_injectWhat.store(static_cast<int>(what));
}

// ---------------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------------

void MemoryManager_LogEvent(const char* format, ...) {
  CMutexGuard guard(Lock());
  if (!g_mem.log.open || format == nullptr) return;
  char text[kEventTextBytes];
  va_list args;
  va_start(args, format);
  int r = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const uint32_t length = r < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(r), sizeof text - 1);
  const unsigned char record[8] = {'E',
                                   'V',
                                   'N',
                                   'T',
                                   static_cast<unsigned char>(length),
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 24)};
  AppendLog_Locked(record, 4);
  AppendLog_Locked(record + 4, 4);
  AppendLog_Locked(text, length);
}

bool MemoryManager_OpenEventLog(const char* fileName, uint32_t bufferCapacity) {
  if (fileName == nullptr || fileName[0] == '\0') return false;
  MemoryManager_CloseEventLog();
  CMutexGuard guard(Lock());
  const size_t n = strlen(fileName) + 1;
  g_mem.log.fileName = static_cast<char*>(HeapAlloc(n));
  memcpy(g_mem.log.fileName, fileName, n);
  g_mem.log.buffer = bufferCapacity ? static_cast<char*>(HeapAlloc(bufferCapacity)) : nullptr;
  g_mem.log.capacity = bufferCapacity;
  g_mem.log.used = 0;
  g_mem.log.open = true;
  return true;
}

void MemoryManager_CloseEventLog() {
  CMutexGuard guard(Lock());
  if (!g_mem.log.open) return;
  FlushLog_Locked();
  free(g_mem.log.buffer);
  free(g_mem.log.fileName);
  g_mem.log = EventLog{false, nullptr, nullptr, 0, 0};
}

void MemoryManager_PushContext(const char* label) {}
void MemoryManager_PopContext() {}
void MemoryManager_DumpStats(int n, const char* title) {}

// ---------------------------------------------------------------------------------------------
// Block pools
// ---------------------------------------------------------------------------------------------

void CBucket_OnNewPage() {}

void CBucket_ReportCorruption() {
  g_poolCorrupt.store(true);
  std::abort();
}

bool CBucket_IsCorrupt() {
  return g_poolCorrupt.load();
}

// Registered pages are carved in order from 2 MiB-aligned chunks that the kernel may back with
// huge pages: a page is filled as soon as it is made, and filling a 256 KiB page of small pages
// costs 64 faults where a huge page costs one. Registered pages are never freed, so a chunk is
// only ever cut, never given back; what is left of a chunk too small for the next page stays
// unused. Under the address checker each chunk is a root region of the leak scan, as a heap
// block holding the pages would be.
namespace {

constexpr size_t kChunkAlign = size_t{2} << 20;
constinit char* g_chunkNext = nullptr;  // under the lock
constinit size_t g_chunkLeft = 0;

void* TakeRegisteredPage_Locked(size_t bytes) {
  if (bytes > g_chunkLeft) {
    const size_t chunk =
        std::max<size_t>(2 * kChunkAlign, (bytes + kChunkAlign - 1) & ~(kChunkAlign - 1));
    // Mapped with one alignment's slack, then trimmed to an aligned chunk.
    void* raw = mmap(nullptr, chunk + kChunkAlign, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kChunkAlign - 1) & ~(uintptr_t{kChunkAlign} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + chunk + kChunkAlign;
    if (end > aligned + chunk)
      munmap(reinterpret_cast<void*>(aligned + chunk), end - aligned - chunk);
    madvise(reinterpret_cast<void*>(aligned), chunk, MADV_HUGEPAGE);
#if defined(ENGINE_ASAN)
    __lsan_register_root_region(reinterpret_cast<void*>(aligned), chunk);
#endif
    g_chunkNext = reinterpret_cast<char*>(aligned);
    g_chunkLeft = chunk;
  }
  char* page = g_chunkNext;
  g_chunkNext += bytes;
  g_chunkLeft -= bytes;
  return page;
}

}  // namespace

void CBucketBase::Init() {
  pages_ = nullptr;
  freeList_ = nullptr;
  inUse_ = 0;
  free_ = 0;
}

void CBucketBase::AddPageImpl(uint32_t elementSize, uint32_t pageBytes, bool registered) {
  if (!registered) CBucket_OnNewPage();
  size_t bytes = static_cast<size_t>(pageBytes) + elementSize + kPageHeader;
  char* page;
  if (registered) {
    // Whole granules of the page map, so that a free finds the page without the lock.
    bytes = (bytes + kGranule - 1) & ~(kGranule - 1);
    if (ShouldFail(MemoryFailure::kHeap)) OutOfMemory(bytes);
    page = static_cast<char*>(TakeRegisteredPage_Locked(bytes));
    if (page == nullptr) OutOfMemory(bytes);
  } else {
    page = static_cast<char*>(HeapAlloc(bytes));
  }
  memset(page + kPageHeader, 'x', bytes - kPageHeader);
  void** words = reinterpret_cast<void**>(page);
  words[0] = pages_;
  words[1] = this;
  pages_ = page;
  const uintptr_t base = reinterpret_cast<uintptr_t>(page);
  if (registered) {
    RegisterPage_Locked(base, base + bytes - 1);
    for (int c = 0; c < kClasses; ++c) {
      if (kClassSize[c] == elementSize) MapPage_Locked(base, bytes, c);
    }
  }
  // Pushed in address order, so the highest element is handed out first.
  const uintptr_t first = (base + kPageHeader + elementSize) / elementSize * elementSize;
  const uint32_t count = pageBytes / elementSize - 1;
  for (uint32_t i = 0; i < count; ++i) {
    void** element = reinterpret_cast<void**>(first + static_cast<uintptr_t>(i) * elementSize);
    *element = freeList_;
    freeList_ = element;
  }
  free_ += static_cast<int32_t>(count);
}

void* CBucketBase::AllocElementImpl(uint32_t elementSize, uint32_t pageBytes, bool registered,
                                    bool clear) {
  if (freeList_ == nullptr) AddPageImpl(elementSize, pageBytes, registered);
  void** element = static_cast<void**>(freeList_);
  freeList_ = *element;
  ++inUse_;
  --free_;
  if (clear) memset(element, 0, elementSize);
  return element;
}

bool CBucketBase::FreeImpl(void* element, uint32_t elementSize, uint32_t pageBytes,
                           bool registered) {
  if (!registered) {
    const uintptr_t e = reinterpret_cast<uintptr_t>(element);
    bool found = false;
    for (void* page = pages_; page != nullptr && !found; page = *static_cast<void**>(page)) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeader;
      found = e >= start && e < start + pageBytes;
    }
    if (!found) return false;
  }
  *static_cast<void**>(element) = freeList_;
  freeList_ = element;
  ++free_;
  --inUse_;
  return true;
}

void CBucketBase::ValidateImpl(uint32_t elementSize, uint32_t pageBytes) const {
  for (void* e = freeList_; e != nullptr; e = *static_cast<void**>(e)) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(e);
    bool inside = false;
    for (void* page = pages_; page != nullptr && !inside; page = *static_cast<void**>(page)) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeader;
      inside = at >= start && at < start + pageBytes;
    }
    if (!inside) CBucket_ReportCorruption();
  }
}

void CBucketBase::ReleasePagesImpl() {
  void* page = pages_;
  while (page != nullptr) {
    void* next = *static_cast<void**>(page);
    free(page);
    page = next;
  }
  Init();
}

// ---------------------------------------------------------------------------------------------
// Growable byte array
// ---------------------------------------------------------------------------------------------

void ByteArray_Grow(ByteArray* array, uint64_t extra) {
  const uint64_t base = array->capacity != 0 ? array->capacity : extra;
  uint64_t needed = 0;
  if (__builtin_add_overflow(array->length, extra, &needed)) OutOfMemory(SIZE_MAX);
  const uint64_t a = MemoryManager_MulSize(base, 3);
  const uint64_t b = MemoryManager_MulSize(needed, 3);
  if (a == UINT64_MAX || b == UINT64_MAX) OutOfMemory(SIZE_MAX);
  const uint64_t capacity = std::max(a / 2, b / 2);
  if (capacity == 0) return;
  auto* data = static_cast<uint8_t*>(HeapAlloc(static_cast<size_t>(capacity)));
  if (array->data != nullptr) memcpy(data, array->data, static_cast<size_t>(array->capacity));
  free(array->data);
  array->data = data;
  array->capacity = capacity;
}

void ByteArray_Release(ByteArray* array) {
  free(array->data);
  *array = ByteArray{};
}

void MemoryManager_InstallNewHandler() {
  std::set_new_handler(NewFailed);
}

void MemoryManager_OutOfMemory(uint64_t bytes) {
  OutOfMemory(static_cast<size_t>(bytes));
}
