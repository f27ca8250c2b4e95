// Drives loaded skeleton data through everything the runtime does with it (skins, animation
// states on two tracks, posing, bounds, clipping), for fuzz tests: data the reader accepts must
// never make the runtime read or write outside its arrays.
#pragma once

#include <cstdint>

#include "skeleton/skeleton_data.h"

namespace skeltest {

void Exercise(skel::SkeletonData* data);

// Allocation hooks that count live bytes and remember the peak (installed while alive).
class CountingAllocator {
 public:
  CountingAllocator();
  ~CountingAllocator();
  CountingAllocator(const CountingAllocator&) = delete;
  CountingAllocator& operator=(const CountingAllocator&) = delete;
  static uint64_t Live();
  static uint64_t Peak();
  static void ResetPeak();
};

}  // namespace skeltest
