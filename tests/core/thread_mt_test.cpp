// Threaded tests of CThread, the locks and the memory manager's pools under contention.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"

namespace {

int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Spins until asked to stop, counting its loops into the argument.
int CountUntilStopped(CThread* self) {
  auto* loops = static_cast<std::atomic<int>*>(self->Argument());
  while (!self->StopRequested()) {
    loops->fetch_add(1);
    Thread_Sleep(1);
  }
  return 42;
}

// Records the routine's nice value and its thread-local slot.
struct Probe {
  int nice = 0;
  intptr_t slot = -1;
};
int ProbeRoutine(CThread* self) {
  auto* probe = static_cast<Probe*>(self->Argument());
  probe->nice = OwnNice();
  probe->slot = Thread_GetSlot();
  return 0;
}

}  // namespace

TEST(CThread, StartStopAndRunningFlag) {
  std::atomic<int> loops{0};
  auto* thread = new CThread();
  EXPECT_FALSE(thread->IsRunning());
  ASSERT_TRUE(thread->Start(CountUntilStopped, &loops, "GC Thread", kThreadPriorityNormal));
  EXPECT_TRUE(thread->IsRunning());
  while (loops.load() < 3)
    Thread_Sleep(1);
  EXPECT_TRUE(thread->IsRunning());
  thread->Stop();
  // The routine has returned; the object stays valid until deleted.
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->ExitCode(), 42);
  EXPECT_EQ(thread->LastError(), 0);
  // A thread object starts once.
  EXPECT_FALSE(thread->Start(CountUntilStopped, &loops, "again", kThreadPriorityNormal));
  delete thread;
}

TEST(CThread, RunningTurnsFalseWhenTheRoutineReturnsByItself) {
  Probe probe;
  CThread thread;
  Thread_SetSlot(1);  // as on the main thread
  ASSERT_TRUE(thread.Start(ProbeRoutine, &probe, "probe", kThreadPriorityNormal));
  while (thread.IsRunning())
    Thread_Sleep(1);
  thread.Join();
  EXPECT_EQ(probe.slot, 0);  // workers read 0
  EXPECT_EQ(Thread_GetSlot(), 1);
  Thread_SetSlot(0);
}

TEST(CThread, PrioritiesAreBestEffort) {
  const int mine = OwnNice();
  struct Case {
    int priority;
    bool lower;  // the routine runs at a lower priority (higher nice) than its creator
  };
  for (Case c : {Case{kThreadPriorityBelowNormal, mine < 19}, Case{kThreadPriorityNormal, false},
                 Case{7, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.priority);
    Probe probe;
    CThread thread;
    ASSERT_TRUE(thread.Start(ProbeRoutine, &probe, "probe", c.priority));
    thread.Join();
    if (c.lower) {
      EXPECT_GT(probe.nice, mine);
    } else {
      EXPECT_EQ(probe.nice, mine);
    }
  }
  // Time-critical may be refused by the system; Start still succeeds and the routine runs.
  Probe probe;
  CThread thread;
  ASSERT_TRUE(thread.Start(ProbeRoutine, &probe, "probe", kThreadPriorityTimeCritical));
  thread.Join();
  EXPECT_LE(probe.nice, mine);
  EXPECT_EQ(probe.slot, 0);
}

TEST(CThread, DestroyingARunningThreadStopsIt) {
  std::atomic<int> loops{0};
  {
    CThread thread;
    ASSERT_TRUE(thread.Start(CountUntilStopped, &loops, "audio", kThreadPriorityNormal));
  }
  const int after = loops.load();
  Thread_Sleep(5);
  EXPECT_EQ(loops.load(), after);
}

TEST(MemoryManagerThreads, TwoThreadsAllocateAndFreeFromThePools) {
  // Each thread keeps a window of live blocks across all size classes and checks its own bytes,
  // so a block handed to both threads at once shows up as a corrupted pattern.
  auto work = [](unsigned char seed, std::atomic<int>* errors) {
    std::vector<std::pair<unsigned char*, uint64_t>> live;
    for (int i = 0; i < 20000; ++i) {
      const uint64_t size = 1 + (static_cast<uint64_t>(i) * 37 + seed) % 700;
      auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
      memset(p, seed, size);
      live.emplace_back(p, size);
      if (live.size() > 64) {
        auto [q, n] = live[static_cast<size_t>(i) % live.size()];
        for (uint64_t k = 0; k < n; ++k) {
          if (q[k] != seed) {
            errors->fetch_add(1);
            break;
          }
        }
        MemoryManager_Free(q);
        live[static_cast<size_t>(i) % live.size()] = live.back();
        live.pop_back();
      }
    }
    for (auto [q, n] : live)
      MemoryManager_Free(q);
  };
  const uint64_t headerBefore = MemoryManager_GetStats().headerBytes;
  std::atomic<int> errors{0};
  std::thread a(work, static_cast<unsigned char>(0x11), &errors);
  std::thread b(work, static_cast<unsigned char>(0x22), &errors);
  a.join();
  b.join();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(MemoryManager_GetStats().headerBytes, headerBefore);
}

TEST(MemoryManagerThreads, BlocksFreedOnAnotherThreadReturnToEveryThread) {
  // The collector's pattern: one thread takes blocks, another frees them. Freed blocks collect
  // in the freeing thread's cache and flow back through the pools; when both threads have
  // ended, everything they held counts as free again.
  // Enough free elements of each size that neither thread makes the pools add a page.
  std::vector<void*> warm;
  for (int i = 0; i < 4 * 2000; ++i)
    warm.push_back(MemoryManager_Alloc(uint64_t{8} << (i % 4), __FILE__, __LINE__, false));
  for (void* p : warm)
    MemoryManager_Free(p);
  const uint64_t freeBefore = MemoryManager_PoolFreeBytes();
  std::atomic<int> errors{0};
  constexpr int kRounds = 200;
  constexpr int kPerRound = 300;
  std::vector<void*> handOver[2];
  std::atomic<int> posted{0};
  std::atomic<int> done{0};
  std::thread maker([&] {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<void*>& out = handOver[r & 1];
      while (done.load(std::memory_order_acquire) < r - 1)
        std::this_thread::yield();
      out.clear();
      for (int i = 0; i < kPerRound; ++i) {
        const uint64_t size = uint64_t{8} << (i % 4);  // 8, 16, 32 and 64 bytes
        auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        memset(p, 0x5A, size);
        out.push_back(p);
      }
      posted.store(r + 1, std::memory_order_release);
    }
  });
  std::thread freer([&] {
    for (int r = 0; r < kRounds; ++r) {
      while (posted.load(std::memory_order_acquire) <= r)
        std::this_thread::yield();
      std::vector<void*>& in = handOver[r & 1];
      for (size_t i = 0; i < in.size(); ++i) {
        const uint64_t size = uint64_t{8} << (i % 4);
        const auto* p = static_cast<const unsigned char*>(in[i]);
        for (uint64_t k = 0; k < size; ++k) {
          if (p[k] != 0x5A) {
            errors.fetch_add(1);
            break;
          }
        }
        MemoryManager_Free(in[i]);
      }
      done.store(r + 1, std::memory_order_release);
    }
  });
  maker.join();
  freer.join();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(MemoryManager_PoolFreeBytes(), freeBefore);
}

