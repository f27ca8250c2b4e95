// String values copied on the main thread and released on a second thread,
// as the collector's freeing thread does (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/value_support.h"

namespace {

// Batches of values handed to the releasing thread; an empty batch ends it.
class ReleaseQueue {
 public:
  void Post(std::vector<RValue>&& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
    ready_.notify_one();
  }
  std::vector<RValue> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !batches_.empty(); });
    std::vector<RValue> batch = std::move(batches_.front());
    batches_.pop_front();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<RValue>> batches_;
};

using ValueThreadTest = test::ValueFixture;

TEST_F(ValueThreadTest, CopiesOnMainThreadAgainstReleasesOnAnother) {
  constexpr int kRounds = 400;
  constexpr int kCopies = 16;
  ReleaseQueue queue;
  std::thread releaser([&] {
    for (;;) {
      std::vector<RValue> batch = queue.Take();
      if (batch.empty()) return;
      for (RValue& v : batch) {
        // Reading the text before the release must see the main thread's writes.
        if (RValue_GetCString(v)[0] == '\0') ADD_FAILURE();
        v.Free();
      }
    }
  });

  RValue kept = test::Str("kept by the main thread");
  for (int round = 0; round < kRounds; ++round) {
    // A string that the releasing thread frees (its last holder is there) ...
    std::string text = "round " + std::to_string(round);
    RValue fresh = test::Str(text.c_str());
    std::vector<RValue> batch;
    batch.reserve(2 * kCopies);
    for (int i = 0; i < kCopies; ++i)
      batch.push_back(fresh);
    // ... and copies of one that the main thread keeps copying meanwhile.
    for (int i = 0; i < kCopies; ++i)
      batch.push_back(kept);
    fresh.Free();
    queue.Post(std::move(batch));
    for (int i = 0; i < kCopies; ++i) {
      RValue local = kept;
      EXPECT_STREQ(RValue_GetCString(local), "kept by the main thread");
    }
  }
  queue.Post({});
  releaser.join();
  EXPECT_EQ(kept.str->refcount.load(), 1);
}

}  // namespace
