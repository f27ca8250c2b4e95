// String values made on a second thread and handed to the main thread (run under
// ThreadSanitizer).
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

// Strings made and copied on a worker (as an async event's map is filled), handed to the main
// thread, which copies them on and releases every reference, while it keeps copying one string
// of its own: each holder is used by one thread at a time, so plain counts end exact.
TEST_F(ValueThreadTest, StringsMadeOnAWorkerAreHandedToTheMainThread) {
  constexpr int kRounds = 400;
  constexpr int kCopies = 16;
  ReleaseQueue queue;
  std::thread maker([&] {
    for (int round = 0; round < kRounds; ++round) {
      std::string text = "round " + std::to_string(round);
      RValue fresh = test::Str(text.c_str());
      std::vector<RValue> batch(kCopies, fresh);
      fresh.Free();
      queue.Post(std::move(batch));
    }
    queue.Post({});
  });

  RValue kept = test::Str("kept by the main thread");
  int round = 0;
  for (;;) {
    std::vector<RValue> batch = queue.Take();
    if (batch.empty()) break;
    ASSERT_EQ(batch.front().str->refcount, kCopies);
    const std::string expected = "round " + std::to_string(round++);
    RValue onward = batch.front();
    for (RValue& v : batch) {
      EXPECT_EQ(RValue_GetCString(v), expected);
      v.Free();
      RValue local = kept;
    }
    EXPECT_EQ(onward.str->refcount, 1);
  }
  maker.join();
  EXPECT_EQ(round, kRounds);
  EXPECT_EQ(kept.str->refcount, 1);
}

}  // namespace
