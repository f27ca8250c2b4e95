// Worker threads, the thread-local slot, sleeping and the string reference-count lock.
#include "core/lock.h"

#include <linux/membarrier.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace {

// The runtime's per-thread slot: 1 on the main thread once the host has set it, 0 elsewhere.
thread_local intptr_t t_slot = 0;

// The string reference-count lock. Made once and never destroyed, so strings released by
// static destructors at exit still find it; the function-local static makes creation safe even
// if two threads race to it first.
CMutex& RefCountMutex() {
  static CMutex* const lock = new CMutex("MemoryManagerMutex");
  return *lock;
}

// Best-effort priority of the calling thread (Linux keeps a nice value per thread).
void ApplyPriority(int priority) {
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  switch (priority) {
    case kThreadPriorityBelowNormal: {
      errno = 0;
      int nice = getpriority(PRIO_PROCESS, tid);
      if (errno == 0 && nice < 19) setpriority(PRIO_PROCESS, tid, nice + 1);
      break;
    }
    case kThreadPriorityTimeCritical:
      // Highest ordinary priority; refused without privileges, which is fine.
      setpriority(PRIO_PROCESS, tid, -20);
      break;
    default:  // normal, or a value with no meaning: keep what the thread inherited
      break;
  }
}

}  // namespace

namespace {

// Registers the process for expedited private barriers once; false where the system refuses
// (then the quick lock never gets a home thread).
bool BarrierReady() {
#if defined(__SANITIZE_THREAD__)
  return false;  // the thread checker cannot see the barrier's ordering
#else
  static const bool ready =
      syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return ready;
#endif
}

// A full barrier on every running thread of the process, this one included.
void BarrierAllThreads() {
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  // Registered, so this is not expected; the slow global form orders the same.
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0) return;
  std::abort();  // no ordering can be had: carrying on could let two threads in
}

}  // namespace

void CQuickMutex::LockHomeContended() {
  // An other thread holds it or is taking it: step out of its way, then queue with the others.
  homeBusy_.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> queue(others_);
  // Holding others_, no other thread holds the lock or can announce itself.
  homeBusy_.store(true, std::memory_order_relaxed);
}

bool CQuickMutex::LockOther(const void* me) {
  others_.lock();
  const void* home = home_.load(std::memory_order_relaxed);
  if (home == nullptr && Thread_GetSlot() == 1 && BarrierReady()) {
    // The main thread claims the home path; no other thread holds the lock now, and the next
    // one to take others_ sees the claim and the busy flag.
    home_.store(me, std::memory_order_relaxed);
    homeBusy_.store(true, std::memory_order_relaxed);
    others_.unlock();
    return true;
  }
  otherWants_.store(true, std::memory_order_relaxed);
  if (home == nullptr) return false;  // no home thread: others_ alone is the lock
  BarrierAllThreads();
  // Now the home thread either is seen busy here or sees otherWants_ on its next take.
  for (int spins = 0; homeBusy_.load(std::memory_order_acquire); ++spins) {
    if (spins < 100) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return false;
}

void CQuickMutex::LockOtherPath(const void* me) {
  // Only this thread ever stores its own token, so reading it back means it holds the lock.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  if (LockOther(me)) {
    homeDepth_ = 1;  // the main thread has just claimed the home path, holding the lock
    return;
  }
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
}

void CQuickMutex::UnlockOtherPath() {
  if (--depth_ != 0) return;
  owner_.store(nullptr, std::memory_order_relaxed);
  UnlockOther();
}

bool CQuickMutex::TryLock(bool* homePath) {
  const void* me = ThreadToken();
  if (homePath != nullptr) *homePath = false;
  if (home_.load(std::memory_order_relaxed) == me) {
    if (homePath != nullptr) *homePath = true;
    if (homeDepth_++ != 0) return true;  // re-entered
    homeBusy_.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!otherWants_.load(std::memory_order_acquire)) return true;
    // An other thread holds it or is taking it: step back rather than queue.
    --homeDepth_;
    homeBusy_.store(false, std::memory_order_release);
    return false;
  }
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  if (!others_.try_lock()) return false;
  const void* home = home_.load(std::memory_order_relaxed);
  if (home == nullptr && Thread_GetSlot() == 1 && BarrierReady()) {
    // As LockOther: the main thread claims the home path, holding the lock.
    home_.store(me, std::memory_order_relaxed);
    homeBusy_.store(true, std::memory_order_relaxed);
    others_.unlock();
    homeDepth_ = 1;
    if (homePath != nullptr) *homePath = true;
    return true;
  }
  otherWants_.store(true, std::memory_order_relaxed);
  if (home != nullptr) {
    BarrierAllThreads();
    if (homeBusy_.load(std::memory_order_acquire)) {
      // The home thread holds it: give way at once.
      UnlockOther();
      return false;
    }
  }
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

void CQuickMutex::UnlockOther() {
  otherWants_.store(false, std::memory_order_release);
  others_.unlock();
}

void RefCount_CreateLock() {
  (void)RefCountMutex();
}
void RefCount_Lock() {
  RefCountMutex().Lock();
}
void RefCount_Unlock() {
  RefCountMutex().Unlock();
}

CThread::CThread() = default;

CThread::~CThread() {
  if (!handle_.joinable()) return;
  RequestStop();
  // A routine that deletes its own thread object cannot join itself.
  if (handle_.get_id() == std::this_thread::get_id()) {
    handle_.detach();
  } else {
    handle_.join();
  }
}

bool CThread::Start(Routine routine, void* argument, const char* name, int priority) {
  if (started_ || routine == nullptr) {
    lastError_ = routine == nullptr ? EINVAL : EBUSY;
    return false;
  }
  started_ = true;
  argument_ = argument;
  routine_ = routine;
  lastError_ = 0;
  running_.store(true, std::memory_order_release);
  try {
    handle_ = std::thread(&CThread::Entry, this, priority);
  } catch (const std::system_error& e) {
    lastError_ = e.code().value();
    running_.store(false, std::memory_order_release);
    started_ = false;
    return false;
  }
  return true;
}

void CThread::Entry(CThread* self, int priority) {
  t_slot = 0;
  ApplyPriority(priority);
  int result = self->routine_(self);
  self->exitCode_.store(result, std::memory_order_release);
  self->running_.store(false, std::memory_order_release);
}

void CThread::Join() {
  if (handle_.joinable() && handle_.get_id() != std::this_thread::get_id()) handle_.join();
}

void CThread::RequestStop() {
  CMutexGuard guard(termLock_);
  stopRequested_.store(true, std::memory_order_release);
}

void CThread::Stop() {
  RequestStop();
  Join();
}

void Thread_Sleep(int64_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Thread_SetSlot(intptr_t value) {
  t_slot = value;
}
intptr_t Thread_GetSlot() {
  return t_slot;
}
