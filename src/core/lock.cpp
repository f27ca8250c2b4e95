// Worker threads, the thread-local slot, sleeping and the string reference-count lock.
#include "core/lock.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

void CQuickMutex::LockContended() {
  // From here on the word says "held with waiters", so the holder's release wakes one sleeper;
  // a woken thread takes it in that state, since others may still sleep.
  uint32_t seen = state_.exchange(kHeldWithWaiters, std::memory_order_acquire);
  while (seen != kFree) {
    state_.wait(kHeldWithWaiters, std::memory_order_relaxed);
    seen = state_.exchange(kHeldWithWaiters, std::memory_order_acquire);
  }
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
