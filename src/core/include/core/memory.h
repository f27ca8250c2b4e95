// The runtime's allocator: fixed-size pools for small blocks, the general heap
// behind a 32-byte header for the rest, aligned blocks behind a marker word.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------------------------

// Allocates `size` bytes (zeroed when `clear`); `tag`/`line` name the caller.
// Size 0 returns null. A size the heap can never give (beyond PTRDIFF_MAX - 32) fails through the
// failure handler ("Memory allocation failed: ..."), which may throw; without a handler, or when
// the handler returns, the result is null. An exhausted heap is fatal (exit code -1).
void* MemoryManager_Alloc(uint64_t size, const char* tag, int line, bool clear);
// Frees any block this allocator handed out; null is ignored. Any other pointer is handed to
// free() after the 32 bytes before it are inspected, so pass only heap blocks.
void MemoryManager_Free(void* p);
// Grows (or shrinks in place) a block; new bytes are zero. Null p allocates. Returns null, leaving
// the block allocated, when the new block cannot be had or p is not this allocator's block.
void* MemoryManager_Realloc(void* p, uint64_t size, const char* tag, int line);
// As MemoryManager_Realloc, but the new bytes are left as they are: for owners that clear the
// room they take into use themselves, so a large block is not written twice.
void* MemoryManager_ReallocUncleared(void* p, uint64_t size, const char* tag, int line);
// Reallocates *pp and stores the result back; on failure *pp keeps the old block
// and null is returned.
void* MemoryManager_ReallocPtr(void** pp, uint64_t size, const char* tag, int line);
// Allocates `size` bytes aligned to `alignment` (a power of two, at most 2^31). Returns null
// (without the failure handler) when it cannot. Release with MemoryManager_Free, never Realloc.
void* MemoryManager_AllocAligned(uint64_t size, uint64_t alignment, const char* tag, int line,
                                 bool clear);
// True for a header block or an aligned block whose header checks out; false for null and pool
// elements. Reads the 32 bytes before p when p is not a pool element.
bool MemoryManager_IsValid(const void* p);
// Bytes usable at p: a pool element's element size, a header block's requested size; 0 for
// anything else (aligned blocks included).
uint64_t MemoryManager_UsableSize(const void* p);
// Prints the header-block total on the output console.
void MemoryManager_DumpUsage();
// Free elements x element size summed over the registered pools.
uint64_t MemoryManager_PoolFreeBytes();
// Bytes of pool elements handed out and not yet given back (elements waiting in caches count
// as free).
uint64_t MemoryManager_PoolBytesInUse();
// Sets the pools-enabled flag and creates the allocator's lock (idempotent).
void MemoryManager_Init();

// The fatal path of an exhausted heap, for owners whose bookkeeping cannot go on without the
// block they asked for: the message, then exit code -1.
[[noreturn]] void MemoryManager_OutOfMemory(uint64_t bytes);
// Makes operator new's failures take the same path (process-wide; the runner installs it at
// entry), so a failed container growth ends the process with the memory manager's text and
// exit code instead of an uncaught std::bad_alloc.
void MemoryManager_InstallNewHandler();

