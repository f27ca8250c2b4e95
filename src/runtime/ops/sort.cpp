// The stable merge sort of positions behind array, list and grid sorting.
#include <cstring>
#include <vector>

#include "runtime/compare.h"

bool Sort_StablePositions(int32_t* positions, int32_t count, SortPositionsCompare compare,
                          void* context, SortPositionsProceed proceed) {
  if (count < 2) return true;
  // Merging ping-pongs between two scratch copies; positions is written only
  // once the sort has finished, so a stop or a throw leaves it as given.
  std::vector<int32_t> work(positions, positions + count);
  std::vector<int32_t> other(static_cast<size_t>(count));
  int32_t* src = work.data();
  int32_t* dst = other.data();
  for (int64_t width = 1; width < count; width *= 2) {
    for (int64_t lo = 0; lo < count; lo += 2 * width) {
      int64_t mid = lo + width < count ? lo + width : count;
      int64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      int64_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (proceed != nullptr && !proceed(context)) return false;
        // The right run's element goes first only when strictly before: stable.
        dst[k++] = compare(src[j], src[i], context) < 0 ? src[j++] : src[i++];
      }
      while (i < mid)
        dst[k++] = src[i++];
      while (j < hi)
        dst[k++] = src[j++];
    }
    int32_t* t = src;
    src = dst;
    dst = t;
  }
  memcpy(positions, src, sizeof(int32_t) * static_cast<size_t>(count));
  return true;
}