TEST(RefCountLock, IsReentrantAndExcludesOtherThreads) {
  int shared = 0;
  auto bump = [&shared] {
    for (int i = 0; i < 10000; ++i) {
      RefCount_Lock();
      RefCount_Lock();  // re-entrant
      ++shared;
      RefCount_Unlock();
      RefCount_Unlock();
    }
  };
  std::thread a(bump);
  std::thread b(bump);
  RefCount_CreateLock();  // harmless while in use
  a.join();
  b.join();
  EXPECT_EQ(shared, 20000);
}

TEST(QuickMutex, IsReentrantAndExcludesOtherThreads) {
  // One main thread (the home path) against three others, on a short critical section with a
  // gap between reading and writing: most takes find the lock held, so the home thread's step
  // aside, the others' barrier and wait, and the handing back are all exercised.
  CQuickMutex lock;
  int shared = 0;
  auto bump = [&](bool main) {
    Thread_SetSlot(main ? 1 : 0);
    for (int i = 0; i < 20000; ++i) {
      lock.Lock();
      lock.Lock();  // re-entrant
      int seen = shared;
      lock.Unlock();
      volatile int delay = 0;  // a short pause with the lock held once (volatile: it stays)
      for (int spin = 0; spin < 20; ++spin)
        delay = delay + spin;
      shared = seen + 1;  // still held once
      lock.Unlock();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back(bump, t == 0);
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(shared, 80000);
}

TEST(QuickMutex, AWaiterWaitsUntilTheOuterReleaseOnly) {
  struct Case {
    bool holderIsMain;  // the holder has the home path
    bool waiterIsMain;  // the waiter has it (claimed before the holder takes the lock)
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.holderIsMain) + std::to_string(c.waiterIsMain));
    CQuickMutex lock;
    std::atomic<int> step{0};
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
      Thread_SetSlot(c.waiterIsMain ? 1 : 0);
      lock.Lock();  // an uncontended take first (the main thread claims the home path)
      lock.Unlock();
      step = 1;
      while (step.load() != 2)
        Thread_Sleep(1);
      lock.Lock();
      entered = true;
      lock.Unlock();
    });
    while (step.load() != 1)
      Thread_Sleep(1);
    Thread_SetSlot(c.holderIsMain ? 1 : 0);
    lock.Lock();
    lock.Lock();
    step = 2;
    Thread_Sleep(20);
    EXPECT_FALSE(entered.load());
    lock.Unlock();  // the inner release keeps it held
    Thread_Sleep(20);
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(entered.load());
    // Held and released again by the holder once the waiter is done.
    lock.Lock();
    lock.Unlock();
    Thread_SetSlot(0);
  }
}