// a * b, saturated to UINT64_MAX so an overflowing size request fails through the normal
// "Memory allocation failed" path instead of allocating a wrapped-around small block.
constexpr uint64_t MemoryManager_MulSize(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Header-block totals (pool memory is not counted).
struct MemoryManagerStats {
  uint64_t headerBytes = 0;   // requested bytes held in header blocks
  uint64_t headerBlocks = 0;  // header blocks alive
};
MemoryManagerStats MemoryManager_GetStats();

// Test seam: `observer` sees the size of every allocation and growth, on the allocating thread,
// before it is served (null: none).
using MemoryManager_AllocationObserver = void (*)(uint64_t size);
void MemoryManager_SetAllocationObserver(MemoryManager_AllocationObserver observer);

// ---------------------------------------------------------------------------------------------
// Failure handling
// ---------------------------------------------------------------------------------------------

// Receives "Memory allocation failed: Attempting to allocate %llu bytes\n" and the value 1. The
// runner installs one that raises a runtime error (it may throw; the allocator holds no lock
// across the throw).
using MemoryManager_FailureHandler = void (*)(const char* message, int flag);
// Installs the handler (null: none) and returns the previous one.
MemoryManager_FailureHandler MemoryManager_SetFailureHandler(MemoryManager_FailureHandler handler);
// Hands "Memory allocation failed" for `bytes` to the handler (nothing without one), for
// allocators layered over other hooks that must fail the way an engine allocation does.
void MemoryManager_ReportFailure(uint64_t bytes);

// Failure injection for tests of the failure paths.
enum class MemoryFailure {
  kNone,        // nothing injected
  kAllocation,  // the allocation core returns null (failure handler path), any size
  kHeap,        // the general heap refuses (pool page or header block): the fatal path
  kCount
};
// Arms one failure after `skip` successful requests of that kind; kNone disarms.
void MemoryManager_InjectFailure(MemoryFailure what, uint32_t skip);

// ---------------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------------

// Appends an "EVNT" record to the memory event log; returns at once while the log is closed.
void MemoryManager_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens the memory event log (diagnostic; the runtime never opens it). bufferCapacity 0 writes
// each record part straight to the file. Returns false when the name is empty.
bool MemoryManager_OpenEventLog(const char* fileName, uint32_t bufferCapacity);
// Writes out buffered records and closes the log; safe when closed.
void MemoryManager_CloseEventLog();
// Bracket a stretch of allocations with a label; no effect.
void MemoryManager_PushContext(const char* label);
void MemoryManager_PopContext();
// Detailed statistics; no effect.
void MemoryManager_DumpStats(int n, const char* title);

// ---------------------------------------------------------------------------------------------
// Block pools
// ---------------------------------------------------------------------------------------------

// Base of the fixed-size block pools. A page is one general-heap block of page bytes + element
// size + 16: word 0 links the pool's next page, word 1 points to the owning pool, and elements
// start at the first multiple of the element size above the 16-byte header (page bytes / element
// size - 1 of them). Invariant: every element on the free list lies in one of this pool's pages;
// inUse + free = pages x elements per page. A registered pool's pages are entered in the
// manager's page registry, so MemoryManager_Free finds them; an unregistered pool's owner frees
// through Free() and decides how the pool is shared between threads.
class CBucketBase {
 public:
  constexpr CBucketBase() = default;
  virtual ~CBucketBase() = default;
  CBucketBase(const CBucketBase&) = delete;
  CBucketBase& operator=(const CBucketBase&) = delete;

  // Page list and free list become empty, in-use count 0 (pages are not released).
  virtual void Init();
  // Checks that every free element lies inside one of this pool's pages; at the first that does
  // not, reports pool corruption and ends the process. A diagnostic nothing calls.
  virtual void Validate() const = 0;
  virtual uint32_t ElementSize() const = 0;
  // Returns an element to the free list. A registered pool always accepts; an unregistered pool
  // returns false, changing nothing, when the element is not in one of its pages.
  virtual bool Free(void* element) = 0;

  int32_t InUse() const { return inUse_; }
  int32_t FreeCount() const { return free_; }

 protected:
  void ReleasePagesImpl();
  void AddPageImpl(uint32_t elementSize, uint32_t pageBytes, bool registered);
  void* AllocElementImpl(uint32_t elementSize, uint32_t pageBytes, bool registered, bool clear);
  bool FreeImpl(void* element, uint32_t elementSize, uint32_t pageBytes, bool registered);
  void ValidateImpl(uint32_t elementSize, uint32_t pageBytes) const;

  void* pages_ = nullptr;     // head of the singly linked list of this pool's pages
  void* freeList_ = nullptr;  // head of the free elements; a free element's first word links on
  int32_t inUse_ = 0;         // elements handed out and not yet freed
  int32_t free_ = 0;          // elements on the free list
};

template <uint32_t kElementSize, uint32_t kPageBytes, int kRegistered>
class CBucket final : public CBucketBase {
  static_assert(kElementSize >= sizeof(void*) && (kElementSize & (kElementSize - 1)) == 0,
                "an element is a power of two that holds the free-list link");
  static_assert(kPageBytes / kElementSize >= 2, "a page holds at least one element");

 public:
  static constexpr uint32_t kElementsPerPage = kPageBytes / kElementSize - 1;

  constexpr CBucket() = default;
  void Validate() const override { ValidateImpl(kElementSize, kPageBytes); }
  uint32_t ElementSize() const override { return kElementSize; }
  bool Free(void* element) override {
    return FreeImpl(element, kElementSize, kPageBytes, kRegistered != 0);
  }
  // Adds one page and pushes its elements on the free list in address order.
  void AddPage() { AddPageImpl(kElementSize, kPageBytes, kRegistered != 0); }
  // Takes the head of the free list (adding a page when it is empty); zeroes it when `clear`.
  void* AllocElement(bool clear) {
    return AllocElementImpl(kElementSize, kPageBytes, kRegistered != 0, clear);
  }
  // Gives an unregistered pool's pages back to the heap (owners that are not static, tests); all
  // its elements become invalid. Registered pages stay for the whole process.
  void ReleasePages() requires(kRegistered == 0) { ReleasePagesImpl(); }
};

// Runs before each new page of an unregistered pool; no effect.
void CBucket_OnNewPage();
// Marks the pools corrupt and ends the process at once.
[[noreturn]] void CBucket_ReportCorruption();
// True once a pool has reported corruption.
bool CBucket_IsCorrupt();

// ---------------------------------------------------------------------------------------------
// Growable byte array on the general heap
// ---------------------------------------------------------------------------------------------

// Invariant: length <= capacity; data holds capacity bytes (null when capacity is 0).
struct ByteArray {
  uint8_t* data = nullptr;  // general-heap bytes
  uint64_t capacity = 0;    // bytes of data
  uint64_t length = 0;      // bytes in use
};
// Makes room for `extra` more bytes: capacity becomes (capacity, or extra when it is 0) x 3 / 2,
// or (length + extra) x 3 / 2 when that is larger; the old bytes are kept.
void ByteArray_Grow(ByteArray* array, uint64_t extra);
// Frees the bytes and empties the array.
void ByteArray_Release(ByteArray* array);

// Convenience for runtime code: the caller's file and line ride along; MEM_ALLOC clears.
#define MEM_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager_Free(p)
