// Named recursive locks, worker threads with a stop request, and the string
// reference-count lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A recursive lock: the thread that holds it may take it again. The name given at creation is
// not stored (it only documents which lock this is).
class CMutex {
 public:
  explicit CMutex(const char* name = nullptr) {}
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Kept for callers that initialise in place; the constructor already did the work.
  void Init(const char* name) {}
  bool Lock() {
    m_.lock();
    return true;
  }
  void Unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

// A recursive lock for locks taken around every call of busy built-ins, which nearly always
// run on the main thread. The main thread, once it has taken the lock, is its home thread: it
// takes and releases it with plain stores, no atomic read-modify-write. Any other thread takes
// a mutex among the others, announces itself, has the system put a full barrier into the home
// thread (membarrier) and then waits for the home thread to be out; so one side of each pair of
// checks is always seen. Without that barrier (or under the thread checker, which cannot see
// it) there is no home thread and every thread takes the mutex path. Constant initialised, so
// a namespace-scope lock is usable before any constructor runs.
class CQuickMutex {
 public:
  constexpr CQuickMutex() = default;
  CQuickMutex(const CQuickMutex&) = delete;
  CQuickMutex& operator=(const CQuickMutex&) = delete;

  // The home thread's take and release are inline and touch only its own counters and flags
  // (no read-modify-write); every other thread goes out of line.
  [[gnu::always_inline]] void Lock() { (void)LockForScope(); }
  [[gnu::always_inline]] void Unlock() {
    UnlockForScope(home_.load(std::memory_order_relaxed) == ThreadToken());
  }
  // Lock for one scope: true when the take is the home thread's, which the matching
  // UnlockForScope then releases without asking again. A thread's path cannot change while it
  // holds the lock (the main thread claims the home path only at a first take).
  [[gnu::always_inline]] bool LockForScope() {
    const void* me = ThreadToken();
    if (home_.load(std::memory_order_relaxed) == me) {
      if (homeDepth_++ != 0) return true;  // re-entered
      homeBusy_.store(true, std::memory_order_relaxed);
      // Only the compiler is held back here; the other side's barrier orders the hardware.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (otherWants_.load(std::memory_order_acquire)) LockHomeContended();
      return true;
    }
    LockOtherPath(me);
    return home_.load(std::memory_order_relaxed) == me;  // the main thread's claim
  }
  // Takes the lock only when that needs no wait: true when taken (release it with Unlock, or
  // with UnlockForScope and the returned path in *home). A thread that must not wait for the
  // holder (one the holder may be waiting for) takes it this way.
  bool TryLock(bool* home = nullptr);
  [[gnu::always_inline]] void UnlockForScope(bool home) {
    if (home) {
      if (--homeDepth_ == 0) homeBusy_.store(false, std::memory_order_release);
      return;
    }
    UnlockOtherPath();
  }

 private:
  // A per-thread address: unique among live threads.
  static const void* ThreadToken() {
    static thread_local char token;
    return &token;
  }
  void LockHomeContended();
  // Every thread but the home thread (and the main thread's first take, which may claim the
  // home path): re-entry by owner_, else LockOther.
  void LockOtherPath(const void* me);
  void UnlockOtherPath();
  // The path of every thread but the home thread; true when it claimed the home path.
  bool LockOther(const void* me);
  void UnlockOther();

  std::atomic<const void*> home_{nullptr};   // set once, under others_, by the main thread
  std::atomic<bool> homeBusy_{false};        // written by the home thread only
  std::atomic<bool> otherWants_{false};      // an other thread holds or is taking the lock
  std::mutex others_;                        // orders the other threads (and the home's claim)
  std::atomic<const void*> owner_{nullptr};  // the other thread holding it; null for the home
  uint32_t depth_ = 0;                       // takes by owner_; read and written by the holder only
  uint32_t homeDepth_ = 0;  // takes by the home thread; read and written by it only
};

// Holds a CMutex for one scope (released on every exit path, exceptions included).
class CMutexGuard {
 public:
  explicit CMutexGuard(CMutex& m) : m_(m) { m_.Lock(); }
  ~CMutexGuard() { m_.Unlock(); }
  CMutexGuard(const CMutexGuard&) = delete;
  CMutexGuard& operator=(const CMutexGuard&) = delete;

 private:
  CMutex& m_;
};

// Creates the process-wide string reference-count lock when it does not exist.
void RefCount_CreateLock();
// Takes / releases the string reference-count lock (re-entrant). A thread holding it may take
// the memory manager's lock; the memory manager never takes this one.
void RefCount_Lock();
void RefCount_Unlock();

// Thread priorities accepted by CThread::Start; any other value keeps the default.
enum ThreadPriority : int {
  kThreadPriorityBelowNormal = 0,
  kThreadPriorityNormal = 1,
  kThreadPriorityTimeCritical = 2,
  kThreadPriorityCount
};

// A worker thread with a stop request. Lifecycle: created -> running (Start succeeded) ->
// stop requested -> ended (Join returned) -> deleted. The routine polls StopRequested() at the
// top of its loop and returns when it is set. Invariant: running is true from Start until the
// routine has returned.
class CThread {
 public:
  using Routine = int (*)(CThread* thread);

  CThread();
  // Stops and joins a thread that is still attached, so a forgotten Stop never terminates.
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Runs routine(this) on a new thread; the name is not used. Returns false (LastError() set,
  // not running) when the thread cannot be created or this object was already started.
  // Priority is best effort: a refusal by the system is ignored.
  bool Start(Routine routine, void* argument, const char* name, int priority);
  // Waits without a time limit for the thread to end; nothing when it was never started.
  void Join();
  // Sets the stop request under the termination lock.
  void RequestStop();
  // RequestStop, then Join: what an owner does before deleting the thread.
  void Stop();

  bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  void* Argument() const { return argument_; }
  // The system's error code of a failed Start; 0 otherwise.
  int LastError() const { return lastError_; }
  // The routine's result once it has returned.
  int ExitCode() const { return exitCode_.load(std::memory_order_acquire); }

 private:
  static void Entry(CThread* self, int priority);

  std::thread handle_;                      // empty until started
  int lastError_ = 0;                       // system error code when creation failed
  std::atomic<bool> stopRequested_{false};  // set by the owner, polled by the routine
  std::atomic<bool> running_{false};        // Start .. routine returned
  void* argument_ = nullptr;                // handed to Start, read by the routine
  Routine routine_ = nullptr;               // the thread body
  CMutex termLock_{"TermMutex"};            // guards the stop request
  std::atomic<int> exitCode_{0};            // the routine's result
  bool started_ = false;                    // Start succeeded once; handles are not reused
};

// Suspends the calling thread for the given milliseconds (nothing for 0 or less).
void Thread_Sleep(int64_t milliseconds);

// The runtime's thread-local slot: the host stores 1 on the main thread at start-up; every
// CThread stores 0 on entry, so the slot tells the main thread from workers.
void Thread_SetSlot(intptr_t value);
intptr_t Thread_GetSlot();
